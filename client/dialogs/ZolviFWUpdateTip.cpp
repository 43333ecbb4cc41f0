/*
 * Shows the offer of a firmware update and tells the caller what was chosen, without starting the
 * update itself. The dialog ends with 1 only when the action button is pressed while m_bCanUpdate
 * is set; the button without it, the close button and WM_CLOSE give 0. FirmwareUpdateAllowed is a
 * separate check of the system's name, which the firmware page uses too.
 */
#include "ZolviFWUpdateTip.h"

#include <cstring>

#include "AppLook.h"
#include "ClientUtil.h"
#include "DialogStyle.h"
#include "TrelmApp.h"
#include "Trelm_NewDlg.h"

namespace {

constexpr const wchar_t* kUpdateTipCaption = L"软件更新";
constexpr const char* kWindows10 = "系统版本为 Windows 10";
constexpr const wchar_t* kUpdateTipUpdateHint = L"按住切替键后再点击更新，待设备显示“boot”后松开";
constexpr RECT kUpdateTipCloseButton{366, 1, 384, 28};
constexpr RECT kTextRect{58, 70, 420, 95};
constexpr COLORREF kUpdateTipHintColour = RGB(255, 0, 0);
constexpr COLORREF kTextColour = RGB(51, 51, 51);
constexpr COLORREF kUpdateTipWhite = RGB(255, 255, 255);

}  // namespace

bool FirmwareUpdateAllowed() {
  // Converted to GBK once, on the first call. The comparison is exact, so a text with anything
  // after "Windows 10" gives false, as does a null one.
  static const std::string windows10 = plat::Utf8ToGbk(kWindows10);
  return theApp.m_pszWindowsText && windows10 == theApp.m_pszWindowsText;
}

// The close button's entry here takes the place of the base's, which would end the dialog with
// IDCANCEL instead of 0.
BEGIN_MESSAGE_MAP(CZolviFWUpdateTip, CZolviBandDialog)
  ON_BN_CLICKED(CZolviFWUpdateTip::IDC_BUTTON, &CZolviFWUpdateTip::OnButton)
  ON_BN_CLICKED(CZolviDialogBase::kCloseButtonId, &CZolviFWUpdateTip::OnClose)
  ON_WM_CLOSE()
END_MESSAGE_MAP()

CZolviFWUpdateTip::CZolviFWUpdateTip(CTrelm_NewDlg* mainWindow, int canUpdate)
    : CZolviBandDialog(IDD, mainWindow, {VK_RETURN, VK_ESCAPE}), m_pMainDlg(mainWindow), m_bCanUpdate(canUpdate) {}

void CZolviFWUpdateTip::DoDataExchange(CDataExchange* dx) {
  CZolviBandDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_BUTTON, m_btnAction);
}

BOOL CZolviFWUpdateTip::OnInitDialog() {
  CZolviBandDialog::OnInitDialog();
  // The main window's exit closes the offer by this caption.
  SetWindowText(kUpdateTipCaption);
  SetDialogIcon(kIcon);
  LoadBackground();
  SizeToBackground();
  const CAppLook& look = AppLook();

  PlaceControl(IDC_TITLE, 17, 16, 183, 14);
  PlaceControl(IDC_HINT, 60, 100, 360, 25);
  // The extra zero byte ends the text even when the version fills its whole field. Without a main
  // window the version stays empty.
  char version[sizeof m_pMainDlg->m_szFirmwareVersion + 1] = {};
  if (m_pMainDlg) std::memcpy(version, m_pMainDlg->m_szFirmwareVersion, sizeof m_pMainDlg->m_szFirmwareVersion);
  m_labelText.Create(CString(L"检测到当前设备有可更新版本(版本号：") + CClientUtil::AnsiToCString(version) + L")",
                     WS_CHILD | WS_VISIBLE | SS_LEFT, kTextRect, this, IDC_TEXT);
  PlaceControl(IDC_BUTTON, 137, 144, 120, 30);
  ShadeDialogButton(m_btnAction, CShadeButtonST::SHS_DIAGSHADE, look.m_themeColor, kUpdateTipWhite, kUpdateTipWhite);
  // Otherwise the hint and the button keep their texts from the dialog template.
  if (m_bCanUpdate) {
    SetDlgItemText(IDC_HINT, kUpdateTipUpdateHint);
    m_btnAction.SetWindowText(L"立即更新");
  }
  CreateCloseButton(kUpdateTipCloseButton);
  StartFadeIn();

  m_labels.Set(IDC_TITLE, look.m_fontBodyBold, kUpdateTipWhite);
  m_labels.Set(IDC_HINT, look.TextFont(), kUpdateTipHintColour);
  m_labels.Set(IDC_TEXT, look.TextFont(), kTextColour);
  return TRUE;
}

void CZolviFWUpdateTip::OnButton() { EndDialog(m_bCanUpdate ? 1 : 0); }

// The close button and a close by title give 0.
void CZolviFWUpdateTip::OnClose() { EndDialog(0); }
