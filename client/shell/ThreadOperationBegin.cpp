// The identification thread: who the newly found device is. A HID device is given its
// moment to settle first, here: the scan that found it runs on the UI thread, which never
// waits for a device. It writes m_MachineInfo, m_HidDevicePath's narrow path and the
// operation objects, and tells the UI thread the outcome by 1275 (1538 identified and
// 1544 invalid serial number sent, 1285 not identified posted), so the UI thread reads
// nothing of it before the worker is done with it. It is a road worker: no other road
// worker runs meanwhile (StartRoadWorker). The blood-pressure object is asked for under
// the window's lock (WithBloodObject), since the adapter scan may be using it; the
// progress popup is hidden through the UI thread. DistinguishPedometerType, run later by
// the pre-upload thread, tells the pedometers apart.
#include <cstdlib>
#include <cstring>
#include <string>

#include "ClientMessages.h"
#include "CtrelmLogger.h"
#include "FactoryOperation.h"
#include "TrelmApp.h"
#include "RecordText.h"
#include "ClockRules.h"
#include "Trelm_NewDlg.h"
#include "WorkerThreads.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

namespace {

constexpr DWORD kHidSettleMs = 3000;

// A HID device of ours needs a moment to settle once it has come, on every Windows but 7,
// before it is asked who it is. The pause is this worker's, so the window goes on
// answering meanwhile; it ends early when the program ends or the road's device goes (a
// removal handled meanwhile), and then the device is not asked at all.
bool SettleHidDevice(CTrelm_NewDlg& w) {
  static const std::string windows7 = plat::Utf8ToGbk("系统版本为 Windows 7");
  const int gone = w.m_road.gone;
  const auto wanted = [&w, gone] { return !w.Stopping() && w.m_iDeviceRemovals.load() == gone; };
  if (!theApp.m_pszWindowsText || windows7 != theApp.m_pszWindowsText) {
    const plat::SleepsEndWhen ended([&wanted] { return !wanted(); });
    Sleep(kHidSettleMs);
  }
  return wanted();
}

DWORD Report(CTrelm_NewDlg& w, WPARAM code, LPARAM lp, DWORD exitCode) {
  w.ReportFromWorker(code, lp);
  return exitCode;
}

DWORD IdentifyHidDevice(CTrelm_NewDlg& w) {
  if (!SettleHidDevice(w)) return 0;
  if (w.m_pWeightComOperation) {
    switch (w.ReadHidIdentity()) {
      case CTrelm_NewDlg::HidIdentity::NoFactory: return kWorkerFailed;
      case CTrelm_NewDlg::HidIdentity::ReadFailed: return Report(w, UM_IDENTIFY_ERROR, 0, kWorkerFailed);
      case CTrelm_NewDlg::HidIdentity::Unsupported: return 0;
      case CTrelm_NewDlg::HidIdentity::Identified: break;
    }
  }
  return Report(w, UM_DEVICE_IDENTIFIED, 0, 0);
}

// The identity through the blood-pressure library's current object; false without one.
bool ReadSerialIdentity(CTrelm_NewDlg& w) {
  int port = theApp.g_iGixPortNum;
  return w.WithBloodObject([&](IBloodComOperation* o) { return o && o->GetMachineInfo(&port, &w.m_MachineInfo); });
}

DWORD IdentifySerialDevice(CTrelm_NewDlg& w) {
  const bool loaded = w.WithBloodObject([&](IBloodComOperation*) { return w.m_hBloodDll != nullptr; });
  if (!loaded || !w.CreateBloodObject(3) || !w.WithBloodObject([](IBloodComOperation* o) { return o != nullptr; }))
    return Report(w, UM_DEVICE_IDENTIFIED, 0, 0);
  w.m_MachineInfo = MachineInfo{};
  w.HideProgress();
  if (ReadSerialIdentity(w)) return Report(w, UM_DEVICE_IDENTIFIED, 0, 0);
  // The base reader, which older firmware answers; its answer must carry a real serial.
  w.CreateBloodObject(0);
  if (!ReadSerialIdentity(w)) {
    Log().Log(1, "@GetMachineInfo失败。");
    return Report(w, UM_IDENTIFY_ERROR, 0, kWorkerFailed);
  }
  if (!w.IsSerialNumberValid(w.m_MachineInfo)) return Report(w, UM_INVALID_SERIAL, -1, kWorkerFailed);
  return Report(w, UM_DEVICE_IDENTIFIED, 0, 0);
}

// The pedometer models the adapter reaches.
constexpr const char* kBluetoothModels[] = {"RX868", "RX862", "RX852", "RX988", "RX442"};

}  // namespace

DWORD ThreadOperationBegin(LPVOID mainWindow) {
  auto& w = *static_cast<CTrelm_NewDlg*>(mainWindow);
  {
    // An adapter order that failed because the adapter went away leaves its port open,
    // and the device plugged in now may have that port's number: the order objects let
    // it go first, in their turn with the devices (here, not on the UI thread, which
    // would wait for the turn).
    const plat::dev::Conversation::Hold talk(w.m_deviceConversation);
    if (IWeightComOperation* scale = w.m_pWeightComOperation.Object()) scale->HPBlueClosePort();
    if (IGloComOperation* meter = w.m_pGloComOperation.Object()) meter->HPBlueClosePort();
  }
  return w.m_bIsZolviHidDevice ? IdentifyHidDevice(w) : IdentifySerialDevice(w);
}

int CTrelm_NewDlg::IsNewGenerationPedometer(MachineInfo info) { return ::IsNewGenerationPedometer(info) ? 1 : 0; }

int CTrelm_NewDlg::DistinguishPedometerType() {
  const int port = PortNumberOf(theApp.g_GixPort);
  GixAllData& block = m_GixAllData;
  // Every way out below that the identification does not report itself ends with
  // 1285, so the client never stays busy.
  auto failed = [this](WPARAM code, LPARAM lp) {
    ReportFromWorker(code, lp);
    return 0;
  };
  auto create = [&]() {
    m_pComOperation = CFactoryOperation::CreateInstance(block.m_iGixType);
    if (!m_pComOperation) Log().Log(3, "工厂实例化没有内存空间！");
    return m_pComOperation != nullptr;
  };

  if (m_IsBlueBoothDevice) {
    const char* model = nullptr;
    for (const char* m : kBluetoothModels)
      if (RecordText(m_MachineInfo.model) == m) model = m;
    if (!model) return failed(UM_IDENTIFY_ERROR, 0);
    Log().Log(3, "是蓝牙计步器");
    m_iDeviceType = 2;
    const bool rx988 = std::strcmp(model, "RX988") == 0, rx442 = std::strcmp(model, "RX442") == 0;
    block.m_iGixType = rx988 ? GIX_RX988 : rx442 ? GIX_RX442 : GIX_RX868;
    if (rx988 || rx442) std::strcpy(m_MachineInfo.productionDate, "2011/05/05");
    if (!create()) return failed(UM_IDENTIFY_ERROR, 0);
    if (rx442) m_pComOperation->GetMachineInfo(port, &m_MachineInfo);
    const int serial = m_pComOperation->GetSerialNumBlue(port, &m_MachineInfo, m_iBlueToothDeviceIndex);
    if (serial == 1 && !IsSerialNumberValid(m_MachineInfo)) return failed(UM_INVALID_SERIAL, -1);
    if (serial == 0) {
      Log().Log(1, "GetSerialNumBlue获取蓝牙计步器序列号失败");
      return failed(UM_IDENTIFY_ERROR, 0);
    }
    if (serial == -1) return failed(UM_ONBTNOFFBLUETOOTH, -1);
    const int read = m_pComOperation->GetPrescriptionBlue(port, &block.m_DevicePrescription, m_iBlueToothDeviceIndex);
    if (read == 0) {
      Log().Log(1, "GetPrescriptionBlue获取蓝牙计步器处方信息失败");
      return failed(UM_IDENTIFY_ERROR, 0);
    }
    if (read == -1) return failed(UM_ONBTNOFFBLUETOOTH, -1);
    return 1;
  }

  bool prescription = false;
  if (m_bIsZolviHidDevice) {
    block.m_iGixType = GIX_RX442;
    block.m_DevicePrescription.Reset();
    prescription = m_pComOperation && m_pComOperation->GixHidUsbGetPrescription(m_HidDevicePath, &block.m_DevicePrescription);
  } else {
    if (!m_ZolviControl.SerchDeviceSomething(m_MachineInfo, block.m_iGixType)) {
      Log().Log(3, "SerchDeviceSomething() Failed!");
      return failed(UM_IDENTIFY_ERROR, 0);
    }
    if (block.m_iGixType == GIX_TYPEERROR) return failed(UM_IDENTIFY_ERROR, 0);
    if (!create()) return failed(UM_IDENTIFY_ERROR, 0);
    block.m_DevicePrescription.Reset();
    prescription = m_pComOperation->GetPrescription(port, &block.m_DevicePrescription);
  }
  Log().Log(3, prescription ? "开始区分计步器类型，是处方计步器" : "开始区分计步器类型，是普通计步器");
  m_iDeviceType = prescription ? 2 : 1;
  return 1;
}
