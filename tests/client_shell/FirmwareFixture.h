#pragma once
// What the firmware tests share: an RX442 on HID (the new protocol, which takes the boot
// order) whose boot loader appears as a serial port once the order has come, the image
// on the fake service's download host, and the main window's state as device detection
// and identification leave it for that pedometer.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/CodePage.h"
#include "FactoryOperation.h"
#include "FirmwareFlashRecord.h"
#include "FirmwareImage.h"
#include "PedometerFixture.h"
#include "GixType.h"
#include "IComOperation.h"
#include "ShellTestSupport.h"
#include "RecordText.h"
#include "testkit/sim/boot_loader/FlashablePedometer.h"

namespace firmwaretest {

constexpr unsigned kBootLoaderCom = 9;
constexpr int kImageBytes = 131072;
constexpr int kFirstSentByte = 384 * 64;

using testing_support::Eventually;

// The pedometer: an RX442 that stays on HID through its updates, so that a retry's boot
// order reaches it while the boot loader a failed try left runs on.
class Rx442WithBootLoader : public sim::FlashablePedometer {
 public:
  Rx442WithBootLoader() : FlashablePedometer(Restarts{false, false}) {
    started_ = Start();
    interfacePath_ = FlashablePedometer::InterfacePath();
  }
  bool Started() const { return started_; }
  // Kept for the test's life: a HID path points into it.
  const std::wstring& InterfacePath() const { return interfacePath_; }

 private:
  bool started_ = false;
  std::wstring interfacePath_;
};

// A serial port that takes whatever comes and answers nothing.
struct MutePort {
  explicit MutePort(unsigned com) { started = port.Start(com, kName, [](const unsigned char*, std::size_t) {}); }
  static constexpr const char* kName = "Mute Serial Port";
  // As the client records the port.
  static std::string Identity(unsigned com) { return "table:" + std::string(kName) + ":COM" + std::to_string(com); }
  sim::PtyDevice port;
  bool started = false;
};

// The identity of the boot loader's port, as the client records it.
inline std::string BootLoaderPortIdentity() {
  return "table:" + std::string(sim::BootLoaderSim::kPortName) + ":COM" + std::to_string(kBootLoaderCom);
}

// The publisher's key in the client's settings (PEM), and its removal.
inline void SetPublisherKey(const std::string& pem) {
  const std::wstring text = plat::Utf8ToWide(pem);
  pedometer_test::SetMachineValue(firmware::kPublisherKeyValue, &text, 0);
}
inline void RemovePublisherKey() {
  HKEY settings = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, svc::kClientKey, 0, KEY_ALL_ACCESS, &settings), ERROR_SUCCESS);
  RegDeleteValueW(settings, firmware::kPublisherKeyValue);
  RegCloseKey(settings);
}

// The flash the client has recorded; nothing when there is none (or it was refused).
inline std::optional<firmware::FlashRecord> RecordedFlash() {
  firmware::FlashRecord record;
  if (firmware::ReadFlashRecord(record) != firmware::RecordRead::Read) return std::nullopt;
  return record;
}

// The blocks 385 to 2048, each once, in order.
inline std::vector<int> AllSentBlocks() {
  std::vector<int> blocks;
  for (int b = 385; b <= 2048; ++b) blocks.push_back(b);
  return blocks;
}

// The device table of this test only, so simulators of other tests are not listed.
inline void UseOwnDeviceTable(const std::filesystem::path& home) {
  ::setenv("TRELM_DEVICE_TABLE", (home / "devices").c_str(), 1);
}

// The main window as identification leaves it for an RX442 on HID, with the firmware
// offer of the version check (none for an empty address).
inline void PlugRx442(CTrelm_NewDlg& w, const std::wstring& interfacePath, const std::string& offerUrl) {
  std::strcpy(w.m_MachineInfo.deviceKind, "PEDO");
  std::strcpy(w.m_MachineInfo.model, "RX442");
  std::strcpy(w.m_MachineInfo.firmwareVersion, "01.00.02.0b");
  std::strcpy(w.m_MachineInfo.serialNumber, "000001002003004005006007008009100255");
  w.m_iDeviceType = 1;
  w.m_GixAllData.m_iGixType = GIX_RX442;
  w.m_bIsZolviHidDevice = 1;
  w.m_bDeviceMenu = 1;
  // As the client's start leaves it, which looks for HID devices of this class.
  HidD_GetHidGuid(&w.m_HidGuid);
  w.m_pComOperation = CFactoryOperation::CreateInstance(GIX_RX442);
  // Telling the object its protocol sends no order.
  w.m_pComOperation.Peek()->SetNewProtocol(true);
  w.m_hidPaths.emplace_back(interfacePath);
  w.m_HidDevicePath.hidKind = 2;
  w.m_HidDevicePath.devicePath = w.m_hidPaths.back().c_str();
  w.m_hidNarrowPaths.emplace_back(plat::WideToUtf8(interfacePath));
  w.m_HidDevicePath.devicePathNarrow = w.m_hidNarrowPaths.back().data();
  std::memset(w.m_szFirmwareUrl, 0, sizeof w.m_szFirmwareUrl);
  std::memset(w.m_szFirmwareVersion, 0, sizeof w.m_szFirmwareVersion);
  std::strncpy(w.m_szFirmwareUrl, offerUrl.c_str(), sizeof w.m_szFirmwareUrl - 1);
  if (!offerUrl.empty()) std::strcpy(w.m_szFirmwareVersion, "V2.0.1");
}

// The serial number the pedometer PlugRx442 plugged gives (through the window's library
// object; from the test's thread).
inline std::string SerialAt(CTrelm_NewDlg& w, const std::wstring& interfacePath) {
  HidDevicePath path;
  path.hidKind = 2;
  path.devicePath = interfacePath.c_str();
  MachineInfo info{};
  return w.m_pComOperation->GixHidUsbGetMachineInfo(path, &info) ? RecordText(info.serialNumber) : std::string();
}

// The road of the pedometer PlugRx442 plugged, as its upload leaves it for the steps after
// it: bound where the pedometer is, with the serial number it gives.
inline void BindRoad(CTrelm_NewDlg& w, const std::string& serial) {
  w.m_road = w.CurrentRoadBinding();
  w.m_road.serial = serial;
  w.m_afterUpload = w.m_road;
  w.m_bAfterUploadEnded = false;
}

}  // namespace firmwaretest
