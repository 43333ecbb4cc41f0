// The Bluetooth pedometer read through the adapter: answers that are neither done, failed
// nor the link lost are tried again without being counted, at a pace and never past the
// window's stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ComOperationBase.h"
#include "Trelm_NewDlg.h"
#include "platform/win/Clock.h"

namespace {

// A Bluetooth pedometer whose block read gives the scripted answers in turn, then the
// last one for ever.
class ScriptedBlueRead : public CComOperationBase {
 public:
  explicit ScriptedBlueRead(std::vector<int> answers) : answers_(std::move(answers)) {}
  int GetDataBlue(int, GixBaseDataBlue*, int* dayCount, GixBaseDataBlue*, int* hourCount, GixBaseDataBlue*,
                  int* rawCount, MachineInfo, int*, const char*, const char*, const char*, void*, int, int*) override {
    *dayCount = *hourCount = *rawCount = 0;
    const int call = calls_++;
    return answers_[std::min<std::size_t>(call, answers_.size() - 1)];
  }
  int Calls() const { return calls_; }

 private:
  const std::vector<int> answers_;
  std::atomic<int> calls_{0};
};

class AdapterReadPace : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plat::SetTimeScale(1.0); }

  int Read(CTrelm_NewDlg& w) {
    int days = 0, hours = 0, dayPacket = -1, hourPacket = -1;
    return w.ReadBluetoothDayAndHourData(7, &days, &hours, &dayPacket, &hourPacket);
  }
};

TEST_F(AdapterReadPace, OtherAnswersAreNotCountedAmongTheFailures) {
  ScriptedBlueRead device({2, 0, 7, 0, 2, 5, 0, 1});
  CTrelm_NewDlg w(nullptr);
  w.m_pComOperation = &device;
  EXPECT_EQ(Read(w), 0) << "the third failure ends the read";
  EXPECT_EQ(device.Calls(), 7);
}

TEST_F(AdapterReadPace, OtherAnswersForEverAreAskedAtAPaceUntilTheStop) {
  ScriptedBlueRead device({2});
  CTrelm_NewDlg w(nullptr);
  w.m_pComOperation = &device;
  std::atomic<int> result{-2};
  std::thread reader([&] { result = Read(w); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (device.Calls() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GE(device.Calls(), 2);
  // Over one second the device is asked a handful of times: a spin would ask thousands.
  const int before = device.Calls();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_LE(device.Calls() - before, 20);
  EXPECT_EQ(result.load(), -2) << "still trying";

  w.StopWorkers(0);
  while (result.load() == -2 && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(result.load(), 0) << "the stop ends the read as failed";
  reader.join();
  const int atStop = device.Calls();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(device.Calls(), atStop);
}

}  // namespace
