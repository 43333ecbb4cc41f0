// The Bluetooth adapter's link around a road: a pedometer whose last upload the service
// knows is read from there on only, and a link dropped after the road, by the user or by
// a lost link, leaves the adapter with the orders that suit the device behind it.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AdapterRoadFixture.h"
#include "HealthBtDevice.h"
#include "HealthRecordSets.h"
#include "TopButtonDlg.h"
#include "testkit/sim/rx442_hid/Rx442RecordSets.h"

namespace roadtest {
namespace {

constexpr int kFirstPackage = 100;

// The hour package a by-package hour request asks for; -1 for any other frame.
int HourPackageAsked(const sim::Bytes& frame) {
  if (frame.size() < 11 || frame[0] != 0x1A || frame[1] != 0x50) return -1;
  return frame[9] << 8 | frame[10];
}

std::string DateOf(long long hour) {
  const sim::CalendarHour at = sim::HourAt(hour);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", at.year, at.month, at.day);
  return text;
}

// The date of the device day (from 02:00) that holds `hour`.
std::string DeviceDayOf(long long hour) { return DateOf(hour - ((hour - 2) % 24 + 24) % 24); }

// A pedometer behind the adapter with ten days of walking; the service last stored its
// records three days ago and knows the last ids. The road has run to rest.
class LastIds : public AdapterRoadTest {
 protected:
  void RunRoad(sim::Rx868Kind kind, const char* model) {
    constexpr int kDays = 10;
    auto device = std::make_shared<sim::Rx868Device>(kind);
    now_ = BoundAtNow(*device);
    walk_ = sim::BlueWalk(now_, kDays);
    device->SetHours(walk_, walk_.front().start, kFirstPackage);
    lastStored_ = now_ - 24 * kDaysSinceUpload;
    const int lastPackage = device->PackageOf(lastStored_);
    env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(BindAnswer(10, lastPackage, true))});
    StartWithAdapter(device, {{model, 30}});
    ExpectOneSuccessNotice();
    ASSERT_TRUE(WaitForAfterUpload(*client_)) << "the log upload did not end";
    Settle();
    for (const sim::Bytes& frame : device->Requests())
      if (HourPackageAsked(frame) >= 0) asked_.push_back(HourPackageAsked(frame));
    ASSERT_FALSE(asked_.empty());
    start_ = lastPackage - 48;
    EXPECT_EQ(asked_.front(), start_) << "the read starts two days before the last stored hour";
    firstRead_ = DeviceDayOf(walk_.front().start + (start_ - kFirstPackage));
  }

  long long now_ = 0, lastStored_ = 0;
  std::vector<sim::BlueHour> walk_;
  std::vector<int> asked_;  // the hour packages asked for, in order
  int start_ = 0;           // the package the read starts at
  std::string firstRead_;   // the device day it falls in
};

// An RX868 of the newer firmware: the read starts two days before the service's last
// hour package and asks for nothing older; the upload carries the days from two days
// before the last upload on, each with the steps the device holds.
TEST_F(LastIds, PedometerIsReadFromThereOn) {
  ASSERT_NO_FATAL_FAILURE(RunRoad(sim::Rx868Kind::Rx868Newer, "RX868"));
  // Only the device day the start falls in is looked back into, for its first hour.
  EXPECT_GE(*std::min_element(asked_.begin(), asked_.end()), start_ - 24);
  EXPECT_LT(asked_.size(), 24u * (kDaysSinceUpload + 2) + 12 + 48 + 24) << "more than the hours since the last upload";

  const auto uploads = Uploads(env_);
  ASSERT_EQ(uploads.size(), 1u);
  // The days kept: from 40 hours before the last upload day's midnight on.
  const std::string cutoff = DateOf(lastStored_ - 48);
  std::map<std::string, int> held;
  for (const sim::BlueHour& h : walk_)
    if (DeviceDayOf(h.start) >= cutoff && !RunningFirstHourOfItsDay(h.start, now_))
      held[DeviceDayOf(h.start)] += h.steps;
  std::map<std::string, int> sent;
  for (const Json::Value& day : uploads[0].json["listday"]) sent[day["walkdate"].asString()] = day["stepNumber"].asInt();
  EXPECT_EQ(sent, held);
  // No hour older than the read's start went up.
  for (const Json::Value& row : uploads[0].json["listhour"])
    EXPECT_GE(row["walkdate"].asString(), firstRead_) << "an hour from before the last upload";
  EXPECT_EQ(State(), CTRL_READY);
}

// An RX862 dates every record in 2016 whatever its clock says, and the service's last
// upload is dated by the real calendar. What the device holds from the read's start on
// reaches the service, each day with the steps the device holds, dated as the device
// dates it, in the device's order of days.
TEST_F(LastIds, Rx862UploadsWhatCameSince) {
  ASSERT_NO_FATAL_FAILURE(RunRoad(sim::Rx868Kind::Rx862, "RX862"));
  const auto uploads = Uploads(env_);
  ASSERT_EQ(uploads.size(), 1u);
  // The device days from the one the read's start falls in, with the steps of their
  // hours; the running first hour of a day is not held yet.
  auto as2016 = [](const std::string& date) { return "2016" + date.substr(4); };
  std::map<std::string, int> held;
  std::vector<std::string> order;
  for (const sim::BlueHour& h : walk_) {
    const std::string day = DeviceDayOf(h.start);
    if (day < firstRead_ || RunningFirstHourOfItsDay(h.start, now_)) continue;
    if (!held.count(as2016(day))) order.push_back(as2016(day));
    held[as2016(day)] += h.steps;
  }
  std::map<std::string, int> sent;
  std::vector<std::string> sentOrder;
  for (const Json::Value& day : uploads[0].json["listday"]) {
    sent[day["walkdate"].asString()] = day["stepNumber"].asInt();
    sentOrder.push_back(day["walkdate"].asString());
  }
  EXPECT_EQ(sent, held);
  EXPECT_EQ(sentOrder, order);
  EXPECT_GT(uploads[0].json["listhour"].size(), 0u);
  EXPECT_EQ(State(), CTRL_READY);
}

// ---- the drop after a road

// One device behind the adapter, and what the adapter and the device receive once the
// link is dropped.
struct DropRow {
  const char* name;
  const char* model;  // in reach by this name
  bool health;        // the link answer marks a health device
  bool lost;          // the link is lost during the read, instead of dropped after the road
  std::set<int> adapterOrders;  // of unlink (0x82) and restart (0x8F), the ones received
  int deviceOrder;    // the order the device itself receives to end the link (-1: none)
};

void PrintTo(const DropRow& row, std::ostream* os) { *os << row.name; }

class AdapterDrop : public AdapterRoadTest, public ::testing::WithParamInterface<DropRow> {
 protected:
  // The commands the device received.
  std::vector<int> DeviceCommands() const {
    std::vector<int> commands;
    if (rx868_)
      for (const sim::Bytes& f : rx868_->Requests()) commands.push_back(f.size() > 1 ? f[1] : -1);
    if (rx442_) commands = rx442_->Commands();
    if (meter_)
      for (const sim::Bytes& f : meter_->Requests()) commands.push_back(f.size() > 1 ? f[1] : -1);
    return commands;
  }

  std::shared_ptr<sim::Rx868Device> rx868_;
  std::shared_ptr<sim::Rx442BtDevice> rx442_;
  std::shared_ptr<sim::HealthBtDevice> meter_;
};

TEST_P(AdapterDrop, SendsTheOrdersOfTheDeviceBehindIt) {
  const DropRow& row = GetParam();
  env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(BindAnswer(-1, -1, false))});
  if (!row.health) {
    ScriptServicePeriods(env_);
    // Within the band that is set without asking or telling.
    ScriptServiceClock(env_, 1200, "off", 60, 3000);
  }
  std::shared_ptr<sim::BtDevice> device;
  if (std::string(row.model) == "RX442") {
    rx442_ = std::make_shared<sim::Rx442BtDevice>();
    sim::FillRx442(*rx442_, std::time(nullptr), 5);
    rx442_->SetBound(true);
    device = rx442_;
  } else if (row.health) {
    meter_ = std::make_shared<sim::HealthBtDevice>(sim::HealthKind::Glucose);
    meter_->Device().SetModel(row.model);
    sim::InstallGlucoseRecords(meter_->Device(), sim::GlucoseSeries(5));
    device = meter_;
  } else {
    rx868_ = MakeRx868(sim::Rx868Kind::Rx868Newer);
    device = rx868_;
  }
  StartWithAdapter(device, {{row.model, 30}}, row.health);
  ScriptedMainDlg& w = Main();
  std::size_t deviceBefore = 0;
  if (row.lost) {
    ASSERT_TRUE(w.WaitForCode(UM_BLUE_PORT_SUCCESS));
    // The device leaves reach; the link drops amid its hour records.
    adapter_->Orders().SetInReach({});
    adapter_->InjectFault(sim::BtFault::LinkLost, 30);
    ASSERT_TRUE(w.WaitForCode(UM_ONBTNOFFBLUETOOTH)) << "the link lost (1531)";
    ASSERT_TRUE(Answer(L"蓝牙连接已断开，如需操作请重新连接。"));
  } else {
    ExpectOneSuccessNotice();
    ASSERT_TRUE(WaitForAfterUpload(*client_)) << "the log upload did not end";
    Settle();
    // Out of reach once dropped, so no scan links it again.
    adapter_->Orders().SetInReach({});
    deviceBefore = DeviceCommands().size();
    // The user drops the link with the disconnect button, unless the idle timer (minutes
    // of program time later) came first: it drops the link the same way.
    HWND button = nullptr;
    bool linked = false;
    client_->OnUiThread([&] {
      linked = theApp.m_bBlueToothConnected.load() == 1;
      if (linked && w.m_pTopButtonDlg && w.m_pTopButtonDlg->IsWindowVisible())
        button = ::GetDlgItem(w.m_pTopButtonDlg->m_hWnd, CTopButtonDlg::IDC_DISCONNECT);
    });
    ASSERT_TRUE(button || !linked) << "no disconnect button after the road";
    if (button) at::Click(button);
    ASSERT_TRUE(Answer(L"蓝牙连接已断开，如需操作请重新连接。"));
  }
  const std::vector<int> adapterBefore = adapter_->Orders().Received();
  Settle();

  const std::vector<int> orders = adapter_->Orders().Received();
  std::set<int> ends;
  for (int order : orders)
    if (order == 0x82 || order == 0x8F) ends.insert(order);
  EXPECT_EQ(ends, row.adapterOrders);
  const std::vector<int> commands = DeviceCommands();
  const std::vector<int> after(commands.begin() + static_cast<long>(std::min(deviceBefore, commands.size())),
                               commands.end());
  if (row.deviceOrder >= 0) {
    EXPECT_NE(std::find(after.begin(), after.end(), row.deviceOrder), after.end()) << "the device's own end order";
  }
  if (!row.lost) {
    EXPECT_FALSE(adapter_->Orders().Linked()) << "the adapter still holds the link";
  }
  EXPECT_EQ(theApp.m_bBlueToothConnected.load(), 0);
  client_->OnUiThread([&] { EXPECT_EQ(w.m_iBlueToothDeviceIndex, -1); });
  EXPECT_EQ(State(), CTRL_IDLE);
  EXPECT_EQ(w.CurrentStatusPicture(), 134u);
  EXPECT_EQ(OpenNotices(), 0);
  EXPECT_EQ(Uploads(env_).size() + fake::SentPayloads(env_.Service(), "GlucoseUploadData").size(), row.lost ? 0u : 1u);
  // The adapter is still known and scanned again for devices in reach.
  const int scans = Count(adapterBefore, 0x80);
  EXPECT_TRUE(Eventually(*client_, [&] { return Count(adapter_->Orders().Received(), 0x80) > scans; }))
      << "no scan after the drop";
  EXPECT_EQ(w.m_IsBlueBoothDevice.load(), 1);
}

const DropRow kDropRows[] = {
    // A pedometer is told to end the link itself; the adapter restarts.
    {"Rx868", "RX868", false, false, {0x8F}, 0x24},
    // The Bluetooth RX442 is unlinked by the adapter.
    {"Rx442", "RX442", false, false, {0x82}, -1},
    // A health device: its own end order, then the adapter restarts.
    {"GlucoseMeter", "LN852", true, false, {0x8F}, 0x21},
    // A lost link is gone already: nothing is sent to end it.
    {"LostLink", "RX868", false, true, {}, -1},
};

INSTANTIATE_TEST_SUITE_P(Device, AdapterDrop, ::testing::ValuesIn(kDropRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the device the user let go

// The user disconnects the pedometer behind the adapter and it stays in reach: the scan
// goes on without linking it again, and nothing is uploaded twice, however its signal
// wavers from scan to scan (a strength of 0 included). Once it has left reach and come
// back, or once the user asks for an upload, it is linked and read again. An entry of
// the scan that has a strength and no name, the strongest in reach, is no device: the
// pedometer is the one linked and let go.
struct ReleaseRow {
  const char* name;
  bool userAsks;  // else it leaves reach and comes back
  std::vector<int> strengths;  // scan by scan, over and over
  bool namelessInReach = false;
};

void PrintTo(const ReleaseRow& row, std::ostream* os) { *os << row.name; }

// An RX868 behind the adapter, with these in reach, is read and uploaded, and its road
// runs to rest with it linked.
class AdapterAfterRoad : public AdapterRoadTest {
 protected:
  void RunRoadToRest(const std::vector<sim::AdapterOrders::InReach>& inReach) {
    env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(BindAnswer(-1, -1, false))});
    ScriptServicePeriods(env_);
    ScriptServiceClock(env_, 1200, "off", 60, 3000);
    StartWithAdapter(MakeRx868(sim::Rx868Kind::Rx868Newer), inReach);
    ExpectOneSuccessNotice();
    ASSERT_TRUE(WaitForAfterUpload(*client_)) << "the log upload did not end";
    Settle();
  }
  // The button that lets the pedometer go, once the road rests (null when it never came).
  HWND DisconnectButton() {
    HWND button = nullptr;
    client_->OnUiThread([&] {
      ScriptedMainDlg& w = Main();
      if (w.m_pTopButtonDlg && w.m_pTopButtonDlg->IsWindowVisible())
        button = ::GetDlgItem(w.m_pTopButtonDlg->m_hWnd, CTopButtonDlg::IDC_DISCONNECT);
    });
    return button;
  }
};

class AdapterRelease : public AdapterAfterRoad, public ::testing::WithParamInterface<ReleaseRow> {
 protected:
  int Links() const {
    int links = 0;
    for (const CodeEvent& e : client_->Main().Codes()) links += e.code == UM_BLUE_PORT_SUCCESS;
    return links;
  }
  int Scans() const { return Count(adapter_->Orders().Received(), 0x80); }
  // The adapter is asked for the devices in reach `more` times again.
  bool ScansGoOn(int more) {
    const int before = Scans();
    return Eventually(*client_, [&] { return Scans() >= before + more; });
  }
};

TEST_P(AdapterRelease, DeviceInReachIsNotLinkedAgain) {
  const ReleaseRow& row = GetParam();
  const sim::AdapterOrders::InReach pedometer{"RX868", 30, row.strengths};
  std::vector<sim::AdapterOrders::InReach> inReach{pedometer};
  if (row.namelessInReach) inReach.push_back({"", 10});
  RunRoadToRest(inReach);
  if (HasFatalFailure()) return;

  HWND button = DisconnectButton();
  ASSERT_NE(button, nullptr) << "no disconnect button after the road";
  at::Click(button);
  ASSERT_TRUE(Answer(L"蓝牙连接已断开，如需操作请重新连接。"));
  // A scan that links the device stops scanning: scans go on only while it is not linked.
  // Each strength of the row comes at least twice meanwhile.
  ASSERT_TRUE(ScansGoOn(2 * static_cast<int>(std::max<std::size_t>(row.strengths.size(), 3))))
      << "no scan after the drop; links " << Links() << ", uploads " << Uploads(env_).size();
  EXPECT_FALSE(adapter_->Orders().Linked()) << "linked again while in reach";
  EXPECT_EQ(Links(), 1);
  EXPECT_EQ(Uploads(env_).size(), 1u);
  EXPECT_EQ(OpenNotices(), 0);
  EXPECT_EQ(State(), CTRL_IDLE);
  // The log names the device as the user knows it, and never has it leave while in reach.
  EXPECT_EQ(LogCount(env_, "蓝牙设备【RX868】已断开，在范围内时不再自动连接"), 1);
  EXPECT_EQ(LogCount(env_, "已离开范围"), 0);

  if (row.userAsks) {
    client_->OnUiThread([&] { Main().realPages = true; });
    at::Click(at::FindControl(client_->MainHwnd(), 1007));
  } else {
    adapter_->Orders().SetInReach({});
    ASSERT_TRUE(ScansGoOn(2));
    EXPECT_EQ(Links(), 1);
    EXPECT_EQ(LogCount(env_, "已断开的蓝牙设备【RX868】已离开范围"), 1);
    adapter_->Orders().SetInReach(inReach);
  }
  ExpectOneSuccessNotice();
  Settle();
  EXPECT_EQ(Links(), 2);
  EXPECT_EQ(Uploads(env_).size(), 2u);
}

const ReleaseRow kReleaseRows[] = {
    {"SteadyLeavesReach", false, {}},
    {"WaversLeavesReach", false, {29, 31}},
    {"WaversUserAsks", true, {31, 30, 29}},
    {"FarAndNearUserAsks", true, {0, 90, 1, 254}},
    {"NamelessBesideLeavesReach", false, {}, true},
};

INSTANTIATE_TEST_SUITE_P(Then, AdapterRelease, ::testing::ValuesIn(kReleaseRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The user lets the pedometer go after its road and, while the notice that says so stands,
// chooses the tray's exit: the steps the drop's end was still to run go with the exit, and
// the client ends once the notice has, reading nothing the exit let go.
TEST_F(AdapterAfterRoad, ExitWhileTheDisconnectNoticeStands) {
  RunRoadToRest({{"RX868", 30}});
  if (HasFatalFailure()) return;
  HWND button = DisconnectButton();
  ASSERT_NE(button, nullptr) << "no disconnect button after the road";
  at::Click(button);
  const NoticeView notice = WaitForNotice(L"蓝牙连接已断开，如需操作请重新连接。", kRoadPatienceMs);
  ASSERT_NE(notice.hwnd, nullptr);
  ASSERT_TRUE(client_->Exit()) << "the client did not end";
  EXPECT_FALSE(IsWindow(notice.hwnd));
  EXPECT_FALSE(adapter_->Orders().Linked());
}

}  // namespace
}  // namespace roadtest
