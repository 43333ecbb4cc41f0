#pragma once
// The Bluetooth adapter road: the client with its real workers, the adapter simulator on
// a free COM number, and a device in reach behind it.
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "AfterRoadSupport.h"
#include "BluePedometers.h"
#include "BtAdapterSim.h"
#include "RoadFixture.h"
#include "TrelmApp.h"
#include "platform/dev/SerialPorts.h"
#include "platform/win/Clock.h"

namespace roadtest {

inline unsigned FreeCom() {
  unsigned com = 7;
  while (!plat::dev::ComPortPath(com).empty()) ++com;
  return com;
}

// Polls `done` on the UI thread until it holds; false after the limit.
template <class F>
bool Eventually(ClientWindows& client, F done, int seconds = 60) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    bool now = false;
    client.OnUiThread([&] { now = done(); });
    if (now) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

inline int Count(const std::vector<int>& orders, int type) {
  return static_cast<int>(std::count(orders.begin(), orders.end(), type));
}

class AdapterRoadTest : public RoadTest {
 protected:
  // Real time: the identity order's reply window is short and the adapter answers from
  // a writer thread of its own, which a loaded machine must not make miss it.
  static void SetUpTestSuite() { plat::SetTimeScale(1.0); }

  void SetUp() override {
    RoadTest::SetUp();
    ForgetEarlierDevices();
  }
  void TearDown() override {
    if (HasFailure()) PrintClientLogEnd(env_);
    RoadTest::TearDown();
    if (adapter_) adapter_->Stop();
  }

  void StartWithAdapter(std::shared_ptr<sim::BtDevice> device, std::vector<sim::AdapterOrders::InReach> inReach,
                        bool health = false) {
    StartClient();
    client_->OnUiThread([&] { Main().realAfterUpload = true; });
    adapter_ = std::make_unique<sim::BtAdapterSim>();
    adapter_->SetPaced(false);
    adapter_->Orders().SetInReach(std::move(inReach));
    adapter_->Orders().SetHealthDevice(health);
    if (device) adapter_->Connect(device, 1);
    // The adapter's serial bridge names itself as the pedometer cables do.
    ASSERT_TRUE(adapter_->Start(FreeCom(), sim::SerialPedometer::kCableName));
  }

  std::unique_ptr<sim::BtAdapterSim> adapter_;
};

// Three days of walking up to the hour `nowHour` (an HourIndex of device time), the
// steps of each hour telling its hour of the day.
inline std::vector<sim::BlueHour> BlueWalk(long long nowHour) {
  std::vector<sim::BlueHour> hours;
  for (long long h = nowHour - 24 * kDaysSinceUpload; h <= nowHour; ++h) {
    sim::BlueHour hour;
    hour.start = h;
    hour.steps = 100 + static_cast<int>(h % 24) * 10;
    hour.calories10 = 30;
    hour.ticks = 5;
    hours.push_back(hour);
  }
  return hours;
}

// Sets a bound Bluetooth pedometer's clock to now; the HourIndex of its hour.
inline long long BoundAtNow(sim::BluePedometer& device) {
  const std::tm now = LocalTime(std::time(nullptr));
  sim::BlueCommon c = device.Common();
  c.year = now.tm_year + 1900, c.month = now.tm_mon + 1, c.day = now.tm_mday;
  c.hour = now.tm_hour, c.minute = now.tm_min, c.second = now.tm_sec;
  c.bound = true;
  device.SetCommon(c);
  return sim::HourIndex(c.year, c.month, c.day, c.hour);
}

// An RX868 whose clock stands at now, with three days of walking behind it.
inline std::shared_ptr<sim::Rx868Device> MakeRx868(sim::Rx868Kind kind) {
  auto device = std::make_shared<sim::Rx868Device>(kind);
  const std::vector<sim::BlueHour> hours = BlueWalk(BoundAtNow(*device));
  device->SetHours(hours, hours.front().start, 100);
  return device;
}

}  // namespace roadtest
