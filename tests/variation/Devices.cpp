/*
 * Puts simulated devices of quite different kinds behind one VariedDevice interface, so that a run
 * can plug, pull, tap and inspect any of them alike. Make picks the wrapper by route; its
 * constructor gives the simulator its starting contents and then calls KeepBefore. The pedometers
 * answer with settings, a prescription and the days still to upload, while the health devices have
 * a count of readings instead. Clocks are exchanged as seconds and turned into each simulator's
 * own fields by China time. The adapter route differs most: there the adapter stays plugged in
 * while the device moves in and out of reach.
 */
#include "Devices.h"

#include <algorithm>
#include <atomic>
#include <ctime>

#include "AdapterRoadFixture.h"
#include "BloodPressureSim.h"
#include "GlucoseMeterSim.h"
#include "HealthHidDouble.h"
#include "HealthRecordSets.h"
#include "PedometerUploadCheck.h"
#include "RoadFixture.h"
#include "ChinaClock.h"
#include "testkit/sim/rx442_hid/Rx442HidDouble.h"
#include "testkit/sim/rx442_hid/Rx442RecordSets.h"

namespace variation {
namespace {

using roadtest::kDaysSinceUpload;
using roadtest::WalkingSettings;

// The days a pedometer holds from the service's last upload on, as the service names them.
template <class Days>
std::set<std::string> DaysFromLastUpload(const Days& days) {
  // The bound lies kDaysSinceUpload whole days of 86400 seconds before now, turned into the
  // service's form of a date. Dates are compared as text, so both sides must have that same form.
  // The bound's own day is included.
  const std::string first = roadtest::KeptFrom(std::time(nullptr) - kDaysSinceUpload * 86400);
  std::set<std::string> records;
  for (const auto& [date, steps] : days)
    if (date >= first) records.insert("day " + date);
  return records;
}

// The serial RX484 with the service's prescriptions; it keeps no prescription switch.
class SerialDevice : public VariedDevice {
 public:
  SerialDevice(int identity, const Port& port)
      : VariedDevice(Route::Serial, identity), device_(roadtest::MakeSerialPedometer("RX484", "")), com_(port.com) {
    const std::vector<std::uint8_t> serial = SerialOf(identity, 9);
    // The simulator's state is reached through With throughout this class, for reading as well as
    // for writing. The copy puts 9 bytes at the start of the state's serial, so that field must
    // hold at least as many.
    device_->With([&](sim::PedometerState& s) { std::copy(serial.begin(), serial.end(), s.serial.begin()); });
    // KeepBefore comes last in the constructors of this file, when serial and records are in
    // place, so whatever it reads of the device is its finished starting state.
    KeepBefore();
  }
  Json::Value BindAnswer() override {
    return roadtest::PedometerBindAnswer(*sim::FindSimModel("RX484", ""), true, true);
  }
  bool Plug() override { return device_->Start(com_); }
  void Pull() override { device_->Unplug(); }
  void SetTap(sim::OrderTap::Tap tap) override { device_->SetOrderTap(std::move(tap)); }
  std::int64_t ClockSeconds() override {
    std::int64_t seconds = 0;
    device_->With([&](sim::PedometerState& s) {
      // The device keeps its year in two digits, so 2000 is added on the way out. SetClockSeconds
      // does the reverse: for 2025 tm_year is 125, 125 % 100 gives 25, and 2000 + 25 is 2025
      // again. This holds for the years 2000 to 2099.
      seconds = sim::Rx442Device::ChinaSeconds(2000 + s.clock[0], s.clock[1], s.clock[2], s.clock[3], s.clock[4], s.clock[5]);
    });
    return seconds;
  }
  void SetClockSeconds(std::int64_t seconds) override {
    const std::tm t = sim::ChinaTime(seconds);
    device_->With([&](sim::PedometerState& s) {
      const int clock[6] = {t.tm_year % 100, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
      std::copy(std::begin(clock), std::end(clock), s.clock);
    });
  }
  WalkingSettings Settings() override {
    WalkingSettings held;
    device_->With([&](sim::PedometerState& s) {
      // The values are matched by position, so their order must follow the fields of
      // WalkingSettings. The other wrappers fill it in the same order.
      held = {s.weight, s.stepWidth, s.goalThousands, s.morningBegin, s.morningEnd, s.morningGoal,
              s.eveningBegin, s.eveningEnd, s.eveningGoal};
    });
    return held;
  }
  std::vector<std::uint8_t> Prescription() override {
    std::vector<std::uint8_t> bytes;
    device_->With([&](sim::PedometerState& s) { bytes.assign(s.prescription.begin(), s.prescription.end()); });
    return bytes;
  }
  int PrescriptionNumber() override {
    const std::vector<std::uint8_t> bytes = Prescription();
    // The number is in the first two bytes, high byte first: 0x01 and 0x2C give 0x012C, which is
    // 300. The prescription must hold at least two bytes, as nothing here checks its length.
    return bytes[0] << 8 | bytes[1];
  }
  // On this road the command alone marks an order as part of a prescription; its data is not
  // looked at.
  bool PrescriptionPart(int command, const std::vector<std::uint8_t>&) override { return command == 0x3E; }
  std::set<std::string> RecordsToUpload() override { return DaysFromLastUpload(roadtest::SimDays(*device_)); }
  std::size_t Orders() override { return device_->Commands().size(); }

 private:
  std::unique_ptr<sim::SerialPedometer> device_;
  const unsigned com_;
};

// The RX442 on USB HID, in either protocol: its prescription goes in four orders.
class HidDevice : public VariedDevice {
 public:
  HidDevice(Route route, int identity, const Port& port)
      : VariedDevice(route, identity),
        device_(route == Route::HidNew ? sim::Rx442Protocol::New : sim::Rx442Protocol::Old) {
    // With no folder named the double stays where it is by default. Otherwise it has to be placed
    // before Plug starts it.
    if (!port.hidFolder.empty()) device_.PlugInto(port.hidFolder);
    // The days put into the device are kept here, so RecordsToUpload answers from what was really
    // filled in and does not read the device back in the middle of a run.
    days_ = sim::FillRx442(device_, std::time(nullptr), 5);
    std::uint8_t serial[12];
    const std::vector<std::uint8_t> bytes = SerialOf(identity, 12);
    std::copy(bytes.begin(), bytes.end(), serial);
    device_.SetSerial(serial);
    KeepBefore();
  }
  Json::Value BindAnswer() override {
    constexpr int kDays = sim::Rx442Device::kDayRing, kHours = sim::Rx442Device::kHourRing;
    // The answer to the binding describes rings of the same sizes as the simulated device has,
    // taken from its own constants, so the client asks for no hour or day beyond them.
    const sim::SimModel rings{"RX442", 16, kHours, kDays, sim::HourLayout::General, sim::DayLayout::General, kDays};
    return roadtest::PedometerBindAnswer(rings, true);
  }
  bool Plug() override { return device_.Start(); }
  void Pull() override { device_.Unplug(); }
  void SetTap(sim::OrderTap::Tap tap) override { device_.SetOrderTap(std::move(tap)); }
  std::int64_t ClockSeconds() override { return device_.Clock(); }
  void SetClockSeconds(std::int64_t seconds) override { device_.SetClock(seconds); }
  WalkingSettings Settings() override {
    const sim::Rx442Settings s = device_.Settings();
    return {s.weight,       s.stepwith,   s.goalThousands, s.morningBegin, s.morningEnd,
            s.morningGoal,  s.eveningBegin, s.eveningEnd,  s.eveningGoal};
  }
  std::vector<std::uint8_t> Prescription() override { return device_.Prescription(); }
  bool PrescriptionWhole() override { return device_.PrescriptionWhole(); }
  int PrescriptionNumber() override {
    const std::vector<std::uint8_t> bytes = Prescription();
    return bytes[0] << 8 | bytes[1];
  }
  bool PrescriptionPart(int command, const std::vector<std::uint8_t>& data) override {
    // The old protocol has a command of its own for each of the four parts, 0x5A to 0x5D. The new
    // one uses a single command, and the first two data bytes tell a prescription from its other
    // uses. The length is tested first, so short data is not read past its end.
    if (RouteOf() == Route::HidOld) return command >= 0x5A && command <= 0x5D;
    return command == 0x16 && data.size() > 1 && data[0] == 0x01 && data[1] == 0x02;
  }
  std::set<std::string> RecordsToUpload() override { return DaysFromLastUpload(days_); }
  std::size_t Orders() override { return device_.Requests().size(); }

 private:
  sim::Rx442HidDouble device_;
  std::map<std::string, int> days_;
};

// An RX868 in reach of the Bluetooth adapter, which stays plugged in: the device leaves
// and comes back into reach. Its prescription is taken whole by its last piece.
class AdapterDevice : public VariedDevice {
 public:
  AdapterDevice(int identity, const Visit& visit, const Port& port)
      : VariedDevice(Route::Adapter, identity),
        device_(Pedometer(identity)),
        strengths_(visit.strengths),
        com_(port.com) {
    adapter_.SetPaced(false);
    // The device is in the adapter's first place from the start. With a twin, Hold below replaces
    // this by a list of both.
    adapter_.Connect(device_, 1);
    if (visit.twin) {
      // The other one of its model, with its own serial: the adapter links whichever the
      // link order names.
      twin_ = Pedometer(identity + kTwinOffset);
      // twinFirst_ decides the order here, in Plug and in InReachDevices alike. The three must
      // agree, or a place in the scan would name a different device from the one linked.
      twinFirst_ = visit.twinFirst;
      twinStrengths_ = visit.twinStrengths;
      adapter_.Hold(twinFirst_ ? std::vector<std::shared_ptr<sim::BtDevice>>{twin_, device_}
                               : std::vector<std::shared_ptr<sim::BtDevice>>{device_, twin_},
                    1);
    }
    KeepBefore();
  }
  // The adapter is stopped while the devices it works with still exist; the members are destroyed
  // only after this body.
  ~AdapterDevice() override { adapter_.Stop(); }
  Json::Value BindAnswer() override { return roadtest::BindAnswer(-1, -1, true); }
  bool Plug() override {
    // Back in reach: the fault that took it away is over; one armed for this visit waits.
    adapter_.InjectFault(sim::BtFault::None);
    if (armedAt_ >= 0) adapter_.InjectFault(sim::BtFault::LeavesReach, armedAt_);
    armedAt_ = -1;
    std::vector<sim::AdapterOrders::InReach> inReach{{"RX868", 30, strengths_}};
    // The other one is near for the first road only; the device in reach alone is at the
    // first place then.
    if (twin_ && plugs_++ == 0)
      inReach.insert(twinFirst_ ? inReach.begin() : inReach.end(), {"RX868", 30, twinStrengths_});
    else if (twin_)
      adapter_.Hold({device_}, 1);
    adapter_.Orders().SetInReach(inReach);
    // After the first start a plug only changes who is in reach. The adapter itself is started
    // again only after TakeOff.
    if (started_) return true;
    started_ = true;
    return adapter_.Start(com_, sim::SerialPedometer::kCableName);
  }
  void Pull() override {
    // The device is taken out of the scan's list and the link is broken as well: the first keeps a
    // new search from finding it, the second ends a connection already made.
    adapter_.Orders().SetInReach({});
    adapter_.InjectFault(sim::BtFault::LeavesReach);
  }
  void TakeOff() override {
    adapter_.Orders().SetInReach({});
    adapter_.Stop();
    // Clearing this makes the next Plug start the adapter anew, and until then ArrivesOnPlug is
    // true again.
    started_ = false;
  }
  bool ArrivesOnPlug() override { return !started_; }
  bool PullsItself() override { return true; }
  // Counted in the adapter's orders, from its plug (armed before it) or from now.
  void ArmSelfPull(int n) override {
    // On a running adapter the count begins now. Before its start the number is only stored, and
    // Plug hands it over, so the count then begins with the adapter's first orders.
    if (started_)
      adapter_.InjectFault(sim::BtFault::LeavesReach, n);
    else
      armedAt_ = n;
  }
  void SetTap(sim::OrderTap::Tap tap) override { device_->SetOrderTap(std::move(tap)); }
  std::int64_t ClockSeconds() override {
    // The year is a full one here, so nothing is added, unlike with the serial pedometer.
    const sim::BlueCommon c = device_->Common();
    return sim::Rx442Device::ChinaSeconds(c.year, c.month, c.day, c.hour, c.minute, c.second);
  }
  void SetClockSeconds(std::int64_t seconds) override {
    // The common block is read, changed in its clock fields and written back whole, so settings,
    // serial and prescription keep their values.
    sim::BlueCommon c = device_->Common();
    const std::tm t = sim::ChinaTime(seconds);
    c.year = t.tm_year + 1900, c.month = t.tm_mon + 1, c.day = t.tm_mday;
    c.hour = t.tm_hour, c.minute = t.tm_min, c.second = t.tm_sec;
    device_->SetCommon(c);
  }
  WalkingSettings Settings() override {
    const sim::BlueCommon c = device_->Common();
    return {c.weight,      c.stepwith,     c.goalThousands, c.morningBegin, c.morningEnd,
            c.morningGoal, c.eveningBegin, c.eveningEnd,    c.eveningGoal};
  }
  std::vector<std::uint8_t> Prescription() override { return device_->Common().prescription; }
  bool PrescriptionPart(int command, const std::vector<std::uint8_t>&) override { return command == 0x3E; }
  std::size_t Orders() override { return device_->Requests().size(); }
  // An adapter that has not been started does not count as left, even though nothing is in reach
  // then.
  bool LeftByItself() override { return started_ && !adapter_.Orders().AnyInReach(); }
  bool Linked() override { return adapter_.Orders().Linked(); }
  int Scans() override {
    const std::vector<int> orders = adapter_.Orders().Received();
    // A scan is recognised by its order 0x80, and the count runs over what the adapter has
    // received so far.
    return static_cast<int>(std::count(orders.begin(), orders.end(), 0x80));
  }
  std::vector<InReach> InReachDevices() override {
    // Without a twin the list is empty, not a list of one. With a twin it has both, in the order
    // of their places, and still does after the twin has gone out of reach.
    if (!twin_) return {};
    const InReach own{Identity(), device_->Requests().size()};
    const InReach other{Identity() + kTwinOffset, twin_->Requests().size()};
    return twinFirst_ ? std::vector<InReach>{other, own} : std::vector<InReach>{own, other};
  }
  std::vector<sim::AdapterOrders::Link> AdapterLinks() override { return adapter_.Orders().Links(); }

 private:
  // Static, because it is called while the members are still being initialised. The pedometer gets
  // its 8-byte serial from the identity, so the twin differs from the device in its serial.
  static std::shared_ptr<sim::Rx868Device> Pedometer(int identity) {
    std::shared_ptr<sim::Rx868Device> device = roadtest::MakeRx868(sim::Rx868Kind::Rx868Newer);
    sim::BlueCommon common = device->Common();
    const std::vector<std::uint8_t> serial = SerialOf(identity, 8);
    std::copy(serial.begin(), serial.end(), common.serial);
    device->SetCommon(common);
    return device;
  }

  std::shared_ptr<sim::Rx868Device> device_;
  std::shared_ptr<sim::Rx868Device> twin_;  // another of its model in reach, or none
  bool twinFirst_ = false;
  // The twin's signal strengths, used at the first plug alone, when both devices are in reach.
  std::vector<int> twinStrengths_;
  // Counted only when there is a twin: 0 means that the coming plug is the first one, where the
  // twin is still near.
  int plugs_ = 0;
  const std::vector<int> strengths_;  // scan by scan, over and over
  const unsigned com_;
  sim::BtAdapterSim adapter_;
  std::atomic<bool> started_{false};  // read by the service's thread when it arms a pull
  int armedAt_ = -1;  // a pull armed before its plug
};

// A health device: no settings or prescription of ours; the service must have each of its
// readings. One of a kind a seed, known to the service by its kind.
template <class Sim>
class HealthDevice : public VariedDevice {
 public:
  // The number of readings is taken on trust from the maker and not counted in the simulator, so
  // it has to match what was filled in.
  HealthDevice(Route route, int identity, std::unique_ptr<Sim> sim, std::size_t readings, const Port& port)
      : VariedDevice(route, identity), sim_(std::move(sim)), readings_(readings), port_(port) {
    KeepBefore();
  }
  // The simulator is stopped while it is still whole, before the member that owns it is destroyed.
  ~HealthDevice() override { Stop(); }
  Json::Value BindAnswer() override { return {}; }
  bool Plug() override {
    // The HID double needs a folder and the others a port number. In a template the branch not
    // taken is not compiled for that Sim, so a simulator without PlugInto or Device() can still be
    // used here.
    if constexpr (std::is_same_v<Sim, sim::HealthHidDouble>) {
      if (!port_.hidFolder.empty()) sim_->PlugInto(port_.hidFolder);
      return sim_->Start();
    } else {
      return sim_->Start(port_.com);
    }
  }
  void Pull() override { sim_->Unplug(); }
  void SetTap(sim::OrderTap::Tap tap) override { sim_->SetOrderTap(std::move(tap)); }
  std::int64_t ClockSeconds() override {
    if constexpr (std::is_same_v<Sim, sim::HealthHidDouble>)
      return sim_->Device().Clock();
    else
      return sim_->Clock();
  }
  void SetClockSeconds(std::int64_t seconds) override {
    if constexpr (std::is_same_v<Sim, sim::HealthHidDouble>)
      sim_->Device().SetClock(seconds);
    else
      sim_->SetClock(seconds);
  }
  WalkingSettings Settings() override { return {}; }
  std::vector<std::uint8_t> Prescription() override { return {}; }
  bool PrescriptionPart(int, const std::vector<std::uint8_t>&) override { return false; }
  // For these devices the count stands in for the named records a pedometer has to upload.
  std::size_t RecordCount() override { return readings_; }
  std::size_t Orders() override { return sim_->Requests().size(); }

 private:
  void Stop() { sim_->Stop(); }
  std::unique_ptr<Sim> sim_;
  const std::size_t readings_;
  const Port port_;
};

// Each simulator is filled first and moved into its wrapper last, together with the number of its
// readings. The identity goes to the wrapper alone and is not written into the simulator. Whoever
// changes a series here must change the number beside it too.
std::unique_ptr<VariedDevice> MakeHealth(Route route, int identity, const Port& port) {
  switch (route) {
    case Route::GlucoseSerial: {
      auto meter = std::make_unique<sim::GlucoseMeterSim>(sim::GlucoseMeterSim::Model::M807);
      // The 40 given here must stay equal to the 40 handed to the wrapper on the next line.
      sim::FillGlucoseMeter(*meter, 40);
      return std::make_unique<HealthDevice<sim::GlucoseMeterSim>>(route, identity, std::move(meter), 40, port);
    }
    case Route::GlucoseHid: {
      auto meter = std::make_unique<sim::HealthHidDouble>(sim::HealthKind::Glucose);
      meter->Device().SetModel("LN852");
      sim::InstallGlucoseRecords(meter->Device(), sim::GlucoseSeries(40));
      meter->Device().SetClock(std::time(nullptr));
      return std::make_unique<HealthDevice<sim::HealthHidDouble>>(route, identity, std::move(meter), 40, port);
    }
    case Route::ScaleHid: {
      auto scale = std::make_unique<sim::HealthHidDouble>(sim::HealthKind::Scale);
      scale->Device().SetModel("HN302");
      // Users 1 and 2 are the bound ones; user 3 weighed too, user 4 never.
      sim::InstallWeightRecords(scale->Device(), {sim::WeightSeries(12, 1), sim::WeightSeries(7, 2), sim::WeightSeries(4, 3), {}});
      scale->Device().SetClock(std::time(nullptr));
      // 23 is the sum over the users who weighed: 12 + 7 + 4. The third user's readings are
      // counted although that user is not bound.
      return std::make_unique<HealthDevice<sim::HealthHidDouble>>(route, identity, std::move(scale), 23, port);
    }
    case Route::Blood8X6: {
      auto monitor = std::make_unique<sim::BloodPressureSim>(sim::BloodPressureSim::Model::kDle8X6, "QM856");
      monitor->SetReadings(1, sim::BloodPressureSim::Series(9, 1));
      monitor->SetReadings(2, sim::BloodPressureSim::Series(4, 100));
      // The DLE monitors answer only the base reader, whose serial must hold the validity code.
      monitor->SetSerial({1, 2, 3, 4, 5, 6, 7, 8});
      monitor->SetClock(std::time(nullptr));
      // 13 is 9 readings of the first user and 4 of the second.
      return std::make_unique<HealthDevice<sim::BloodPressureSim>>(route, identity, std::move(monitor), 13, port);
    }
    // A route that is not a health device gives null, which Make passes on to its caller.
    default: return nullptr;
  }
}

}  // namespace

std::vector<std::uint8_t> SerialOf(int identity, std::size_t count) {
  // Identity 7 with 9 bytes gives 1, 2 and then seven times 7. The count must be at least 2 for
  // the fixed start. The identity is cut to one byte, so two that differ by 256 would share a
  // serial.
  std::vector<std::uint8_t> serial(count, static_cast<std::uint8_t>(identity));
  serial[0] = 1;
  serial[1] = 2;
  return serial;
}

std::unique_ptr<VariedDevice> VariedDevice::Make(Route route, int identity, const Visit& visit, const Port& port) {
  // The visit matters to the adapter alone, for its signal strengths and its twin. Both HID routes
  // share one wrapper, which chooses the protocol from the route it is given.
  switch (route) {
    case Route::Serial: return std::make_unique<SerialDevice>(identity, port);
    case Route::HidOld:
    case Route::HidNew: return std::make_unique<HidDevice>(route, identity, port);
    case Route::Adapter: return std::make_unique<AdapterDevice>(identity, visit, port);
    default: return MakeHealth(route, identity, port);
  }
}

}  // namespace variation
