#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The order protocol of the maker's glucose meter and scale, whatever carries it (HID
// reports or the Bluetooth adapter): one order frame 10 cmd n chk payload in, one reply
// frame of the same form out. The clock is kept as seconds since 1970 that the device
// shows as China time.
namespace sim {

using Bytes = std::vector<std::uint8_t>;

enum class HealthKind { Glucose, Scale };

struct HealthUser {
  int sex = 1, age = 30, height = 170;
};

class HealthDevice {
 public:
  explicit HealthDevice(HealthKind kind);

  // The reply to one order frame; empty for an order the device does not answer.
  Bytes Answer(const Bytes& order);

  // Contents.
  void SetModel(const std::string& five);
  // The model answer as raw payload (lengths and counts as the test wants them).
  void SetModelPayload(const Bytes& payload);
  void SetSerial(const std::uint8_t (&serial)[12], std::uint8_t kindByte = 3);
  void SetFirmware(const Bytes& three, const Bytes& four);
  void SetProductionDate(int year, int month, int day);
  void SetClock(std::int64_t seconds);
  void SetUser(int number, const HealthUser& user);  // 1 to 4
  // The payload of every later reply to `command`, whatever the device holds.
  void OverrideReply(std::uint8_t command, const Bytes& payload);
  // Answers orders the base protocol does not know (record downloads).
  void SetExtraOrders(std::function<Bytes(const Bytes& order)> answer);

  std::int64_t Clock() const;
  int TimeZone() const;
  HealthUser User(int number) const;
  bool CustomFlag() const;
  int LinkCount() const;
  int UnlinkCount() const;
  bool Linked() const;
  HealthKind Kind() const { return kind_; }

 private:
  Bytes AnswerLocked(const Bytes& order);

  const HealthKind kind_;
  mutable std::mutex lock_;
  Bytes model_;
  std::uint8_t serial_[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::uint8_t serialKind_ = 3;
  Bytes firmware3_ = {1, 2, 3};
  Bytes firmware4_ = {1, 2, 3, 4, 0, 0, 0, 0};
  Bytes productionDate_ = {23, 6, 15};
  std::int64_t clock_ = 1709605230;  // 2024-03-05 10:20:30 China time
  int zone_ = 8;
  HealthUser users_[4];
  bool custom_ = false;
  bool linked_ = false;
  int links_ = 0, unlinks_ = 0;
  std::function<Bytes(const Bytes&)> extra_;
  std::map<std::uint8_t, Bytes> overrides_;
};

}  // namespace sim
