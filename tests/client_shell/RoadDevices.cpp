#include "RoadDevices.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <set>

#include "BloodPressureSim.h"
#include "GlucoseMeterSim.h"
#include "HealthHidDouble.h"
#include "HealthRecordSets.h"
#include "ZolviTransparentDlg.h"
#include "testkit/sim/rx442_hid/Rx442HidDouble.h"
#include "testkit/sim/rx442_hid/Rx442RecordSets.h"

namespace roadtest {

std::vector<std::string> ServiceCalls(Environment& env) {
  std::vector<std::string> calls;
  for (const auto& r : env.Json().Requests()) calls.push_back(r.command);
  for (const auto& r : env.Service().Requests())
    if (r.soap) calls.push_back(r.operation);
  return calls;
}

namespace {
ProgressRecorder* g_recorder = nullptr;
}  // namespace

ProgressRecorder::ProgressRecorder(ClientWindows& client) : client_(client) {
  g_recorder = this;
  client_.OnUiThread([this] {
    CTrelm_NewDlg& w = client_.Main();
    popup_ = w.m_pTransparentDlg ? w.m_pTransparentDlg->m_hWnd : nullptr;
    hook_ = SetWindowsHookExW(WH_CALLWNDPROC, &ProgressRecorder::Hook, nullptr, GetCurrentThreadId());
  });
  EXPECT_NE(popup_, nullptr);
}

ProgressRecorder::~ProgressRecorder() {
  client_.OnUiThread([this] { UnhookWindowsHookEx(hook_); });
  g_recorder = nullptr;
}

LRESULT ProgressRecorder::Hook(int code, WPARAM wp, LPARAM lp) {
  const auto* call = reinterpret_cast<const CWPSTRUCT*>(lp);
  ProgressRecorder* self = g_recorder;
  if (self && call->hwnd == self->popup_ && call->message == UM_DIALOG_NOTIFY && call->wParam == 1 && call->lParam) {
    std::lock_guard guard(self->lock_);
    self->texts_.emplace_back(reinterpret_cast<const wchar_t*>(call->lParam));
  }
  return CallNextHookEx(self ? self->hook_ : nullptr, code, wp, lp);
}

std::vector<std::wstring> ProgressRecorder::Texts() const {
  std::lock_guard guard(lock_);
  return texts_;
}

std::vector<int> ProgressRecorder::Percentages() const {
  std::vector<int> values;
  for (const std::wstring& text : Texts()) {
    int value = -1;
    wchar_t percent = 0;
    if (std::swscanf(text.c_str(), L"%d%lc", &value, &percent) == 2 && percent == L'%') values.push_back(value);
  }
  return values;
}

namespace {

// The cable the client looks for on a health device's serial line.
constexpr char kHealthCable[] = "Prolific USB-to-Serial Comm Port";

// China-time texts of device seconds (the tests run in China time).
std::string DeviceText(std::int64_t seconds, const char* format) {
  return Format(static_cast<std::time_t>(seconds), format);
}


// ---- pedometers

// The orders that change what a pedometer holds, as the simulators take them.
bool SerialWrite(int command) {
  // pres switch, settings and clock, maker flag, periods, prescription, closing the day and hour
  static const std::set<int> kWrites = {0x28, 0x32, 0x36, 0x3A, 0x3E, 0x40, 0x42};
  return kWrites.count(command) != 0;
}

bool HidWrite(int command) {
  // settings (old, new), clock (old, new), the old prescription parts, the new periods,
  // switch and prescription, closing the running records (old, new), the bind flag
  static const std::set<int> kWrites = {0x32, 0x07, 0xF2, 0x1E, 0x5A, 0x5B, 0x5C, 0x5D,
                                        0x16, 0x40, 0x42, 0x44, 0x66, 0x3A};
  return kWrites.count(command) != 0;
}

// The serial prescription pedometer: an RX484, whose prescription switch is always on.
class SerialPrescriptionPedometer : public PluggedDevice {
 public:
  explicit SerialPrescriptionPedometer(Environment& env) : device_(MakeSerialPedometer("RX484", "")) {
    const sim::SimModel& model = *sim::FindSimModel("RX484", "");
    env.Json().Script("BindQuery", {fake::JsonCommands::Encoded(PedometerBindAnswer(model, true, false))});
  }
  bool Start() override {
    if (device_) Plug(*device_);
    return device_ != nullptr;
  }
  void SetOrderTap(sim::OrderTap::Tap tap) override { device_->SetOrderTap(std::move(tap)); }
  void SetClock(std::int64_t seconds) override {
    const std::time_t shown = static_cast<std::time_t>(seconds + 8 * 3600);
    std::tm t{};
    gmtime_r(&shown, &t);
    device_->With([&](sim::PedometerState& s) {
      const int clock[6] = {t.tm_year % 100, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
      std::copy(std::begin(clock), std::end(clock), s.clock);
    });
  }
  std::int64_t Clock() override {
    std::int64_t seconds = 0;
    device_->With([&](sim::PedometerState& s) {
      seconds = sim::ChinaSeconds(2000 + s.clock[0], s.clock[1], s.clock[2], s.clock[3], s.clock[4], s.clock[5]);
    });
    return seconds;
  }
  std::optional<HeldWalking> Walking() override {
    HeldWalking held;
    device_->With([&](sim::PedometerState& s) {
      held = {{s.weight, s.stepWidth, s.goalThousands, s.morningBegin, s.morningEnd, s.morningGoal, s.eveningBegin,
               s.eveningEnd, s.eveningGoal},
              std::nullopt,  // the RX484 keeps no switch: its prescription runs
              std::vector<std::uint8_t>(s.prescription.begin(), s.prescription.end())};
    });
    return held;
  }
  void Unplug() override { device_->Stop(); }
  void SetIdentity(int n) override {
    device_->With([&](sim::PedometerState& s) { s.serial[7] = static_cast<std::uint8_t>(n); });
  }
  std::vector<int> WritesReceived() override {
    std::vector<int> writes;
    for (int command : device_->Commands())
      if (SerialWrite(command)) writes.push_back(command);
    return writes;
  }
  void ExpectUploaded(Environment& env) override {
    const auto uploads = Uploads(env);
    ASSERT_EQ(uploads.size(), 1u);
    int results = 0;
    device_->With([&](sim::PedometerState& s) {
      for (const sim::SimPresDay& p : s.presDays) results += p.used;
    });
    ExpectPedometerUpload(uploads[0], SimDays(*device_), KeptFrom(std::time(nullptr) - kDaysSinceUpload * 86400), "RX484");
    // The switch is on without the service's word: the results travel with the days.
    EXPECT_GT(results, 0);
    EXPECT_GT(uploads[0].json["listRecipeData"].size(), 0u);
  }

 private:
  std::unique_ptr<sim::SerialPedometer> device_;
};

// The HID pedometer: a full day ring up to today, the hours of the whole hour ring up to
// the current hour and a few prescription results, clock at now.
class HidPedometer : public PluggedDevice {
 public:
  static constexpr int kResults = 5;

  // withIds: the service knows the last packets it stored, so the read starts from them;
  // without, everything is read and nothing dropped.
  HidPedometer(Environment& env, sim::Rx442Protocol protocol, bool withIds)
      : pedometer_(sim::FlashablePedometer::Restarts{}, protocol), withIds_(withIds) {
    days_ = sim::FillRx442(device_, std::time(nullptr), kResults);
    constexpr int kDays = sim::Rx442Device::kDayRing, kHours = sim::Rx442Device::kHourRing;

    // The service's last ids as for a serial pedometer with the RX442's rings.
    const sim::SimModel rings{"RX442", 16, kHours, kDays, sim::HourLayout::General, sim::DayLayout::General, kDays};
    const Json::Value answer = PedometerBindAnswer(rings, withIds);
    env.Json().Script("BindQuery", {fake::JsonCommands::Encoded(answer)});
  }
  bool Start() override { return device_.Start(); }
  void BreakRecordReads() override {
    device_.InjectFaultOn(device_.Protocol() == sim::Rx442Protocol::New ? 0x81 : 0x50, sim::Rx442Fault::ShortReport);
  }
  void SetClock(std::int64_t seconds) override { device_.SetClock(seconds); }
  std::int64_t Clock() override { return device_.Clock(); }
  std::optional<HeldWalking> Walking() override {
    const sim::Rx442Settings s = device_.Settings();
    // The new protocol's settings order carries the switch as the service's 0 or 1, the
    // old one as 0xAA or 0x55.
    const bool on = device_.Protocol() == sim::Rx442Protocol::New ? s.presSwitch == 1 : device_.PrescriptionSwitchOn();
    return HeldWalking{{s.weight, s.stepwith, s.goalThousands, s.morningBegin, s.morningEnd, s.morningGoal,
                        s.eveningBegin, s.eveningEnd, s.eveningGoal},
                       on,
                       device_.Prescription(), device_.SaveCount(2), device_.SaveCount(0)};
  }
  void Unplug() override { device_.Unplug(); }
  void PlugInto(const std::string& folder) override { device_.PlugInto(folder); }
  sim::FlashablePedometer* Flashable() override { return &pedometer_; }
  void SetIdentity(int n) override {
    std::uint8_t serial[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    serial[11] = static_cast<std::uint8_t>(n);
    device_.SetSerial(serial);
  }
  std::vector<int> WritesReceived() override {
    std::vector<int> writes;
    for (const auto& frame : device_.Requests())
      if (frame.size() > 1 && HidWrite(frame[1])) writes.push_back(frame[1]);
    return writes;
  }
  void ExpectUploaded(Environment& env) override {
    const auto uploads = Uploads(env);
    ASSERT_EQ(uploads.size(), 1u);
    // The service's ids less the libraries' overlap of 2 days and 48 hours, else packet 0.
    constexpr int kDays = sim::Rx442Device::kDayRing, kHours = sim::Rx442Device::kHourRing;
    const bool newProtocol = device_.Protocol() == sim::Rx442Protocol::New;
    EXPECT_EQ(FirstPacketAsked(newProtocol ? 0x81 : 0x50), withIds_ ? kDays - 1 - kDaysSinceUpload - 2 : 0);
    EXPECT_EQ(FirstPacketAsked(newProtocol ? 0x80 : 0x52), withIds_ ? kHours - 1 - 24 * kDaysSinceUpload - 48 : 0);
    const std::string first =
        withIds_ ? KeptFrom(std::time(nullptr) - kDaysSinceUpload * 86400) : days_.begin()->first;
    ExpectPedometerUpload(uploads[0], days_, first, "RX442");
    // The service's switch is on: every result on the device goes along.
    EXPECT_EQ(uploads[0].json["listRecipeData"].size(), static_cast<unsigned>(kResults));
  }

 private:
  // The packet number of the first record request with this command (-1: none).
  int FirstPacketAsked(int command) {
    for (const auto& frame : device_.Requests()) {
      if (frame.size() < 4 || frame[1] != command) continue;
      // Old protocol: 00 hi lo 00; new: hi lo.
      const std::size_t at = device_.Protocol() == sim::Rx442Protocol::New ? 4 : 5;
      return frame.size() > at + 1 ? frame[at] << 8 | frame[at + 1] : -1;
    }
    return -1;
  }

 private:
  sim::FlashablePedometer pedometer_;
  sim::Rx442HidDouble& device_ = pedometer_.Hid();
  const bool withIds_;
  std::map<std::string, int> days_;
};

// ---- the health devices, bound to the users the fake service scripts (1, and 2 for the
// scale and the monitor) with the token of user 1.

// A reading list, one line of fields a reading, as SentReadings gives it.
using Sent = std::multiset<std::string>;

std::string Decimal(double value, int places) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", places, value);
  return text;
}

class HidGlucoseMeter : public PluggedDevice {
 public:
  HidGlucoseMeter() : device_(sim::HealthKind::Glucose) {
    device_.Device().SetModel("LN852");
    records_ = sim::GlucoseSeries(40);
    sim::InstallGlucoseRecords(device_.Device(), records_);
  }
  bool Start() override { return device_.Start(); }
  void BreakRecordReads() override { device_.InjectFaultOn(0x80, sim::HealthHidFault::ShortReport); }
  void SetClock(std::int64_t seconds) override { device_.Device().SetClock(seconds); }
  std::int64_t Clock() override { return device_.Device().Clock(); }
  void SetOrderTap(sim::OrderTap::Tap tap) override { device_.SetOrderTap(std::move(tap)); }
  void Unplug() override { device_.Unplug(); }
  void ExpectUploaded(Environment& env) override {
    Sent want;
    for (const sim::GlucoseRecord& r : records_)
      want.insert(DeviceText(r.seconds, "%Y%m%d %H:%M:%S") + "|" + Decimal(r.value / 10.0, 2) + "|");
    EXPECT_EQ(SentReadings(env, "GlucoseUploadData", "listGlucoseDatas", {"recordTime", "glucoseData"}), want);
  }

 private:
  sim::HealthHidDouble device_;
  std::vector<sim::GlucoseRecord> records_;
};

class SerialGlucoseMeter : public PluggedDevice {
 public:
  SerialGlucoseMeter() : device_(sim::GlucoseMeterSim::Model::M807) {
    readings_ = sim::GlucoseMeterSim::Series(40, sim::GlucoseMeterSim::Model::M807);
    device_.SetReadings(readings_);
  }
  bool Start() override { return device_.Start(FreeComNumber(), kHealthCable); }
  void BreakRecordReads() override { device_.CutRepliesTo(0x16); }
  void SetClock(std::int64_t seconds) override { device_.SetClock(seconds); }
  std::int64_t Clock() override { return device_.Clock(); }
  void Unplug() override { device_.Stop(); }
  void ExpectUploaded(Environment& env) override {
    Sent want;
    for (const sim::GlucoseReading& r : readings_) {
      char time[32];
      std::snprintf(time, sizeof time, "%04d%02d%02d %02d:%02d:00", r.year, r.month, r.day, r.hour, r.minute);
      want.insert(std::string(time) + "|" + Decimal(r.value / 10.0, 2) + "|");
    }
    EXPECT_EQ(SentReadings(env, "GlucoseUploadData", "listGlucoseDatas", {"recordTime", "glucoseData"}), want);
  }

 private:
  sim::GlucoseMeterSim device_;
  std::vector<sim::GlucoseReading> readings_;
};

class HidScale : public PluggedDevice {
 public:
  HidScale() : device_(sim::HealthKind::Scale) {
    device_.Device().SetModel("HN302");
    // Users 1 and 2 are the bound ones; user 3 weighed too, user 4 never.
    users_ = {sim::WeightSeries(12, 1), sim::WeightSeries(7, 2), sim::WeightSeries(4, 3), {}};
    sim::InstallWeightRecords(device_.Device(), users_);
  }
  bool Start() override { return device_.Start(); }
  void BreakRecordReads() override { device_.InjectFaultOn(0x81, sim::HealthHidFault::ShortReport); }
  void Silence(int command) override {
    device_.InjectFaultOn(static_cast<std::uint8_t>(command), sim::HealthHidFault::Silence);
  }
  void SetClock(std::int64_t seconds) override { device_.Device().SetClock(seconds); }
  std::int64_t Clock() override { return device_.Device().Clock(); }
  void Unplug() override { device_.Unplug(); }
  void ExpectUploaded(Environment& env) override {
    Sent want;
    for (int u = 0; u < 4; ++u)
      for (const sim::WeightRecord& r : users_[u])
        want.insert(std::to_string(u + 1) + "|" + DeviceText(r.seconds, "%Y%m%d %H:%M:%S") + "|" +
                    Decimal(r.weight / 10.0, 1) + "|");
    EXPECT_EQ(SentReadings(env, "WeightUploadData_service", "listWeightData", {"usernum", "recordtime", "weight"}),
              want);
    // The after-upload order goes to the users with new weighings.
    std::set<int> marked;
    for (const sim::Bytes& r : device_.Requests())
      if (r.size() > 3 && r[1] == 0x80) marked.insert(r[3]);
    // User 3 has no bind record to compare with: nothing is new for it.
    EXPECT_EQ(marked, (std::set<int>{1, 2}));
  }

 private:
  sim::HealthHidDouble device_;
  std::vector<std::vector<sim::WeightRecord>> users_;
};

class BloodPressureMonitor : public PluggedDevice {
 public:
  explicit BloodPressureMonitor(sim::BloodPressureSim::Model model) : device_(model, "QM856"), model_(model) {
    users_[0] = sim::BloodPressureSim::Series(9, 1);
    users_[1] = sim::BloodPressureSim::Series(4, 100);
    device_.SetReadings(1, users_[0]);
    device_.SetReadings(2, users_[1]);
    // The DLE monitors answer only the base reader, whose serial must hold the validity code.
    device_.SetSerial({1, 2, 3, 4, 5, 6, 7, 8});
  }
  bool Start() override { return device_.Start(FreeComNumber(), kHealthCable); }
  // User 1's readings.
  void BreakRecordReads() override {
    device_.CutRepliesTo(model_ == sim::BloodPressureSim::Model::kShort85X ? 0x8B : 0x18);
  }
  void Silence(int command) override { device_.SilenceOn(command); }
  void SetClock(std::int64_t seconds) override { device_.SetClock(seconds); }
  std::int64_t Clock() override { return device_.Clock(); }
  void SetOrderTap(sim::OrderTap::Tap tap) override { device_.SetOrderTap(std::move(tap)); }
  void Unplug() override { device_.Stop(); }
  void ExpectUploaded(Environment& env) override {
    Sent want;
    for (int u = 0; u < 2; ++u) {
      for (const sim::BloodReading& r : users_[u]) {
        char time[32];
        std::snprintf(time, sizeof time, "%04d%02d%02d %02d:%02d:%02d", r.year, r.month, r.day, r.hour, r.minute,
                      model_ == sim::BloodPressureSim::Model::kShort85X ? r.second : 0);
        want.insert(std::to_string(u + 1) + "|" + std::to_string(r.package) + "|" + std::to_string(r.high) + "|" +
                    std::to_string(r.low) + "|" + std::to_string(r.pulse) + "|" + time + "|");
      }
    }
    EXPECT_EQ(SentReadings(env, "UploadBloodData_service", "listbood",
                     {"usernum", "bloodPackage", "highblood", "lowblood", "pulserate", "recordtime"}),
              want);
  }

 private:
  sim::BloodPressureSim device_;
  const sim::BloodPressureSim::Model model_;
  std::vector<sim::BloodReading> users_[2];
};

template <class Device, class... Args>
std::function<std::unique_ptr<PluggedDevice>(Environment&)> Plug(Args... args) {
  return [=](Environment& env) -> std::unique_ptr<PluggedDevice> {
    if constexpr (std::is_constructible_v<Device, Environment&, Args...>)
      return std::make_unique<Device>(env, args...);
    else
      return std::make_unique<Device>(args...);
  };
}

}  // namespace

void PrintTo(const DeviceRoute& route, std::ostream* os) { *os << route.name; }

const std::vector<DeviceRoute>& DeviceRoutes() {
  using Model = sim::BloodPressureSim::Model;
  const std::vector<std::string> pedometer{"BindQuery", "pcUploadData"};
  const std::vector<std::string> glucose{"GlucoseBindQuery", "GlucoseUploadData"};
  const std::vector<std::string> scale{"WeightBindQuery_service", "WeightUploadData_service"};
  const std::vector<std::string> blood{"BloodBindQuery_service", "UploadBloodData_service"};
  // The pedometers, the scale and the monitor report state 4 with their upload; the
  // glucose meter's upload leaves the state at 3 until the UI thread's 5.
  static const std::vector<DeviceRoute> routes{
      {"SerialRx484", Plug<SerialPrescriptionPedometer>(), 2, {0, 1, 2, 4, 5}, pedometer, 0.25, false},
      {"HidOld", Plug<HidPedometer>(sim::Rx442Protocol::Old, true), 2, {0, 1, 2, 4, 5}, pedometer, 0.5, true},
      {"HidNew", Plug<HidPedometer>(sim::Rx442Protocol::New, true), 2, {0, 1, 2, 4, 5}, pedometer, 0.5, true},
      {"GlucoseSerial", Plug<SerialGlucoseMeter>(), 5, {0, 1, 2, 3, 5}, glucose, 1.0, false},
      {"GlucoseHid", Plug<HidGlucoseMeter>(), 5, {0, 1, 2, 3, 5}, glucose, 0.5, false},
      {"ScaleHid", Plug<HidScale>(), 6, {0, 1, 2, 4, 5}, scale, 0.5, true},
      {"Blood8X6", Plug<BloodPressureMonitor>(Model::kDle8X6), 4, {0, 1, 2, 4, 5}, blood, 1.0, false},
      {"Blood85X", Plug<BloodPressureMonitor>(Model::kShort85X), 4, {0, 1, 2, 4, 5}, blood, 1.0, false},
  };
  return routes;
}

void UseRouteClock(const DeviceRoute& route) { plat::SetTimeScale(route.timeScale); }

const DeviceRoute& RouteNamed(const std::string& name) {
  for (const DeviceRoute& r : DeviceRoutes())
    if (name == r.name) return r;
  ADD_FAILURE() << "no road " << name;
  return DeviceRoutes().front();
}

std::vector<DeviceRoute> BreakableRoutes() {
  std::vector<DeviceRoute> routes;
  for (const DeviceRoute& r : DeviceRoutes())
    if (std::string(r.name) != "SerialRx484") routes.push_back(r);
  return routes;
}

}  // namespace roadtest
