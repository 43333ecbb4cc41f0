#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "../GIXP100_dll/TestFolders.h"
#include "DeviceActivity.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

// Folders of this test process, the program clock paced by the devices, and the library log.
class HealthTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { UseTestFolders(); }
  void SetUp() override { plat::SetTimeScale(1.0); }

  static std::string LogText() {
    std::ifstream in(UseTestFolders() + "/Trelm_New/trelm.NewLog.0", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool Logged(const char* utf8) { return LogText().find(plat::Utf8ToGbk(utf8)) != std::string::npos; }

  // Program time runs only while the simulated devices have answered what they were sent:
  // a reply window closes on the device's own silence, whatever the scale a test sets.
  sim::PacedClock paced_;
};
