/*
 * Answers serial orders as a blood-pressure monitor, in either the DLE or the short protocol, as
 * the model decides; an order in the other protocol gets an empty answer. Readings are kept per
 * user and turned into bytes only when a download is asked for, in the record layout of the model.
 * Orders that set the clock or zone change the state that later orders read back. The public
 * setters and getters take lock_, while Answer and its helpers work on the same fields and take no
 * lock themselves.
 */
#include "BloodPressureSim.h"

#include <algorithm>
#include <ctime>

#include "ShortFrame.h"

namespace sim {
namespace {
// Puts the tens in the high nibble and the units in the low one: 45 becomes 0x45. Holds for 0 to
// 99.
std::uint8_t Bcd(int v) { return static_cast<std::uint8_t>((v / 10) * 16 + v % 10); }
int FromBcd(std::uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }
// Negative zones carry their size in the low nibble under 0xF: -5 becomes 0xF5 and -12 becomes
// 0xFC, while 8 stays 0x08.
std::uint8_t ZoneByte(int zone) { return zone >= 0 ? static_cast<std::uint8_t>(zone) : static_cast<std::uint8_t>(0xF0 | -zone); }
void PutBigEndian32(Bytes& out, std::int64_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
}  // namespace

BloodPressureSim::BloodPressureSim(Model model, std::string name) : model_(model), name_(std::move(name)) {
  // Always five characters, padded with spaces or cut, because the identity replies place the name
  // without a length and the fields after it would shift.
  name_.resize(5, ' ');
}

void BloodPressureSim::SetReadings(int user, std::vector<BloodReading> readings) {
  std::lock_guard guard(lock_);
  // Any number other than 2 lands with user 1.
  users_[user == 2 ? 1 : 0] = std::move(readings);
}

std::vector<BloodReading> BloodPressureSim::Series(int count, int firstPackage) {
  std::vector<BloodReading> out;
  for (int i = 0; i < count; ++i) {
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 0;
    tm.tm_mday = 16;
    tm.tm_hour = 16;
    // Minutes run far past 59 and timegm carries them over: for i = 3 they are 571, which turns
    // 16:00 into 01:31 on the 17th. The fields are read back only after that.
    tm.tm_min = 10 + i * 187;
    ::timegm(&tm);
    BloodReading r;
    // Package numbers are one byte on the wire and wrap from 255 to 0.
    r.package = (firstPackage + i) & 0xFF;
    r.high = 100 + i % 80;
    // Every ninth reading holds 0x10, the DLE byte itself, so that it also turns up inside the
    // data.
    r.low = i % 9 == 0 ? 0x10 : 60 + i % 30;
    r.pulse = 55 + i % 50;
    r.irregular = i % 4;
    r.year = tm.tm_year + 1900;
    r.month = tm.tm_mon + 1;
    r.day = tm.tm_mday;
    r.hour = tm.tm_hour;
    r.minute = tm.tm_min;
    r.second = (i * 13) % 60;
    // Cycles through a positive, a negative and a zero zone, since the sign changes how the zone
    // is encoded.
    r.zone = i % 3 == 0 ? 8 : (i % 3 == 1 ? -5 : 0);
    out.push_back(r);
  }
  return out;
}

Bytes BloodPressureSim::LastSetTime() const {
  std::lock_guard guard(lock_);
  return setTime_;
}

Bytes BloodPressureSim::LastSetZone() const {
  std::lock_guard guard(lock_);
  return setZone_;
}

void BloodPressureSim::SetZoneByte(std::uint8_t zone) {
  std::lock_guard guard(lock_);
  zone_ = zone;
}

void BloodPressureSim::SetSerial(const std::array<std::uint8_t, 8>& serial) {
  std::lock_guard guard(lock_);
  serial_ = serial;
}

void BloodPressureSim::SetModel(const std::string& five) {
  std::lock_guard guard(lock_);
  name_ = five;
  name_.resize(5, ' ');
}

Bytes BloodPressureSim::Answer(const SerialRequest& request) {
  if (model_ == Model::kShort85X) return request.dle ? Bytes{} : AnswerShort(request);
  return request.dle ? AnswerDle(request) : Bytes{};
}

// Both layouts begin with the same four bytes and end in seven zeros. With BCD dates a record
// comes to 4 + 1 + 6 + 7 = 18 bytes, with plain numbers to 4 + 9 + 7 = 20.
Bytes BloodPressureSim::DleRecords(int user) const {
  Bytes payload;
  for (const BloodReading& r : users_[user]) {
    payload.insert(payload.end(), {static_cast<std::uint8_t>(r.package), static_cast<std::uint8_t>(r.high),
                                   static_cast<std::uint8_t>(r.low), static_cast<std::uint8_t>(r.pulse)});
    if (model_ == Model::kDle) {
      payload.push_back(static_cast<std::uint8_t>(r.irregular));
      payload.insert(payload.end(), {Bcd(r.year - 2000), Bcd(r.month), Bcd(r.day), Bcd(r.hour), Bcd(r.minute),
                                     ZoneByte(r.zone)});
      payload.insert(payload.end(), 7, 0);
    } else {
      // The two low bits become a byte each: 2 is sent as 0, 1 and 3 as 1, 1.
      payload.insert(payload.end(), {static_cast<std::uint8_t>(r.irregular & 1),
                                     static_cast<std::uint8_t>((r.irregular >> 1) & 1), 0,
                                     static_cast<std::uint8_t>(r.year - 2000), static_cast<std::uint8_t>(r.month),
                                     static_cast<std::uint8_t>(r.day), static_cast<std::uint8_t>(r.hour),
                                     static_cast<std::uint8_t>(r.minute), ZoneByte(r.zone)});
      payload.insert(payload.end(), 7, 0);
    }
  }
  return payload;
}

Bytes BloodPressureSim::AnswerDle(const SerialRequest& request) {
  switch (request.command) {
    case 0x20:  // connect start
    case 0x24:  // connect end
      return EncodeHealthDle(request.command + 1, {1});
    case 0x12: {
      Bytes p = {'S', 'P', 'H', 'Y', 0};
      p.insert(p.end(), name_.begin(), name_.end());
      p.push_back(0);
      p.insert(p.end(), {0x02, 0x10, 0x07});  // firmware
      p.insert(p.end(), {19, 5, 5});          // production date: year - 2000, month, day
      p.push_back(0);
      p.insert(p.end(), serial_.begin(), serial_.end());
      return EncodeHealthDle(0x13, p);
    }
    case 0x60:
      return EncodeHealthDle(0x61, {0, 11, 22, 33, 44, 55, 66, 77, 88});
    case 0x06: {
      Bytes p;
      for (int v : clock_) p.push_back(Bcd(v));
      return EncodeHealthDle(0x07, p);
    }
    case 0x07:
      setTime_ = request.payload;
      // Takes at most six bytes; a shorter payload leaves the remaining clock fields as they were.
      // Only kDle sends BCD here, so 0x24 means 24 there and 36 on the other model.
      for (int i = 0; i < 6 && i < static_cast<int>(request.payload.size()); ++i)
        clock_[i] = model_ == Model::kDle ? FromBcd(request.payload[i]) : request.payload[i];
      // The same reply code as for reading the clock; the single byte tells the two apart.
      return EncodeHealthDle(0x07, {1});
    case 0x16:
      return EncodeHealthDle(0x17, {zone_});
    case 0x17:
      setZone_ = request.payload;
      // The zone is the last of six bytes. A payload of another size is kept for LastSetZone and
      // acknowledged, but changes nothing.
      if (request.payload.size() == 6) zone_ = request.payload[5];
      return EncodeHealthDle(0x17, {1});
    case 0x80:
      // Each user's count is sent twice, as one byte, so it is right for up to 255 readings.
      return EncodeHealthDle(0x80, {static_cast<std::uint8_t>(users_[0].size()), static_cast<std::uint8_t>(users_[0].size()),
                                    static_cast<std::uint8_t>(users_[1].size()), static_cast<std::uint8_t>(users_[1].size())});
    case 0x18:
      return EncodeHealthDle(0x18, DleRecords(0));
    case 0x19:
      return EncodeHealthDle(0x19, DleRecords(1));
    default:
      return {};
  }
}

// A record is 7 + 4 + 1 + 4 = 16 bytes, and the download order divides by that 16 to get its
// count; change both together.
Bytes BloodPressureSim::ShortRecords(int user) const {
  Bytes payload;
  for (const BloodReading& r : users_[user]) {
    payload.insert(payload.end(), {static_cast<std::uint8_t>(r.package), static_cast<std::uint8_t>(r.high),
                                   static_cast<std::uint8_t>(r.low), static_cast<std::uint8_t>(r.pulse),
                                   static_cast<std::uint8_t>(r.irregular), 0, 0});
    PutBigEndian32(payload, ChinaSeconds(r.year, r.month, r.day, r.hour, r.minute, r.second));
    // Plain two's complement, unlike the DLE zone byte: -5 is sent as 0xFB, not 0xF5.
    payload.push_back(static_cast<std::uint8_t>(r.zone));
    payload.insert(payload.end(), 4, 0);
  }
  return payload;
}

Bytes BloodPressureSim::AnswerShort(const SerialRequest& request) {
  switch (request.command) {
    case 3:
    case 4:
      return ShortFrame(request.command, {});
    case 2: {
      Bytes p = {0x02, 0x05};
      for (char c : name_) p.push_back(static_cast<std::uint8_t>(c));
      return ShortFrame(2, p);
    }
    case 1:
      return ShortFrame(1, {0, 11, 22, 33, 44, 55, 66, 77, 88});
    case 20:
      return ShortFrame(20, {0x01, 0x02, 0x10, 0x04});
    case 29: {
      Bytes p;
      // The clock's first field is the year less 2000, hence the sum.
      PutBigEndian32(p, ChinaSeconds(2000 + clock_[0], clock_[1], clock_[2], clock_[3], clock_[4], clock_[5]));
      return ShortFrame(29, p);
    }
    case 30:
      // zone, then the seconds since 1970 big-endian
      setTime_ = request.payload;
      // A short payload is still recorded for LastSetTime, but gets no answer and leaves the clock
      // alone.
      if (request.payload.size() < 5) return {};
      // The cast makes the whole sum unsigned: a first byte of 0x80 or more, as in times after
      // January 2038, would otherwise run into the sign bit and come out negative.
      SetClockLocked(static_cast<std::int64_t>(std::uint32_t(request.payload[1]) << 24 | request.payload[2] << 16 |
                                               request.payload[3] << 8 | request.payload[4]));
      return {0x10, 30, 0x00, 0x00};
    case 31:
      return ShortFrame(31, {zone_});
    case 138:
      return ShortFrame(138, {static_cast<std::uint8_t>(users_[0].size()), static_cast<std::uint8_t>(users_[0].size()),
                                    static_cast<std::uint8_t>(users_[1].size()), static_cast<std::uint8_t>(users_[1].size())});
    case 0x8B: {
      // Users count from 1 on the wire. This check also keeps the index into users_ within its two
      // entries, and the test for empty must come first.
      if (request.payload.empty() || request.payload[0] < 1 || request.payload[0] > 2) return {};
      const Bytes records = ShortRecords(request.payload[0] - 1);
      // The length byte counts records; no sum.
      Bytes out(4 + records.size(), 0);
      out[0] = 0x10;
      out[1] = 0x8B;
      // Twelve records are 192 bytes and give 12 here.
      out[2] = static_cast<std::uint8_t>(records.size() / 16);
      std::copy(records.begin(), records.end(), out.begin() + 4);
      return out;
    }
    default:
      return {};
  }
}

void FillBloodPressureMonitor(BloodPressureSim& monitor, int readings) {
  monitor.SetReadings(1, BloodPressureSim::Series(readings, 1));
  // Half is rounded down, so 5 readings leave 2 for the second user. Packages from 100 on tell the
  // users apart while the first has fewer than 100.
  monitor.SetReadings(2, BloodPressureSim::Series(readings / 2, 100));
  monitor.SetSerial({1, 2, 3, 4, 5, 6, 7, 8});
  monitor.SetClock(static_cast<std::int64_t>(std::time(nullptr)));
}

}  // namespace sim
