// The edits' clipboard on an X11 display, with another program on it: what the edit
// copies that program reads from CLIPBOARD and PRIMARY, what that program holds the edit
// pastes (in one piece, as Latin-1, in increments), through the keyboard and mouse of the
// server itself (XTEST); a paste takes the text of the program that holds the clipboard
// at the paste, and gives up on one that trickles it, the edit typing and painting meanwhile.
// gtest before Xlib, whose macros (None, Success) would rename its names.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Automation.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/CommCtrl.h"
#include "platform/ui/x11/X11Presenter.h"
#include "platform/win/CodePage.h"
#include "tests/platform_ui/UiTestSupport.h"
#include "tests/platform_x11/SelectionPeer.h"
#include "tests/platform_x11/X11TestSupport.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace clipboardtest {

using namespace x11test;
namespace at = plat::ui::automation;

constexpr RECT kPageRect{100, 100, 500, 320};

// Keys pressed in order and let go in reverse, as a user holds Ctrl and presses V.
void Chord(std::initializer_list<KeySym> keys) {
  Display* d = TestDisplay();
  for (KeySym k : keys) XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), True, CurrentTime);
  for (auto k = std::rbegin(keys); k != std::rend(keys); ++k)
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, *k), False, CurrentTime);
  XSync(d, False);
}

void TypeKey(KeySym key) { Chord({key}); }

// The mouse pressed at one screen point and let go at another.
void DragScreen(POINT from, POINT to) {
  Display* d = TestDisplay();
  XTestFakeMotionEvent(d, DefaultScreen(d), from.x, from.y, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeMotionEvent(d, DefaultScreen(d), (from.x + to.x) / 2, (from.y + to.y) / 2, CurrentTime);
  XTestFakeMotionEvent(d, DefaultScreen(d), to.x, to.y, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
}

std::string Utf8(const std::wstring& text) { return plat::WideToUtf8(text); }

using Clock = std::chrono::steady_clock;

// The edit's pastes as a subclass of it sees them: whether one is asked for and its text
// has not come yet, whether the edit took a typed character and painted meanwhile, and
// whether each paste's text came (UI thread only).
struct PasteWatch {
  static inline WNDPROC original = nullptr;
  static inline bool underWay = false;
  static inline bool typedWhilePasting = false, paintedWhilePasting = false;
  static inline int came = 0;

  static void Watch(HWND edit) {
    underWay = typedWhilePasting = paintedWhilePasting = false;
    came = 0;
    original = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
  }
  static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_CHAR) typedWhilePasting = typedWhilePasting || underWay;
    if (m == WM_PAINT) paintedWhilePasting = paintedWhilePasting || underWay;
    if (m == plat::ui::clipboard::kPastedMessage) {
      underWay = false;
      ++came;
    }
    const LRESULT r = CallWindowProcW(original, h, m, w, l);
    // Under way once the edit has asked for the text and it has not come yet.
    if (m == WM_PASTE) underWay = plat::ui::clipboard::PastesUnderWay();
    return r;
  }
};

class Clipboard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(TestDisplay()) << "Xvfb did not start"; }
  void TearDown() override {
    if (page_) DestroyWindow(page_);
  }

  // A page with edits of these styles, one under the other, shown and holding the
  // display's keyboard; the first edit has the focus.
  void Show(std::initializer_list<DWORD> styles) {
    page_ = uitest::MakeWindow(
        [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
          if (m == WM_COMMAND && HIWORD(w) == EN_MAXTEXT) ++full_;
          return DefWindowProcW(h, m, w, l);
        },
        WS_POPUP | WS_VISIBLE, kPageRect, nullptr, L"剪贴板");
    int y = 20;
    for (DWORD style : styles) {
      const int height = (style & ES_MULTILINE) ? 60 : 24;
      edits_.push_back(CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"", WS_CHILD | WS_VISIBLE | style, 20, y, 360, height,
                                       page_, nullptr, nullptr, nullptr));
      y += height + 10;
    }
    SetFocus(edits_.front());
    ASSERT_TRUE(WaitShown(page_));
    const Window xid = plat::ui::x11::XWindowOf(page_);
    // Asked again until it holds: a window manager that an earlier test ended may hand
    // the keyboard back to the screen meanwhile.
    ASSERT_TRUE(PumpUntil([&] {
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(TestDisplay(), &focus, &revert);
      if (focus != xid) SetForegroundWindow(page_);
      return focus == xid;
    }));
  }

  // A screen point of an edit, in its client area.
  POINT OnScreen(HWND edit, POINT client) const {
    ClientToScreen(edit, &client);
    return client;
  }

  bool TextBecomes(HWND edit, const std::wstring& text) {
    return PumpUntil([&] { return at::Text(edit) == text; });
  }

  // Waits until this program holds a selection.
  bool Holds(const char* selection) {
    const Atom atom = XInternAtom(TestDisplay(), selection, False);
    return PumpUntil([&] {
      const Window owner = XGetSelectionOwner(TestDisplay(), atom);
      return owner != None && !peer_.Owns(selection);
    });
  }

  HWND page_ = nullptr;
  std::vector<HWND> edits_;
  int full_ = 0;
  SelectionPeer peer_;
};

TEST_F(Clipboard, CtrlVPastesWhatAnotherProgramHolds) {
  struct Case {
    const char* name;
    SelectionPeer::Offer offer;
    std::string bytes;
    std::initializer_list<KeySym> keys;
    std::wstring pasted;
  };
  const Case cases[] = {
      {"UTF-8", SelectionPeer::Offer::kUtf8, Utf8(L"代理 proxy.example.cn"), {XK_Control_L, XK_v},
       L"代理 proxy.example.cn"},
      {"Latin-1 only", SelectionPeer::Offer::kLatin1Only, "caf\xe9 8080", {XK_Control_L, XK_v}, L"café 8080"},
      {"Shift+Insert", SelectionPeer::Offer::kUtf8, "13800001111", {XK_Shift_L, XK_Insert}, L"13800001111"},
  };
  Show({ES_AUTOHSCROLL});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetWindowTextW(edits_[0], L"");
    ASSERT_TRUE(peer_.Own("CLIPBOARD", c.bytes, c.offer));
    Chord(c.keys);
    EXPECT_TRUE(TextBecomes(edits_[0], c.pasted)) << Utf8(at::Text(edits_[0]));
  }
}

TEST_F(Clipboard, WhatTheEditCopiesAnotherProgramReads) {
  Show({ES_MULTILINE | ES_WANTRETURN, ES_AUTOHSCROLL});
  SetWindowTextW(edits_[0], L"第一行\r\n第二 line");
  SetWindowTextW(edits_[1], L"café au lait");
  ASSERT_TRUE(peer_.Own("CLIPBOARD", "before"));
  Chord({XK_Control_L, XK_a});
  Chord({XK_Control_L, XK_c});
  ASSERT_TRUE(Holds("CLIPBOARD"));
  auto targets = SelectionPeer::Read("CLIPBOARD", "TARGETS");
  ASSERT_TRUE(targets);
  for (const char* t : {"TARGETS", "TIMESTAMP", "UTF8_STRING", "TEXT"})
    EXPECT_NE(std::find(targets->atoms.begin(), targets->atoms.end(), t), targets->atoms.end()) << t;
  EXPECT_EQ(std::find(targets->atoms.begin(), targets->atoms.end(), "STRING"), targets->atoms.end())
      << "Chinese has no Latin-1";
  auto utf8 = SelectionPeer::Read("CLIPBOARD", "UTF8_STRING");
  ASSERT_TRUE(utf8);
  EXPECT_EQ(utf8->type, "UTF8_STRING");
  EXPECT_EQ(utf8->bytes, Utf8(L"第一行\n第二 line"));
  EXPECT_FALSE(SelectionPeer::Read("CLIPBOARD", "STRING"));

  // A Latin-1 text is there as STRING too, by Ctrl+Insert.
  SetFocus(edits_[1]);
  Chord({XK_Control_L, XK_a});
  Chord({XK_Control_L, XK_Insert});
  ASSERT_TRUE(PumpUntil([] {
    auto r = SelectionPeer::Read("CLIPBOARD", "UTF8_STRING");
    return r && r->bytes == "café au lait";
  }));
  auto latin1 = SelectionPeer::Read("CLIPBOARD", "STRING");
  ASSERT_TRUE(latin1);
  EXPECT_EQ(latin1->type, "STRING");
  EXPECT_EQ(latin1->bytes, "caf\xe9 au lait");
}

TEST_F(Clipboard, TheMouseSelectsIntoPrimaryAndTheMiddleButtonPastesIt) {
  Show({ES_AUTOHSCROLL, ES_AUTOHSCROLL});
  SetWindowTextW(edits_[0], L"13800001111");
  ASSERT_TRUE(peer_.Own("PRIMARY", "before"));
  // From the text's start to past its end.
  DragScreen(OnScreen(edits_[0], POINT{2, 10}), OnScreen(edits_[0], POINT{340, 10}));
  ASSERT_TRUE(Holds("PRIMARY"));
  auto primary = SelectionPeer::Read("PRIMARY", "UTF8_STRING");
  ASSERT_TRUE(primary);
  EXPECT_EQ(primary->bytes, "13800001111");

  // Another program's selection, pasted where the middle button points.
  SetWindowTextW(edits_[1], L"电话：");
  ASSERT_TRUE(peer_.Own("PRIMARY", "010-12345678"));
  const POINT end = OnScreen(edits_[1], POINT{340, 10});
  ClickScreen(end.x, end.y, 2);
  EXPECT_TRUE(TextBecomes(edits_[1], L"电话：010-12345678")) << Utf8(at::Text(edits_[1]));
  EXPECT_EQ(at::Text(edits_[0]), L"13800001111");
}

TEST_F(Clipboard, ALargePasteComesInIncrementsAndKeepsToTheLimit) {
  Show({ES_AUTOHSCROLL});
  std::string large;
  while (large.size() < 200 * 1024) large += "0123456789";
  ASSERT_TRUE(peer_.Own("CLIPBOARD", large, SelectionPeer::Offer::kIncremental));
  Chord({XK_Control_L, XK_v});
  // The edit holds 30000 characters unless told otherwise.
  EXPECT_TRUE(PumpUntil([&] { return at::Text(edits_[0]).size() == 30000; }));
  EXPECT_EQ(Utf8(at::Text(edits_[0])), large.substr(0, 30000));
  EXPECT_EQ(full_, 1);
}

TEST_F(Clipboard, APasswordIsNotCopiedOutButTakesAPaste) {
  Show({ES_PASSWORD});
  SetWindowTextW(edits_[0], L"secret");
  ASSERT_TRUE(peer_.Own("CLIPBOARD", "keep"));
  ASSERT_TRUE(peer_.Own("PRIMARY", "other"));
  Chord({XK_Control_L, XK_a});
  Chord({XK_Control_L, XK_c});
  Chord({XK_Control_L, XK_x});
  TypeKey(XK_End);
  TypeKey(XK_z);  // handled after the keys before it
  ASSERT_TRUE(TextBecomes(edits_[0], L"secretz"));
  EXPECT_TRUE(peer_.Owns("CLIPBOARD"));
  Chord({XK_Control_L, XK_v});
  EXPECT_TRUE(TextBecomes(edits_[0], L"secretzkeep"));
  EXPECT_TRUE(peer_.Owns("PRIMARY")) << "selecting a password offers it nowhere";
}

TEST_F(Clipboard, AnOwnerThatNeverAnswersLeavesTheEditAsItWas) {
  Show({ES_AUTOHSCROLL});
  ASSERT_TRUE(peer_.Own("CLIPBOARD", "never sent", SelectionPeer::Offer::kSilent));
  Chord({XK_Control_L, XK_v});
  TypeKey(XK_x);  // handled once the paste gave up
  EXPECT_TRUE(TextBecomes(edits_[0], L"x"));
}

TEST_F(Clipboard, AnOwnerThatTricklesItsAnswerIsGivenUpOnWhileTheEditTypesAndPaints) {
  Show({ES_AUTOHSCROLL});
  PasteWatch::Watch(edits_[0]);
  // A byte a fifth of a second: each step comes in time, the whole would take minutes.
  ASSERT_TRUE(peer_.Own("CLIPBOARD", std::string(1000, '7'), SelectionPeer::Offer::kTrickle));
  Chord({XK_Control_L, XK_v});
  // Once the owner has sent pieces of it, the user types and the edit is to be painted
  // again: both are done while the paste still waits for the owner.
  ASSERT_TRUE(PumpUntil([&] { return peer_.PiecesSent() >= 3; }));
  EXPECT_TRUE(PasteWatch::underWay) << "the paste was over before the owner had sent its pieces";
  TypeKey(XK_x);
  InvalidateRect(edits_[0], nullptr, FALSE);
  EXPECT_TRUE(TextBecomes(edits_[0], L"x"));
  EXPECT_TRUE(PasteWatch::typedWhilePasting) << "the edit took the key only once the paste was over";
  EXPECT_TRUE(PasteWatch::paintedWhilePasting) << "the edit painted only once the paste was over";
  // Given up a few seconds in (5 s of real time: the owner's pace is not ours to hold),
  // with nothing pasted.
  EXPECT_TRUE(PumpUntil([] { return PasteWatch::came == 1; }));
  EXPECT_EQ(at::Text(edits_[0]), L"x") << "a paste given up on pastes nothing";

  // The next paste, of a program that answers at once, is not held behind the first.
  ASSERT_TRUE(peer_.Own("CLIPBOARD", "13800001111"));
  Chord({XK_Control_L, XK_v});
  EXPECT_TRUE(TextBecomes(edits_[0], L"x13800001111")) << Utf8(at::Text(edits_[0]));
}

TEST_F(Clipboard, APasteRightAfterAnotherProgramTookTheClipboardGivesThatProgramsText) {
  Show({ES_AUTOHSCROLL});
  namespace clip = plat::ui::clipboard;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    clip::Put(clip::Selection::kClipboard, L"ours " + std::to_wstring(round));
    ASSERT_TRUE(Holds("CLIPBOARD"));
    const std::string theirs = "theirs " + std::to_string(round);
    ASSERT_TRUE(peer_.Own("CLIPBOARD", theirs));
    // At once: the selection thread may not have heard yet that it lost the clipboard.
    EXPECT_EQ(Utf8(clip::Get(clip::Selection::kClipboard)), theirs);
  }
}

}  // namespace clipboardtest

namespace clipboardtest {

// Copy, then paste, over and over, another program taking the clipboard back between
// rounds: each copy becomes the display's (the server names this program the owner) and
// each paste gives the copied text, every step within its bound. The selection thread
// waits on its connection only when Xlib holds no event for it: a claim or a paste that
// waits for the server's time would otherwise stall until some later event came.
// TRELM_CLIPBOARD_ROUNDS sets the rounds (1,000 beside stress-ng measures it); the
// slowest step of each kind is printed.
TEST_F(Clipboard, CopyThenPasteRoundsEachEndWithinTheirBound) {
  namespace clip = plat::ui::clipboard;
  const char* asked = std::getenv("TRELM_CLIPBOARD_ROUNDS");
  const int rounds = asked && std::atoi(asked) > 0 ? std::atoi(asked) : 100;
  // A paste's own bound, and the same for a copy to be the display's (real time).
  constexpr auto kStepBound = std::chrono::seconds(5);
  Show({ES_AUTOHSCROLL});
  Clock::duration slowestCopy{}, slowestPaste{};
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(peer_.Own("CLIPBOARD", "theirs " + std::to_string(round)));
    const std::wstring ours = L"复制 " + std::to_wstring(round);
    auto begun = Clock::now();
    clip::Put(clip::Selection::kClipboard, ours);
    ASSERT_TRUE(Holds("CLIPBOARD"));
    const auto copied = Clock::now() - begun;
    begun = Clock::now();
    const std::wstring pasted = clip::Get(clip::Selection::kClipboard);
    const auto took = Clock::now() - begun;
    EXPECT_EQ(Utf8(pasted), Utf8(ours));
    EXPECT_LT(copied, kStepBound) << "the copy stalled";
    EXPECT_LT(took, kStepBound) << "the paste stalled";
    slowestCopy = std::max(slowestCopy, copied);
    slowestPaste = std::max(slowestPaste, took);
    if (HasFailure()) break;
  }
  std::printf("%d rounds: slowest copy %lld ms, slowest paste %lld ms\n", rounds,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(slowestCopy).count()),
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(slowestPaste).count()));
}

}  // namespace clipboardtest
