// The dialogs of the pull-down menu that show or change the client's own state: the
// connected device's identity (32787) and the proxy settings (32786).
#include "Trelm_NewDlg.h"
#include "ZolviDeviceInfoDlg.h"
#include "ZolviProxySet.h"

INT_PTR CTrelm_NewDlg::RunDeviceInfo() {
  CZolviDeviceInfoDlg dialog(this, &m_MachineInfo);
  return dialog.DoModal();
}

INT_PTR CTrelm_NewDlg::RunProxySettings() {
  ZolviProxySet dialog(this);
  return dialog.DoModal();
}
