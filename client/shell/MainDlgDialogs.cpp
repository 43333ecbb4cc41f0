// The notices and small steps the main window runs itself: the identification checklist,
// the abnormal-data notice, the login dialog, the serial-number test and starting the
// client's own programs.
#include "CtrelmLogger.h"
#include "SerialValidity.h"
#include "Trelm_NewDlg.h"
#include "ZolviAbnormalDlg.h"
#include "ZolviIdetifyError.h"
#include "ZolviLogInDlg.h"
#include "platform/shell/Process.h"
#include "platform/shell/ShellApi.h"

// Takes `info` by value because it writes a terminator into each field before comparing, which
// leaves the caller's record as it was. "VK50" passes whatever its serial number, "ZE400" fails
// only on one of the two filler numbers, and other machines need the validity code somewhere in
// the serial number, so an empty one fails unless that code is empty too.
bool CTrelm_NewDlg::IsSerialNumberValid(MachineInfo info) {
  info.serialNumber[sizeof info.serialNumber - 1] = '\0';
  info.deviceKind[sizeof info.deviceKind - 1] = '\0';
  info.model[sizeof info.model - 1] = '\0';
  if (std::strcmp(info.deviceKind, "VK50") == 0) return true;
  const std::string serial = info.serialNumber;
  if (std::strcmp(info.model, "ZE400") == 0)
    return serial.find("255255255") == std::string::npos && serial.find("000000000000000") == std::string::npos;
  return serial.find(health::SerialValidityCode()) != std::string::npos;
}

INT_PTR CTrelm_NewDlg::RunLoginDialog(int mode) {
  CZolviLogInDlg dialog(this, mode);
  return dialog.DoModal();
}

INT_PTR CTrelm_NewDlg::RunIdentifyError(const CString& text) {
  // Once the client is stopping no dialog opens, and the 0 returned is neither IDOK nor IDCANCEL.
  if (Stopping()) return 0;
  CZolviIdetifyError dialog(this, text);
  return dialog.DoModal();
}

INT_PTR CTrelm_NewDlg::RunAbnormalNotice(int kind) {
  if (Stopping()) return 0;
  ZolviAbnormalDlg dialog(this, L"", 0, kind, WS_CHILD | WS_VISIBLE);
  return dialog.DoModal();
}

// WinExec reports success by a value above 31; lower ones are error codes.
bool CTrelm_NewDlg::StartProgram(const char* name) { return WinExec(name, SW_HIDE) > 31; }

void CTrelm_NewDlg::OpenAdvertLink(const CString& link) {
  HWND owner = AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr;
  ShellExecuteW(owner, L"open", link, nullptr, nullptr, SW_HIDE);
}
