// The device a road is bound to: bound when the road's first worker begins, checked
// before each further step of the road and before each write of the steps after its
// upload. Where the device is plugged is read from the window's known port or HID path
// and the count of devices gone (UI thread); who it is, from the device itself by its
// route (the thread of the step that asks).
#include <cstring>

#include "CtrelmLogger.h"
#include "FirmwareFlashRecord.h"
#include "RecordText.h"
#include "TrelmApp.h"
#include "Trelm_NewDlg.h"
#include "platform/dev/OrderAbort.h"
#include "platform/win/CodePage.h"

RoadBinding CTrelm_NewDlg::CurrentRoadBinding() const {
  RoadBinding road;
  road.device = CurrentRoadDevice();
  road.port = PortNumberOf(theApp.g_GixPort);
  if (!road.device.hidPath.empty()) road.hid = m_HidDevicePath;
  road.adapter = m_IsBlueBoothDevice != 0;
  road.link = m_iBlueToothDeviceIndex;
  road.gone = m_iDeviceRemovals.load();
  road.asked = m_iRoadsAsked;
  road.left = std::make_shared<plat::net::AbortFlag>();
  return road;
}

bool CTrelm_NewDlg::RoadStillBound(const RoadBinding& road) const {
  const RoadDevice now = CurrentRoadDevice();
  return road.gone == m_iDeviceRemovals.load() && road.device == now && !(now.port.empty() && now.hidPath.empty());
}

bool CTrelm_NewDlg::ReadRoadIdentity(const RoadBinding& road, std::string& serial) {
  // The device record as the road knew it: some routes read the serial by the model.
  MachineInfo info = StartRecords().machine;
  // One read of the serial number by the road's route: 1 read, 0 not, -1 no further
  // try (nothing to read it with, or the adapter's link is gone).
  auto readOnce = [&]() -> int {
    std::memset(info.serialNumber, 0, sizeof info.serialNumber);
    int port = road.port;
    switch (m_iDeviceType) {
      case 1:
      case 2:
        if (!m_pComOperation) return -1;
        if (road.adapter) return m_pComOperation->GetSerialNumBlue(road.port, &info, road.link);
        if (road.Hid()) return m_pComOperation->GixHidUsbGetMachineInfo(road.hid, &info) ? 1 : 0;
        return m_pComOperation->GetMachineInfo(road.port, &info) ? 1 : 0;
      case 3:
      case 4:
        // Behind the adapter a device is reached through its link alone, whose end
        // counts as the device gone.
        if (road.adapter) return -1;
        return WithBloodObject([&](IBloodComOperation* o) { return o && o->GetMachineSerialNum(&port, info.serialNumber); })
                   ? 1
                   : 0;
      case 5:
        if (road.adapter || !m_pGloComOperation) return -1;
        return (road.Hid() ? m_pGloComOperation->HPUsbGetMachineInfo(road.hid, info)
                           : m_pGloComOperation->GetMachineInfo(&port, &info))
                   ? 1
                   : 0;
      case 6:
        if (road.adapter || !m_pWeightComOperation) return -1;
        return m_pWeightComOperation->HPUsbGetMachineInfo(road.hid, info) ? 1 : 0;
      default:
        return -1;
    }
  };
  // A reply missed once is no other device: asked again before the answer counts.
  constexpr int kAttempts = 3;
  int read = 0;
  for (int attempt = 0; attempt < kAttempts && read == 0; ++attempt) read = readOnce();
  if (read != 1) return false;
  serial = RecordText(info.serialNumber);
  return !serial.empty();
}

void CTrelm_NewDlg::NoteRoadIdentity() {
  std::string serial;
  if (ReadRoadIdentity(m_road, serial)) {
    m_road.serial = serial;
    Log().Log(3, "本次读取的设备序列号【%s】", serial.c_str());
    // A pedometer read whole runs its firmware: a flash recorded for it has nothing left
    // to finish.
    if ((m_iDeviceType == 1 || m_iDeviceType == 2) && firmware::FlashRecordPresent() &&
        firmware::ClearFlashRecordOf(plat::GbkToUtf8(RecordText(StartRecords().machine.model)), serial))
      Log().Log(1, "设备已正常读取，清除其未完成的固件更新记录");
    return;
  }
  m_road.serial.clear();
  Log().Log(3, "未取得本次读取的设备序列号，上传后的设备操作只核对设备位置");
}

bool CTrelm_NewDlg::AfterUploadDeviceGone() const {
  if (AfterUploadEnded()) return true;
  const RoadDevice& device = m_afterUpload.device;
  return (device.port.empty() && device.hidPath.empty()) || !DeviceStillPresent(device);
}

bool CTrelm_NewDlg::FirmwareDeviceStillThere(const RoadBinding& road) {
  if (road.gone != m_iDeviceRemovals.load() || (road.left && road.left->Raised()) || !road.Hid() ||
      !DeviceStillPresent(road.device)) {
    Log().Log(1, "固件更新的设备已拔出");
    return false;
  }
  if (road.serial.empty()) {
    Log().Log(1, "未取得设备序列号，无法确认固件更新的设备");
    return false;
  }
  std::string serial;
  if (!ReadRoadIdentity(road, serial)) {
    Log().Log(1, "设备序列号读取失败，无法确认固件更新的设备");
    return false;
  }
  if (serial != road.serial) {
    Log().Log(1, "设备已更换【%s】，固件更新的设备已不在", serial.c_str());
    return false;
  }
  return true;
}

bool CTrelm_NewDlg::MayWriteAfterUpload() {
  if (m_bAfterUploadEnded) return false;
  // The client ends: no write begins, but the group under way goes on to its end.
  if (plat::dev::OrdersAborted()) return false;
  if (AfterUploadDeviceGone()) {
    if (!m_bAfterUploadEnded.exchange(true)) Log().Log(1, "设备已拔出，上传后的设备操作结束");
    return false;
  }
  const RoadBinding& road = m_afterUpload;
  if (road.serial.empty()) return true;
  std::string serial;
  const bool read = ReadRoadIdentity(road, serial);
  if (read && serial == road.serial) return true;
  if (!m_bAfterUploadEnded.exchange(true)) {
    if (read)
      Log().Log(1, "设备已更换【%s】，上传后的设备操作结束", serial.c_str());
    else
      Log().Log(1, "设备序列号读取失败，无法确认设备，上传后的设备操作结束");
  }
  return false;
}
