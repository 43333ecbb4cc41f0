#pragma once
// The Bluetooth adapter road: the client with its real workers, the adapter simulator on
// a free COM number, and a device in reach behind it.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "AfterRoadSupport.h"
#include "BluePedometers.h"
#include "BlueWalks.h"
#include "BtAdapterSim.h"
#include "RoadFixture.h"
#include "TrelmApp.h"
#include "ZolviPresUpdateMsgBox.h"
#include "platform/dev/SerialPorts.h"
#include "platform/win/Clock.h"

namespace roadtest {

// Polls `done` on the UI thread until it holds; false after the limit.
template <class F>
bool Eventually(ClientWindows& client, F done, int seconds = 60) {
  return testing_support::Eventually(
      [&] {
        bool now = false;
        client.OnUiThread([&] { now = done(); });
        return now;
      },
      seconds);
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

  // `prepare` sets the main window up before the adapter comes, `ready` the adapter
  // before it is plugged in.
  void StartWithAdapter(std::shared_ptr<sim::BtDevice> device, std::vector<sim::AdapterOrders::InReach> inReach,
                        bool health = false, const std::function<void(ScriptedMainDlg&)>& prepare = nullptr,
                        const std::function<void(sim::BtAdapterSim&)>& ready = nullptr) {
    StartClient();
    client_->OnUiThread([&] {
      Main().realAfterUpload = true;
      if (prepare) prepare(Main());
    });
    adapter_ = std::make_unique<sim::BtAdapterSim>();
    adapter_->SetPaced(false);
    adapter_->Orders().SetInReach(std::move(inReach));
    adapter_->Orders().SetHealthDevice(health);
    if (device) adapter_->Connect(device, 1);
    if (ready) ready(*adapter_);
    // The adapter's serial bridge names itself as the pedometer cables do.
    ASSERT_TRUE(adapter_->Start(FreeComNumber(), sim::SerialPedometer::kCableName));
  }

  // An RX862 whose battery is low (2.1 V) in reach, the real question box: the road
  // stops at the low-battery question, whose window is returned (null when it never came).
  HWND StartAtTheLowBatteryQuestion();

  std::unique_ptr<sim::BtAdapterSim> adapter_;
};

// Three days of walking up to the hour `nowHour` (an HourIndex of device time).
inline std::vector<sim::BlueHour> BlueWalk(long long nowHour) { return sim::BlueWalk(nowHour, kDaysSinceUpload); }

using sim::BoundAtNow;

// Whether the hour `start` of a walk up to `nowHour` is the running first hour (02:00) of
// its device day. Such a day has no finished hour package yet, so a read by package has
// no day to put the device's running totals in: the day goes up with the next upload.
// The read by date asks for the day itself.
inline bool RunningFirstHourOfItsDay(long long start, long long nowHour) {
  return start == nowHour && ((nowHour - 2) % 24 + 24) % 24 == 0;
}

// An RX868 whose clock stands at now, with three days of walking behind it.
inline std::shared_ptr<sim::Rx868Device> MakeRx868(sim::Rx868Kind kind) {
  return sim::Rx868WalkingNow(kind, kDaysSinceUpload);
}

inline HWND AdapterRoadTest::StartAtTheLowBatteryQuestion() {
  env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(BindAnswer(-1, -1, true))});
  const std::shared_ptr<sim::Rx868Device> device = MakeRx868(sim::Rx868Kind::Rx862);
  sim::BlueCommon common = device->Common();
  common.batteryCount = 600;  // 2.1 V
  device->SetCommon(common);
  StartWithAdapter(device, {{"RX862", 30}}, false, [](ScriptedMainDlg& w) { w.useRealDialogs = true; });
  if (!Main().WaitForCode(UM_LOW_BATTERY, 1, 120000)) return nullptr;
  HWND question = nullptr;
  Eventually(*client_, [&] {
    question = ::FindWindowW(nullptr, kNoticeTitle);
    return question && at::FindControl(question, CZolviPresUpdateMsgBox::IDC_GO_ON);
  });
  return question;
}

}  // namespace roadtest
