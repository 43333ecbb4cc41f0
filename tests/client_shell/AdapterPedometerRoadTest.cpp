// The pedometers behind the Bluetooth adapter end to end, one road per kind: in reach,
// linked, identified, bound, read, uploaded once with what the device holds, and given
// the service's periods, settings, prescription and clock. The RX868 of the newer
// firmware has its road among the adapter's own tests.
#include <algorithm>
#include <ctime>
#include <functional>
#include <set>
#include <map>
#include <memory>
#include <string>

#include "AdapterRoadFixture.h"
#include "RecordText.h"
#include "ZolviPresUpdateMsgBox.h"
#include "platform/win/CodePage.h"
#include "testkit/sim/rx442_hid/Rx442RecordSets.h"

namespace roadtest {
namespace {

// What a pedometer holds after the steps that follow an upload, in one shape for every kind.
struct Held : WalkingSettings {
  bool presSwitch = false;
  std::time_t clock = 0;  // the device clock as local wall-clock seconds
};

std::time_t WallClock(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = day;
  t.tm_hour = hour, t.tm_min = minute, t.tm_sec = second, t.tm_isdst = -1;
  return std::mktime(&t);
}

std::string DateText(int year, int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  return text;
}

// One pedometer kind behind the adapter: the simulated device, the name it is in reach
// by, its records as the upload must carry them and what it holds afterwards.
class BluePedometerRoad {
 public:
  virtual ~BluePedometerRoad() = default;
  virtual std::shared_ptr<sim::BtDevice> Device() = 0;
  virtual const char* Model() const = 0;
  // The device's days by date, with their steps.
  virtual std::map<std::string, int> Days() const = 0;
  // The steps of each hour the device holds, by date and hour of the day.
  virtual std::map<std::pair<std::string, int>, int> Hours() const = 0;
  // The prescription numbers of the results the device holds, by date; every result
  // has three tasks, the first and the third done.
  virtual std::map<std::string, int> Results() const { return {}; }
  // Which field of an uploaded hour's text carries its steps.
  virtual int HourStepsField() const = 0;
  virtual Held Holds() const = 0;
  // The prescription the device holds, in the layout of the adapter's write.
  virtual std::vector<std::uint8_t> Prescription() const = 0;
};

// The Bluetooth pedometers that keep their settings, clock and prescription alike.
class BlueCommonRoad : public BluePedometerRoad {
 public:
  Held Holds() const override {
    const sim::BlueCommon c = Pedometer().Common();
    return {{c.weight, c.stepwith, c.goalThousands, c.morningBegin, c.morningEnd, c.morningGoal, c.eveningBegin,
             c.eveningEnd, c.eveningGoal},
            c.presSwitch != 0,
            WallClock(c.year, c.month, c.day, c.hour, c.minute, c.second)};
  }
  std::vector<std::uint8_t> Prescription() const override { return Pedometer().Common().prescription; }

 protected:
  virtual const sim::BluePedometer& Pedometer() const = 0;
};

// The RX868 (both firmware) and the RX862: three days of hours up to the clock's hour,
// grouped into device days that begin at 02:00. The RX862 dates its records in 2016.
// Read by package, a day whose first hour is still running is not held yet.
class Rx868Road : public BlueCommonRoad {
 public:
  explicit Rx868Road(sim::Rx868Kind kind) : kind_(kind), device_(MakeRx868(kind)) {
    const sim::BlueCommon c = device_->Common();
    now_ = sim::HourIndex(c.year, c.month, c.day, c.hour);
    walk_ = BlueWalk(now_);
  }
  std::shared_ptr<sim::BtDevice> Device() override { return device_; }
  const char* Model() const override { return kind_ == sim::Rx868Kind::Rx862 ? "RX862" : "RX868"; }
  std::map<std::string, int> Days() const override {
    std::map<std::string, int> days;
    const bool byPackage = kind_ != sim::Rx868Kind::Rx868Older;
    for (const sim::BlueHour& h : walk_)
      if (!byPackage || !RunningFirstHourOfItsDay(h.start, now_))
        days[Date(h.start - ((h.start - 2) % 24 + 24) % 24)] += h.steps;
    return days;
  }
  std::map<std::pair<std::string, int>, int> Hours() const override {
    std::map<std::pair<std::string, int>, int> hours;
    for (const sim::BlueHour& h : walk_) hours[{Date(h.start), sim::HourAt(h.start).hour}] = h.steps;
    return hours;
  }
  int HourStepsField() const override { return 0; }

 private:
  const sim::BluePedometer& Pedometer() const override { return *device_; }
  std::string Date(long long hour) const {
    const sim::CalendarHour at = sim::HourAt(hour);
    return DateText(kind_ == sim::Rx868Kind::Rx862 ? 2016 : at.year, at.month, at.day);
  }

  const sim::Rx868Kind kind_;
  std::shared_ptr<sim::Rx868Device> device_;
  long long now_ = 0;  // the hour the device's clock stands in
  std::vector<sim::BlueHour> walk_;
};

// The RX988: a day record for each of the last four days with its prescription result,
// and the hours of the last three days up to the clock's hour, both rings wrapping.
class Rx988Road : public BlueCommonRoad {
 public:
  static constexpr int kNewestDay = 1, kNewestHour = 5, kDayRing = 31, kHourRing = 744;

  Rx988Road() : device_(std::make_shared<sim::Rx988Device>()) {
    const long long nowHour = BoundAtNow(*device_);
    for (int i = 0; i <= kDaysSinceUpload; ++i) {
      const sim::CalendarHour at = sim::HourAt(nowHour - 24 * (kDaysSinceUpload - i));
      sim::Rx988Day d;
      d.package = (kNewestDay - kDaysSinceUpload + i + kDayRing) % kDayRing;
      d.year = at.year, d.month = at.month, d.day = at.day;
      d.steps = 5000 + 111 * i, d.calories10 = 1750, d.ticks = 3840, d.exercise10 = 123;
      d.recipe = 12, d.taskBits = 5, d.taskCount = 3;
      days_.push_back(d);
    }
    const int count = 24 * kDaysSinceUpload + 1;
    for (int i = 0; i < count; ++i) {
      const sim::CalendarHour at = sim::HourAt(nowHour - (count - 1 - i));
      sim::Rx988Hour h;
      h.package = (kNewestHour - (count - 1 - i) + kHourRing) % kHourRing;
      h.year = at.year, h.month = at.month, h.day = at.day, h.hour = at.hour;
      h.minutes = 40, h.pace1 = 10, h.pace2 = 20, h.steps = 300 + 7 * at.hour;
      hours_.push_back(h);
    }
    device_->SetRecords(days_, hours_, kNewestDay, kNewestHour);
  }
  std::shared_ptr<sim::BtDevice> Device() override { return device_; }
  const char* Model() const override { return "RX988"; }
  std::map<std::string, int> Days() const override {
    std::map<std::string, int> days;
    for (const sim::Rx988Day& d : days_) days[DateText(d.year, d.month, d.day)] = d.steps;
    return days;
  }
  std::map<std::pair<std::string, int>, int> Hours() const override {
    std::map<std::pair<std::string, int>, int> hours;
    for (const sim::Rx988Hour& h : hours_) hours[{DateText(h.year, h.month, h.day), h.hour}] = h.steps;
    return hours;
  }
  std::map<std::string, int> Results() const override {
    std::map<std::string, int> results;
    for (const sim::Rx988Day& d : days_) results[DateText(d.year, d.month, d.day)] = d.recipe;
    return results;
  }
  int HourStepsField() const override { return 1; }

 private:
  const sim::BluePedometer& Pedometer() const override { return *device_; }

  std::shared_ptr<sim::Rx988Device> device_;
  std::vector<sim::Rx988Day> days_;
  std::vector<sim::Rx988Hour> hours_;
};

// The RX442 behind the adapter: full rings up to now, as on its HID route.
class Rx442Road : public BluePedometerRoad {
 public:
  static constexpr int kResults = 5;

  Rx442Road() : device_(std::make_shared<sim::Rx442BtDevice>()) {
    const std::time_t now = std::time(nullptr);
    days_ = sim::FillRx442(*device_, now, kResults);
    device_->SetBound(true);
    // The hours as the record set lays them: the last one the current hour.
    const std::time_t hourStart = now - now % 3600;
    constexpr int kHours = sim::Rx442Device::kHourRing;
    for (int i = 0; i < kHours; ++i) {
      const std::tm at = LocalTime(hourStart - static_cast<std::time_t>(kHours - 1 - i) * 3600);
      hours_[{DateText(at.tm_year + 1900, at.tm_mon + 1, at.tm_mday), at.tm_hour}] = 600 + i % 50;
    }
  }
  std::shared_ptr<sim::BtDevice> Device() override { return device_; }
  const char* Model() const override { return "RX442"; }
  std::map<std::string, int> Days() const override { return days_; }
  std::map<std::pair<std::string, int>, int> Hours() const override { return hours_; }
  // The record set's results: prescription 3 on each of the last days.
  std::map<std::string, int> Results() const override {
    std::map<std::string, int> results;
    for (auto day = days_.rbegin(); day != days_.rend() && results.size() < kResults; ++day) results[day->first] = 3;
    return results;
  }
  int HourStepsField() const override { return 1; }
  Held Holds() const override {
    const sim::Rx442Settings s = device_->Settings();
    return {{s.weight, s.stepwith, s.goalThousands, s.morningBegin, s.morningEnd, s.morningGoal, s.eveningBegin,
             s.eveningEnd, s.eveningGoal},
            device_->PrescriptionSwitchOn(),
            static_cast<std::time_t>(device_->Clock())};
  }
  std::vector<std::uint8_t> Prescription() const override { return device_->Prescription(); }

 private:
  std::shared_ptr<sim::Rx442BtDevice> device_;
  std::map<std::string, int> days_;
  std::map<std::pair<std::string, int>, int> hours_;
};

// The field `index` of a comma-separated text, 0 when it has none.
int Field(const std::string& text, int index) {
  std::size_t from = 0;
  for (int i = 0; i < index; ++i) {
    from = text.find(',', from);
    if (from == std::string::npos) return 0;
    ++from;
  }
  return std::atoi(text.c_str() + from);
}

// The upload carries every day of the device once with its steps, under each day the
// steps of its hours (its own in slots 0 to 23, the next day's first two in 24 and 25),
// and the device's prescription results with their task states.
void ExpectTheDevicesRecords(const BluePedometerRoad& road, const fake::JsonRequest& upload) {
  ASSERT_TRUE(upload.parsed) << upload.jsonText;
  const std::map<std::string, int> days = road.Days();
  std::map<std::string, int> sent;
  for (const Json::Value& day : upload.json["listday"]) {
    const std::string date = day["walkdate"].asString();
    EXPECT_TRUE(sent.emplace(date, day["stepNumber"].asInt()).second) << "twice: " << date;
  }
  // No last ids from the service: nothing is left out.
  EXPECT_EQ(sent, days);

  const std::map<std::pair<std::string, int>, int> hours = road.Hours();
  auto held = [&](const std::string& date, int hour) {
    const auto found = hours.find({date, hour});
    return found == hours.end() ? 0 : found->second;
  };
  std::set<std::string> hourDates;
  for (const Json::Value& row : upload.json["listhour"]) {
    const std::string date = row["walkdate"].asString();
    hourDates.insert(date);
    const auto next = sent.upper_bound(date);
    for (int slot = 0; slot < 26; ++slot) {
      const std::string text = row["hour" + std::to_string(slot)].asString();
      int steps = 0;
      if (slot < 24) steps = held(date, slot);
      else if (next != sent.end()) steps = held(next->first, slot - 24);
      EXPECT_EQ(Field(text, road.HourStepsField()), steps) << date << " slot " << slot << ": " << text;
    }
  }
  std::set<std::string> dayDates;
  for (const auto& [date, steps] : sent) dayDates.insert(date);
  EXPECT_EQ(hourDates, dayDates);

  std::map<std::string, int> results;
  for (const Json::Value& result : upload.json["listRecipeData"]) {
    const std::string date = result["walkdate"].asString();
    results[date] = result["recipenumber"].asInt();
    const int states[8] = {1, 0, 1, 2, 2, 2, 2, 2};
    for (int t = 0; t < 8; ++t)
      EXPECT_EQ(result["task" + std::to_string(t + 1) + "state"].asInt(), states[t]) << date << " task " << t + 1;
  }
  EXPECT_EQ(results, road.Results());
  EXPECT_EQ(upload.json["deviceType"].asString(), road.Model());
  EXPECT_EQ(upload.json["accessToken"].asString(), "tok-road");
}

struct RoadKind {
  const char* name;
  std::function<std::unique_ptr<BluePedometerRoad>()> make;
};

void PrintTo(const RoadKind& kind, std::ostream* os) { *os << kind.name; }

class AdapterPedometerRoadTest : public AdapterRoadTest, public ::testing::WithParamInterface<RoadKind> {};

TEST_P(AdapterPedometerRoadTest, IsReadUploadedOnceAndTakesTheServicesPeriodsPrescriptionAndClock) {
  ScriptServicePeriods(env_);
  // The service's prescription switch on: its running prescription goes to the device.
  env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(BindAnswer(-1, -1, true))});
  // The service's clock 20 minutes ahead: within the band that is set without asking.
  const long long serviceNow = ScriptServiceClock(env_, 1200, "off", 60, 3000);
  std::unique_ptr<BluePedometerRoad> road = GetParam().make();
  StartWithAdapter(road->Device(), {{road->Model(), 30}});
  ExpectOneSuccessNotice();
  ASSERT_TRUE(WaitForAfterUpload(*client_)) << "the log upload did not end";
  Settle();

  // Linked once, identified as the model it is, and read.
  EXPECT_EQ(Count(adapter_->Orders().Received(), 0x81), 1);
  client_->OnUiThread([&] {
    EXPECT_EQ(RecordText(Main().m_MachineInfo.model), road->Model());
    EXPECT_EQ(Main().m_iDeviceType, 2) << "a prescription pedometer";
  });
  std::vector<std::string> commands;
  for (const auto& r : env_.Json().Requests()) commands.push_back(r.command);
  EXPECT_EQ(commands, (std::vector<std::string>{"BindQuery", "pcUploadData", "PedDataSync", "recipeDownLoad"}));
  const auto uploads = Uploads(env_);
  ASSERT_EQ(uploads.size(), 1u);
  ExpectTheDevicesRecords(*road, uploads[0]);

  const Held h = road->Holds();
  ExpectServicePeriods(h);
  EXPECT_TRUE(h.presSwitch) << "the service's switch";
  // The service's running prescription 12: one task of 30 minutes, pace from 80, 6 to 8 o'clock.
  const std::vector<std::uint8_t> p = road->Prescription();
  ASSERT_GE(p.size(), 43u);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 12);
  EXPECT_EQ(p[2] << 8 | p[3], 30 * 960);
  EXPECT_EQ(p[18], 80);
  EXPECT_EQ(p[26], 6);
  EXPECT_EQ(p[27], 8);
  EXPECT_EQ(p[42], 1);
  ExpectOnServiceClock(static_cast<long long>(h.clock), serviceNow, 1200);
  EXPECT_EQ(OpenNotices(), 0);
  EXPECT_EQ(State(), CTRL_READY);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AdapterPedometerRoadTest,
    ::testing::Values(RoadKind{"Rx868Older", [] { return std::make_unique<Rx868Road>(sim::Rx868Kind::Rx868Older); }},
                      RoadKind{"Rx862", [] { return std::make_unique<Rx868Road>(sim::Rx868Kind::Rx862); }},
                      RoadKind{"Rx988", [] { return std::make_unique<Rx988Road>(); }},
                      RoadKind{"Rx442", [] { return std::make_unique<Rx442Road>(); }}),
    [](const ::testing::TestParamInfo<RoadKind>& info) { return std::string(info.param.name); });

// The upload worker asks whether to go on with the battery low; while the question
// stands, the link is dropped from the UI thread (as the disconnect popup and the idle
// timer drop it). The drop answers early only a worker that sent it: the upload worker
// keeps waiting for the question, whose answer is the dialog's, closed by the drop
// (cancel), so the worker lets the link go itself, without a second notice, and uploads
// nothing.
TEST_F(AdapterRoadTest, ADropWhileTheLowBatteryQuestionStandsLeavesTheQuestionItsAnswer) {
  const HWND question = StartAtTheLowBatteryQuestion();
  ASSERT_NE(question, nullptr) << "the low-battery question";
  // Nothing to link again once the link is gone.
  adapter_->Orders().SetInReach({});
  const std::size_t before = Main().Codes().size();
  PostMessageW(client_->MainHwnd(), WM_MYMSG, UM_ONBTNOFFBLUETOOTH, 0);
  ASSERT_TRUE(Answer(L"蓝牙连接已断开，如需操作请重新连接。"));

  ASSERT_TRUE(Eventually(*client_, [&] {
    return !CTrelm_NewDlg::IsRunning(Main().WorkerHandle(Worker::DataUploading)) && State() == CTRL_IDLE;
  }, 120)) << "the client does not rest";
  Settle();
  std::vector<CodeEvent> after;
  const std::vector<CodeEvent> codes = Main().Codes();
  for (std::size_t i = before; i < codes.size(); ++i)
    if (codes[i].code != UM_CHOOSE_MENU) after.push_back(codes[i]);
  ASSERT_EQ(after.size(), 1u) << "the worker went on, or asked for the drop again";
  EXPECT_EQ(after[0].code, static_cast<WPARAM>(UM_ONBTNOFFBLUETOOTH));
  EXPECT_EQ(OpenNotices(), 0);
  EXPECT_TRUE(Uploads(env_).empty());
}

// A device in reach that answers nothing, so its identification fails each time.
class SilentDevice : public sim::BtDevice {
 public:
  std::vector<sim::Bytes> Answer(const sim::Bytes&) override { return {}; }
};

// The identification fails with the device still in reach: the link is dropped and the
// notice shown, and while it waits for the user the scan links the device again. The
// new road must not wait for the worker that reported the drop while that worker waits
// for the notice: the client stays answerable, and idle once the device has gone.
TEST_F(AdapterRoadTest, DeviceLinkedAgainWhileTheDropNoticeIsOpenLeavesTheClientAnswerable) {
  env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(BindAnswer(-1, -1, false))});
  StartWithAdapter(std::make_shared<SilentDevice>(), {{"RX868", 30}});
  ScriptedMainDlg& w = Main();
  ASSERT_TRUE(w.WaitForCode(UM_ONBTNOFFBLUETOOTH)) << "the identification failed (1531)";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (Count(adapter_->Orders().Received(), 0x81) < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_GE(Count(adapter_->Orders().Received(), 0x81), 2) << "linked again while the notice is open";
  adapter_->Orders().SetInReach({});
  // Scans from here on find nothing: once one has been answered, every pass that began
  // with the device still in reach has made its link and the road that followed.
  const std::size_t emptied = adapter_->Orders().Received().size();
  auto scannedSinceEmptied = [&] {
    const std::vector<int> orders = adapter_->Orders().Received();
    return std::count(orders.begin() + static_cast<long>(std::min(emptied, orders.size())), orders.end(), 0x80) > 0;
  };
  // Every drop notice shown meanwhile is answered, until no road runs and none is open.
  // The scan chooses its device before it sends the link order, so a link under way
  // shows as a chosen index before the link flag is set.
  int answered = 0;
  auto done = [&] {
    if (!scannedSinceEmptied()) return false;
    bool quiet = false;
    client_->OnUiThread([&] {
      quiet = w.m_roadStarts.Idle() && State() == CTRL_IDLE && theApp.m_bBlueToothConnected.load() == 0 &&
              w.m_iBlueToothDeviceIndex.load() == -1;
    });
    return quiet && OpenNotices() == 0;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  while (!done() && std::chrono::steady_clock::now() < until)
    answered += Answer(L"蓝牙连接已断开，如需操作请重新连接。", 1037, 1000) ? 1 : 0;
  EXPECT_GE(answered, 2) << "a notice for each failed identification";
  EXPECT_TRUE(done()) << "the client idle, nothing linked, no notice open";
  Settle();
  EXPECT_TRUE(Uploads(env_).empty());
}

// A pedometer read earlier in the session leaves its library's object, whose orders a drop
// sends too: to a device behind the adapter that links but never answers, they wait out
// every reply window. The identification that fails so lets the link go from the drop
// worker: the window answers throughout (the fixture's watchdog asks it all along), the
// user is told, and nothing of the silent device is uploaded.
TEST_F(AdapterRoadTest, SilentDeviceAfterAnEarlierPedometerIsLetGoWhileTheWindowAnswers) {
  env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(BindAnswer(-1, -1, false))});
  StartWithAdapter(MakeRx868(sim::Rx868Kind::Rx868Newer), {{"RX868", 30}});
  ExpectOneSuccessNotice();
  ASSERT_TRUE(WaitForAfterUpload(*client_)) << "the log upload did not end";
  Settle();
  ScriptedMainDlg& w = Main();
  const wchar_t kLinkGone[] = L"蓝牙连接已断开，如需操作请重新连接。";
  // The user lets the pedometer go (the disconnect button); a device that answers nothing
  // comes into the adapter's reach.
  auto silent = std::make_shared<SilentDevice>();
  adapter_->Connect(silent, 1);
  adapter_->Orders().SetInReach({{"RX862", 30}});
  PostMessageW(client_->MainHwnd(), WM_MYMSG, UM_ONBTNOFFBLUETOOTH, 0);
  ASSERT_TRUE(Answer(kLinkGone)) << "the user's drop";
  // The scan links the silent device; its identification fails and asks for the drop.
  ASSERT_TRUE(w.WaitForCode(UM_ONBTNOFFBLUETOOTH, 2)) << "the identification failed (1531)";
  adapter_->Orders().SetInReach({});
  ASSERT_TRUE(Answer(kLinkGone)) << "the failed identification's drop";
  // A link the scan made again meanwhile ends the same way, until nothing is in reach.
  auto quiet = [&] {
    bool rests = false;
    client_->OnUiThread([&] {
      rests = w.m_roadStarts.Idle() && !w.WorkerEndPending(Worker::DropBlueTooth) && State() == CTRL_IDLE &&
              theApp.m_bBlueToothConnected.load() == 0 && w.m_iBlueToothDeviceIndex.load() == -1;
    });
    return rests && OpenNotices() == 0;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!quiet() && std::chrono::steady_clock::now() < until) Answer(kLinkGone, 1037, 1000);
  ASSERT_TRUE(quiet()) << RoadStandsAt();
  Settle();
  // Both drops went from the drop worker, the failed identification's with the pedometer
  // library's orders to the silent device.
  const std::vector<std::string> calls = client_->Recorded().All();
  EXPECT_GE(std::count(calls.begin(), calls.end(), std::string("start:ThreadDropBlueTooth")), 2);
  EXPECT_NE(env_.LogText().find(plat::Utf8ToGbk("断开蓝牙连接成功 of UM_ONBTNOFFBLUETOOTH")), std::string::npos);
  EXPECT_EQ(Uploads(env_).size(), 1u) << "the pedometer's records only";
}

}  // namespace
}  // namespace roadtest
