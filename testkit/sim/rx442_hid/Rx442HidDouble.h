#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/sim/common/SeqPacketServer.h"

// A HID pedometer of the RX442 family, old or new protocol, serving 65-byte reports
// (report ID 0, then the frame) over a SOCK_SEQPACKET socket that it registers in the
// device table. Every connection is a separate reader, as with hidraw: a reply goes to
// every connection open when it is sent. Faults are injected one request at a time.
namespace sim {

enum class Rx442Protocol { Old, New };

enum class Rx442Fault {
  None,
  StaleFirst,    // the previous reply again, then the right one
  StaleOnly,     // the previous reply again instead of the right one
  WrongCommand,  // the right reply with another command byte
  ShortReport,   // the right reply cut to a 20-byte report
  Silence,       // no reply
  Gone,          // the device is unplugged while the request waits
};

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

class Rx442HidDouble {
 public:
  static constexpr std::uint16_t kVendorId = 0x2F0E;
  static constexpr std::uint16_t kProductOld = 0x0442;  // hidKind 1
  static constexpr std::uint16_t kProductNew = 0x0443;  // hidKind 2
  static constexpr int kHourRing = 744, kDayRing = 31, kResultRing = 31;

  explicit Rx442HidDouble(Rx442Protocol protocol);
  ~Rx442HidDouble();
  Rx442HidDouble(const Rx442HidDouble&) = delete;
  Rx442HidDouble& operator=(const Rx442HidDouble&) = delete;

  // Listens and registers; false when the socket cannot be made.
  bool Start();
  void Stop();
  // Unplugs the device: connections closed, socket removed, registration dropped.
  void Unplug();

  const std::string& SocketPath() const { return server_.SocketPath(); }
  // The path as the platform's HID enumeration lists it.
  std::wstring InterfacePath() const;
  Rx442Protocol Protocol() const { return protocol_; }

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

  std::int64_t Clock() const;
  int TimeZone() const;
  Rx442Settings Settings() const;
  std::vector<std::uint8_t> Prescription() const;  // 46 bytes as on the wire
  bool PrescriptionSwitchOn() const;
  bool Bound() const;
  int SaveCount(int what) const;  // 0 day, 1 prescription, 2 hour
  int LinkCount() const;
  int UnlinkCount() const;
  int BootReadyCount() const;

  // Frames received (report ID stripped, cut to their own length), oldest first.
  std::vector<std::vector<std::uint8_t>> Requests() const;
  void ClearRequests();

  // The fault hits the request `skip` requests from now (0: the next one), once.
  void InjectFault(Rx442Fault fault, int skip = 0);
  // Answers nothing while set.
  void SetSilent(bool silent);

 private:
  using Bytes = std::vector<std::uint8_t>;
  void Serve(const std::uint8_t* report, std::size_t length);
  bool Answer(const Bytes& frame, int& replyCommand, Bytes& payload);
  Bytes HourPacket(int packet) const;
  Bytes DayPacket(int packet) const;
  Bytes ResultPacket(int packet) const;

  const Rx442Protocol protocol_;
  SeqPacketServer server_;

  mutable std::mutex lock_;
  std::uint8_t serial_[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::int64_t clock_ = 1709605230;  // 2024-03-05 10:20:30 China time
  int timeZone_ = 0;
  Rx442Settings settings_;
  int voltageCount_ = 0x0800, batteryFirst_ = 4, batterySecond_ = 3, maker_ = 1;
  bool bound_ = false;
  Bytes prescription_ = Bytes(46, 0);
  std::vector<Rx442Hour> hours_;
  std::vector<Rx442Day> days_;
  std::vector<Rx442Result> results_;
  int countDays_ = 0, countHours_ = 0, countResults_ = 0;
  int saves_[3] = {};
  int links_ = 0, unlinks_ = 0, bootReady_ = 0;
  std::vector<Bytes> requests_;
  Bytes lastReply_;
  Rx442Fault fault_ = Rx442Fault::None;
  int faultSkip_ = 0;
  bool silent_ = false;
  bool unplug_ = false;
};

}  // namespace sim
