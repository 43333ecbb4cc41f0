// The progress bar, the number edit and the tray icon, drawn headless.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "ControlTestSupport.h"
#include "MyNewProCtrl.h"
#include "NumEdit.h"
#include "SimpleTray.h"
#include "AppLook.h"
#include "platform/ui/AfxApp.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/CommCtrl.h"
#include "platform/win/CodePage.h"

using namespace ctltest;

namespace {

constexpr COLORREF kPureGreen = RGB(0, 255, 0), kRest = RGB(192, 192, 192), kWhite = RGB(255, 255, 255);

// White text pixels inside the bar's middle band.
int WhiteTextPixels(const Host& host, HWND bar, int from, int to) {
  int n = 0;
  for (int y = 4; y < 16; ++y)
    for (int x = from; x < to; ++x) {
      auto p = host.At(bar, x, y);
      if (p.r > 235 && p.g > 235 && p.b > 235) ++n;
    }
  return n;
}

}  // namespace

TEST(ProgressBar, FillTextAndRoundedEnds) {
  Host host(360, 160, kWhite);
  struct Case {
    int low, high, pos;
    int filled;  // width of the bar part
    const char* png;
  };
  const Case cases[] = {
      {0, 100, 0, 0, "trelm_progress_0.png"},
      {0, 100, 37, 122, "trelm_progress_37.png"},  // 330 / 100 x 37 = 122.1
      {0, 100, 100, 330, "trelm_progress_100.png"},
      {0, 0, 0, 0, "trelm_progress_empty_range.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.png);
    HWND h = host.Child(PROGRESS_CLASS, L"", 0, {15, 20, 345, 40}, 1001);
    CMyNewProCtrl bar;
    ASSERT_TRUE(bar.SubclassWindow(h));
    SendMessageW(h, PBM_SETRANGE32, c.low, c.high);
    SendMessageW(h, PBM_SETPOS, c.pos, 0);
    host.Settle();
    host.Save(c.png);
    EXPECT_EQ(CMyNewProCtrl::FilledWidth(330, c.low, c.high, c.pos), c.filled);
    // Filled and remaining parts away from the text and the rounded ends.
    if (c.filled > 20) { EXPECT_TRUE(Near(host.At(h, 12, 10), kPureGreen)) << Describe(host.At(h, 12, 10)); }
    if (c.filled < 310) { EXPECT_TRUE(Near(host.At(h, 318, 10), kRest)) << Describe(host.At(h, 318, 10)); }
    if (c.filled > 20 && c.filled < 310) {
      EXPECT_TRUE(Near(host.At(h, c.filled - 2, 3), kPureGreen));
      EXPECT_TRUE(Near(host.At(h, c.filled + 2, 3), kRest));
    }
    // Rounded ends: white outside the half discs, bar colour inside.
    EXPECT_TRUE(Near(host.At(h, 0, 0), kWhite)) << Describe(host.At(h, 0, 0));
    EXPECT_TRUE(Near(host.At(h, 329, 19), kWhite)) << Describe(host.At(h, 329, 19));
    EXPECT_TRUE(Near(host.At(h, 1, 10), c.filled > 0 ? kPureGreen : kRest, 40)) << Describe(host.At(h, 1, 10));
    // The percentage in white in the middle, none at the sides.
    EXPECT_GT(WhiteTextPixels(host, h, 140, 190), 5);
    EXPECT_EQ(WhiteTextPixels(host, h, 40, 120), 0);
    DestroyWindow(h);
  }
}

TEST(NumEdit, TheCharacterRules) {
  struct Case {
    wchar_t ch;
    const wchar_t* text;
    int selStart, selEnd;
    bool accepted;
  };
  const Case cases[] = {
      {L'1', L"", 0, 0, true},          {L'.', L"", 0, 0, false},        {L'.', L"12", 2, 2, true},
      {L'.', L"1.2", 3, 3, false},      {L'7', L"123456", 6, 6, false},  {L'7', L"12345", 5, 5, true},
      {L'.', L"123456", 6, 6, false},   {L'.', L"12345", 5, 5, true},    {L'a', L"1", 1, 1, false},
      {L'-', L"", 0, 0, false},         {L'.', L"1234", 0, 2, false},    {L'9', L"123456", 0, 6, true},
      {L'x', L"123", 0, 3, false},
      // A selection that holds the point takes it away; one beside it leaves it standing.
      {L'.', L"1.23", 1, 3, true},      {L'.', L"1.25", 1, 2, true},     {L'.', L"1.25", 2, 4, false},
      {L'.', L"22.21", 1, 2, false},    {L'.', L"81.55", 4, 5, false},   {L'.', L"1.25", 0, 1, false},
      {L'5', L"1.25", 2, 4, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CNumEdit::Accepts(c.ch, c.text, c.selStart, c.selEnd, 6), c.accepted)
        << static_cast<char>(c.ch) << " into \"" << plat::WideToUtf8(c.text) << "\" sel " << c.selStart << "-" << c.selEnd;
}

TEST(NumEdit, TypingKeepsOnlyAShortNumber) {
  AppLook().InitLook(96, 96);
  Host host(220, 80, kWhite);
  HWND h = host.Child(WC_EDIT, L"", WS_BORDER, {10, 10, 200, 34}, 1002);
  CNumEdit edit;
  ASSERT_TRUE(edit.SubclassWindow(h));
  SetFocus(h);
  at::Type(h, L".12a.5.-");
  host.Settle();
  EXPECT_EQ(at::Text(h), L"12.5");
  at::Type(h, L"678");  // the sixth character fits, the seventh does not
  host.Settle();
  EXPECT_EQ(at::Text(h), L"12.567");
  at::Key(h, VK_HOME);
  at::Key(h, VK_DELETE);  // swallowed
  host.Settle();
  EXPECT_EQ(at::Text(h), L"12.567");
  at::Key(h, VK_END);
  at::Key(h, VK_BACK);
  host.Settle();
  EXPECT_EQ(at::Text(h), L"12.56");
  // A point typed over the digits after the point is refused.
  SendMessageW(h, EM_SETSEL, 3, 5);
  at::Type(h, L".");
  host.Settle();
  EXPECT_EQ(at::Text(h), L"12.56");
  host.Save("trelm_numedit.png");

  // What was refused never reaches the screen: the picture equals one of the plain text.
  Host other(220, 80, kWhite);
  HWND plain = other.Child(WC_EDIT, L"12.56", WS_BORDER, {10, 10, 200, 34}, 1002);
  SetFocus(plain);
  SendMessageW(plain, EM_SETSEL, 5, 5);
  SetFocus(h);
  SendMessageW(h, EM_SETSEL, 5, 5);
  SetFocus(nullptr);
  host.Settle();
  other.Settle();
  int ink = 0, differ = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 190; ++x) {
      auto a = host.At(h, x, y), b = other.At(plain, x, y);
      if (a.r < 128) ++ink;
      if (!(a == b)) ++differ;
    }
  EXPECT_GT(ink, 10);
  EXPECT_EQ(differ, 0);
}

TEST(NumEdit, APasteIsTakenWholeOnlyWhenEachCharacterWouldBe) {
  struct Case {
    const wchar_t* text;
    int selStart, selEnd;
    const wchar_t* pasted;
    bool accepted;
  };
  const Case cases[] = {
      {L"", 0, 0, L"65.5", true},       {L"", 0, 0, L"170cm", false},     {L"", 0, 0, L".5", false},
      {L"1", 1, 1, L"2.5.1", false},    {L"12.5", 0, 4, L"1.75", true},   {L"12", 2, 2, L"34567", false},
      {L"12", 2, 2, L"3456", true},     {L"", 0, 0, L"", false},          {L"1.2", 1, 1, L"3.", false},
      // Never a second point beside a selection.
      {L"1.25", 2, 4, L".", false},     {L"81.55", 4, 5, L".5", false},   {L"1.25", 1, 4, L".5", true},
      {L"22.21", 1, 2, L".", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CNumEdit::AcceptsPaste(c.text, c.selStart, c.selEnd, c.pasted, 6), c.accepted)
        << "\"" << plat::WideToUtf8(c.pasted) << "\" into \"" << plat::WideToUtf8(c.text) << "\"";
}

namespace {

// A number edit with the keyboard, on a page of its own.
struct NumEditOnPage {
  Host host{220, 80, kWhite};
  HWND h;
  CNumEdit edit;
  explicit NumEditOnPage(const wchar_t* text) : h(host.Child(WC_EDIT, text, WS_BORDER, {10, 10, 200, 34}, 1002)) {
    EXPECT_TRUE(edit.SubclassWindow(h));
    SetFocus(h);
  }
};

}  // namespace

TEST(NumEdit, CtrlVPastesANumberAndRefusesOtherText) {
  NumEditOnPage page(L"");
  Host& host = page.host;
  const HWND h = page.h;
  plat::ui::clipboard::Put(plat::ui::clipboard::Selection::kClipboard, L"身高170cm");
  at::KeyWith(h, VK_CONTROL, 'V');
  host.Settle();
  EXPECT_EQ(at::Text(h), L"");
  plat::ui::clipboard::Put(plat::ui::clipboard::Selection::kClipboard, L"65.5\n");
  at::KeyWith(h, VK_CONTROL, 'V');
  host.Settle();
  EXPECT_EQ(at::Text(h), L"65.5");
}

TEST(NumEdit, TheRightButtonOpensNoMenu) {
  NumEditOnPage page(L"170");
  Host& host = page.host;
  const HWND h = page.h;
  // A menu would hold this thread in its loop: another one looks for it and closes it.
  std::atomic<bool> opened{false};
  std::thread watcher([&opened] {
    for (int i = 0; i < 250; ++i) {
      if (HWND menu = FindWindowW(L"#32768", nullptr)) {
        opened = true;
        at::Key(menu, VK_ESCAPE);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  at::MouseDown(h, POINT{20, 10}, true);
  at::MouseUp(h, POINT{20, 10}, true);
  host.Settle();
  watcher.join();
  EXPECT_FALSE(opened);
}

TEST(SimpleTray, ShownOnceWithTipAndRemovedAtTheEnd) {
  Host host(50, 50, kWhite);
  CWnd main;
  ASSERT_TRUE(main.Attach(host.hwnd()));
  AfxSetThreadMainWnd(&main);
  // The tray model keeps handles as given.
  HICON first = reinterpret_cast<HICON>(static_cast<intptr_t>(0x1234));
  HICON second = reinterpret_cast<HICON>(static_cast<intptr_t>(0x5678));
  const auto before = plat::TrayIcons().size();
  {
    CSimpleTray tray;
    tray.ShowIcon();  // no icon yet: nothing shown
    EXPECT_EQ(plat::TrayIcons().size(), before);
    tray.ChangeTooltip(L"Zolvi网客户端");  // kept for later
    tray.ChangeIcon(first);
    tray.ShowIcon();
    tray.ShowIcon();  // once only
    auto icons = plat::TrayIcons();
    ASSERT_EQ(icons.size(), before + 1);
    const auto& shown = icons.back();
    EXPECT_EQ(shown.owner, host.hwnd());
    EXPECT_EQ(shown.id, 100u);
    EXPECT_EQ(shown.callbackMessage, 0x8001u);
    EXPECT_EQ(shown.icon, first);
    EXPECT_EQ(shown.tip, L"Zolvi网客户端");

    tray.ChangeIcon(nullptr);  // ignored
    tray.ChangeIcon(second);
    tray.ChangeTooltip(std::wstring(200, L'字').c_str());
    icons = plat::TrayIcons();
    EXPECT_EQ(icons.back().icon, second);
    EXPECT_EQ(icons.back().tip, std::wstring(127, L'字'));
    tray.ChangeTooltip(nullptr);
    EXPECT_EQ(plat::TrayIcons().back().tip, L"");
  }
  EXPECT_EQ(plat::TrayIcons().size(), before);
  AfxSetThreadMainWnd(nullptr);
  main.Detach();
}
