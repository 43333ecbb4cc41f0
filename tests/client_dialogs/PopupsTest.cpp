// The three small popups other windows own: the disconnect button, the progress overlay
// and the hint box. They are modeless and run on the test thread.
#include <vector>

#include "AppLook.h"
#include "ClientMessages.h"
#include "DialogTestSupport.h"
#include "TopButtonDlg.h"
#include "ZolviMessageBox.h"
#include "ZolviTransparentDlg.h"

using namespace dlgtest;

namespace {

// The owner of the popups: a plain window that writes down message 1275.
class Owner : public CWnd {
 public:
  // The window is 600 x 400 pixels (700 - 100 by 500 - 100) and visible from the start, so the
  // popups have a live owner as soon as the object exists.
  Owner() { CreateEx(0, nullptr, L"主窗口", WS_POPUP | WS_VISIBLE, CRect(100, 100, 700, 500), nullptr, 0); }
  // Destroying the window here, while the object is still an Owner, lets messages sent during
  // destruction reach the WindowProc below with its vector intact.
  ~Owner() override { DestroyWindow(); }
  struct Received {
    WPARAM code;
    LPARAM lp;
  };
  std::vector<Received> received;

 protected:
  // Message 1275 is recorded and answered with 0, and does not go on to CWnd; other messages take
  // the normal way.
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_MYMSG) {
      received.push_back({wp, lp});
      return 0;
    }
    return CWnd::WindowProc(msg, wp, lp);
  }
};

class Popups : public DialogTest {};

}  // namespace

TEST_F(Popups, DisconnectButtonTellsItsParent) {
  struct Case {
    int dpi;
    CRect button;
  };
  // The button measures 80 x 25 at both settings; what changes is its place, 2 pixels in from the
  // corner at 96 DPI and flush with it at 120.
  for (const Case& c : {Case{96, CRect(2, 2, 82, 27)}, Case{120, CRect(0, 0, 80, 25)}}) {
    SCOPED_TRACE("dpi " + std::to_string(c.dpi));
    // The look is shared by the whole program, so each case sets its own DPI before it creates a
    // window.
    AppLook().InitLook(c.dpi, c.dpi);
    // Declared before the popup, so it is destroyed after it. A new owner per case also starts
    // with an empty list, which the count of one below relies on.
    Owner owner;
    CTopButtonDlg popup(&owner);
    ASSERT_TRUE(popup.Create(CTopButtonDlg::IDD, &owner));
    popup.ShowWindow(SW_SHOW);
    at::WaitIdle(popup);
    EXPECT_EQ(ClientRectOf(popup, CTopButtonDlg::IDC_DISCONNECT), c.button);
    EXPECT_EQ(TextOf(popup, CTopButtonDlg::IDC_DISCONNECT), L"断开设备");
    // Only the button shows: the white around it is keyed out.
    COLORREF key = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(popup, &key, nullptr, &flags));
    EXPECT_TRUE(flags & LWA_COLORKEY);
    EXPECT_EQ(key, RGB(255, 255, 255));
    CRect window;
    popup.GetWindowRect(&window);
    at::Snapshot shot(popup);
    // The last pixel at the bottom right lies outside the button, so it must come out fully
    // transparent; the next point, 4 and 3 pixels into the button, must be opaque.
    EXPECT_EQ(shot.At(window.Width() - 1, window.Height() - 1).a, 0);
    EXPECT_EQ(shot.At(c.button.left + 4, c.button.top + 3).a, 255);
    if (c.dpi == 96) Save(popup, "trelm_disconnect_button.png");

    ClickControl(popup, CTopButtonDlg::IDC_DISCONNECT);
    // ASSERT, because the lines below read element 0. One click must give one message, not two.
    ASSERT_EQ(owner.received.size(), 1u);
    EXPECT_EQ(owner.received[0].code, static_cast<WPARAM>(UM_ONBTNOFFBLUETOOTH));
    EXPECT_EQ(owner.received[0].lp, 0);
    popup.DestroyWindow();
  }
}

TEST_F(Popups, ProgressOverlayShowsTheTextOfCodeOneOnly) {
  Owner owner;
  CZolviTransparentDlg overlay(&owner);
  ASSERT_TRUE(overlay.Create(CZolviTransparentDlg::IDD, &owner));
  overlay.ShowWindow(SW_SHOW);
  at::WaitIdle(overlay);
  EXPECT_EQ(TextOf(overlay, CZolviTransparentDlg::IDC_PROGRESS_TEXT), L"进度");
  EXPECT_EQ(LayeredAlpha(overlay), 120);

  // The code travels as wParam and the text pointer as lParam; shown is what the label must read
  // after the step, whether or not the step changed it.
  struct Step {
    WPARAM code;
    const wchar_t* text;
    const wchar_t* shown;
  };
  // Code 1 sets 30%, codes 2 and 0 carry another text and must leave 30% standing, and the last
  // code 1 proves that the ignored ones did not block later updates.
  const Step steps[] = {
      {1, L"30%", L"30%"},
      {2, L"别的代码", L"30%"},
      {0, L"别的代码", L"30%"},
      {1, L"100%", L"100%"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE("code " + std::to_string(s.code));
    // Sent, not posted: the handler has finished when the call returns, so the label can be read
    // on the next line.
    EXPECT_EQ(overlay.SendMessage(UM_DIALOG_NOTIFY, s.code, reinterpret_cast<LPARAM>(s.text)), 0);
    EXPECT_EQ(TextOf(overlay, CZolviTransparentDlg::IDC_PROGRESS_TEXT), s.shown);
  }
  at::WaitIdle(overlay);
  // The light background, and the text drawn on it.
  at::Snapshot shot(overlay);
  EXPECT_TRUE(Near(shot.At(3, 3), RGB(244, 244, 244))) << Describe(shot.At(3, 3));
  EXPECT_EQ(shot.At(3, 3).a, 120);
  // Counts nearly black pixels inside the label. A lower bound is used because the exact number
  // depends on how the font is drawn.
  EXPECT_GT(CountNear(overlay, ClientRectOf(overlay, CZolviTransparentDlg::IDC_PROGRESS_TEXT), RGB(0, 0, 0), 60), 20);
  Save(overlay, "trelm_progress_overlay.png");
  overlay.DestroyWindow();
}

TEST_F(Popups, HintBoxShowsOneWhiteLineOnADarkRoundedBox) {
  Owner owner;
  CZolviMessageBox hint(&owner);
  ASSERT_TRUE(hint.Create(CZolviMessageBox::IDD, &owner));
  hint.ShowHintLabel(L"请输入正确的身高");
  hint.ShowWindow(SW_SHOW);
  at::WaitIdle(hint);
  EXPECT_EQ(TextOf(hint, CZolviMessageBox::IDC_HINT), L"请输入正确的身高");
  EXPECT_TRUE(hint.GetExStyle() & WS_EX_TOPMOST);
  EXPECT_EQ(LayeredAlpha(hint), 255);
  CRect window;
  hint.GetWindowRect(&window);
  // Both directions use 1.5 pixels per unit: 26 x 1.5 = 39, and 115 x 1.5 = 172.5, of which 172 is
  // expected.
  EXPECT_EQ(window.Size(), CSize(172, 39));  // 115 x 26 dialog units
  at::Snapshot shot(hint);
  EXPECT_EQ(shot.At(0, 0).a, 0);  // cut away by the round corner
  // Six pixels in at half height (39 / 2 = 19) is clear of the round corners and left of the text,
  // so it shows the plain box colour.
  EXPECT_TRUE(Near(shot.At(6, window.Height() / 2), RGB(102, 102, 102))) << Describe(shot.At(6, window.Height() / 2));
  EXPECT_GT(InkNear(hint, CZolviMessageBox::IDC_HINT, RGB(255, 255, 255)), 20);
  Save(hint, "trelm_hint_box.png");

  // The second call comes while the box is on screen: it must replace the text in place and leave
  // the label visible.
  hint.ShowHintLabel(L"体重不能为空");
  at::WaitIdle(hint);
  EXPECT_EQ(TextOf(hint, CZolviMessageBox::IDC_HINT), L"体重不能为空");
  EXPECT_TRUE(Visible(hint, CZolviMessageBox::IDC_HINT));
  hint.DestroyWindow();
}
