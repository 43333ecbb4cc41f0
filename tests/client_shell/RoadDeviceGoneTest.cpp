// Failures on the road that are no fault of the device's data: a pedometer pulled out
// while the steps after its upload use it ends them quietly, while one still plugged in
// whose settings do not come is shown as abnormal; a voltage the adapter cannot read is
// no low battery, and a declined low-battery question drops the link without telling the
// user what they chose; a refused overlap bind leaves the device unbound; the PC's zone is
// its standard offset whatever the season; and no order of a pulled pedometer's road
// reaches the device plugged in where it was.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>

#include "AdapterRoadFixture.h"
#include "ClockSyncRules.h"
#include "GlucoseMeterSim.h"
#include "RoadDevices.h"
#include "ZolviPresUpdateMsgBox.h"
#include "platform/win/CodePage.h"

namespace roadtest {
namespace {

const sim::SimModel& Rx488() { return *sim::FindSimModel("RX488", "0bd101"); }

// A SOAP answer of a result code and the service's message.
fake::Answer CodeAndMessage(const char* code, const char* message) {
  return SoapXml(std::string("<r><resultCode>") + code + "</resultCode><respMsg>" +
                 fake::JsonCommands::Base64(plat::Utf8ToGbk(message)) + "</respMsg></r>");
}

class DeviceGone : public AfterRoadTest {
 protected:
  // The road has come to rest after its upload: the success notice was handled and the
  // version check and log upload ended. Every notice met meanwhile must show the
  // success text or one of `others`; each is closed (one that closes by itself may be
  // gone before it is met, or between being listed and read: the codes tell whether it
  // came).
  void CloseSuccessUntilRested(const std::set<std::wstring>& others = {}) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    std::set<HWND> read;
    for (;;) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the road did not come to rest";
      bool rested = false;
      client_->OnUiThread([&] {
        rested = HasCode(UM_UPLOAD_SUCCESS_NOTICE) && client_->Recorded().Has("start:ThreadBackUploaded") &&
                 !CTrelm_NewDlg::IsRunning(Main().WorkerHandle(Worker::BackUploaded));
      });
      const std::vector<HWND> open = OpenNoticesNow();
      if (rested && open.empty()) return;
      for (HWND notice : open) {
        if (!read.count(notice)) {
          at::WaitIdle(notice);
          HWND label = at::FindControl(notice, 1015);
          const std::wstring text = label ? at::Text(label) : std::wstring();
          // Gone since it was listed: no text was there to read.
          if (text.empty() && !IsWindow(notice)) continue;
          read.insert(notice);
          // Read: one that closes itself may go now.
          shelltest::ClockHoldAtDialogs::Seen(notice);
          if (text != L"数据上传成功！" && !others.count(text))
            ADD_FAILURE() << "unexpected notice: " << plat::WideToUtf8(text);
        }
        HWND ok = at::FindControl(notice, 1037);
        if (ok && IsWindowVisible(ok)) at::Click(ok);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
};

// The pedometer is pulled out as the clock step asks it for its settings: the step ends
// quietly. No abnormal notice, no abnormal report; the upload stands.
TEST_F(DeviceGone, PedometerPulledDuringTheStepsAfterItsUploadEndsThemQuietly) {
  ScriptServiceClock(env_, 3600, "off", 60, 600);
  env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(PedometerBindAnswer(Rx488(), true))});
  StartClient();
  client_->OnUiThread([&] { Main().realAfterUpload = true; });
  const std::unique_ptr<sim::SerialPedometer> device = MakeSerialPedometer();
  // The pre-upload step reads the settings once; the clock step's read is the second.
  device->SetFault({sim::Fault::Pulled, 0x30, 1, 1});
  Plug(*device);
  CloseSuccessUntilRested();
  Settle();

  EXPECT_EQ(Uploads(env_).size(), 1u);
  EXPECT_FALSE(HasCode(UM_SETTINGS_UNREADABLE)) << "the abnormal notice";
  EXPECT_FALSE(HasCode(UM_SHOW_NOTICE));
  EXPECT_TRUE(env_.Portal().Requests(fake::PortalPage::Abnormal).empty()) << "an abnormal report";
  EXPECT_GE(LogCount(env_, "设备已拔出"), 1);
  EXPECT_EQ(OpenNotices(), 0);
  EXPECT_EQ(State(), CTRL_IDLE) << "the pedometer went";
}

// The pedometer is pulled out in the middle of its road, and a glucose meter is plugged in
// at once where it was, as a PC gives the next device the port the last one had. Neither
// the road nor the steps after its upload send the pedometer a further order, so none
// reaches the meter (a connect order reads there as a clock write of one byte: the year
// 2000); the meter's own road reads and uploads it.
struct PullMoment {
  const char* name;
  int command;     // the pedometer is pulled as it takes this order
  int nth;         // for the nth time
  bool uploaded;   // its records went up before
};
void PrintTo(const PullMoment& m, std::ostream* os) { *os << m.name; }

class NextDeviceOnThePort : public DeviceGone, public ::testing::WithParamInterface<PullMoment> {};

// The orders of the serial pedometer's protocol that no glucose meter's road sends.
bool PedometerOrder(const sim::SerialRequest& r) {
  static const std::set<int> only{0x26, 0x28, 0x30, 0x32, 0x34, 0x36, 0x38, 0x3A, 0x3C, 0x3E,
                                  0x40, 0x42, 0x44, 0x46, 0x50, 0x52, 0x54, 0x70};
  return r.dle && (only.count(r.command) > 0 || (r.command == 0x20 && r.payload.size() != 6));
}

TEST_P(NextDeviceOnThePort, NoOrderOfThePulledPedometerReachesTheDevicePluggedInWhereItWas) {
  const PullMoment& moment = GetParam();
  ScriptServiceClock(env_, 3600, "off", 60, 600);
  env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(PedometerBindAnswer(Rx488(), true))});
  StartClient();
  client_->OnUiThread([&] { Main().realAfterUpload = true; });
  const std::unique_ptr<sim::SerialPedometer> pedometer = MakeSerialPedometer();
  sim::GlucoseMeterSim meter(sim::GlucoseMeterSim::Model::M807);
  meter.SetReadings(sim::GlucoseMeterSim::Series(5, sim::GlucoseMeterSim::Model::M807));
  meter.SetClock(static_cast<std::int64_t>(std::time(nullptr)));
  const unsigned com = FreeComNumber();
  std::atomic<int> seen{0};
  std::atomic<bool> pulled{false};
  pedometer->SetOrderTap([&](int, int command, const std::vector<std::uint8_t>&) {
    if (command != moment.command || ++seen != moment.nth) return;
    pedometer->Unplug();
    pulled = true;
  });
  ASSERT_TRUE(pedometer->Start(com));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRoadPatienceMs);
  while (!pulled && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(pulled) << "the pedometer never took that order";
  ASSERT_TRUE(meter.Start(com));
  CloseSuccessUntilRested({L"设备时间错误，已校正。"});
  Settle();

  // The meter's road begins with the identification's short order 2: an order the meter
  // took before it was another road's.
  const std::vector<sim::SerialRequest> requests = meter.Requests();
  const auto identified = std::find_if(requests.begin(), requests.end(),
                                       [](const sim::SerialRequest& r) { return !r.dle && r.command == 2; });
  EXPECT_EQ(identified - requests.begin(), 0) << "orders the meter took before its identification";
  for (const sim::SerialRequest& r : requests)
    EXPECT_FALSE(PedometerOrder(r)) << "the pedometer's order " << r.command << " reached the meter";
  const std::vector<std::uint8_t> set = meter.LastSetTime();
  EXPECT_TRUE(set.empty() || set.size() == 6) << "a clock write of " << set.size() << " bytes";
  EXPECT_EQ(Uploads(env_).size(), moment.uploaded ? 1u : 0u) << "the pedometer's records";
  const std::vector<std::string> calls = ServiceCalls(env_);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "GlucoseUploadData"), 1) << "the meter's road";
}

INSTANTIATE_TEST_SUITE_P(Pulled, NextDeviceOnThePort,
                         ::testing::Values(PullMoment{"ReadingItsHours", 0x50, 3, false},
                                           PullMoment{"InTheClockStepAfterItsUpload", 0x30, 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same read fails with the pedometer still plugged in: that is shown.
TEST_F(DeviceGone, PresentPedometerWhoseSettingsDoNotComeIsShownAbnormal) {
  ScriptServiceClock(env_, 3600, "off", 60, 600);
  env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(PedometerBindAnswer(Rx488(), true))});
  StartClient();
  client_->OnUiThread([&] { Main().realAfterUpload = true; });
  const std::unique_ptr<sim::SerialPedometer> device = MakeSerialPedometer();
  device->SetFault({sim::Fault::Silence, 0x30, 1, -1});
  Plug(*device);
  ASSERT_TRUE(Main().WaitForCode(UM_SETTINGS_UNREADABLE, 1, 180000)) << "the abnormal notice";
  EXPECT_EQ(Uploads(env_).size(), 1u);
  EXPECT_EQ(LogCount(env_, "设备已拔出"), 0);
}

// A service that refuses the "overlap" bind the user chose after its 3011 question: its
// message is shown and the pedometer stays unbound. The question does not come again.
TEST_F(DeviceGone, RefusedOverlapBindLeavesThePedometerUnbound) {
  env_.Json().Script("BindQuery", {fake::JsonCommands::Coded("BindQuery", "2001")});
  env_.Service().Script("strBindDing_service",
                        {CodeAndMessage("3011", "该账号已有数据，是否合并？"), CodeAndMessage("3012", "合并失败")});
  StartClient();
  const std::unique_ptr<sim::SerialPedometer> device = MakeSerialPedometer();
  Plug(*device);
  ASSERT_TRUE(Answer(L"是否绑定当前账号？", 1037, 120000)) << "the bind question";
  ASSERT_TRUE(Answer(L"该账号已有数据，是否合并？", 1037)) << "the overlap question";
  ASSERT_TRUE(Answer(L"合并失败")) << "the service's refusal";
  ASSERT_TRUE(Main().WaitForCode(UM_NOT_BOUND, 1, 60000));
  Settle();

  const auto binds = fake::SentPayloads(env_.Service(), "strBindDing_service");
  ASSERT_EQ(binds.size(), 2u);
  EXPECT_EQ(binds[1].Get("bindFlag"), "overlap");
  EXPECT_FALSE(HasCode(UM_BIND_QUERY_AGAIN)) << "taken for a bind";
  EXPECT_EQ(env_.Json().Requests("BindQuery").size(), 1u);
  EXPECT_TRUE(Uploads(env_).empty());
  EXPECT_EQ(OpenNotices(), 0);
  EXPECT_EQ(State(), CTRL_NO_USER);
}

// The PC's zone is its standard offset, summer or winter: an account in that zone is
// neither offered the time settings nor left uncalibrated while daylight saving runs.
// One of the two zones keeps daylight saving now, the other does not.
TEST_F(DeviceGone, PcZoneIsTheStandardOffsetInSummerAndInWinter) {
  struct Zone {
    const char* name;
    int standard;
  } const zones[] = {{"Australia/Sydney", 10}, {"America/New_York", -5}};
  const std::string china = std::getenv("TZ") ? std::getenv("TZ") : "";
  for (const Zone& zone : zones) {
    SCOPED_TRACE(zone.name);
    setenv("TZ", zone.name, 1);
    tzset();
    ScriptServiceClock(env_, 3600, "off", 60, 600, zone.standard);
    env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(PedometerBindAnswer(Rx488(), true))});
    env_.Json().ClearRequests();
    env_.Service().ClearRequests();
    StartClient();
    client_->OnUiThread([&] { Main().realAfterUpload = true; });
    const std::unique_ptr<sim::SerialPedometer> device = MakeSerialPedometer();
    int clockBefore[6];
    device->With([&](sim::PedometerState& s) { std::copy(std::begin(s.clock), std::end(s.clock), clockBefore); });
    Plug(*device);
    CloseSuccessUntilRested({L"设备时间错误，已校正。"});
    Settle();
    EXPECT_FALSE(HasCode(UM_OPEN_TIME_SETTINGS)) << "the time settings were offered";
    EXPECT_TRUE(HasCode(UM_CLOCK_CORRECTED)) << "the clock was not set";
    client_->OnUiThread([&] { EXPECT_EQ(Main().m_iTimeZone, zone.standard); });
    EXPECT_TRUE(client_->Exit());
    transients_.reset();
    client_.reset();
    device->Stop();
    ForgetEarlierDevices();
  }
  setenv("TZ", china.c_str(), 1);
  tzset();
}

// The adapter answers nothing to the voltage order: that is no low battery. The upload
// goes on without asking.
class NoVoltage : public sim::BtDevice {
 public:
  explicit NoVoltage(std::shared_ptr<sim::BtDevice> inner) : inner_(std::move(inner)) {}
  std::vector<sim::Bytes> Answer(const sim::Bytes& frame) override {
    if (frame.size() > 1 && frame[1] == 0x22) return {};
    return inner_->Answer(frame);
  }

 private:
  std::shared_ptr<sim::BtDevice> inner_;
};

TEST_F(AdapterRoadTest, UnreadVoltageIsNoLowBattery) {
  env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(BindAnswer(-1, -1, true))});
  StartWithAdapter(std::make_shared<NoVoltage>(MakeRx868(sim::Rx868Kind::Rx862)), {{"RX862", 30}});
  ExpectOneSuccessNotice();
  ASSERT_TRUE(WaitForAfterUpload(*client_));
  Settle();
  EXPECT_EQ(Uploads(env_).size(), 1u);
  for (const CodeEvent& e : Main().Codes()) EXPECT_NE(e.code, static_cast<WPARAM>(UM_LOW_BATTERY));
}

// The battery is low and the user declines to go on: the link goes and the client rests,
// without the notice that the link went.
TEST_F(AdapterRoadTest, DeclinedLowBatteryDropsTheLinkWithoutANotice) {
  const HWND question = StartAtTheLowBatteryQuestion();
  ASSERT_NE(question, nullptr) << "the low-battery question";
  // Nothing to link again once the link is gone.
  adapter_->Orders().SetInReach({});
  at::WaitIdle(question);
  at::Click(at::FindControl(question, CZolviPresUpdateMsgBox::IDC_CANCEL_UPLOAD));
  ASSERT_TRUE(Eventually(*client_, [&] {
    return !CTrelm_NewDlg::IsRunning(Main().WorkerHandle(Worker::DataUploading)) && State() == CTRL_IDLE &&
           theApp.m_bBlueToothConnected.load() == 0;
  }, 120)) << "the link stays";
  Settle();
  for (const CodeEvent& e : Main().Codes()) EXPECT_NE(e.code, static_cast<WPARAM>(UM_ONBTNOFFBLUETOOTH));
  EXPECT_EQ(OpenNotices(), 0) << "a notice the user did not ask for";
  EXPECT_EQ(Main().CurrentStatusPicture(), 134u);
  EXPECT_TRUE(Uploads(env_).empty());
}

}  // namespace
}  // namespace roadtest
