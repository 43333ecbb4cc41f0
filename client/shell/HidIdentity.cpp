// The identity of the HID device the scan found, read the same way by the identification
// thread and by the upload button: the RX442 pedometer through the pedometer library, the
// other HID devices through the health-device order class.
#include <cstring>
#include <vector>

#include "CtrelmLogger.h"
#include "FactoryOperation.h"
#include "RecordText.h"
#include "Trelm_NewDlg.h"

namespace {

bool StartsWith(const char* field, size_t size, const char* prefix) {
  return std::strncmp(field, prefix, std::min(size, std::strlen(prefix))) == 0;
}

// The narrow copy of the device path, kept by the window like the path itself.
void StoreNarrowPath(CTrelm_NewDlg& w) {
  if (!w.m_HidDevicePath.devicePath) return;
  std::vector<char> narrow(4 * std::wcslen(w.m_HidDevicePath.devicePath) + 4);
  if (!CClientUtil::WideToOemBuf(w.m_HidDevicePath.devicePath, narrow.data(), static_cast<int>(narrow.size()))) return;
  w.m_hidNarrowPaths.emplace_back(narrow.data());
  w.m_HidDevicePath.devicePathNarrow = w.m_hidNarrowPaths.back().data();
}

}  // namespace

CTrelm_NewDlg::HidIdentity CTrelm_NewDlg::ReadHidIdentity() {
  auto* log = CtrelmLogger::Instance();
  m_MachineInfo = MachineInfo{};
  HideProgress();
  StoreNarrowPath(*this);
  if (m_HidDevicePath.hidKind == 1 || m_HidDevicePath.hidKind == 2) {
    m_pComOperation = CFactoryOperation::CreateInstance(GIX_RX442);
    if (!m_pComOperation) {
      log->Log(3, "工厂实例化没有内存空间！");
      return HidIdentity::NoFactory;
    }
    m_pComOperation->SetNewProtocol(false);
    if (m_HidDevicePath.hidKind == 2) m_pComOperation->SetNewProtocol(true);
    if (!m_pComOperation->GixHidUsbGetMachineInfo(m_HidDevicePath, &m_MachineInfo)) {
      log->Log(1, "@GetMachineInfo失败。");
      return HidIdentity::ReadFailed;
    }
  } else {
    if (!m_pWeightComOperation || !m_pWeightComOperation->HPUsbGetMachineInfo(m_HidDevicePath, m_MachineInfo)) {
      log->Log(1, "@GetMachineInfo失败。");
      return HidIdentity::ReadFailed;
    }
    const MachineInfo& info = m_MachineInfo;
    if (StartsWith(info.model, sizeof info.model, "HN") && strnlen(info.firmwareVersion, sizeof info.firmwareVersion) > 6) {
      log->Log(1, "体重秤固件版本号为---%s ", RecordText(info.firmwareVersion).c_str());
      ShowNotice(L"    当前版本不支持该体重秤\n\n    请使用ZolviAPP进行数据上传！", 0, 0);
      return HidIdentity::Unsupported;
    }
  }
  if (StartsWith(m_MachineInfo.model, sizeof m_MachineInfo.model, "LN")) std::strcpy(m_MachineInfo.deviceKind, "GLUC");
  m_bIsZolviHidDevice = 1;
  return HidIdentity::Identified;
}
