// The edit's clipboard as a user reaches it without a display (the process's own
// clipboard): the usual keys, the right button's menu, the middle button's paste, one
// step of undo, and what a paste keeps of its text in each mode of the edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Automation.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/CommCtrl.h"
#include "platform/ui/Menu.h"
#include "platform/win/Clock.h"
#include "tests/platform_ui/UiTestSupport.h"

namespace at = plat::ui::automation;
namespace cb = plat::ui::clipboard;

namespace {

// A page with one edit, keeping the edit's notifications.
struct EditPage {
  std::vector<UINT> notices;
  HWND page = nullptr;
  HWND edit = nullptr;

  // The page's procedure captures `this`, so the object must stay where it was built. `edit` is
  // still null until CreateWindowExW returns, so notifications sent while the edit is being
  // created match no window and are not recorded.
  explicit EditPage(DWORD style, const wchar_t* text = L"") {
    page = uitest::MakeWindow(
        [this](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
          if (msg == WM_COMMAND && reinterpret_cast<HWND>(lp) == edit) notices.push_back(HIWORD(wp));
          return DefWindowProcW(h, msg, wp, lp);
        },
        WS_POPUP | WS_VISIBLE, RECT{100, 100, 500, 300});
    edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", text, WS_CHILD | WS_VISIBLE | style, 20, 20, 300,
                           (style & ES_MULTILINE) ? 120 : 24, page, nullptr, nullptr, nullptr);
    SetFocus(edit);
  }
  ~EditPage() { DestroyWindow(page); }

  std::wstring Text() const { return at::Text(edit); }
  // Positions count UTF-16 units, and EM_SETSEL reads a `to` of -1 as the end of the text.
  void Select(int from, int to) const { SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(from), to); }
  std::pair<int, int> Selection() const {
    DWORD a = 0, b = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return {static_cast<int>(a), static_cast<int>(b)};
  }
  // Waits for the edit to go idle after the keys, so a check that follows sees the result of the
  // chord and not a half-handled one.
  void Chord(UINT modifier, UINT key) const {
    at::KeyWith(edit, modifier, key);
    at::WaitIdle(edit);
  }
  bool Noticed(UINT code) const { return std::find(notices.begin(), notices.end(), code) != notices.end(); }
};

// Both selections outlive a single test, so a test empties them first to see only its own text.
// Build this before putting the text a case needs: built afterwards it would wipe that text. It
// restores nothing when it goes.
struct ClipboardTexts {
  ClipboardTexts() {
    cb::Put(cb::Selection::kClipboard, L"");
    cb::Put(cb::Selection::kPrimary, L"");
  }
};

}  // namespace

TEST(EditClipboard, TheUsualKeysCopyCutAndPaste) {
  struct Case {
    const char* name;
    UINT modifier, key;
    std::wstring clipboardBefore;
    std::wstring textAfter, clipboardAfter;
  };
  // "你好 world" with "好 w" selected; the caret ends after what was pasted.
  const Case cases[] = {
      {"Ctrl+C copies", VK_CONTROL, 'C', L"旧", L"你好 world", L"好 w"},
      {"Ctrl+Insert copies", VK_CONTROL, VK_INSERT, L"旧", L"你好 world", L"好 w"},
      {"Ctrl+X cuts", VK_CONTROL, 'X', L"旧", L"你orld", L"好 w"},
      {"Shift+Delete cuts", VK_SHIFT, VK_DELETE, L"旧", L"你orld", L"好 w"},
      {"Ctrl+V pastes", VK_CONTROL, 'V', L"粘贴", L"你粘贴orld", L"粘贴"},
      {"Shift+Insert pastes", VK_SHIFT, VK_INSERT, L"粘贴", L"你粘贴orld", L"粘贴"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipboardTexts clean;
    cb::Put(cb::Selection::kClipboard, c.clipboardBefore);
    EditPage p(ES_AUTOHSCROLL, L"你好 world");
    // Positions 1 to 4 of "你好 world" are "好 w": 你 is 0, 好 1, the space 2, w 3. A cut therefore
    // leaves 你 and "orld", and a paste puts its text between the two.
    p.Select(1, 4);
    p.Chord(c.modifier, c.key);
    EXPECT_EQ(p.Text(), c.textAfter);
    EXPECT_EQ(cb::Get(cb::Selection::kClipboard), c.clipboardAfter);
  }
}

TEST(EditClipboard, CtrlASelectsAllOfAMultiLineEditAndShowsIt) {
  ClipboardTexts clean;
  EditPage p(ES_MULTILINE | ES_WANTRETURN, L"第一行文字\r\n第二行文字");
  at::WaitIdle(p.edit);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  // Counts the pixel rows with at least one pixel in the highlight colour; the break counts a row
  // once however many it has. The bounds are the edit's 300 by 120 at (20, 20) less two pixels on
  // each side, which keeps the frame out.
  auto highlightedRows = [&] {
    at::Snapshot shot(p.page);
    int rows = 0;
    for (int y = 22; y < 138; ++y)
      for (int x = 22; x < 318; ++x) {
        const at::Pixel px = shot.At(x, y);
        if (RGB(px.r, px.g, px.b) == highlight) {
          ++rows;
          break;
        }
      }
    return rows;
  };
  // Proves that the colour is absent before the selection, so the rows counted later come from
  // Ctrl+A alone.
  EXPECT_EQ(highlightedRows(), 0);
  p.Chord(VK_CONTROL, 'A');
  // The edit's own text holds the line break as two units, so the length is 5 + 2 + 5 = 12, and
  // the selection has to reach that and not the 11 of the copied form.
  const int length = static_cast<int>(p.Text().size());
  EXPECT_EQ(p.Selection(), std::make_pair(0, length));
  at::SavePng(p.page, uitest::OutputPath("edit_multiline_select_all.png"));
  EXPECT_GE(highlightedRows(), 20) << "both lines shown selected";
  // What is selected becomes the primary selection too; a copy takes the lines as other
  // programs write them.
  EXPECT_EQ(cb::Get(cb::Selection::kPrimary), L"第一行文字\n第二行文字");
  p.Chord(VK_CONTROL, 'C');
  EXPECT_EQ(cb::Get(cb::Selection::kClipboard), L"第一行文字\n第二行文字");
}

TEST(EditClipboard, APasteKeepsToTheEditsLimitAndModes) {
  struct Case {
    const char* name;
    DWORD style;
    int limit;  // 0: the default
    std::wstring pasted, textAfter;
    bool full;  // the edit said its text is full (EN_MAXTEXT)
  };
  // The limit counts the text as the edit stores it, where a pasted \n becomes \r\n. "ab\ncd" with
  // a limit of 3 has room for half a break, so the break is dropped whole and "ab" stays; with 4
  // the break fits exactly. A refused or shortened paste that did not meet the limit sends no
  // EN_MAXTEXT. The control character literal is split in pieces because c and d are hex digits
  // and would otherwise join the escape before them.
  const Case cases[] = {
      {"cut at the limit", ES_AUTOHSCROLL, 6, L"13800001111", L"138000", true},
      {"cut at the limit before a line break", ES_MULTILINE, 3, L"ab\ncd", L"ab", true},
      {"cut at the limit inside a line break", ES_MULTILINE, 3, L"ab\r\ncd", L"ab", true},
      {"cut at the limit after a line break", ES_MULTILINE, 4, L"ab\ncd", L"ab\r\n", true},
      {"cut at the limit, wide characters", ES_MULTILINE, 4, L"第一\n第二", L"第一\r\n", true},
      {"cut at the limit at a break's start", ES_MULTILINE, 1, L"\nab", L"", true},
      {"digits into a number edit", ES_NUMBER, 0, L"13800001111", L"13800001111", false},
      {"a number edit refuses a text with others, whole", ES_NUMBER, 0, L"138-0000-1111", L"", false},
      {"one line takes the first line", ES_AUTOHSCROLL, 0, L"192.168.0.1\nsecond line", L"192.168.0.1", false},
      {"lines end as the edit writes them", ES_MULTILINE, 0, L"一\n二\r\n三", L"一\r\n二\r\n三", false},
      {"control characters stay out, tabs stay", ES_AUTOHSCROLL, 0, std::wstring(L"a\tb\x01" L"c\x7f" L"d"), L"a\tbcd",
       false},
      {"into a password edit", ES_PASSWORD, 0, L"secret", L"secret", false},
      {"not into a read-only edit", ES_READONLY, 0, L"text", L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipboardTexts clean;
    cb::Put(cb::Selection::kClipboard, c.pasted);
    EditPage p(c.style);
    // A limit of 0 sends nothing, so those cases run with the limit the edit was created with.
    if (c.limit) SendMessageW(p.edit, EM_LIMITTEXT, static_cast<WPARAM>(c.limit), 0);
    p.Chord(VK_CONTROL, 'V');
    EXPECT_EQ(p.Text(), c.textAfter);
    EXPECT_EQ(p.Noticed(EN_MAXTEXT), c.full);
  }
}

TEST(EditClipboard, APasswordNeverLeavesItsEdit) {
  // The keys are spelled as UINT because a braced list in a range loop needs one type for its
  // elements, and the character and the key constant differ.
  for (UINT key : {UINT{'C'}, UINT{'X'}, UINT{VK_INSERT}}) {
    SCOPED_TRACE(key);
    ClipboardTexts clean;
    // A text already on the clipboard tells a refused copy from one that puts an empty text there:
    // both would leave an empty clipboard looking the same.
    cb::Put(cb::Selection::kClipboard, L"before");
    EditPage p(ES_PASSWORD, L"secret");
    p.Chord(VK_CONTROL, 'A');
    p.Chord(VK_CONTROL, key);
    EXPECT_EQ(p.Text(), L"secret");
    EXPECT_EQ(cb::Get(cb::Selection::kClipboard), L"before");
    // Ctrl+A alone offers a plain edit's text as the primary selection, so this checks that path
    // out of the edit too, not only the copy keys.
    EXPECT_EQ(cb::Get(cb::Selection::kPrimary), L"");
  }
}

TEST(EditClipboard, ReadOnlyTextIsCopiedButNotCut) {
  ClipboardTexts clean;
  EditPage p(ES_READONLY, L"1.2.3");
  p.Chord(VK_CONTROL, 'A');
  // The cut is tried first, on an empty clipboard, to show that it neither removes nor copies. The
  // copy that follows needs no new selection, so it also shows that the refused cut left the
  // selection alone.
  p.Chord(VK_CONTROL, 'X');
  EXPECT_EQ(p.Text(), L"1.2.3");
  EXPECT_EQ(cb::Get(cb::Selection::kClipboard), L"");
  p.Chord(VK_CONTROL, 'C');
  EXPECT_EQ(cb::Get(cb::Selection::kClipboard), L"1.2.3");
}

TEST(EditClipboard, OneStepOfUndoTakesBackTypingAndPastesAndRedoes) {
  ClipboardTexts clean;
  EditPage p(ES_AUTOHSCROLL);
  at::Type(p.edit, L"abc");
  at::WaitIdle(p.edit);
  p.Chord(VK_CONTROL, 'Z');
  EXPECT_EQ(p.Text(), L"") << "the typed run is one step";
  // Undo swaps the text with the one before it, so the second Ctrl+Z brings "abc" back, with the
  // caret at its end. The paste below relies on that: it gives "abcXY" with no selection made in
  // between.
  p.Chord(VK_CONTROL, 'Z');
  EXPECT_EQ(p.Text(), L"abc") << "a second undo redoes";
  cb::Put(cb::Selection::kClipboard, L"XY");
  p.Chord(VK_CONTROL, 'V');
  EXPECT_EQ(p.Text(), L"abcXY");
  EXPECT_TRUE(SendMessageW(p.edit, EM_CANUNDO, 0, 0));
  p.Chord(VK_CONTROL, 'Z');
  EXPECT_EQ(p.Text(), L"abc");
  SetWindowTextW(p.edit, L"new");
  EXPECT_FALSE(SendMessageW(p.edit, EM_CANUNDO, 0, 0)) << "a text set by the program starts over";
}

TEST(EditClipboard, SelectingOffersPrimaryAndTheMiddleButtonPastesIt) {
  ClipboardTexts clean;
  EditPage from(ES_AUTOHSCROLL, L"13800001111");
  // Dragged from the start to well past the end: all of it.
  at::Drag(from.edit, POINT{3, 10}, 280, 0);
  at::WaitIdle(from.edit);
  EXPECT_EQ(cb::Get(cb::Selection::kPrimary), L"13800001111");
  EditPage to(ES_AUTOHSCROLL, L"电话：");
  // A middle press pastes where it lands, not at the old caret. The position is in the edit's
  // client pixels, and beyond the last character it means the end, so the number is appended to
  // the label.
  SendMessageW(to.edit, WM_MBUTTONDOWN, 0, MAKELPARAM(290, 10));  // past the text's end
  at::WaitIdle(to.edit);  // the text comes as the edit's message
  EXPECT_EQ(to.Text(), L"电话：13800001111");
  EXPECT_EQ(cb::Get(cb::Selection::kClipboard), L"") << "the clipboard is another matter";
}

namespace {

// Waits on another thread for the edit's menu; when it opens, `act` runs on that thread
// with the menu window and its menu.
HANDLE WatchForMenu(std::atomic<bool>& opened, std::function<void(HWND, HMENU)> act) {
  return uitest::WatchForMenu(20000, [&opened, act](HWND win) {
    opened = true;
    act(win, reinterpret_cast<HMENU>(SendMessageW(win, MN_GETHMENU, 0, 0)));
  });
}

struct MenuItemSeen {
  std::wstring text;
  bool grayed;
  bool operator==(const MenuItemSeen&) const = default;
};

std::vector<MenuItemSeen> ItemsOf(HMENU menu) {
  std::vector<MenuItemSeen> items;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    // The buffer starts as zeros so that an item without a string, such as a separator, reads as
    // an empty text.
    wchar_t text[64] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
    items.push_back({text, (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED) != 0});
  }
  return items;
}

}  // namespace

TEST(EditClipboard, TheRightButtonsMenuOffersWhatTheEditCanDo) {
  struct Case {
    const char* name;
    DWORD style;
    std::wstring clipboard;
    wchar_t choice;  // the mnemonic typed in the menu
    // One entry for each menu position, separators included, so the index matches the item's. The
    // entries at the separators, 1 and 6, are not compared.
    std::vector<bool> grayed;  // 撤销, -, 剪切, 复制, 粘贴, 删除, -, 全选
    std::wstring textAfter, clipboardAfter;
  };
  // "电话13800001111" with "13800001111" selected.
  const Case cases[] = {
      {"copy", ES_AUTOHSCROLL, L"", L'c', {true, false, false, false, true, false, false, false}, L"电话13800001111",
       L"13800001111"},
      {"cut", ES_AUTOHSCROLL, L"", L't', {true, false, false, false, true, false, false, false}, L"电话", L"13800001111"},
      {"paste", ES_AUTOHSCROLL, L"010", L'p', {true, false, false, false, false, false, false, false}, L"电话010",
       L"010"},
      {"delete", ES_AUTOHSCROLL, L"", L'd', {true, false, false, false, true, false, false, false}, L"电话", L""},
      {"a password copies nothing", ES_PASSWORD, L"", L'c', {true, false, true, true, true, false, false, false},
       L"电话13800001111", L""},
      {"read-only copies only", ES_READONLY, L"010", L't', {true, false, true, false, true, true, false, false},
       L"电话13800001111", L"010"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipboardTexts clean;
    cb::Put(cb::Selection::kClipboard, c.clipboard);
    EditPage p(c.style, L"电话13800001111");
    // 电话 takes positions 0 and 1, so this selects the eleven digits. The right press below must
    // leave that selection alone, or cut and delete would not leave just 电话.
    p.Select(2, -1);
    std::atomic<bool> opened{false};
    std::vector<MenuItemSeen> seen;
    // The watcher starts before the press, as the menu has to be answered from another thread
    // while it is open. It fills `seen`, which this thread reads only after the wait below.
    HANDLE watcher = WatchForMenu(opened, [&](HWND win, HMENU menu) {
      seen = ItemsOf(menu);
      at::Type(win, std::wstring(1, c.choice));
      // A grey item's letter leaves the menu open: Escape closes it then (and is lost
      // with the window otherwise).
      at::Key(win, VK_ESCAPE);
    });
    at::MouseDown(p.edit, POINT{40, 10}, true);
    at::MouseUp(p.edit, POINT{40, 10}, true);
    // The wait polls the handle with no timeout and pumps in between. A plain blocking wait would
    // leave this thread's messages unhandled, and the edit and its menu need them while the
    // watcher works.
    const std::uint64_t end = plat::ProgramMilliseconds() + 20000;
    while (WaitForSingleObject(watcher, 0) != WAIT_OBJECT_0 && plat::ProgramMilliseconds() < end) uitest::Pump();
    CloseHandle(watcher);
    at::WaitIdle(p.edit);
    ASSERT_TRUE(opened);
    // A fatal check, since the loop below indexes two tables of eight entries by the position of
    // the item.
    ASSERT_EQ(seen.size(), 8u);
    const wchar_t* texts[] = {L"撤销(&U)", L"", L"剪切(&T)", L"复制(&C)", L"粘贴(&P)", L"删除(&D)", L"", L"全选(&A)"};
    for (size_t i = 0; i < seen.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(seen[i].text, texts[i]);
      if (*texts[i]) {
        EXPECT_EQ(seen[i].grayed, c.grayed[i]);
      }
    }
    EXPECT_EQ(p.Text(), c.textAfter);
    EXPECT_EQ(cb::Get(cb::Selection::kClipboard), c.clipboardAfter);
  }
}

TEST(EditClipboard, ARightPressTakenByAFilterOpensNoMenu) {
  // The numeric edit of the client's settings swallows the right button's press; its
  // release alone opens nothing.
  EditPage p(ES_AUTOHSCROLL, L"170");
  std::atomic<bool> opened{false};
  // Polls for a window of class #32768, the system's class for menus, during 500 ms. If one opens
  // after all, Escape closes it, so a failure is reported and the test does not hang on an open
  // menu.
  HANDLE watcher = uitest::Spawn([&opened] {
    const std::uint64_t end = plat::ProgramMilliseconds() + 500;
    while (plat::ProgramMilliseconds() < end) {
      if (HWND win = FindWindowW(L"#32768", nullptr)) {
        opened = true;
        at::Key(win, VK_ESCAPE);
        return;
      }
      Sleep(2);
    }
  });
  at::MouseUp(p.edit, POINT{20, 10}, true);
  at::WaitIdle(p.edit);
  // The watcher writes `opened` through a reference to this frame, so the test waits for it before
  // reading the flag and before the variable goes away.
  WaitForSingleObject(watcher, 20000);
  CloseHandle(watcher);
  uitest::Pump();
  EXPECT_FALSE(opened);
}
