// Devices that were plugged in before the client started: its start-up scan finds them
// (a HID pedometer, a blood-pressure monitor on a serial cable, the Bluetooth adapter
// with a pedometer in reach), and each is read and uploaded once, with no arrival ever
// announced and nothing shown but the success notice. So is a pedometer that a client
// which quit left in the middle of an exchange, when the client is started again.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "AdapterPedometerDevice.h"
#include "RoadDevices.h"

namespace roadtest {
namespace {

struct StartRow {
  const char* route;  // a road of RoadDevices, or "Adapter"
  int deviceType;     // m_iDeviceType at the end
  // The clock's scale when not the road's own (0): the monitors' reply windows widened
  // for a loaded machine, where their connect exchanges came too late at real time.
  double timeScale = 0;
};

void PrintTo(const StartRow& row, std::ostream* os) { *os << row.route; }

class AlreadyPlugged : public AdapterRoadTest, public ::testing::WithParamInterface<StartRow> {
 protected:
  int Count(WPARAM code) const {
    const std::vector<WPARAM> codes = CodeTrace();
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
  }
};

TEST_P(AlreadyPlugged, IsFoundAtStartAndUploadedOnce) {
  const StartRow& row = GetParam();
  const std::unique_ptr<PluggedDevice> device = MakeRouteDevice(*this, row.route);
  if (row.timeScale > 0) plat::SetTimeScale(row.timeScale);
  ASSERT_TRUE(device->Start());
  // The adapter's scan for devices in reach is the client's own from the start.
  StartClient(true, [](ScriptedMainDlg& w) { w.realWorkers.insert(Worker::ScanBlueTooth); });
  ASSERT_TRUE(Main().WaitForCode(UM_UPLOAD_SUCCESS_NOTICE, 1, 300000)) << "the road did not end in its success";
  ExpectOneSuccessNotice();
  Settle();

  device->ExpectUploaded(env_);
  EXPECT_EQ(Main().DeviceChangesHandled(), 0) << "an arrival was announced";
  EXPECT_EQ(Count(UM_BIND_CHECKED), 1);
  EXPECT_EQ(Count(UM_UPLOAD_FINISHED), 1);
  EXPECT_EQ(Count(UM_UPLOAD_SUCCESS_NOTICE), 1);
  for (WPARAM code : {UM_IDENTIFY_ERROR, UM_DATA_GET_FAILED, UM_SYSTEM_SERVICE, UM_ONBTNOFFBLUETOOTH, UM_SHOW_NOTICE,
                      UM_LOGIN_FAILED, UM_NOT_BOUND})
    EXPECT_EQ(Count(code), 0) << "code " << code;
  int preUploads = 0;
  for (const std::string& call : client_->Recorded().All()) preUploads += call == "start:ThreadPreDataUpload";
  EXPECT_EQ(preUploads, 1) << "the bind query ran more than once";
  EXPECT_EQ(Main().m_iDeviceType, row.deviceType);
  EXPECT_EQ(State(), CTRL_READY);
  EXPECT_EQ(OpenNotices(), 0);
}

const StartRow kStartRows[] = {
    {"HidNew", 2},
    {"Blood8X6", 4, 4.0},
    {"Blood85X", 4, 4.0},
    {"Adapter", 2},
};

INSTANTIATE_TEST_SUITE_P(Device, AlreadyPlugged, ::testing::ValuesIn(kStartRows),
                         [](const auto& info) { return std::string(info.param.route); });

class StartedAgain : public AdapterRoadTest {};

// The user ends the client from its tray menu while the pedometer's connect order waits
// for its answer; started again, the client finds the pedometer still plugged in, tells
// who it is and reads it.
TEST_F(StartedAgain, ReadsThePedometerTheQuitLeftMidExchange) {
  const std::unique_ptr<PluggedDevice> device = MakeRouteDevice(*this, "SerialRx484");
  // The second connect order (the first of the settings' read, after the prescription's)
  // is answered only once the quit has cut the client's wait for it short: the device is
  // busy meanwhile, so the program clock stands and no time-out of the client's own comes
  // first. The worker's last order, it leaves the pedometer's port as the cut left it.
  std::atomic<int> connects{0};
  std::atomic<bool> held{false};
  device->SetOrderTap([&](int, int command, const std::vector<std::uint8_t>&) {
    if (command != 0x20 || ++connects != 2) return;
    held = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRoadPatienceMs);
    while (LogCount(env_, "CComOperationBase::ConnectStart通信超时") == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  ASSERT_TRUE(device->Start());
  StartClient();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRoadPatienceMs);
  while (!held && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(held) << "the pedometer was never asked to connect";
  EXPECT_TRUE(client_->Exit());
  client_.reset();
  EXPECT_EQ(LogCount(env_, "CComOperationBase::ConnectStart通信超时"), 1) << "the quit did not cut the exchange";
  device->SetOrderTap(nullptr);

  ForgetEarlierDevices();
  StartClient();
  ASSERT_TRUE(Main().WaitForCode(UM_UPLOAD_SUCCESS_NOTICE, 1, kRoadPatienceMs)) << "the road did not end in its success";
  ExpectOneSuccessNotice();
  Settle();
  device->ExpectUploaded(env_);
  EXPECT_EQ(LogCount(env_, "@GetMachineInfo失败。"), 0);
  EXPECT_EQ(Main().m_iDeviceType, 2);
  EXPECT_EQ(State(), CTRL_READY);
}

}  // namespace
}  // namespace roadtest
