#pragma once
// The pedometer behind the Bluetooth adapter as one more pluggable device of the road:
// an older RX868 in reach, whose clock stands at now, linked through the adapter
// simulator on a free COM number.
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "AdapterRoadFixture.h"
#include "RoadDevices.h"

namespace roadtest {

class AdapterPedometer : public PluggedDevice {
 public:
  explicit AdapterPedometer(Environment& env) : device_(MakeRx868(sim::Rx868Kind::Rx868Older)) {
    // The service stored its hours up to the day before the last upload.
    env.Json().Script("BindQuery", {fake::JsonCommands::Encoded(BindAnswer(10, 24 * 4, true))});
    adapter_.SetPaced(false);
    adapter_.Orders().SetInReach({{"RX868", 30}});
    adapter_.Connect(device_, 1);
  }
  ~AdapterPedometer() override { adapter_.Stop(); }
  bool Start() override { return adapter_.Start(FreeComNumber(), sim::SerialPedometer::kCableName); }
  void Unplug() override { adapter_.Stop(); }
  void ExpectUploaded(Environment& env) override {
    const auto uploads = Uploads(env);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].json["deviceType"].asString(), "RX868");
    EXPECT_GT(uploads[0].json["listhour"].size(), 0u);
  }
  void SetClock(std::int64_t) override {}
  std::int64_t Clock() override {
    const sim::BlueCommon c = device_->Common();
    std::tm t{};
    t.tm_year = c.year - 1900, t.tm_mon = c.month - 1, t.tm_mday = c.day;
    t.tm_hour = c.hour, t.tm_min = c.minute, t.tm_sec = c.second, t.tm_isdst = -1;
    return std::mktime(&t);
  }
  std::optional<HeldWalking> Walking() override {
    const sim::BlueCommon c = device_->Common();
    HeldWalking held;
    static_cast<WalkingSettings&>(held) = {c.weight,      c.stepwith,   c.goalThousands, c.morningBegin, c.morningEnd,
                                           c.morningGoal, c.eveningBegin, c.eveningEnd,  c.eveningGoal};
    held.prescriptionOn = c.presSwitch != 0;
    held.prescription = c.prescription;
    return held;
  }
  sim::BtAdapterSim& Adapter() { return adapter_; }

 private:
  std::shared_ptr<sim::Rx868Device> device_;
  sim::BtAdapterSim adapter_;
};

// The device of a road of RoadDevices, or of "Adapter", made ready to plug in, with the
// test's program clock run as its road wants it.
inline std::unique_ptr<PluggedDevice> MakeRouteDevice(RoadTest& test, const std::string& route) {
  if (route == "Adapter") {
    // The adapter's identity order has a short reply window: real time.
    plat::SetTimeScale(1.0);
    return std::make_unique<AdapterPedometer>(test.env_);
  }
  const DeviceRoute& road = RouteNamed(route);
  UseRouteClock(road);
  return road.plug(test.env_);
}

}  // namespace roadtest
