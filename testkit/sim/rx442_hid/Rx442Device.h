#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

// An RX442 pedometer as its orders see it, whatever carries them: settings, clock,
// prescription, identity, the record rings and the counters of what was ordered. It
// answers order frames (10 cmd n chk payload) of the old or the new protocol; the HID
// double serves it over a socket, the Bluetooth-adapter simulator behind its link.
namespace sim {

enum class Rx442Protocol { Old, New };

// Device time is kept as seconds since 1970 (UTC); the device shows it as China time.
struct Rx442Hour {
  int packet = 0;
  std::int64_t start = 0;  // the hour's first second
  int totalMinutes = 0, paceAMinutes = 0, paceBMinutes = 0, steps = 0;
};

struct Rx442Day {
  int packet = 0;
  std::int64_t day = 0;  // the day's 00:00 China time
  int steps = 0, distance = 0, minutes = 0, calories = 0, exercise = 0, fast = 0, remaining = 0;
  int morningGoal = 0, morningBegin = 0, morningEnd = 0, morningSteps = 0;
  int eveningGoal = 0, eveningBegin = 0, eveningEnd = 0, eveningSteps = 0;
};

struct Rx442Result {
  int packet = 0;
  int recipe = 0;
  int taskBits = 0;
  std::int64_t day = 0;
  int taskCount = 0;
};

// Settings as the device holds them (wire values).
struct Rx442Settings {
  int weight = 60, stepwith = 65, goalThousands = 10, displayMode = 1, presSwitch = 0x55;
  int morningBegin = 6, morningEnd = 8, morningGoal = 3000;
  int eveningBegin = 18, eveningEnd = 20, eveningGoal = 2000;
};

class Rx442Device {
 public:
  using Bytes = std::vector<std::uint8_t>;
  static constexpr int kHourRing = 744, kDayRing = 31, kResultRing = 31;

  explicit Rx442Device(Rx442Protocol protocol);

  Rx442Protocol Protocol() const { return protocol_; }
  // The device clock's seconds for a China-time calendar moment.
  static std::int64_t ChinaSeconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

  // An order frame: 10 command n chk payload, chk the low byte of the payload's sum.
  static Bytes OrderFrame(int command, const Bytes& payload);
  // The reply to one order frame; false when the device answers nothing.
  bool AnswerOrder(const Bytes& frame, int& replyCommand, Bytes& payload);

  // Contents. The rings hold what is put here, empty slots elsewhere.
  void SetSerial(const std::uint8_t (&serial)[12]);
  void SetClock(std::int64_t seconds);
  void SetSettings(const Rx442Settings& s);
  void SetVoltageCount(int count);
  void SetBattery(int first, int second);
  void SetMaker(int code);
  void SetBound(bool bound);
  void SetPrescription(const std::vector<std::uint8_t>& raw46);
  void PutHour(const Rx442Hour& h);
  void PutDay(const Rx442Day& d);
  void PutResult(const Rx442Result& r);
  void SetPacketCounts(int days, int hours, int results);
  // Whether an empty ring slot still carries the requested packet number (default) or
  // holds 0xFF there like the rest of the slot.
  void SetEchoInEmptySlots(bool echo);

  std::int64_t Clock() const;
  int TimeZone() const;
  Rx442Settings Settings() const;
  std::vector<std::uint8_t> Prescription() const;  // 46 bytes as on the wire
  // Whether the prescription was written whole: no write of its parts was left between
  // its first part and its last (a write counts from its first part on).
  bool PrescriptionWhole() const;
  bool PrescriptionSwitchOn() const;
  bool Bound() const;
  int SaveCount(int what) const;  // 0 day, 1 prescription, 2 hour
  int LinkCount() const;
  int UnlinkCount() const;
  int BootReadyCount() const;

  // Record packets as the packet orders answer them (the payload after the reply header).
  Bytes HourPacket(int packet) const;
  Bytes DayPacket(int packet) const;
  Bytes ResultPacket(int packet) const;
  // The prescription as the four old write frames 0x5A..0x5D carry it: each payload
  // begins with the count of parts still to follow.
  std::vector<Bytes> PrescriptionParts() const;

 private:
  Bytes HourPacketLocked(int packet) const;
  Bytes DayPacketLocked(int packet) const;
  Bytes ResultPacketLocked(int packet) const;
  // The packet number an answer carries: the one asked for, unless the slot is empty and
  // the device does not echo there.
  int Echo(int packet, bool empty) const { return empty && !echoEmpty_ ? 0xFFFF : packet; }

  // Under lock_: a prescription part (0 first) has been written.
  void TakePart(int part);

  const Rx442Protocol protocol_;
  mutable std::mutex lock_;
  std::uint8_t serial_[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::int64_t clock_ = 1709605230;  // 2024-03-05 10:20:30 China time
  int timeZone_ = 0;
  Rx442Settings settings_;
  int voltageCount_ = 0x0800, batteryFirst_ = 4, batterySecond_ = 3, maker_ = 1;
  bool bound_ = false;
  Bytes prescription_ = Bytes(46, 0);
  int presPartsTaken_ = 0;  // of the write under way, in order; 0: none under way
  std::vector<Rx442Hour> hours_;
  std::vector<Rx442Day> days_;
  std::vector<Rx442Result> results_;
  int countDays_ = 0, countHours_ = 0, countResults_ = 0;
  bool echoEmpty_ = true;
  int saves_[3] = {};
  int links_ = 0, unlinks_ = 0, bootReady_ = 0;
};

}  // namespace sim
