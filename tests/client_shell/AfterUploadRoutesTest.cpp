// What follows an upload on the routes besides the serial pedometer's: the HID pedometer
// in both protocols, the serial prescription pedometer, and the glucose meter, scale and
// blood-pressure monitor on serial and HID. After each road the simulated device holds
// the service's walking periods, settings and prescription (pedometers) and the clock the
// service's time-zone answer gives, or its own clock where the change was not to be made.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <set>

#include "AfterRoadSupport.h"
#include "RoadDevices.h"
#include "ZolviSelectUserDlg.h"
#include "platform/win/Clock.h"
#include "platform/win/WallClock.h"

namespace roadtest {
namespace {

// How the service's clock stands to the device's, and what the user answers.
struct ClockCase {
  const char* name;
  long long ahead;    // the service's clock ahead of the device's, seconds
  const char* alert;  // "on": the user is asked first
  int small, split;   // the service's tolerances
  int zone;           // the account's zone (the PC's is 8)
  int answer;         // the question's button: 1037 是, 1036 否; 0: no question
  bool set;           // the device takes the service's clock
  bool notice;        // "设备时间错误，已校正。"
  bool zoneOffered;   // the time settings are offered instead
  // The PC takes this zone once the service's time has come, before the device's clock is
  // read and set.
  const char* zoneOnceAnswered = nullptr;
};

// Beyond the wide tolerance: set, and the user told.
constexpr ClockCase kAhead{"HourAhead", 3600, "off", 60, 600, 8, 0, true, true, false};
// Between the tolerances, not to be asked: set without a word.
constexpr ClockCase kQuiet{"QuietlySet", 1800, "off", 60, 7200, 8, 0, true, false, false};
// Between the tolerances, asked: "是" sets it and tells, "否" leaves it.
constexpr ClockCase kAccepted{"Accepted", 1800, "on", 60, 7200, 8, 1037, true, true, false};
constexpr ClockCase kRefused{"Refused", 1800, "on", 60, 7200, 8, 1036, false, false, false};
// Inside the narrow tolerance: nothing to do, nobody asked.
constexpr ClockCase kClose{"Close", 30, "on", 60, 600, 8, 0, false, false, false};
// The account lives five hours behind UTC: a pedometer's user is offered the time
// settings and its clock stays; the other kinds have no zone to offer and are set.
constexpr ClockCase kZoneOffered{"OtherZoneOffered", 3600, "off", 60, 600, -5, 0, false, false, true};
constexpr ClockCase kZoneSet{"OtherZoneSet", 3600, "off", 60, 600, -5, 0, true, true, false};
// The PC's zone moves five hours on between the service's answer and the device's clock:
// the device still takes the service's time.
constexpr ClockCase kZoneMoved{"ZoneMovedMeanwhile", 3600, "off", 60, 600, 8, 0, true, true, false, "Pacific/Auckland"};

// Short names: the test's name becomes part of socket paths.
struct Row {
  const char* route;  // a road of DeviceRoutes()
  ClockCase clock;
  // Pedometers: the user runs no prescription and the service has assessed one, which
  // is reported and installed.
  bool assessed = false;

  std::string Name() const { return std::string(route) + "_" + clock.name + (assessed ? "_Assessed" : ""); }
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.Name(); }

// The service's walking settings (ScriptServicePeriods) and its prescription: the
// running 12 of the fake service's default (one task of 30 minutes, strength from 80,
// 6 to 8 o'clock), or the assessed 13 (the same task from 9 to 11).
void ExpectServicesWalking(const HeldWalking& held, bool assessed) {
  ExpectServicePeriods(held);
  ASSERT_EQ(held.prescription.size(), 46u);
  EXPECT_EQ(held.prescription[0] << 8 | held.prescription[1], assessed ? 13 : 12) << "the prescription's id";
  EXPECT_EQ(held.prescription[18], 80) << "the first task's strength";
  EXPECT_EQ(held.prescription[26], assessed ? 9 : 6) << "the first task's start";
  EXPECT_EQ(held.prescription[27], assessed ? 11 : 8) << "the first task's end";
  EXPECT_EQ(held.prescription[42], 1) << "the task count";
}

// Whether a clock change from `from` to `to` leaves the hour, and the pedometer day
// (02:00 to 02:00), China time.
bool OtherHour(std::time_t from, std::time_t to) { return from / 3600 != to / 3600; }
bool OtherPedometerDay(std::time_t from, std::time_t to) {
  constexpr std::time_t kDayStart = 8 * 3600 - 2 * 3600;  // 02:00 China time in UTC seconds of the day
  return (from + kDayStart) / 86400 != (to + kDayStart) / 86400;
}

class AfterRoute : public AfterRoadTest, public ::testing::WithParamInterface<Row> {
 protected:
  std::vector<std::string> Commands() {
    std::vector<std::string> commands;
    for (const auto& r : env_.Json().Requests()) commands.push_back(r.command);
    return commands;
  }
};

TEST_P(AfterRoute, Holds) {
  const Row& row = GetParam();
  const ClockCase& c = row.clock;
  const DeviceRoute& route = RouteNamed(row.route);
  UseRouteClock(route);

  const plat::WallClockRestore restoreZone;
  const std::time_t scripted = std::time(nullptr);
  ScriptServiceClock(env_, c.ahead, c.alert, c.small, c.split, c.zone);
  if (row.assessed) ScriptAssessedPrescription(env_);
  StartClient();
  client_->OnUiThread([&] { Main().realAfterUpload = true; });
  const std::unique_ptr<PluggedDevice> device = route.plug(env_);
  device->SetClock(scripted);
  if (c.zoneOnceAnswered) {
    // Set as the service takes the time request; the first order after it moves the zone.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    env_.Service().Intercept([answered](const fake::RecordedRequest& r) -> std::optional<fake::Answer> {
      if (r.operation == "strTimeSet_service") *answered = true;
      return std::nullopt;
    });
    device->SetOrderTap([answered, zone = std::string(c.zoneOnceAnswered)](int, int, const std::vector<std::uint8_t>&) {
      if (answered->exchange(false)) plat::SetTimeZone(zone);
    });
  }
  const std::int64_t before = device->Clock();
  const std::optional<HeldWalking> walkingBefore = device->Walking();
  ASSERT_TRUE(device->Start());

  // The scale and the monitor are bound to two users: the user picks whose account shows
  // before the clock is looked at.
  if (route.deviceType == 4 || route.deviceType == 6) {
    EXPECT_TRUE(AnswerDialog(CZolviSelectUserDlg::IDC_USER1, L"", CZolviSelectUserDlg::IDC_OK, 120000))
        << "the user is asked whose account to show";
  }
  if (c.answer) {
    const NoticeView question = WaitForNotice(L"设备时间不准，是否校准？", 120000);
    ASSERT_NE(question.hwnd, nullptr) << "the user is asked";
    at::WaitIdle(question.hwnd);
    at::Click(at::FindControl(question.hwnd, c.answer));
    EXPECT_EQ(at::WaitForWindowGone(question.hwnd, 20000), nullptr);
  }
  std::multiset<std::wstring> notices{L"数据上传成功！"};
  if (c.notice) notices.insert(L"设备时间错误，已校正。");
  if (row.assessed) notices.insert(L"处方下载成功");
  CloseNotices(notices);
  ASSERT_TRUE(WaitForAfterUpload(*client_)) << "the version check and log upload did not end";
  Settle();
  const std::time_t ended = std::time(nullptr);

  // The clock: the service's time when it answered, plus what has passed since on the
  // client's clock, which runs at the test's scale.
  const std::int64_t clock = device->Clock();
  if (c.set) {
    const auto passed = static_cast<std::int64_t>(static_cast<double>(ended - scripted) / plat::TimeScale());
    EXPECT_GE(clock, scripted + c.ahead - 2) << "the device runs on the service's clock";
    EXPECT_LE(clock, scripted + c.ahead + passed + 2);
  } else {
    EXPECT_EQ(clock, before) << "the clock is left alone";
  }
  EXPECT_EQ(Soap("strTimeSet_service").size(), 1u);
  EXPECT_EQ(HasCode(UM_ASK_QUESTION), c.answer != 0);
  EXPECT_EQ(HasCode(UM_CLOCK_CORRECTED), c.notice);
  EXPECT_EQ(HasCode(UM_OPEN_TIME_SETTINGS), c.zoneOffered);
  EXPECT_EQ(client_->Recorded().Has("settings:-1,1"), c.zoneOffered);
  EXPECT_FALSE(HasCode(UM_SHOW_NOTICE)) << "no write was refused";
  EXPECT_FALSE(HasCode(UM_SETTINGS_UNREADABLE));
  EXPECT_FALSE(HasCode(UM_FUTURE_RECORDS));
  EXPECT_EQ(Soap("strLogCommit_service").size(), 1u) << "the road ended with the log upload";
  EXPECT_EQ(State(), CTRL_READY);
  EXPECT_EQ(OpenNotices(), 0);

  const std::vector<std::string> commands = Commands();
  const std::optional<HeldWalking> walking = device->Walking();
  if (!walking) {
    // Nothing of the pedometers' steps for the other kinds.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "PedDataSync"), 0);
    return;
  }
  ExpectServicesWalking(*walking, row.assessed);
  if (walking->prescriptionOn) { EXPECT_TRUE(*walking->prescriptionOn) << "the service's switch is on"; }
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "PedDataSync"), 1);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "recipeDownLoad"), 1);
  EXPECT_EQ(Soap("RecipeSync").size(), row.assessed ? 1u : 0u) << "only an assessed prescription is reported";
  EXPECT_FALSE(client_->Recorded().Has("settings:3,1")) << "nothing left for the prescription page";
  client_->OnUiThread([&] {
    const GixAllData& kept = Main().m_GixAllData;
    EXPECT_EQ(kept.m_InitInfo.weight, 61);
    EXPECT_EQ(kept.m_InitInfo.stepwith, 72);
    EXPECT_EQ(kept.m_CurrentPrescription.recipenumber, row.assessed ? 13 : 12);
  });
  // Before its clock moves the pedometer closes the hour it is in, and the day when the
  // change leaves the pedometer day; where it counts them.
  if (walking->hourCloses >= 0) {
    const int hour = c.set && OtherHour(before, clock) ? 1 : 0;
    const int day = c.set && OtherPedometerDay(before, clock) ? 1 : 0;
    EXPECT_EQ(walking->hourCloses - walkingBefore->hourCloses, hour);
    EXPECT_EQ(walking->dayCloses - walkingBefore->dayCloses, day);
  }
}

const Row kRows[] = {
    // The HID pedometer, both protocols; its reads are long, so few rows.
    {"HidOld", kAhead},
    {"HidNew", kAccepted, true},
    {"HidNew", kRefused},
    // The serial prescription pedometer, whose switch is always on.
    {"SerialRx484", kAccepted},
    {"SerialRx484", kZoneOffered},
    {"SerialRx484", kZoneMoved},
    {"GlucoseSerial", kAhead},
    {"GlucoseSerial", kRefused},
    {"GlucoseHid", kQuiet},
    {"GlucoseHid", kZoneSet},
    {"GlucoseHid", kZoneMoved},
    {"ScaleHid", kAccepted},
    {"ScaleHid", kClose},
    {"Blood8X6", kAhead},
    {"Blood8X6", kRefused},
    {"Blood8X6", kZoneMoved},
    {"Blood85X", kQuiet},
    {"Blood85X", kZoneSet},
    {"Blood85X", kZoneMoved},
};

INSTANTIATE_TEST_SUITE_P(Row, AfterRoute, ::testing::ValuesIn(kRows), [](const auto& info) { return info.param.Name(); });

}  // namespace
}  // namespace roadtest
