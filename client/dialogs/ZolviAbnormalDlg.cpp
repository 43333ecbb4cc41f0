/*
 * Builds a notice over a background bitmap and paints a picture onto it. The constructor only
 * stores its arguments and sets base flags; OnInitDialog places the controls, takes the text from
 * MessageOfKind, loads the picture if the flag asks for it and registers the label looks.
 * PaintContent later draws what OnInitDialog loaded.
 */
#include "ZolviAbnormalDlg.h"

#include <iterator>

#include "AppLook.h"
#include "DialogStyle.h"
#include "ResourceImage.h"

namespace {

constexpr UINT kAbnormalBackground = 151;
constexpr UINT kAbnormalPicture = 155;
constexpr RECT kAbnormalCloseButton{366, 1, 384, 28};
// A COLORREF holds blue in its high byte and red in its low one, so this is red 36, green 146,
// blue 255.
constexpr COLORREF kButtonShade = 0xFF9224;
constexpr COLORREF kAbnormalWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);
constexpr POINT kPictureAt{43, 69};
constexpr int kPictureSize = 48;

// The position is the kind less one: kind 1 is the first entry and kind 6 the last. An entry
// inserted in the middle would shift the kinds after it.
constexpr const wchar_t* kMessages[] = {
    L"当前设备序列号异常，无法正常上传！", L"设备异常，无法获取设备参数信息！", L"设备异常，天数据未能上传！",
    L"设备异常，小时数据未能上传！",       L"设备异常，处方数据未能上传！",     L"当前设备存在未来时间的数据！",
};

// CreatePointFontIndirect reads lfHeight as tenths of a point, so 110 gives 11 point. The zeroed
// structure keeps the copied face name terminated.
void MakeSongFont(CFont& font, int tenthsOfPoint, bool bold) {
  LOGFONTW lf{};
  lf.lfHeight = tenthsOfPoint;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(lf.lfFaceName, L"宋体", LF_FACESIZE - 1);
  font.CreatePointFontIndirect(&lf);
}

}  // namespace

ZolviAbnormalDlg::ZolviAbnormalDlg(CWnd* parent, const CString& message, INT_PTR pictureFlag, int kind,
                                   DWORD textStyle)
    : CZolviDialogBase(IDD, parent, kAbnormalBackground),
      m_strMessage(message),
      m_pictureFlag(pictureFlag),
      m_nKind(kind),
      m_dwTextStyle(textStyle) {
  m_bHasFadeState = false;
  m_bDragAnywhere = true;
}

const wchar_t* ZolviAbnormalDlg::MessageOfKind(int kind) {
  if (kind < 1 || kind > static_cast<int>(std::size(kMessages))) return nullptr;
  return kMessages[kind - 1];
}

void ZolviAbnormalDlg::DoDataExchange(CDataExchange* dx) {
  CZolviDialogBase::DoDataExchange(dx);
  DDX_Control(dx, IDC_BUTTON, m_btnOk);
}

BOOL ZolviAbnormalDlg::OnInitDialog() {
  CZolviDialogBase::OnInitDialog();
  LoadBackground();
  PlaceControl(IDC_TITLE, 17, 16, 200, 30);
  SizeToBackground();
  CreateCloseButton(kAbnormalCloseButton);

  ShadeDialogButton(m_btnOk, CShadeButtonST::SHS_HSHADE, kButtonShade, kAbnormalWhite, kAbnormalWhite);
  m_btnOk.SetWindowText(L"知道了");
  if (const wchar_t* message = MessageOfKind(m_nKind)) SetDlgItemText(IDC_MESSAGE, message);
  if (m_pictureFlag == 0) {
    PlaceControl(IDC_BUTTON, 137, 144, 120, 30);
    // The result is not checked: a failed load leaves m_picture empty and the dialog still opens.
    LoadResourceImage(m_picture, kAbnormalPicture, L"PNG");
  }
  SetDlgItemText(IDC_HINT, L"如需帮助，请联系客服。");

  MakeSongFont(m_fontMessage, 110, true);
  MakeSongFont(m_fontHint, 90, false);
  m_labels.Set(IDC_TITLE, AppLook().m_fontBodyBold, kAbnormalWhite);
  // The table keeps bare font handles, so the fonts must be created before this and remain members
  // while the labels draw.
  m_labels.Set(IDC_MESSAGE, m_fontMessage, kBlack);
  m_labels.Set(IDC_HINT, m_fontHint, kBlack);
  m_btnOk.SetFocus();
  return TRUE;
}

void ZolviAbnormalDlg::PaintContent(CMemDC& memory) {
  DrawKeyedPicture(*CDC::FromHandle(memory), m_picture, kPictureAt.x, kPictureAt.y, kPictureSize, kPictureSize,
                   kAbnormalWhite);
}

// The button carries the id IDOK, so its click arrives here, and DoModal returns 0 instead of
// IDOK.
void ZolviAbnormalDlg::OnOK() { EndDialog(0); }
