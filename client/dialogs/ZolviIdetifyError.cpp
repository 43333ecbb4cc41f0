/*
 * Shows a modal notice with a picture, the caller's message and a retry button. The constructor
 * keeps the message in a member, because the controls exist only once OnInitDialog runs; that
 * method lays the dialog out and gives the label fonts and colours to m_labels. OnRetry and OnOK
 * end the dialog with the same result.
 */
#include "ZolviIdetifyError.h"

#include "AppLook.h"
#include "ClientMessages.h"
#include "DialogStyle.h"

namespace {

constexpr UINT kIdentifyBackground = 366;
constexpr UINT kIdentifyIcon = 217;
constexpr UINT kIdentifyPicture = 155;
constexpr RECT kIdentifyCloseButton{445, 1, 463, 28};
constexpr int kRetryResult = 1;
// The look's colours: 2 title, 5 message, 7 button shade, 9 and 10 button texts.
constexpr int kIdentifyTitleColour = 1, kMessageColour = 4, kIdentifyShadeColour = 6, kIdentifyTextInColour = 8, kIdentifyTextOutColour = 9;

}  // namespace

BEGIN_MESSAGE_MAP(CZolviIdetifyError, CZolviDialogBase)
  ON_BN_CLICKED(CZolviIdetifyError::IDC_RETRY, &CZolviIdetifyError::OnRetry)
END_MESSAGE_MAP()

CZolviIdetifyError::CZolviIdetifyError(CWnd* parent, const CString& message)
    : CZolviDialogBase(IDD, parent, kIdentifyBackground), m_strMessage(message) {}

void CZolviIdetifyError::DoDataExchange(CDataExchange* dx) {
  CZolviDialogBase::DoDataExchange(dx);
  DDX_Control(dx, IDC_PICTURE, m_btnPicture);
  DDX_Control(dx, IDC_RETRY, m_btnRetry);
}

BOOL CZolviIdetifyError::OnInitDialog() {
  // The base call comes first: the button members used below must already be attached to their
  // controls through DoDataExchange.
  CZolviDialogBase::OnInitDialog();
  SetWindowText(kNoticeTitle);
  SetDialogIcon(kIdentifyIcon);
  LoadBackground();
  SizeToBackground();

  PlaceControl(IDC_TITLE, 10, 10, 90, 20);
  SetDlgItemText(IDC_TITLE, kNoticeTitle);
  PlaceControl(IDC_PICTURE, 30, 120, 48, 48);
  m_btnPicture.LoadNormalImage(kIdentifyPicture, L"PNG");
  PlaceControl(IDC_MESSAGE, 120, 80, 300, 150);
  SetDlgItemText(IDC_MESSAGE, m_strMessage);
  CreateCloseButton(kIdentifyCloseButton);
  StartFadeIn();

  const CAppLook& look = AppLook();
  PlaceControl(IDC_RETRY, 155, 220, 130, 40);
  ShadeDialogButton(m_btnRetry, CShadeButtonST::SHS_HSHADE, look.m_colors[kIdentifyShadeColour], look.m_colors[kIdentifyTextInColour],
                    look.m_colors[kIdentifyTextOutColour]);
  CenterWindow();

  m_labels.Set(IDC_MESSAGE, look.m_fontTitle, look.m_colors[kMessageColour]);
  m_labels.Set(IDC_TITLE, look.m_fontNormal, look.m_colors[kIdentifyTitleColour]);
  // FALSE tells Windows not to give the focus to the first control.
  return FALSE;
}

// Paints come repeatedly, so the capture is made only while the button reports itself unprepared;
// the window check skips a paint that arrives before the control is attached.
void CZolviIdetifyError::PaintContent(CMemDC& memory) {
  // The picture button draws its transparent parts over the dialog's own background.
  if (m_btnPicture.m_hWnd && !m_btnPicture.IsPrepared()) m_btnPicture.CaptureParentBackground(memory);
}

void CZolviIdetifyError::OnRetry() { EndDialog(kRetryResult); }

// Enter arrives here as the default command, so it counts as a retry.
void CZolviIdetifyError::OnOK() { EndDialog(kRetryResult); }
