// The abnormal-device notice and the identify-error notice, driven while they run modally.
#include "AppLook.h"
#include "DialogTestSupport.h"
#include "ZolviAbnormalDlg.h"
#include "ZolviIdetifyError.h"
#include "platform/ui/AfxApp.h"

using namespace dlgtest;

namespace {

// Both notices carry their close button under this id, and a click on it ends either of them with
// IDCANCEL.
constexpr int kShellNoticeClose = 1048;
// Captioned like every notice, so the windows closed by the caption "提示" include it.
const std::wstring kAbnormalTitle = L"提示";

// DoModal returns only when the dialog ends, so each driver has to finish by closing it, with a
// button or a key.
INT_PTR RunAbnormal(ZolviAbnormalDlg& dlg, const std::function<void(HWND)>& driver) {
  return RunModal([&] { return dlg.DoModal(); }, kAbnormalTitle, driver);
}

INT_PTR RunIdentify(CZolviIdetifyError& dlg, const std::function<void(HWND)>& driver) {
  return RunModal([&] { return dlg.DoModal(); }, L"提示", driver);
}

// Serves both as the argument of the dialog and as the expected text, so the test follows the
// string table and not a copy of the wording.
CString String131() {
  CString text;
  AfxLoadString(131, text);
  return text;
}

class ShellNotices : public DialogTest {};

}  // namespace

TEST_F(ShellNotices, AbnormalNoticeShowsTheMessageOfItsKind) {
  struct Case {
    int kind;
    const wchar_t* message;
  };
  // Kinds 1 to 6 have a message each. 0 and 7 lie just outside that range on either side and must
  // leave the label at its unset text.
  const Case cases[] = {
      {1, L"当前设备序列号异常，无法正常上传！"}, {2, L"设备异常，无法获取设备参数信息！"},
      {3, L"设备异常，天数据未能上传！"},         {4, L"设备异常，小时数据未能上传！"},
      {5, L"设备异常，处方数据未能上传！"},       {6, L"当前设备存在未来时间的数据！"},
      {0, L"静态"},                                {7, L"静态"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    ZolviAbnormalDlg dlg(nullptr, L"", 0, c.kind, WS_CHILD | WS_VISIBLE);
    INT_PTR result = RunAbnormal(dlg, [&](HWND h) {
      EXPECT_EQ(TextOf(h, ZolviAbnormalDlg::IDC_MESSAGE), c.message);
      EXPECT_EQ(TextOf(h, ZolviAbnormalDlg::IDC_TITLE), L"设备异常");
      EXPECT_EQ(TextOf(h, ZolviAbnormalDlg::IDC_HINT), L"如需帮助，请联系客服。");
      EXPECT_EQ(TextOf(h, IDOK), L"知道了");
      EXPECT_EQ(ClientRectOf(h, IDOK), CRect(137, 144, 257, 174));
      EXPECT_EQ(ClientRectOf(h, ZolviAbnormalDlg::IDC_TITLE), CRect(17, 16, 217, 46));
      // Only the corner of the close button is compared; its size is left open.
      EXPECT_EQ(ClientRectOf(h, kShellNoticeClose).TopLeft(), CPoint(366, 1));
      ClickControl(h, IDOK);
    });
    // The button with the id IDOK ends this notice with 0, not with the value 1 of IDOK, so
    // callers cannot compare the result with IDOK.
    EXPECT_EQ(result, 0);
  }
}

TEST_F(ShellNotices, AbnormalNoticeWithoutPictureKeepsTheButtonAndClosesByItsCloseButton) {
  // The third argument is 1 here and 0 in the other tests. It moves the button from x = 137 to x =
  // 255; its size stays 120 x 30.
  ZolviAbnormalDlg dlg(nullptr, L"", 1, 2, WS_CHILD | WS_VISIBLE);
  INT_PTR result = RunAbnormal(dlg, [&](HWND h) {
    EXPECT_EQ(ClientRectOf(h, IDOK), CRect(255, 144, 375, 174));
    ClickControl(h, kShellNoticeClose);
  });
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(ShellNotices, AbnormalNoticeIsOpaqueAtOnceAndDragsByPictureOrLabel) {
  ZolviAbnormalDlg dlg(nullptr, L"", 0, 1, WS_CHILD | WS_VISIBLE);
  INT_PTR result = RunAbnormal(dlg, [&](HWND h) {
    // Layered while the switch is set, but it does not fade.
    EXPECT_TRUE(GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_LAYERED);
    // Read without waiting for a fade first, unlike in the identify-error test below, where
    // WaitOpaque has to come before this check.
    EXPECT_EQ(LayeredAlpha(h), 255);
    ExpectFrameAndBorder(h);
    EXPECT_GT(InkNear(h, ZolviAbnormalDlg::IDC_MESSAGE, RGB(0, 0, 0)), 20);
    EXPECT_GT(InkNear(h, ZolviAbnormalDlg::IDC_TITLE, RGB(255, 255, 255)), 10);
    Save(h, "trelm_abnormal_notice.png");

    // Both drags are measured from this one position, so their distances add up: x is 30 - 50 =
    // -20 and y is 20 + 10 = 30 at the end.
    const POINT start = WindowOrigin(h);
    at::Drag(h, {60, 90}, 30, 20);  // on the picture
    at::WaitIdle(h);
    EXPECT_EQ(WindowOrigin(h).x, start.x + 30);
    EXPECT_EQ(WindowOrigin(h).y, start.y + 20);
    // A client rectangle does not depend on where the window stands, so the first drag does not
    // spoil it.
    const CRect label = ClientRectOf(h, ZolviAbnormalDlg::IDC_MESSAGE);
    at::Drag(h, label.CenterPoint(), -50, 10);  // on a label
    at::WaitIdle(h);
    EXPECT_EQ(WindowOrigin(h).x, start.x - 20);
    EXPECT_EQ(WindowOrigin(h).y, start.y + 30);
    ClickControl(h, IDOK);
  });
  EXPECT_EQ(result, 0);
}

TEST_F(ShellNotices, IdentifyErrorListsWhatToCheckAndOffersARetry) {
  // end is the user action that closes the notice, result is what DoModal must then return.
  struct Case {
    const char* name;
    std::function<void(HWND)> end;
    INT_PTR result;
  };
  // Enter has to act like the retry button (1), and Escape like the close button (IDCANCEL).
  const Case cases[] = {
      {"retry", [](HWND h) { ClickControl(h, CZolviIdetifyError::IDC_RETRY); }, 1},
      {"Enter", [](HWND h) { at::Key(h, VK_RETURN); }, 1},
      {"close button", [](HWND h) { ClickControl(h, kShellNoticeClose); }, IDCANCEL},
      {"Escape", [](HWND h) { at::Key(h, VK_ESCAPE); }, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new dialog object per case, so no case starts from the state another one left.
    CZolviIdetifyError dlg(nullptr, String131());
    INT_PTR result = RunIdentify(dlg, [&](HWND h) {
      EXPECT_EQ(at::Text(h), L"提示");
      EXPECT_EQ(TextOf(h, CZolviIdetifyError::IDC_TITLE), L"提示");
      EXPECT_EQ(TextOf(h, CZolviIdetifyError::IDC_MESSAGE), std::wstring(String131()));
      EXPECT_EQ(TextOf(h, CZolviIdetifyError::IDC_RETRY), L"点击重试");
      EXPECT_EQ(ClientRectOf(h, CZolviIdetifyError::IDC_TITLE), CRect(10, 10, 100, 30));
      EXPECT_EQ(ClientRectOf(h, CZolviIdetifyError::IDC_PICTURE), CRect(30, 120, 78, 168));
      EXPECT_EQ(ClientRectOf(h, CZolviIdetifyError::IDC_MESSAGE), CRect(120, 80, 420, 230));
      EXPECT_EQ(ClientRectOf(h, CZolviIdetifyError::IDC_RETRY), CRect(155, 220, 285, 260));
      EXPECT_EQ(ClientRectOf(h, kShellNoticeClose).TopLeft(), CPoint(445, 1));
      // Has to stay last in the driver: it closes the window the checks above read.
      c.end(h);
    });
    EXPECT_EQ(result, c.result);
  }
}

TEST_F(ShellNotices, IdentifyErrorFadesInAndStaysWhereItOpened) {
  CZolviIdetifyError dlg(nullptr, String131());
  INT_PTR result = RunIdentify(dlg, [&](HWND h) {
    // The notice fades in, so its alpha and pixels are checked only once it is opaque.
    WaitOpaque(h);
    EXPECT_EQ(LayeredAlpha(h), 255);
    ExpectFrameAndBorder(h);
    // The colour is taken from the look at run time, so the pixel count keeps working when that
    // palette entry changes.
    const COLORREF message = AppLook().m_colors[4];
    EXPECT_GT(InkNear(h, CZolviIdetifyError::IDC_MESSAGE, message), 40);
    Save(h, "trelm_identify_error.png");
    const POINT start = WindowOrigin(h);
    // The same kind of drag that moves the abnormal notice must have no effect here.
    at::Drag(h, {200, 40}, 30, 30);
    at::WaitIdle(h);
    EXPECT_EQ(WindowOrigin(h).x, start.x);
    EXPECT_EQ(WindowOrigin(h).y, start.y);
    ClickControl(h, CZolviIdetifyError::IDC_RETRY);
  });
  EXPECT_EQ(result, 1);
  // The object outlives its window: the alpha level reached by the fade can still be read after
  // the dialog has closed.
  EXPECT_EQ(dlg.m_nAlpha, 255);
}
