// A device of ours is made ready on the identification worker while the window goes on:
// a HID device is given its moment to settle, a device on a serial port is asked who it
// is. The program clock is held meanwhile, so the device stays unasked or its reply
// windows stay open however long the test takes: the main window repaints and takes a
// click, whether the device was plugged in before the client started or came after, for
// each kind of device. Then the wait ends one of three ways: the clock runs on and the
// device is identified; a HID device is pulled during its settle and is never asked; or
// the user quits during a settle and the client ends without waiting it out.
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "AfterRoadSupport.h"
#include "RoadDevices.h"
#include "platform/win/Clock.h"

namespace roadtest {
namespace {

// How long the test waits (real time) for the client to do what needs no program time.
constexpr auto kSettlePatience = std::chrono::seconds(30);

enum class SettleEnd { ClockRuns, Pulled, Quit };

struct SettleRow {
  const char* route;  // a road of RoadDevices
  bool atStart;       // plugged in before the client starts
  SettleEnd end;
};

void PrintTo(const SettleRow& row, std::ostream* os) {
  *os << row.route << (row.atStart ? " at start" : " after start");
}

// Polls a condition in real time; true once it holds.
bool HoldsWithin(std::chrono::seconds patience, const std::function<bool()>& holds) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class ArrivingDevice : public RoadTest, public ::testing::WithParamInterface<SettleRow> {
 protected:
  // Runs `step` on the UI thread; false when the thread did not get to it in time.
  bool OnUiThreadWithin(const std::function<void()>& step) {
    return client_->PostToUiThread(step).wait_for(kSettlePatience) == std::future_status::ready;
  }
  // Whether the identification worker runs; empty when the UI thread did not answer.
  std::optional<bool> Identifying() {
    bool running = false;
    if (!OnUiThreadWithin([&] { running = CTrelm_NewDlg::IsRunning(Main().WorkerHandle(Worker::OperationBegin)); }))
      return std::nullopt;
    return running;
  }
  int Count(WPARAM code) const {
    int count = 0;
    for (const CodeEvent& e : client_->Main().Codes()) count += e.code == code;
    return count;
  }
  bool IdentificationStarted() const { return client_->Recorded().Has("start:ThreadOperationBegin"); }
};

// Short names: the test's name becomes part of socket paths.
TEST_P(ArrivingDevice, Answers) {
  const SettleRow& row = GetParam();
  const DeviceRoute& route = RouteNamed(row.route);
  UseRouteClock(route);
  const std::unique_ptr<PluggedDevice> device = route.plug(env_);
  std::optional<plat::ClockHold> hold;

  if (row.atStart) {
    hold.emplace();
    ASSERT_TRUE(device->Start());
    // The start-up scan finds the device; the window must come up while it is still made
    // ready, so the client is started where the test can stop waiting for it.
    std::future<void> started = std::async(std::launch::async, [this] { StartClient(); });
    if (started.wait_for(kSettlePatience) != std::future_status::ready) {
      ADD_FAILURE() << "the main window did not come up while the device was made ready";
      hold.reset();
      started.wait();
      return;
    }
  } else {
    StartClient();
    hold.emplace();
    ASSERT_TRUE(device->Start());
    ASSERT_TRUE(HoldsWithin(kSettlePatience, [&] { return LogCount(env_, "OnDeviceARRIVAL") > 0; }))
        << "the arrival never came";
  }

  // The UI thread paints what is invalidated and handles a click on a page button.
  ::InvalidateRect(client_->MainHwnd(), nullptr, FALSE);
  EXPECT_TRUE(at::WaitIdle(client_->MainHwnd(), static_cast<int>(kSettlePatience.count() * 1000)))
      << "the window did not repaint while the device was made ready";
  at::Click(at::FindControl(client_->MainHwnd(), 1281));
  EXPECT_TRUE(HoldsWithin(kSettlePatience, [&] { return client_->Recorded().Has("page:1281"); }))
      << "the window did not take the click while the device was made ready";
  // All of that while the device is made ready: found, and with the clock held not yet
  // identified.
  ASSERT_TRUE(HoldsWithin(kSettlePatience, [&] { return IdentificationStarted(); })) << "the device was not found";
  ASSERT_EQ(Identifying(), std::optional<bool>(true));
  EXPECT_EQ(Count(UM_DEVICE_IDENTIFIED), 0);
  EXPECT_EQ(Count(UM_IDENTIFY_ERROR), 0);

  switch (row.end) {
    case SettleEnd::ClockRuns:
      hold.reset();
      EXPECT_TRUE(Main().WaitForCode(UM_DEVICE_IDENTIFIED, 1, kRoadPatienceMs)) << "the device was not identified";
      break;
    case SettleEnd::Pulled: {
      const int before = Main().DeviceChangesHandled();
      device->Unplug();
      ASSERT_TRUE(Main().WaitForDeviceChanges(before + 1, 60000)) << "the removal never arrived";
      // The settle ends with its device, the clock still held.
      EXPECT_TRUE(HoldsWithin(kSettlePatience, [&] { return Identifying() == std::optional<bool>(false); }))
          << "the identification waited the settle out for a device that went";
      hold.reset();
      Settle();
      EXPECT_EQ(Count(UM_DEVICE_IDENTIFIED), 0);
      EXPECT_EQ(Count(UM_IDENTIFY_ERROR), 0) << "a device pulled while it settled was asked who it is";
      EXPECT_EQ(OpenNotices(), 0);
      EXPECT_EQ(State(), CTRL_IDLE);
      break;
    }
    case SettleEnd::Quit:
      // The clock still held: the exit ends the settle instead of waiting it out.
      EXPECT_TRUE(client_->Exit()) << "the client did not end while the device was made ready";
      break;
  }
}

const SettleRow kSettleRows[] = {
    {"HidNew", true, SettleEnd::ClockRuns},    {"HidOld", false, SettleEnd::ClockRuns},
    {"GlucoseHid", false, SettleEnd::Pulled},  {"ScaleHid", true, SettleEnd::Pulled},
    {"HidNew", false, SettleEnd::Quit},        {"GlucoseHid", true, SettleEnd::Quit},
    {"Blood8X6", true, SettleEnd::ClockRuns},  {"SerialRx484", true, SettleEnd::ClockRuns},
    {"GlucoseSerial", true, SettleEnd::ClockRuns},
};

std::string SettleRowName(const ::testing::TestParamInfo<SettleRow>& info) {
  static const char* const kEnds[] = {"Runs", "Pulled", "Quit"};
  const SettleRow& row = info.param;
  return std::string(row.route) + (row.atStart ? "Start" : "Later") + kEnds[static_cast<int>(row.end)];
}

INSTANTIATE_TEST_SUITE_P(Device, ArrivingDevice, ::testing::ValuesIn(kSettleRows), SettleRowName);

}  // namespace
}  // namespace roadtest
