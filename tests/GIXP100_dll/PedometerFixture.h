#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "ComOperationModels.h"
#include "DeviceActivity.h"
#include "FactoryOperation.h"
#include "SerialPedometer.h"
#include "TestFolders.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

struct SerialModelCase {
  const char* model;
  const char* firmware;
};

// Every serial model, the firmware-switched rings both ways.
inline constexpr SerialModelCase kSerialModels[] = {
    {"ZE400", "0bd101"}, {"RX450", "0bd101"}, {"RX468", "0bd404"}, {"RX468", "0bd101"}, {"RX458", "0bd305"},
    {"RX458", "0bd101"}, {"RX488", "0bd101"}, {"RX968", "fbd604"}, {"RX968", "0bd101"}, {"RX422", "0bd101"},
    {"RX484", "fbd901"}, {"RX782", "0bd101"}, {"RX268", "0bd101"}, {"RX482", "0bd101"}, {"RX452", "0bd101"}};

inline std::string ModelCaseName(const ::testing::TestParamInfo<SerialModelCase>& info) {
  return std::string(info.param.model) + "_" + info.param.firmware;
}

// A serial pedometer simulator on COM 7 and the library object for its model.
class PedometerTest : public ::testing::Test {
 protected:
  static constexpr int kCom = 7;
  // Real time: the reply window is three gatherings of 20 polls, about a second.
  static constexpr double kTimeScale = 1.0;
  static constexpr const char* kDeviceClock = "2015/03/04 10:16:05";

  static void SetUpTestSuite() {
    UseTestFolders();
    plat::SetTimeScale(kTimeScale);
  }

  void StartDevice(const char* model, const char* firmware, int emptyEvery = 5) {
    const sim::SimModel* found = sim::FindSimModel(model, firmware);
    ASSERT_NE(found, nullptr) << model;
    device_ = std::make_unique<sim::SerialPedometer>(*found, firmware);
    device_->FillRings(emptyEvery);
    ASSERT_TRUE(device_->Start(kCom));
    op_ = CFactoryOperation::CreateInstance(static_cast<GIXTYPE>(found->gixType));
    ASSERT_NE(op_, nullptr);
  }

  void TearDown() override {
    CFactoryOperation::Release();
    device_.reset();
  }

  // The library log, as text; lines are GBK there.
  static std::string LogText() {
    std::ifstream in(UseTestFolders() + "/Trelm_New/trelm.NewLog.0", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool Logged(const char* utf8) { return LogText().find(plat::Utf8ToGbk(utf8)) != std::string::npos; }

  // Program time runs only while the device has answered what it was sent, so a reply
  // window closes on the device's own silence, never on a loaded machine's.
  sim::PacedClock paced_;
  std::unique_ptr<sim::SerialPedometer> device_;
  IComOperation* op_ = nullptr;
};
