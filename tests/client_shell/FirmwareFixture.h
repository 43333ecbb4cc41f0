#pragma once
// What the firmware tests share: an RX442 on HID (the new protocol, which takes the boot
// order) whose boot loader appears as a serial port once the order has come, the image
// on the fake service's download host, and the main window's state as device detection
// and identification leave it for that pedometer.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/CodePage.h"
#include "FactoryOperation.h"
#include "GixType.h"
#include "IComOperation.h"
#include "ShellTestSupport.h"
#include "testkit/sim/boot_loader/BootLoaderSim.h"
#include "testkit/sim/rx442_hid/Rx442HidDouble.h"

namespace firmwaretest {

constexpr unsigned kBootLoaderCom = 9;
constexpr int kImageBytes = 131072;
constexpr int kFirstSentByte = 384 * 64;

using testing_support::Eventually;

// The pedometer: the HID double and the boot loader it restarts into.
class Rx442WithBootLoader {
 public:
  Rx442WithBootLoader() : hid_(sim::Rx442Protocol::New) {
    started_ = hid_.Start();
    interfacePath_ = hid_.InterfacePath();
  }
  bool Started() const { return started_; }
  sim::Rx442HidDouble& Hid() { return hid_; }
  sim::BootLoaderSim& BootLoader() { return *bootLoader_; }
  const std::wstring& InterfacePath() const { return interfacePath_; }

  // A fresh boot loader that appears after the next boot order, with this fault, and not
  // before `alsoAfter` turns true (when given).
  void ArmBootLoader(const sim::BootFaultPlan& fault = {}, std::function<bool()> alsoAfter = nullptr) {
    bootLoader_.reset();
    bootLoader_ = std::make_unique<sim::BootLoaderSim>();
    bootLoader_->SetFault(fault);
    const int orders = hid_.BootReadyCount();
    bootLoader_->StartAfter(
        [this, orders, alsoAfter] { return hid_.BootReadyCount() > orders && (!alsoAfter || alsoAfter()); },
        kBootLoaderCom);
  }

  // The image bytes that must reach the device: all but the boot loader's own blocks.
  static bool SentPartEquals(const std::vector<std::uint8_t>& received, const std::string& image) {
    return received.size() == static_cast<std::size_t>(kImageBytes) && image.size() == received.size() &&
           std::equal(received.begin() + kFirstSentByte, received.end(),
                      reinterpret_cast<const std::uint8_t*>(image.data()) + kFirstSentByte);
  }

 private:
  sim::Rx442HidDouble hid_;
  bool started_ = false;
  std::wstring interfacePath_;
  std::unique_ptr<sim::BootLoaderSim> bootLoader_;
};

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

}  // namespace firmwaretest
