#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "BtDevice.h"
#include "OrderTap.h"
#include "testkit/sim/rx442_hid/Rx442Device.h"

namespace sim {

// Hours since 1970-01-01 00:00 of a calendar date and hour (no time zone: device time).
long long HourIndex(int year, int month, int day, int hour);
struct CalendarHour {
  int year, month, day, hour;
};
CalendarHour HourAt(long long index);

// Settings, clock, prescription and identity that every Bluetooth pedometer answers for.
struct BlueCommon {
  int weight = 60, stepwith = 70, presSwitch = 1, goalThousands = 8;
  int morningBegin = 6, morningEnd = 8, morningGoal = 3000;
  int eveningBegin = 18, eveningEnd = 20, eveningGoal = 2000;
  int displayMode = 1;
  int year = 2024, month = 3, day = 5, hour = 14, minute = 37, second = 12;  // device clock
  std::uint8_t serial[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  int batteryCount = 922;
  bool bound = false;
  Bytes prescription = Bytes(60, 0);  // E[0..59] as on the wire
};

// One hour of walking on the RX868 / RX862, by the hour it starts at.
struct BlueHour {
  long long start = 0;  // HourIndex of its first minute
  int steps = 0, calories10 = 0, ticks = 0, exercise10 = 0, fast = 0, effective = 0, morning = 0, evening = 0;
};

// The common orders; models add their step records.
class BluePedometer : public BtDevice {
 public:
  std::vector<Bytes> Answer(const Bytes& frame) override;

  BlueCommon Common() const;
  void SetCommon(const BlueCommon& c);
  // Frames received, oldest first.
  std::vector<Bytes> Requests() const;
  // Sees each frame (its command byte) before it is answered.
  void SetOrderTap(OrderTap::Tap tap) { tap_.Set(std::move(tap)); }

 protected:
  // The model's own orders; empty when it has none for this command.
  virtual std::vector<Bytes> AnswerSteps(std::uint8_t command, const Bytes& payload) = 0;
  virtual bool NewerLayout() const = 0;
  // What the machine-information order names: the model text and three version bytes.
  virtual const char* ModelText() const = 0;
  virtual Bytes VersionBytes() const { return {0x01, 0x00, 0x05}; }
  long long NowIndex() const { return HourIndex(common_.year, common_.month, common_.day, common_.hour); }

  mutable std::mutex lock_;
  BlueCommon common_;
  std::vector<Bytes> requests_;
  OrderTap tap_;
  Bytes presIncoming_ = Bytes(60, 0xFF);
};

enum class Rx868Kind { Rx868Older, Rx868Newer, Rx862 };

// RX868 (older firmware: records by date; newer: by package) and RX862 (by package,
// reporting the year 2016 whatever its clock says). Each completed hour sits in a ring
// of 744 packages as the device day's running totals up to the end of the hour; device
// days begin at 02:00, so their hours are stamped 03:00 ... 02:00 of the next day.
class Rx868Device : public BluePedometer {
 public:
  static constexpr int kRing = 744;

  explicit Rx868Device(Rx868Kind kind);
  // Hours of walking from `first` (an HourIndex, inclusive) to the clock's hour, the
  // last one the current, unfinished hour. Packages are handed out from firstPackage.
  void SetHours(const std::vector<BlueHour>& hours, long long first, int firstPackage);
  int PackageOf(long long start) const;

 protected:
  std::vector<Bytes> AnswerSteps(std::uint8_t command, const Bytes& payload) override;
  bool NewerLayout() const override { return kind_ != Rx868Kind::Rx868Older; }
  const char* ModelText() const override { return kind_ == Rx868Kind::Rx862 ? "RX862" : "RX868"; }
  // The older RX868 firmware reads records by date; from 5 on, by package.
  Bytes VersionBytes() const override {
    return {0x01, 0x00, static_cast<std::uint8_t>(kind_ == Rx868Kind::Rx868Older ? 0x03 : 0x05)};
  }

 private:
  struct Totals {
    int steps = 0, calories10 = 0, ticks = 0, exercise10 = 0, fast = 0, effective = 0, morning = 0, evening = 0;
  };
  // Running totals of the device day holding hour `start`, up to and including it.
  Totals RunningTotals(long long start) const;
  Totals DayTotals(long long dayFirstHour) const;
  int YearByte(int year) const { return kind_ == Rx868Kind::Rx862 ? 16 : year - 2000; }
  // The data bytes D[40..42] carry the hour (hour records) or the clock (current day).
  Bytes ThreePieceData(const Totals& t, const CalendarHour& stamp, int d40, int d41, int d42) const;
  Bytes TwoPieceData(const Totals& t, const CalendarHour& stamp, int package, int minute, int second) const;

  const Rx868Kind kind_;
  std::vector<BlueHour> hours_;
  long long first_ = 0;
  int firstPackage_ = 0;
};

// RX988 records: day packages 0..30 and hour packages 0..743.
struct Rx988Day {
  int package = 0;
  int year = 2024, month = 1, day = 1;
  int steps = 0, calories10 = 0, ticks = 0, exercise10 = 0, fast = 0, effective = 0, status = 0;
  int recipe = 0, taskBits = 0, taskCount = 0;
};
struct Rx988Hour {
  int package = 0;
  int year = 2024, month = 1, day = 1, hour = 0;
  int minutes = 0, pace1 = 0, pace2 = 0, steps = 0;
};

class Rx988Device : public BluePedometer {
 public:
  void SetRecords(const std::vector<Rx988Day>& days, const std::vector<Rx988Hour>& hours, int newestDay,
                  int newestHour);
  int Saves(int command) const;

 protected:
  std::vector<Bytes> AnswerSteps(std::uint8_t command, const Bytes& payload) override;
  bool NewerLayout() const override { return true; }
  const char* ModelText() const override { return "RX988"; }

 private:
  std::vector<Rx988Day> days_;
  std::vector<Rx988Hour> hours_;
  int newestDay_ = 0, newestHour_ = 0;
  int saves40_ = 0, saves42_ = 0;
};

// The Bluetooth RX442: the RX442 device model behind the adapter, speaking the old
// protocol (10 cmd n chk payload), with what its Bluetooth firmware answers differently:
// every hour, day and result record at once (0x90, 0x92, 0x94), and the prescription
// read answered with the four write frames 0x5A..0x5D laid end to end.
class Rx442BtDevice : public BtDevice, public Rx442Device {
 public:
  Rx442BtDevice() : Rx442Device(Rx442Protocol::Old) {}

  std::vector<Bytes> Answer(const Bytes& frame) override;
  // Commands of the frames received, oldest first.
  std::vector<int> Commands() const;

 private:
  mutable std::mutex commandsLock_;
  std::vector<int> commands_;
};

}  // namespace sim
