/*
 * Asks a yes-or-no question in a modal dialog and returns the answer as the result of DoModal.
 * OnInitDialog places and styles the controls and loads the picture; PaintContent then draws that
 * picture by hand, as it belongs to no control. The handlers do nothing but end the dialog, so
 * acting on the answer is the caller's part.
 */
#include "ZolviPresUpdateMsgBox.h"

#include "AppLook.h"
#include "DialogStyle.h"
#include "ResourceImage.h"

namespace {

constexpr UINT kPresUpdateBackground = 151, kPresUpdateIcon = 217, kPresUpdatePicture = 154;
constexpr int kPresUpdateTextColour = 4, kPresUpdateTitleColour = 1;  // the look's colours 5 and 2
constexpr int kPresUpdateShadeColour = 6, kPresUpdateTextInColour = 8, kPresUpdateTextOutColour = 9;

}  // namespace

// The close box shares the cancel button's handler, so a change to what cancelling does reaches
// both.
BEGIN_MESSAGE_MAP(CZolviPresUpdateMsgBox, CZolviDialogBase)
  ON_BN_CLICKED(CZolviPresUpdateMsgBox::IDC_GO_ON, &CZolviPresUpdateMsgBox::OnGoOn)
  ON_BN_CLICKED(CZolviPresUpdateMsgBox::IDC_CANCEL_UPLOAD, &CZolviPresUpdateMsgBox::OnCancelUpload)
  ON_BN_CLICKED(CZolviPresUpdateMsgBox::IDC_CLOSE, &CZolviPresUpdateMsgBox::OnCancelUpload)
  ON_WM_NCHITTEST()
END_MESSAGE_MAP()

CZolviPresUpdateMsgBox::CZolviPresUpdateMsgBox(CWnd* parent) : CZolviDialogBase(IDD, parent, kPresUpdateBackground) {
  m_bHasFadeState = false;
}

void CZolviPresUpdateMsgBox::DoDataExchange(CDataExchange* dx) {
  CZolviDialogBase::DoDataExchange(dx);
  DDX_Control(dx, IDC_GO_ON, m_btnGoOn);
  DDX_Control(dx, IDC_CANCEL_UPLOAD, m_btnCancel);
}

BOOL CZolviPresUpdateMsgBox::OnInitDialog() {
  CZolviDialogBase::OnInitDialog();
  SetWindowText(L"提示");
  PlaceControl(IDC_TITLE, 17, 16, 200, 30);
  SetDialogIcon(kPresUpdateIcon);
  LoadBackground();
  SizeToBackground();
  const CAppLook& look = AppLook();
  // Both buttons share one row and size and differ only in x: cancel covers 45 to 167, go on 232
  // to 354.
  const std::pair<CShadeButtonST*, int> buttons[] = {{&m_btnGoOn, 232}, {&m_btnCancel, 45}};
  for (const auto& [button, x] : buttons) {
    button->MoveWindow(x, 142, 122, 33);
    ShadeDialogButton(*button, 2, look.m_colors[kPresUpdateShadeColour], look.m_colors[kPresUpdateTextInColour], look.m_colors[kPresUpdateTextOutColour]);
  }
  // This close button has its own member and id, so its click goes through this class's message
  // map.
  CreateCloseButton(m_btnCloseBox, CRect(366, 1, 384, 28), IDC_CLOSE);
  PlaceControl(1055, 114, 74, 286, 30);
  PlaceControl(1056, 114, 95, 286, 43);
  m_labels.Set(1055, look.m_fontBody, look.m_colors[kPresUpdateTextColour]);
  m_labels.Set(1056, look.m_fontBody, look.m_colors[kPresUpdateTextColour]);
  m_labels.Set(IDC_TITLE, look.m_fontBodyBold, look.m_colors[kPresUpdateTitleColour]);
  LoadResourceImage(m_picture, kPresUpdatePicture, L"PNG");
  return TRUE;
}

void CZolviPresUpdateMsgBox::PaintContent(CMemDC& memory) {
  // White is passed as the key colour. The picture ends at x 93, left of the two texts, which
  // start at 114.
  DrawKeyedPicture(*CDC::FromHandle(memory), m_picture, 45, 70, 48, 48, RGB(255, 255, 255));
}

void CZolviPresUpdateMsgBox::OnGoOn() { EndDialog(IDOK); }
void CZolviPresUpdateMsgBox::OnCancelUpload() { EndDialog(IDCANCEL); }

LRESULT CZolviPresUpdateMsgBox::OnNcHitTest(CPoint point) {
  // The base's answer is worked out first and passed along, so CaptionBandHitTest can take it into
  // account.
  return CaptionBandHitTest(*this, point, CZolviDialogBase::OnNcHitTest(point));
}
