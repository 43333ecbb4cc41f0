#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "DeviceActivity.h"
#include "HealthHidDouble.h"
#include "HidDevicePath.h"
#include "platform/win/Clock.h"

// Seconds since 1970 of a China-time wall clock reading, as the devices keep their clocks.
inline std::int64_t ChinaSeconds(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  std::tm t{};
  t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
  return static_cast<std::int64_t>(timegm(&t)) - 28800;
}

// A private home, runtime folder and device table per test, the program clock sped up,
// and a glucose meter or scale double on HID.
class HealthHidFixture : public ::testing::Test {
 protected:
  explicit HealthHidFixture(sim::HealthKind kind = sim::HealthKind::Scale) : kind_(kind) {}

  void SetUp() override {
    char pattern[] = "/tmp/health-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"}) ::setenv(name, folder_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", LogHome().c_str(), 1);
    ::setenv("TRELM_DEVICE_TABLE", (folder_ + "/table").c_str(), 1);
    // Every pause at half length: the HID reader's cycle stays at 25 ms.
    plat::SetTimeScale(0.5);
    device_ = std::make_unique<sim::HealthHidDouble>(kind_);
    ASSERT_TRUE(device_->Start());
    interfacePath_ = device_->InterfacePath();
    path_.devicePath = interfacePath_.c_str();
  }

  void TearDown() override {
    device_.reset();
    std::filesystem::remove_all(folder_);
  }

  // The log writer fixes its path on first use: one data folder serves the whole program.
  static const std::string& LogHome() {
    static const std::string home = [] {
      char pattern[] = "/tmp/health-log-XXXXXX";
      std::string made = ::mkdtemp(pattern) ? pattern : "/tmp";
      std::filesystem::create_directories(made + "/Trelm_New");
      return made;
    }();
    return home;
  }

  // What the library log holds so far (GBK).
  static std::string LogText() {
    std::ifstream in(LogHome() + "/Trelm_New/trelm.NewLog.0", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  sim::HealthKind kind_;
  std::string folder_;
  // Program time runs only while the double has answered what it was sent: a reply window
  // closes on the device's own silence, not on a thread a loaded machine woke late.
  sim::PacedClock paced_;
  std::unique_ptr<sim::HealthHidDouble> device_;
  std::wstring interfacePath_;
  HidDevicePath path_;
};
