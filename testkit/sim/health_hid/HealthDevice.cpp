/*
 * Answers the meter's and scale's order frames from contents a test sets. Answer checks the
 * frame's start, then AnswerLocked tries the fixed replies before the built-in orders; an empty
 * result passes the order to the extra handler, if one is set. Orders change the same state that
 * the setters write and the getters read under lock_, so a test can prepare the device and check
 * afterwards what the client did.
 */
#include "HealthDevice.h"

#include <algorithm>
#include <ctime>
#include <iterator>

#include "ShortFrame.h"

namespace sim {
namespace {

constexpr std::int64_t kChinaAhead = 28800;

// Shifts by eight hours and reads the result as UTC, so the host's own time zone plays no part.
std::tm China(std::int64_t seconds) {
  std::time_t shown = static_cast<std::time_t>(seconds + kChinaAhead);
  std::tm t{};
  gmtime_r(&shown, &t);
  return t;
}

// timegm normalises what it gets: 31 April becomes 1 May.
std::int64_t FromChina(const std::tm& fields) {
  std::tm t = fields;
  return static_cast<std::int64_t>(timegm(&t)) - kChinaAhead;
}

std::uint8_t B(int v) { return static_cast<std::uint8_t>(v); }

}  // namespace

HealthDevice::HealthDevice(HealthKind kind) : kind_(kind) {
  SetModel(kind == HealthKind::Scale ? "BS201" : "GM300");
  // Index 0 is user 1, who keeps the struct's defaults: 1, 30, 170.
  users_[1] = {0, 28, 160};
  users_[2] = {1, 45, 175};
  users_[3] = {0, 60, 155};
}

Bytes HealthDevice::Answer(const Bytes& order) {
  std::function<Bytes(const Bytes&)> extra;
  {
    std::lock_guard guard(lock_);
    if (order.size() < 4 || order[0] != 0x10) return {};
    Bytes reply = AnswerLocked(order);
    // A known order whose payload is too short also comes back empty and so reaches the extra
    // handler.
    if (!reply.empty() || !extra_) return reply;
    extra = extra_;
  }
  // Called without lock_, which is not recursive, so the handler may use the device's own setters
  // and getters.
  return extra(order);
}

Bytes HealthDevice::AnswerLocked(const Bytes& order) {
  const std::uint8_t command = order[1];
  const Bytes payload(order.begin() + 4, order.end());
  // A fixed reply skips the order's effect: an overridden 13 leaves the clock alone. Only linking
  // and unlinking still count.
  if (auto fixed = overrides_.find(command); fixed != overrides_.end()) {
    if (command == 3) linked_ = true, ++links_;
    if (command == 4) linked_ = false, ++unlinks_;
    return ShortFrame(command, fixed->second);
  }
  std::tm now = China(clock_);
  switch (command) {
    case 1: {
      // Thirteen bytes filled with the kind; the copy then overwrites all but the first.
      Bytes serial(1 + sizeof serial_, serialKind_);
      std::copy(std::begin(serial_), std::end(serial_), serial.begin() + 1);
      return ShortFrame(1, serial);
    }
    case 2:
      return ShortFrame(2, model_);
    case 3:
      linked_ = true;
      ++links_;
      return ShortFrame(3, {});
    case 4:
      linked_ = false;
      ++unlinks_;
      return ShortFrame(4, {});
    case 10:
      return ShortFrame(10, firmware3_);
    case 11:
      return ShortFrame(11, productionDate_);
    case 12:
      return ShortFrame(12, {B(now.tm_hour), B(now.tm_min), B(now.tm_sec), 0});
    case 13:
      if (payload.size() < 3) return {};
      // Only the time of day changes; the date stays as China time shows it.
      now.tm_hour = payload[0], now.tm_min = payload[1], now.tm_sec = payload[2];
      clock_ = FromChina(now);
      return ShortFrame(13, {});
    case 14:
      return ShortFrame(14, {B(now.tm_year + 1900 - 2000), B(now.tm_mon + 1), B(now.tm_mday)});
    case 15:
      if (payload.size() < 3) return {};
      // The year travels as years since 2000, while tm counts from 1900: 24 becomes 124.
      now.tm_year = payload[0] + 2000 - 1900, now.tm_mon = payload[1] - 1, now.tm_mday = payload[2];
      clock_ = FromChina(now);
      return ShortFrame(15, {});
    case 20:
      return ShortFrame(20, firmware4_);
    case 21:
      custom_ = !payload.empty() && payload[0] == 1;
      return ShortFrame(21, {});
    case 27:
      if (payload.size() < 4 || payload[0] < 1 || payload[0] > 4) return {};
      users_[payload[0] - 1] = {payload[1], payload[2], payload[3]};
      return ShortFrame(27, {});
    case 28: {
      Bytes all;
      for (int i = 0; i < 4; ++i)
        for (int b : {i + 1, users_[i].sex, users_[i].age, users_[i].height}) all.push_back(B(b));
      // A number from 1 to 4 asks for one user; anything else gets all four, 16 bytes.
      if (!payload.empty() && payload[0] >= 1 && payload[0] <= 4) {
        const HealthUser& u = users_[payload[0] - 1];
        return ShortFrame(28, {payload[0], B(u.sex), B(u.age), B(u.height)});
      }
      return ShortFrame(28, all);
    }
    case 29: {
      // Highest byte first: 1709605230 goes out as 65 E6 81 6E in hex.
      const auto t = static_cast<std::uint32_t>(clock_);
      return ShortFrame(29, {B(t >> 24), B(t >> 16), B(t >> 8), B(t)});
    }
    case 30:
      if (payload.size() < 5) return {};
      zone_ = payload[0];
      // Widened first, since a top byte of 128 or more would reach the sign bit of an int. The
      // zone is stored but does not shift the clock.
      clock_ = (std::int64_t(payload[1]) << 24) | (payload[2] << 16) | (payload[3] << 8) | payload[4];
      return ShortFrame(30, {});
    default:
      return {};
  }
}

void HealthDevice::SetModel(const std::string& five) {
  std::lock_guard guard(lock_);
  model_.assign(five.begin(), five.end());
}

void HealthDevice::SetModelPayload(const Bytes& payload) {
  std::lock_guard guard(lock_);
  model_ = payload;
}

void HealthDevice::SetSerial(const std::uint8_t (&serial)[12], std::uint8_t kindByte) {
  std::lock_guard guard(lock_);
  std::copy(serial, serial + 12, serial_);
  serialKind_ = kindByte;
}

void HealthDevice::SetFirmware(const Bytes& three, const Bytes& four) {
  std::lock_guard guard(lock_);
  firmware3_ = three;
  firmware4_ = four;
}

void HealthDevice::SetProductionDate(int year, int month, int day) {
  std::lock_guard guard(lock_);
  productionDate_ = {B(year - 2000), B(month), B(day)};
}

void HealthDevice::SetClock(std::int64_t seconds) {
  std::lock_guard guard(lock_);
  clock_ = seconds;
}

void HealthDevice::SetUser(int number, const HealthUser& user) {
  std::lock_guard guard(lock_);
  if (number >= 1 && number <= 4) users_[number - 1] = user;
}

void HealthDevice::OverrideReply(std::uint8_t command, const Bytes& payload) {
  std::lock_guard guard(lock_);
  // An empty payload still gives a bare four-byte frame, not silence.
  overrides_[command] = payload;
}

void HealthDevice::SetExtraOrders(std::function<Bytes(const Bytes&)> answer) {
  std::lock_guard guard(lock_);
  extra_ = std::move(answer);
}

std::int64_t HealthDevice::Clock() const {
  std::lock_guard guard(lock_);
  return clock_;
}

int HealthDevice::TimeZone() const {
  std::lock_guard guard(lock_);
  return zone_;
}

HealthUser HealthDevice::User(int number) const {
  std::lock_guard guard(lock_);
  return number >= 1 && number <= 4 ? users_[number - 1] : HealthUser{};
}

bool HealthDevice::CustomFlag() const {
  std::lock_guard guard(lock_);
  return custom_;
}

int HealthDevice::LinkCount() const {
  std::lock_guard guard(lock_);
  return links_;
}

int HealthDevice::UnlinkCount() const {
  std::lock_guard guard(lock_);
  return unlinks_;
}

bool HealthDevice::Linked() const {
  std::lock_guard guard(lock_);
  return linked_;
}

}  // namespace sim
