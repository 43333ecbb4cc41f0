// A dialog with every standard control, rendered headless: pixel checks pin what
// matters (CJK text drawn, a pressed button, a disabled edit, progress fill), and
// the picture is saved for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gdi/FontConfig.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CommCtrl.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Presenter.h"
#include "tests/platform_ui/UiTestSupport.h"

namespace at = plat::ui::automation;
using at::Pixel;

namespace {

// Each channel is judged on its own with both ends included: at the default tolerance of 2, values
// from 238 to 242 match 240. The disabled-text count widens it to 12, so 97 to 121 match 109.
bool Near(Pixel p, BYTE r, BYTE g, BYTE b, int tolerance = 2) {
  return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

// Dark pixels inside a rectangle of the window: drawn text.
int InkIn(HWND top, RECT r) {
  // One snapshot serves the whole scan, so every pixel counted comes from the same picture.
  at::Snapshot shot(top);
  int ink = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      Pixel p = shot.At(x, y);
      // All three channels must be dark, which keeps coloured areas out: the progress fill (0,
      // 120, 215) is not ink, while disabled-text grey (109, 109, 109) just is.
      if (p.r < 110 && p.g < 110 && p.b < 110) ++ink;
    }
  return ink;
}

// Both rectangles come in screen coordinates; taking off the window's top-left corner gives
// positions measured from the window's outer corner, caption included, as the pixel readers here
// expect. A control at screen x 120 in a window at 100 lands at 20.
RECT InWindow(HWND top, HWND control) {
  RECT wr, cr;
  GetWindowRect(top, &wr);
  GetWindowRect(control, &cr);
  OffsetRect(&cr, -wr.left, -wr.top);
  return cr;
}

// Each test gets a fresh dialog from template 300. The ids used below are 1001 label, 1002 enabled
// edit, 1003 disabled edit, 1004 check box, 1005 and 1006 a radio pair, 1007 combo, 1008 progress,
// 1009 tab and 1010 list.
class AllControls : public ::testing::Test {
 protected:
  void SetUp() override {
    uitest::UseTestResources();
    auto t = plat::ui::LoadDialogTemplate(MAKEINTRESOURCEW(300));
    ASSERT_TRUE(t);
    // Added to the template before creation, so the dialog comes up shown whatever the layout
    // says; the tests read its pixels and send it mouse input.
    t->style |= WS_VISIBLE;
    dlg = plat::ui::CreateDialogFromTemplate(*t, nullptr, nullptr, 0, nullptr);
    ASSERT_TRUE(dlg);
    HWND combo = GetDlgItem(dlg, 1007);
    for (const wchar_t* s : {L"北京", L"上海", L"广州"}) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    // Starts on the second city, so that choosing the third one later is a real change of
    // selection.
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    HWND progress = GetDlgItem(dlg, 1008);
    // The range message takes the low end in wParam and the high end in lParam. Position 40 of 0
    // to 100 is what the progress test measures.
    SendMessageW(progress, PBM_SETRANGE32, 0, 100);
    SendMessageW(progress, PBM_SETPOS, 40, 0);
    HWND tab = GetDlgItem(dlg, 1009);
    const wchar_t* tabs[] = {L"设备信息", L"计步器设置", L"时间"};
    for (int i = 0; i < 3; ++i) {
      // The text field is not const because the same structure also serves for reading text back,
      // hence the cast; inserting only reads it.
      TCITEMW item{TCIF_TEXT, 0, 0, const_cast<LPWSTR>(tabs[i]), 0, 0, 0};
      SendMessageW(tab, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    HWND list = GetDlgItem(dlg, 1010);
    const wchar_t* heads[] = {L"设备类型", L"设备型号", L"绑定日期"};
    for (int i = 0; i < 3; ++i) {
      LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH | LVCF_FMT, LVCFMT_LEFT, 120, const_cast<LPWSTR>(heads[i]), 0, 0, 0, 0};
      SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&col));
    }
    const wchar_t* rows[][3] = {{L"计步器", L"RX442", L"2024-05-01"}, {L"血压计", L"BP-2", L"2024-06-12"}};
    for (int r = 0; r < 2; ++r) {
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = r;
      item.pszText = const_cast<LPWSTR>(rows[r][0]);
      // The insert creates the row and fills column 0. The row has to exist before the loop below
      // can set the texts of columns 1 and 2.
      SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
      for (int c = 1; c < 3; ++c) {
        item.iSubItem = c;
        item.pszText = const_cast<LPWSTR>(rows[r][c]);
        SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&item));
      }
    }
    // The check box and the first radio button start checked, so the clicking test has something
    // to clear in both.
    SendMessageW(GetDlgItem(dlg, 1004), BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(GetDlgItem(dlg, 1005), BM_SETCHECK, BST_CHECKED, 0);
    uitest::Pump();
  }
  void TearDown() override {
    // googletest runs TearDown even after a fatal failure in SetUp, when there may be no dialog
    // yet.
    if (dlg) DestroyWindow(dlg);
    uitest::Pump();
  }
  HWND dlg = nullptr;
};

}  // namespace

TEST(Fonts, ChineseFaceNamesResolveToTheInstalledCjkFonts) {
  // A reverse search from position 0 can match only at the start, so this tests a prefix and
  // accepts whatever follows it. The second family must match in full.
  EXPECT_EQ(plat::gdi::ResolvedFamily(L"宋体").rfind("AR PL UMing", 0), 0u) << plat::gdi::ResolvedFamily(L"宋体");
  EXPECT_EQ(plat::gdi::ResolvedFamily(L"微软雅黑"), "WenQuanYi Micro Hei");
}

TEST_F(AllControls, RendersEveryControlWithChineseText) {
  // Saved before the pixel checks, so the picture is there to look at when one of them fails.
  ASSERT_TRUE(at::SavePng(dlg, uitest::OutputPath("trelm_all_controls.png")));
  // The label, the tab headings and the list cells carry drawn CJK text.
  EXPECT_GT(InkIn(dlg, InWindow(dlg, GetDlgItem(dlg, 1001))), 20);
  RECT tab = InWindow(dlg, GetDlgItem(dlg, 1009));
  // Only the top 22 rows, the headings, are searched, so nothing drawn on the page below can add
  // to the count.
  tab.bottom = tab.top + 22;
  EXPECT_GT(InkIn(dlg, tab), 40);
  RECT list = InWindow(dlg, GetDlgItem(dlg, 1010));
  // Skips the column headings; the ink counted must come from the cells.
  list.top += 26;
  EXPECT_GT(InkIn(dlg, list), 60);
  // The dialog face is the button-face colour; the caption bar is drawn.
  RECT dr;
  GetWindowRect(dlg, &dr);
  EXPECT_TRUE(Near(at::PixelAt(dlg, 8, (dr.bottom - dr.top) - 6), 240, 240, 240));
  EXPECT_TRUE(Near(at::PixelAt(dlg, 150, 8), 153, 180, 209));
}

TEST_F(AllControls, DisabledEditHasTheFaceColourAndEnabledEditIsWhite) {
  RECT enabled = InWindow(dlg, GetDlgItem(dlg, 1002));
  RECT disabled = InWindow(dlg, GetDlgItem(dlg, 1003));
  // Inside the sunken edge, right of any text.
  EXPECT_TRUE(Near(at::PixelAt(dlg, enabled.right - 6, enabled.bottom - 5), 255, 255, 255));
  EXPECT_TRUE(Near(at::PixelAt(dlg, disabled.right - 6, disabled.bottom - 5), 240, 240, 240));
  // Its text is grey, not black.
  int black = 0, grey = 0;
  at::Snapshot shot(dlg);
  // The 3-pixel inset keeps the edit's edge out of both counts, as its dark lines are not text.
  for (int y = disabled.top + 3; y < disabled.bottom - 3; ++y)
    for (int x = disabled.left + 3; x < disabled.right - 3; ++x) {
      Pixel p = shot.At(x, y);
      if (p.r < 40 && p.g < 40 && p.b < 40) ++black;
      if (Near(p, 109, 109, 109, 12)) ++grey;
    }
  EXPECT_EQ(black, 0);
  EXPECT_GT(grey, 5);
}

TEST_F(AllControls, PressedButtonSinksAndReleasedButtonIsRaised) {
  HWND ok = GetDlgItem(dlg, IDOK);
  RECT r = InWindow(dlg, ok);
  // The default button's black frame, then the raised edge's light top-left inside it.
  EXPECT_TRUE(Near(at::PixelAt(dlg, r.left + 1, r.top + 5), 227, 227, 227));
  // The button stays held until MouseUp below, so the pixel check and the picture in between see
  // it sunken. The same point is sampled before, during and after.
  at::MouseDown(ok, POINT{20, 10});
  ASSERT_TRUE(at::WaitIdle(dlg));
  EXPECT_TRUE(Near(at::PixelAt(dlg, r.left + 1, r.top + 5), 160, 160, 160));
  ASSERT_TRUE(at::SavePng(dlg, uitest::OutputPath("trelm_pressed_button.png")));
  at::MouseUp(ok, POINT{20, 10});
  ASSERT_TRUE(at::WaitIdle(dlg));
  EXPECT_TRUE(Near(at::PixelAt(dlg, r.left + 1, r.top + 5), 227, 227, 227));
}

TEST_F(AllControls, ProgressFillsItsShareOfTheBar) {
  RECT p = InWindow(dlg, GetDlgItem(dlg, 1008));
  // Leaves out a one-pixel border on each side. With a bar 202 wide, inner is 200 and 40% fills 80
  // pixels; the samples at 70 and 90 fall on either side of that end.
  int inner = (p.right - p.left) - 2;
  int y = (p.top + p.bottom) / 2;
  EXPECT_TRUE(Near(at::PixelAt(dlg, p.left + 1 + inner * 35 / 100, y), 0, 120, 215));
  EXPECT_TRUE(Near(at::PixelAt(dlg, p.left + 1 + inner * 45 / 100, y), 240, 240, 240));
}

TEST_F(AllControls, TypingAndClickingChangeTheControls) {
  HWND edit = GetDlgItem(dlg, 1002);
  at::Click(edit);
  // Puts the caret after the text already there, so the typing appends. The Backspace then removes
  // the last character typed, leaving "ab" behind the original name.
  at::Key(edit, VK_END);
  at::Type(edit, L"ab丰");
  at::Key(edit, VK_BACK);
  HWND check = GetDlgItem(dlg, 1004);
  at::Click(check);
  HWND female = GetDlgItem(dlg, 1006);
  at::Click(female);
  ASSERT_TRUE(at::WaitIdle(dlg));
  EXPECT_EQ(at::Text(edit), L"张三ab");
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(female, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(GetDlgItem(dlg, 1005), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // Tab moves the focus along the tab order, skipping the disabled edit.
  SetFocus(edit);
  at::Key(edit, VK_TAB);
  ASSERT_TRUE(at::WaitIdle(dlg));
  EXPECT_EQ(GetFocus(), check);
}

TEST_F(AllControls, ComboDropsItsListAndAClickChooses) {
  HWND combo = GetDlgItem(dlg, 1007);
  int changes = 0;
  // A window procedure is a plain function pointer, so its lambda cannot capture; it reaches the
  // local count and the old procedure through statics. The pointer is assigned on its own line
  // because a static's initialiser would run only once, even if the test is repeated.
  static int* counter;
  counter = &changes;
  static WNDPROC original;
  // Counts CBN_SELCHANGE at the dialog through a subclass.
  original = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(dlg, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(
      +[](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        // The low word is the control's id and the high word its notification, so the combo's
        // other notices pass uncounted.
        if (msg == WM_COMMAND && LOWORD(wp) == 1007 && HIWORD(wp) == CBN_SELCHANGE) ++*counter;
        return CallWindowProcW(original, h, msg, wp, lp);
      })));
  at::Click(combo);
  ASSERT_TRUE(at::WaitIdle(dlg));
  HWND list = FindWindowW(L"ComboLBox", nullptr);
  ASSERT_TRUE(list);
  EXPECT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  ASSERT_TRUE(at::SavePng(list, uitest::OutputPath("trelm_combo_list.png")));
  // With rows 18 pixels high, y = 45 is the middle of the third row.
  at::ClickAt(list, POINT{20, 18 * 2 + 9});  // the third item
  ASSERT_TRUE(at::WaitIdle(dlg));
  EXPECT_FALSE(IsWindow(list));
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(at::Text(combo), L"广州");
  EXPECT_EQ(changes, 1);
  // A click beside an open list closes it without choosing.
  at::Click(combo);
  ASSERT_TRUE(at::WaitIdle(dlg));
  ASSERT_TRUE(FindWindowW(L"ComboLBox", nullptr));
  at::ClickAt(dlg, POINT{5, 300});
  ASSERT_TRUE(at::WaitIdle(dlg));
  EXPECT_FALSE(FindWindowW(L"ComboLBox", nullptr));
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  // Put back before the body ends: counter points at a local that is gone by the time TearDown
  // destroys the dialog.
  SetWindowLongPtrW(dlg, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
}

TEST_F(AllControls, ComboPlacedLowerThanItsTextStillShowsItWhole) {
  // Layouts written for the system's combo box give heights below its field's (there the
  // field sizes itself); the chosen item must still show whole.
  HWND combo = GetDlgItem(dlg, 1007);
  // Counts ink in the field alone, leaving out its edges and the arrow button. It measures from
  // the combo's current rectangle, so counts stay comparable after a move. EXPECT is used because
  // ASSERT cannot stand in a function that returns a value.
  auto textInk = [&] {
    EXPECT_TRUE(at::WaitIdle(dlg));
    const RECT r = InWindow(dlg, combo);
    return InkIn(dlg, RECT{r.left + 3, r.top + 2, r.right - GetSystemMetrics(SM_CXVSCROLL) - 2, r.bottom - 2});
  };
  const int whole = textInk();
  ASSERT_GT(whole, 0);
  RECT r;
  for (int low : {13, 1}) {
    MoveWindow(combo, 90, 80, 150, low, TRUE);
    GetWindowRect(combo, &r);
    EXPECT_GT(r.bottom - r.top, 13) << low;
    // An equal count, not just some ink, shows that no row of the text was cut off.
    EXPECT_EQ(textInk(), whole) << low;
  }
  // A height that holds the text is kept as given.
  MoveWindow(combo, 90, 80, 150, 26, TRUE);
  GetWindowRect(combo, &r);
  EXPECT_EQ(r.bottom - r.top, 26);
  EXPECT_EQ(textInk(), whole);
}
