#pragma once
// An adapter simulator on a pseudo-terminal, found by the platform under a COM number,
// with private HOME, XDG and device-table folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "../platform/TempHome.h"
#include "BtAdapterSim.h"
#include "DeviceActivity.h"
#include "platform/win/Clock.h"

class AdapterTest : public TempHomeTest {
 protected:
  static constexpr int kCom = 41;
  static constexpr int kLink = 5;

  void SetUp() override {
    TempHomeTest::SetUp();
    setenv("TRELM_DEVICE_TABLE", (root_ + "/table").c_str(), 1);
    // Pauses shrink; the gatherer's one-second window stays a quarter second.
    plat::SetTimeScale(0.25);
  }
  void TearDown() override {
    adapter_.Stop();
    plat::SetTimeScale(1.0);
    TempHomeTest::TearDown();
  }

  void Start(std::shared_ptr<sim::BtDevice> device) {
    adapter_.Connect(std::move(device), kLink);
    ASSERT_TRUE(adapter_.Start(kCom));
  }

  // Program time runs only while the adapter has answered what it was sent, so a reply
  // window closes on its own silence, never on a loaded machine's.
  sim::PacedClock paced_;
  sim::BtAdapterSim adapter_;
};
