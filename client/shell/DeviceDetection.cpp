// Device detection: WM_DEVICECHANGE, the arrival and removal of the known device, the
// HID scan and the present-port list. Everything here runs on the UI thread, which never
// waits here for a device to settle (the identification worker does); what it
// stores (g_GixPort, m_HidDevicePath, the HID flag) is written before the
// identification thread starts, and a start waiting for the last road to end is dropped
// when its device goes.
#include <cstddef>
#include <cstring>
#include <cwctype>
#include <string>
#include <utility>
#include <vector>

#include "ClientMessages.h"
#include "CtrelmLogger.h"
#include "FirmwareFlashRecord.h"
#include "HidIdentifiers.h"
#include "TopButtonDlg.h"
#include "TrelmApp.h"
#include "RecordText.h"
#include "Trelm_NewDlg.h"
#include "ZolviTransparentDlg.h"
#include "platform/ui/Dbt.h"
#include "platform/win/PutBack.h"

namespace {

constexpr UINT kNoDevicePicture = 134;

void HideDisconnectPopup(CTrelm_NewDlg& w) { w.ShowDisconnectButton(false); }

// What a broadcast record names: the port's "COMn" or the interface path; empty for
// another record. The name is read no further than the record's size.
std::wstring BroadcastName(DWORD_PTR data) {
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
  if (!header) return std::wstring();
  std::size_t offset = 0;
  if (header->dbch_devicetype == DBT_DEVTYP_PORT)
    offset = offsetof(DEV_BROADCAST_PORT_W, dbcp_name);
  else if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE)
    offset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
  else
    return std::wstring();
  if (header->dbch_size <= offset) return std::wstring();
  const std::size_t chars = (header->dbch_size - offset) / sizeof(wchar_t);
  const auto* name = reinterpret_cast<const wchar_t*>(reinterpret_cast<const unsigned char*>(header) + offset);
  std::size_t length = 0;
  while (length < chars && name[length] != L'\0') ++length;
  return std::wstring(name, length);
}

bool NamesPort(DWORD_PTR data) {
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
  return header && header->dbch_devicetype == DBT_DEVTYP_PORT;
}

// The friendly names of the present serial ports ("... (COM7)").
std::vector<std::wstring> PresentPortNames() {
  std::vector<std::wstring> names;
  HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVCLASS_PORTS, index, &data) ||
        !SetupDiEnumDeviceInfo(set, index, &device))
      break;
    wchar_t name[128] = {};
    if (SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, nullptr, reinterpret_cast<BYTE*>(name),
                                          sizeof name - sizeof(wchar_t), nullptr))
      names.emplace_back(name);
  }
  SetupDiDestroyDeviceInfoList(set);
  return names;
}

// Port names and interface paths compare without regard to case, as Windows' do.
bool SamePath(const std::wstring& a, const std::wstring& b) {
  if (a.empty() || a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towupper(a[i]) != std::towupper(b[i])) return false;
  return true;
}

// The "COMn" a port's friendly name ends with ("... (COM7)"); empty when it ends otherwise.
std::wstring PortOfFriendlyName(const std::wstring& friendly) {
  const std::size_t open = friendly.rfind(L"(COM");
  const std::size_t close = open == std::wstring::npos ? open : friendly.find(L')', open);
  if (close == std::wstring::npos) return std::wstring();
  return friendly.substr(open + 1, close - open - 1);
}

// Whether a broadcast names a HID device of another vendor (a mouse, a keyboard): none of
// ours came.
bool NamesOtherVendorsHid(const std::wstring& name) {
  unsigned vendor = 0, product = 0;
  return !name.empty() && ParseHidPathIds(name.c_str(), vendor, product) && vendor != ReadHidIdentifiers().vendor;
}

}  // namespace

int CTrelm_NewDlg::DeviceTypeFromMachineInfo(const MachineInfo& info) {
  const std::string kind = RecordText(info.deviceKind);
  const std::string model = RecordText(info.model);
  if (kind == "PEDO") return 0;
  if (kind == "WEIGHT") return 6;
  if (kind == "SPHY") return model.find("QM26X") != std::string::npos ? 3 : 4;
  if (kind == "GLUC") return 5;
  return 7;
}

void CTrelm_NewDlg::RegisterDeviceNotify() {
  HidD_GetHidGuid(&m_HidGuid);
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = 32;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = m_HidGuid;
  m_hDevNotify = RegisterDeviceNotificationW(m_hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

void CTrelm_NewDlg::UnregisterDeviceNotify() {
  if (m_hDevNotify) UnregisterDeviceNotification(m_hDevNotify);
  m_hDevNotify = nullptr;
}

void CTrelm_NewDlg::OnDestroy() {
  // From here on reports and device changes change nothing: the window goes, and our
  // waits would otherwise run their handlers in the middle of its controls' teardown.
  BeginStop();
  {
    std::lock_guard lock(m_uiStepsLock);
    m_hSelf = nullptr;
    m_uiSteps.clear();
  }
  UnregisterDeviceNotify();
  CDialog::OnDestroy();
}

BOOL CTrelm_NewDlg::OnDeviceChange(UINT event, DWORD_PTR data) {
  Log().Log(3, "版本号:MajorVersion = %d MinorVersion=%d", static_cast<int>(theApp.m_osVersion.dwMajorVersion),
            static_cast<int>(theApp.m_osVersion.dwMinorVersion));
  if (Stopping()) return 0;
  // A boot loader left waiting by a flash that did not end may be on a port that came.
  if (event == DBT_DEVICEARRIVAL && NamesPort(data) && firmware::FlashRecordPresent()) FinishRecordedFlash();
  if (event == DBT_DEVICEARRIVAL) {
    OnDeviceArrival(BroadcastName(data));
  } else if (event == DBT_DEVICEREMOVECOMPLETE) {
    Log().Log(3, "      9038计步器拔出");
    OnDeviceRemoval(BroadcastName(data));
  }
  return 0;
}

bool CTrelm_NewDlg::DeviceStillPresent(const RoadDevice& device) const {
  if (!device.hidPath.empty()) {
    GUID hid = m_HidGuid;
    HDEVINFO set = SetupDiGetClassDevsW(&hid, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    bool found = false;
    for (DWORD index = 0; !found; ++index) {
      SP_DEVICE_INTERFACE_DATA data{};
      data.cbSize = sizeof data;
      if (!SetupDiEnumDeviceInterfaces(set, nullptr, &hid, index, &data)) break;
      DWORD needed = 0;
      if (SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &needed, nullptr) ||
          GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        continue;
      std::vector<unsigned char> buffer(needed);
      auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(buffer.data());
      detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
      if (SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, nullptr))
        found = SamePath(detail->DevicePath, device.hidPath);
    }
    SetupDiDestroyDeviceInfoList(set);
    return found;
  }
  if (device.port.empty()) return false;
  for (const std::wstring& name : PresentPortNames())
    if (SamePath(PortOfFriendlyName(name), device.port)) return true;
  return false;
}

bool CTrelm_NewDlg::RemovalIsKnownDevice(const std::wstring& name) const {
  const RoadDevice known = CurrentRoadDevice();
  if (!name.empty() && SamePath(name, known.hidPath.empty() ? known.port : known.hidPath)) return true;
  return !DeviceStillPresent(known);
}

bool CTrelm_NewDlg::ScanForHidDevice() {
  // The moment a device that arrived needs to settle is waited for by the identification
  // worker (SettleHidDevice), never here: the scan runs on the UI thread.
  const HidIdentifiers ids = ReadHidIdentifiers();
  for (DWORD index = 0;; ++index) {
    HDEVINFO set = SetupDiGetClassDevsW(&m_HidGuid, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &m_HidGuid, index, &data)) {
      SetupDiDestroyDeviceInfoList(set);
      return false;
    }
    DWORD needed = 0;
    if (SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &needed, nullptr) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      SetupDiDestroyDeviceInfoList(set);
      continue;
    }
    std::vector<unsigned char> buffer(needed);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(buffer.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, nullptr)) {
      Log().Log(3, "interface33333");
      SetupDiDestroyDeviceInfoList(set);
      continue;
    }
    SetupDiDestroyDeviceInfoList(set);
    unsigned vendor = 0, product = 0;
    if (!ParseHidPathIds(detail->DevicePath, vendor, product) || vendor != ids.vendor) continue;
    m_hidPaths.emplace_back(detail->DevicePath);
    m_HidDevicePath.hidKind = HidKindOf(ids, product);
    m_HidDevicePath.devicePath = m_hidPaths.back().c_str();
    return true;
  }
}

void CTrelm_NewDlg::ListPresentPorts(std::vector<CString>& ports) {
  for (const std::wstring& name : PresentPortNames()) {
    const CString friendly(name.c_str());
    const int model = friendly.Find(L"ZE400");
    if (model <= 0) continue;
    const int com = friendly.Find(L"COM");
    const int close = com < 0 ? -1 : friendly.Find(L")", com);
    if (com < 0 || close < 0) continue;
    const CString port = friendly.Mid(com, close - com);
    if (port.GetLength() < 16 && !CClientUtil::ContainsText(ports, port)) ports.push_back(port);
  }
}

void CTrelm_NewDlg::OnDeviceArrival(const std::wstring& name) {
  if (!theApp.g_GixPort.IsEmpty()) return;
  // A HID device stays the known one while it is plugged in: mice, keyboards and their
  // reconnects are announced too.
  if (m_bIsZolviHidDevice && DeviceStillPresent(CurrentRoadDevice())) {
    Log().Log(3, "插入的不是当前设备，当前设备仍在");
    return;
  }
  // Another maker's HID device is no device of ours: the window is not held by a scan.
  if (NamesOtherVendorsHid(name)) {
    Log().Log(3, "插入的不是本公司设备");
    return;
  }
  Log().Log(1, "OnDeviceARRIVAL");
  m_bCheckAfterUpload = 1;
  if (m_bFirmwareUpdating) {
    Log().Log(1, "RX442——设置——软件升级——GixInsert");
    return;
  }
  std::memset(m_szFirmwareUrl, 0, sizeof m_szFirmwareUrl);

  char port[16] = {};
  if (m_ZolviControl.SerchDeviceswithoutHWND(port, sizeof port)) {
    Log().Log(1, "OnDeviceARRIVAL and find port succeed");
    Log().Log(1, "The GixPort is %s ", port);
    HideDisconnectPopup(*this);
    ClosePopupWindows();
    theApp.g_GixPort = CClientUtil::AnsiToCString(port);
    theApp.g_iGixPortNum = PortNumberOf(theApp.g_GixPort);
    if (theApp.g_GixPort.IsEmpty()) return;
  } else {
    m_bIsZolviHidDevice = 0;
    if (!ScanForHidDevice()) return;
    HideDisconnectPopup(*this);
    ClosePopupWindows();
    m_bIsZolviHidDevice = 1;
  }
  if (!StartRoadWorker(Worker::OperationBegin)) Log().Log(1, "CreateThread() Of ThreadOperationBegin Failed!");
}

void CTrelm_NewDlg::AfterFirmwareUpdate() {
  if (m_bFirmwareUpdating || !std::exchange(m_bDeviceWentInUpdate, false)) return;
  m_bIsZolviHidDevice = 0;
  OnDeviceArrival();
}

void CTrelm_NewDlg::OnDeviceRemoval(const std::wstring& name) {
  // Another device went while the known one is still plugged in: nothing changes.
  if (DevicePresent() && !RemovalIsKnownDevice(name)) {
    Log().Log(3, "拔出的不是当前设备，当前设备仍在");
    return;
  }
  m_bCheckAfterUpload = 0;
  if (m_IsBlueBoothDevice) KillTimer(7);
  if (m_bFirmwareUpdating) {
    Log().Log(1, "RX442——设置——软件升级——GixRemove");
    // What the update shows stays. The device went all the same, into its boot loader
    // or out of its socket: its road's steps, and the update's boot order if not sent
    // yet, go no further, and whatever is there once the update has ended is a device to
    // identify anew (AfterFirmwareUpdate).
    if (DevicePresent()) {
      ++m_iDeviceRemovals;
      if (m_road.left) m_road.left->Raise();
      m_bDeviceWentInUpdate = true;
    }
    return;
  }
  // With no device of ours known, the device that went was another's: what the user has
  // open stays.
  if (!DevicePresent()) {
    Log().Log(3, "拔出的不是当前设备，当前无设备");
    return;
  }
  std::memset(m_szFirmwareUrl, 0, sizeof m_szFirmwareUrl);
  ClosePopupWindows();
  if (m_pTransparentDlg && m_pTransparentDlg->m_hWnd) {
    m_pTransparentDlg->ShowWindow(SW_HIDE);
    m_bProgressShown = 0;
    m_bDataReading = 0;
  }
  Log().Log(1, "OnDeviceREMOVECOMPLETE");

  ++m_iDeviceRemovals;
  if (m_road.left) m_road.left->Raise();
  // What waits to start for the device that went is not made.
  m_roadStarts.Drop(CurrentRoadDevice());
  m_ZolviControl.ChangeState(CTRL_IDLE);
  Log().Log(1, "客户端状态ZolviIdleState--- %d ", 0);
  if (m_iDeviceType != 1 && m_iDeviceType != 2) LogOut();
  StopHomeBlink();
  SendMessage(WM_MYMSG, UM_CHOOSE_MENU, 0);
  HideDisconnectPopup(*this);
  ShowStatusPicture(kNoDevicePicture);
  if (IsRunning(m_hThreadBackUploaded)) Log().Log(1, "日志上传线程仍在继续进行，请稍等！");
  if (m_IsBlueBoothDevice) {
    // The scan ends at its next look at the flag; an order of its to the adapter that went
    // may run out its reply window first, and the window does not wait for it.
    theApp.m_bScanBlueTooth = 0;
    m_IsBlueBoothDevice = 0;
    theApp.g_iGixPortNum = 0;
    // Until its end the scan may still write what it found: that goes once its end has
    // arrived, before the scan of an adapter plugged in again starts (DeviceIdentified).
    AfterWorker(Worker::ScanBlueTooth, [this] {
      m_iBlueToothDeviceIndex = -1;
      for (auto& name : m_BlueToothDeviceNames) name[0] = '\0';
      m_iBlueToothDeviceCount = 0;
      theApp.m_bBlueToothConnected = 0;
      // An adapter plugged in again links what is in its reach.
      std::lock_guard lock(m_blueNamesLock);
      m_linkedBlueTooth.clear();
      m_releasedBlueTooth.clear();
    });
  }
  theApp.g_GixPort.Empty();
  theApp.m_bClockPacketsSaved = 0;
  // The known device went whatever its route: a serial one found now is identified as
  // serial, even where it came before this removal was handled.
  if (!TRELM_PUT_BACK(HidKeptOverRemoval)) m_bIsZolviHidDevice = 0;

  char port[16] = {};
  if (m_ZolviControl.SerchDeviceswithoutHWND(port, sizeof port)) {
    Log().Log(1, "The GixPort is %s ", port);
    theApp.g_GixPort = CClientUtil::AnsiToCString(port);
    theApp.g_iGixPortNum = PortNumberOf(theApp.g_GixPort);
    // The device found is another one, whose arrival finds its port known and returns:
    // its steps after the upload check firmware and prescription as an arrival's would.
    m_bCheckAfterUpload = 1;
    if (!StartRoadWorker(Worker::OperationBegin)) Log().Log(1, "CreateThread() Of ThreadOperationBegin Failed!");
    return;
  }
  // So is a HID device of ours that came while the one that went was known: its arrival
  // found a port known and was turned away.
  if (ScanForHidDevice()) {
    m_bIsZolviHidDevice = 1;
    m_bCheckAfterUpload = 1;
    if (!StartRoadWorker(Worker::OperationBegin)) Log().Log(1, "CreateThread() Of ThreadOperationBegin Failed!");
    return;
  }
  HideProgress();
  ShowStatusPicture(kNoDevicePicture);
  HideDisconnectPopup(*this);
  if (TRELM_PUT_BACK(HidKeptOverRemoval)) m_bIsZolviHidDevice = 0;
  m_HidDevicePath.devicePathNarrow = nullptr;
}
