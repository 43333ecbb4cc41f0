#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "../GIXP100_dll/TestFolders.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

// Folders of this test process, the program clock at `scale`, and the library log.
class HealthTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { UseTestFolders(); }
  void SetUp() override { plat::SetTimeScale(1.0); }

  static std::string LogText() {
    std::ifstream in(UseTestFolders() + "/Trelm_New/trelm.NewLog.0", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool Logged(const char* utf8) { return LogText().find(plat::Utf8ToGbk(utf8)) != std::string::npos; }
};
