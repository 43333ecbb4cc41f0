// What the window shows of the road: the status picture, the progress popup with its
// text and the disconnect popup. Any thread asks for a change; the UI thread alone
// makes it, in the order asked, so a worker never touches a control that the UI thread
// replaces or deletes meanwhile. m_bProgressShown follows what was asked at once.
#include <cwchar>

#include "ClientMessages.h"
#include "Shadow.h"
#include "TopButtonDlg.h"
#include "Trelm_NewDlg.h"
#include "ZolviTransparentDlg.h"

namespace {
constexpr UINT kNoDevicePicture = 134;
}  // namespace

void CTrelm_NewDlg::OnUiThread(std::function<void()> step) {
  if (IsUiThread()) {
    RunUiSteps();  // what workers asked before comes first
    step();
    return;
  }
  std::lock_guard lock(m_uiStepsLock);
  if (!m_hSelf) return;
  m_uiSteps.push_back(std::move(step));
  if (!m_bUiStepsPosted) m_bUiStepsPosted = ::PostMessageW(m_hSelf, WM_UI_STEPS, 0, 0) != FALSE;
}

void CTrelm_NewDlg::RunUiSteps() {
  for (;;) {
    std::vector<std::function<void()>> steps;
    {
      std::lock_guard lock(m_uiStepsLock);
      steps.swap(m_uiSteps);
      m_bUiStepsPosted = false;
    }
    if (steps.empty()) return;
    for (const auto& step : steps) step();
  }
}

LRESULT CTrelm_NewDlg::OnUiSteps(WPARAM, LPARAM) {
  RunUiSteps();
  return 0;
}

void CTrelm_NewDlg::ShowStatusPicture(UINT id) {
  OnUiThread([this, id] { ApplyStatusPicture(id, false); });
}

void CTrelm_NewDlg::NoDeviceLook() {
  OnUiThread([this] {
    ApplyStatusPicture(kNoDevicePicture, true);
    if (m_pTopButtonDlg && m_pTopButtonDlg->m_hWnd) m_pTopButtonDlg->ShowWindow(SW_HIDE);
  });
}

void CTrelm_NewDlg::ApplyStatusPicture(UINT id, bool always) {
  if (!always && !DevicePresent()) return;
  m_iStatusPicture = id;
  if (!m_StatusGif.m_hWnd) return;
  m_StatusGif.UnloadPicture();
  if (m_StatusGif.LoadResourcePicture(id, L"GIF")) m_StatusGif.ShowPicture();
  m_StatusGif.Invalidate();
}

void CTrelm_NewDlg::HideProgress() {
  m_bProgressShown = 0;
  OnUiThread([this] { ApplyProgressShown(false); });
}

void CTrelm_NewDlg::ShowProgress() {
  m_bProgressShown = 1;
  OnUiThread([this] { ApplyProgressShown(true); });
}

void CTrelm_NewDlg::ApplyProgressShown(bool shown) {
  if (m_pTransparentDlg && m_pTransparentDlg->m_hWnd) m_pTransparentDlg->ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

void CTrelm_NewDlg::SetProgressText(const CString& text) {
  m_bProgressShown = 1;
  OnUiThread([this, text] { ApplyProgressText(text); });
}

void CTrelm_NewDlg::ShowProgressPercent(int percent) {
  CString text;
  text.Format(L"%d%s", percent, L"%");
  SetProgressText(text);
}

void CTrelm_NewDlg::ApplyProgressText(const CString& text) {
  if (!m_pTransparentDlg || !m_pTransparentDlg->m_hWnd) return;
  const bool toTray = m_pShadow && m_pShadow->m_bHiddenToTray;
  if (toTray && m_pTransparentDlg->IsWindowVisible()) {
    m_pTransparentDlg->ShowWindow(SW_HIDE);
    return;
  }
  // A popup the road hid (not the tray) counts afresh; while it stands, a lower
  // percentage or a blank keeps the highest one shown.
  if (!toTray && !m_pTransparentDlg->IsWindowVisible()) m_iProgressShownHighest = -1;
  CString shown = text;
  wchar_t* end = nullptr;
  const long percent = std::wcstol(text.GetString(), &end, 10);
  const bool isPercent = end != text.GetString() && std::wcscmp(end, L"%") == 0;
  if ((isPercent && percent < m_iProgressShownHighest) || (text.IsEmpty() && m_iProgressShownHighest >= 0))
    shown.Format(L"%d%s", m_iProgressShownHighest, L"%");
  else if (isPercent)
    m_iProgressShownHighest = static_cast<int>(percent);
  m_pTransparentDlg->SendMessage(UM_DIALOG_NOTIFY, 1, reinterpret_cast<LPARAM>(static_cast<const wchar_t*>(shown)));
}

void CTrelm_NewDlg::ShowDisconnectButton(bool show) {
  OnUiThread([this, show] {
    if (m_pTopButtonDlg && m_pTopButtonDlg->m_hWnd) m_pTopButtonDlg->ShowWindow(show ? SW_SHOW : SW_HIDE);
  });
}
