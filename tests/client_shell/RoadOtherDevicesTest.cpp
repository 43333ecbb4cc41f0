// The road on each route (serial, HID, the Bluetooth adapter) as on any PC. Beside other
// devices: a modem's serial port or a mouse comes or goes while a pedometer is read,
// uploaded and given the service's settings and clock; the road runs once, with one
// success notice and nothing else shown, and the pedometer ends up with the service's
// walking settings and clock. The service knows the last ids it stored, so the reads are
// incremental. And with a walking-settings answer or a prescription no pedometer can
// hold: the pedometer keeps the settings or prescription it had, and no write of them is
// claimed.
#include <chrono>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "AdapterPedometerDevice.h"
#include "OtherDevices.h"

namespace roadtest {
namespace {

enum class When { BeforeTheRoad, DuringTheUpload, AfterTheUpload, DuringTheSteps };

struct Row {
  const char* route;  // "SerialRx484", "HidNew", "Adapter"
  bool hid;           // the other device is a mouse; else a modem's tty
  When plugged, pulled;

  std::string Name() const {
    auto when = [](When w) {
      switch (w) {
        case When::BeforeTheRoad: return "Before";
        case When::DuringTheUpload: return "Upload";
        case When::AfterTheUpload: return "After";
        case When::DuringTheSteps: return "Steps";
      }
      return "";
    };
    return std::string(route) + (hid ? "_Mouse_" : "_Tty_") + when(plugged) + "_" + when(pulled);
  }
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.Name(); }

// The road on the route a test names, with the steps after the upload as the client's.
class RouteRoad : public AfterRoadTest {
 protected:
  // Each route sets its own clock scale.
  static void SetUpTestSuite() {}

  int Started(const std::string& worker) const {
    int count = 0;
    for (const std::string& call : client_->Recorded().All()) count += call == "start:" + worker;
    return count;
  }

  // A road that failed at nothing the user is shown.
  void ExpectNoFailureShown() {
    for (WPARAM code : {UM_SETTINGS_UNREADABLE, UM_SHOW_NOTICE, UM_ONBTNOFFBLUETOOTH, UM_DATA_GET_FAILED,
                        UM_IDENTIFY_ERROR, UM_FUTURE_RECORDS})
      EXPECT_FALSE(HasCode(code)) << "code " << code;
    EXPECT_EQ(OpenNotices(), 0);
    EXPECT_EQ(State(), CTRL_READY);
  }

  // The road on `route` to its rest, with the steps after the upload as the client's and
  // the service's clock half an hour ahead (set without a question; behind the adapter
  // the settings go with it): the upload went up, no failure was shown and the clock was
  // set. What the pedometer held before and after.
  void RunToRest(const char* route, std::optional<HeldWalking>& before, std::optional<HeldWalking>& after) {
    const long long serviceNow = ScriptServiceClock(env_, 1800, "off", 60, 7200);
    StartClient();
    client_->OnUiThread([&] { Main().realAfterUpload = true; });
    const std::unique_ptr<PluggedDevice> device = MakeRouteDevice(*this, route);
    device->SetClock(std::time(nullptr));
    before = device->Walking();
    ASSERT_TRUE(before);
    ASSERT_TRUE(device->Start());

    ExpectOneSuccessNotice();
    ASSERT_TRUE(WaitForAfterUpload(*client_)) << "the version check and log upload did not end";
    Settle();

    device->ExpectUploaded(env_);
    ExpectNoFailureShown();
    after = device->Walking();
    ASSERT_TRUE(after);
    ExpectOnServiceClock(device->Clock(), serviceNow, 1800);
  }
};

class BesideOtherDevices : public RouteRoad, public ::testing::WithParamInterface<Row> {
 protected:
  // Waits until the window has handled one more device change than `before`.
  void ChangeHandled(int before) {
    ASSERT_TRUE(Main().WaitForDeviceChanges(before + 1, 120000)) << "the change never reached the window";
  }
};

TEST_P(BesideOtherDevices, ChangeNothing) {
  const Row& row = GetParam();
  const std::time_t scripted = std::time(nullptr);
  // Half an hour ahead, within the band that is set without asking or telling.
  ScriptServiceClock(env_, 1800, "off", 60, 7200);
  OtherDevice other(row.hid);
  if (row.plugged == When::BeforeTheRoad) {
    ASSERT_TRUE(other.Plug());
  }
  StartClient();
  client_->OnUiThread([&] { Main().realAfterUpload = true; });
  const std::unique_ptr<PluggedDevice> device = MakeRouteDevice(*this, row.route);
  device->SetClock(scripted);
  ASSERT_TRUE(device->Start());

  if (row.pulled == When::DuringTheUpload) {
    ASSERT_TRUE(Main().WaitForCode(UM_BIND_CHECKED, 1, 180000)) << "the upload never began";
    const int before = Main().DeviceChangesHandled();
    other.Pull();
    ChangeHandled(before);
  } else {
    ASSERT_TRUE(Main().WaitForCode(UM_UPLOAD_FINISHED, 1, 300000)) << "the upload never ended";
    int before = Main().DeviceChangesHandled();
    ASSERT_TRUE(other.Plug());
    ChangeHandled(before);
    before = Main().DeviceChangesHandled();
    other.Pull();
    ChangeHandled(before);
  }

  ExpectOneSuccessNotice();
  ASSERT_TRUE(WaitForAfterUpload(*client_)) << "the version check and log upload did not end";
  Settle();
  const std::time_t ended = std::time(nullptr);

  device->ExpectUploaded(env_);
  EXPECT_EQ(Started("ThreadOperationBegin"), 1) << "the road ran again";
  EXPECT_EQ(Started("ThreadPreDataUpload"), 1);
  ExpectNoFailureShown();

  const std::optional<HeldWalking> walking = device->Walking();
  ASSERT_TRUE(walking);
  ExpectServicePeriods(*walking);
  const std::int64_t clock = device->Clock();
  const auto passed = static_cast<std::int64_t>(static_cast<double>(ended - scripted) / plat::TimeScale());
  EXPECT_GE(clock, scripted + 1800 - 2) << "the device runs on the service's clock";
  EXPECT_LE(clock, scripted + 1800 + passed + 2);
}

const Row kRows[] = {
    // A tty of another device pulled during the upload, on each route.
    {"SerialRx484", false, When::BeforeTheRoad, When::DuringTheUpload},
    {"HidNew", false, When::BeforeTheRoad, When::DuringTheUpload},
    {"Adapter", false, When::BeforeTheRoad, When::DuringTheUpload},
    // A mouse plugged in once the upload is done and pulled out during the steps after it.
    {"SerialRx484", true, When::AfterTheUpload, When::DuringTheSteps},
    {"HidNew", true, When::AfterTheUpload, When::DuringTheSteps},
    {"Adapter", true, When::AfterTheUpload, When::DuringTheSteps},
    // A mouse that was there all along pulled out while a HID pedometer uploads.
    {"HidOld", true, When::BeforeTheRoad, When::DuringTheUpload},
};

INSTANTIATE_TEST_SUITE_P(Row, BesideOtherDevices, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return info.param.Name(); });

// A walking-settings answer that no pedometer can hold, on one route.
struct Malformed {
  const char* route;
  const char* name;
  std::function<void(Json::Value& item)> edit;  // on the answer's data item, or on the running prescription
};

void PrintTo(const Malformed& row, std::ostream* os) { *os << row.route << "_" << row.name; }

class MalformedWalkingSettings : public RouteRoad, public ::testing::WithParamInterface<Malformed> {};

// The answer is refused whole: the upload and the clock step go on as ever, the pedometer
// keeps the settings it had (behind the adapter too, where the clock step writes the
// settings with the clock), and the log claims no write of them.
TEST_P(MalformedWalkingSettings, LeaveThePedometerAsItWas) {
  const Malformed& row = GetParam();
  Json::Value answer = ServicePeriodsAnswer();
  row.edit(answer["data"][0]);
  env_.Json().Script("PedDataSync", {fake::JsonCommands::Plain(answer)});
  std::optional<HeldWalking> before, after;
  ASSERT_NO_FATAL_FAILURE(RunToRest(row.route, before, after));

  EXPECT_EQ(env_.Json().Requests("PedDataSync").size(), 1u);
  EXPECT_EQ(static_cast<const WalkingSettings&>(*after), static_cast<const WalkingSettings&>(*before));
  EXPECT_EQ(LogCount(env_, "@GetDay3Night4Indb()失败"), 1);
  EXPECT_EQ(LogCount(env_, "@计步器的配置参数同步成功"), 0) << "a write of the settings was claimed";
}

void NoSettings(Json::Value& item) { item.removeMember("wsgInfo"); }
void Hour300(Json::Value& item) { item["zmrule"]["morningBegin"] = "300"; }
// Values a pedometer's bytes cannot hold (weight and stride a byte each, the goal in
// thousands in a byte): written, they would wrap.
void Goal500(Json::Value& item) { item["wsgInfo"]["goalStepNum"] = 500; }
void Goal256000(Json::Value& item) { item["wsgInfo"]["goalStepNum"] = 256000; }
void Weight300(Json::Value& item) { item["wsgInfo"]["weight"] = 300; }
void Stride256(Json::Value& item) { item["wsgInfo"]["stepwith"] = 256; }

// Per route.
const Malformed kMalformed[] = {
    {"SerialRx484", "NoSettings", NoSettings}, {"SerialRx484", "Hour300", Hour300},
    {"SerialRx484", "Goal500", Goal500},       {"SerialRx484", "Weight300", Weight300},
    {"HidNew", "NoSettings", NoSettings},      {"HidNew", "Goal256000", Goal256000},
    {"HidNew", "Stride256", Stride256},        {"Adapter", "Hour300", Hour300},
    {"Adapter", "Goal500", Goal500},           {"Adapter", "Weight300", Weight300},
};

INSTANTIATE_TEST_SUITE_P(Answer, MalformedWalkingSettings, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.route) + "_" + info.param.name; });

// A running prescription that the pedometer's prescription bytes cannot hold, on one
// route: the download is refused whole and the pedometer keeps the prescription it had;
// the walking settings and the clock go in as ever, and nobody is told of a failure.
class UnholdablePrescription : public RouteRoad, public ::testing::WithParamInterface<Malformed> {};

TEST_P(UnholdablePrescription, LeavesThePedometersPrescription) {
  const Malformed& row = GetParam();
  Json::Value recipes = fake::JsonCommands::DefaultAnswer("recipeDownLoad");
  row.edit(recipes["data"][0]["listrecipe"][0]);
  env_.Json().Script("recipeDownLoad", {fake::JsonCommands::Plain(recipes)});
  ScriptServicePeriods(env_);
  std::optional<HeldWalking> before, after;
  ASSERT_NO_FATAL_FAILURE(RunToRest(row.route, before, after));

  ASSERT_FALSE(before->prescription.empty());
  EXPECT_EQ(env_.Json().Requests("recipeDownLoad").size(), 1u);
  EXPECT_EQ(after->prescription, before->prescription) << "a prescription was written";
  EXPECT_EQ(LogCount(env_, "GixGetRecipesIndb处方请求失败！"), 1);
  EXPECT_FALSE(client_->Recorded().Has("settings:3,1")) << "the prescription page was opened";
  ExpectServicePeriods(*after);
}

// A task's strength and start in a byte each, an hour of the day at most 23, its
// minutes in ticks of 1/16 s in two bytes.
void Strength256(Json::Value& recipe) { recipe["listtask"][0]["minstrength"] = "256"; }
void Task69Minutes(Json::Value& recipe) { recipe["listtask"][0]["executedtime"] = "69"; }
void ToHour24(Json::Value& recipe) { recipe["listtask"][0]["scopetime"] = "22,24"; }

// Per route.
const Malformed kUnholdable[] = {
    {"SerialRx484", "Strength256", Strength256}, {"SerialRx484", "Task69Minutes", Task69Minutes},
    {"HidNew", "Strength256", Strength256},      {"HidNew", "ToHour24", ToHour24},
    {"Adapter", "Strength256", Strength256},     {"Adapter", "Task69Minutes", Task69Minutes},
};

INSTANTIATE_TEST_SUITE_P(Answer, UnholdablePrescription, ::testing::ValuesIn(kUnholdable),
                         [](const auto& info) { return std::string(info.param.route) + "_" + info.param.name; });

// No device of ours is known, and the user reads a notice: another device coming or
// going changes nothing the user sees. The notice stays open, the client stays idle with
// the picture that asks for a device.
struct Stray {
  const char* name;
  bool hid;   // a mouse; else a modem's tty
  bool pull;  // plugged before the start and pulled; else plugged
};

void PrintTo(const Stray& row, std::ostream* os) { *os << row.name; }

class NoDeviceKnown : public RoadTest, public ::testing::WithParamInterface<Stray> {};

TEST_P(NoDeviceKnown, AnotherDeviceChangesNothingShown) {
  const Stray& row = GetParam();
  OtherDevice other(row.hid);
  if (row.pull) {
    ASSERT_TRUE(other.Plug());
  }
  StartClient();
  std::future<void> reading = client_->PostToUiThread([&] { Main().ShowNotice(L"请阅读", 0, 0); });
  const NoticeView notice = WaitForNotice(L"请阅读", 60000);
  ASSERT_NE(notice.hwnd, nullptr);

  const int before = Main().DeviceChangesHandled();
  if (row.pull) {
    other.Pull();
  } else {
    ASSERT_TRUE(other.Plug());
  }
  ASSERT_TRUE(Main().WaitForDeviceChanges(before + 1, 120000)) << "the change never reached the window";
  // What the window does for the change has been done.
  client_->OnUiThread([] {});
  EXPECT_TRUE(IsWindow(notice.hwnd) && IsWindowVisible(notice.hwnd)) << "the user's notice was closed";
  EXPECT_EQ(State(), CTRL_IDLE);
  EXPECT_EQ(Main().CurrentStatusPicture(), 134u);
  at::Click(at::FindControl(notice.hwnd, 1037));
  EXPECT_EQ(reading.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  if (!row.pull) other.Pull();
}

const Stray kStrays[] = {
    {"MousePlugged", true, false},
    {"MousePulled", true, true},
    {"TtyPlugged", false, false},
    {"TtyPulled", false, true},
};

INSTANTIATE_TEST_SUITE_P(Change, NoDeviceKnown, ::testing::ValuesIn(kStrays),
                         [](const auto& info) { return std::string(info.param.name); });

// Two notices stand when a pedometer is plugged in: the road closes every one of them,
// not the first of each title only, before it begins.
TEST_F(RoadTest, PluggedPedometerClosesEveryNotice) {
  env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(PedometerBindAnswer(*sim::FindSimModel("RX488", "0bd101"), true))});
  StartClient();
  std::future<void> first = client_->PostToUiThread([&] { Main().ShowNotice(L"第一条", 0, 0); });
  const NoticeView firstNotice = WaitForNotice(L"第一条", 60000);
  ASSERT_NE(firstNotice.hwnd, nullptr);
  // Shown from the first one's loop, above it.
  std::future<void> second = client_->PostToUiThread([&] { Main().ShowNotice(L"第二条", 0, 0); });
  const NoticeView secondNotice = WaitForNotice(L"第二条", 60000);
  ASSERT_NE(secondNotice.hwnd, nullptr);

  const std::unique_ptr<sim::SerialPedometer> device = MakeSerialPedometer();
  const int before = Main().DeviceChangesHandled();
  Plug(*device);
  ASSERT_TRUE(Main().WaitForDeviceChanges(before + 1, 120000)) << "the arrival never reached the window";
  EXPECT_EQ(at::WaitForWindowGone(secondNotice.hwnd, 60000), nullptr);
  EXPECT_EQ(at::WaitForWindowGone(firstNotice.hwnd, 60000), nullptr) << "a notice of the same title stays";
  EXPECT_EQ(second.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(first.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  ExpectOneSuccessNotice();
  Settle();
}

}  // namespace
}  // namespace roadtest
