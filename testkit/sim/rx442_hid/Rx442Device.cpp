/*
 * Plays the pedometer's side of both order protocols, without the transport: AnswerOrder takes a
 * frame, reads or changes the stored state, and hands back a reply command and payload for the
 * caller to frame. One mutex guards the state; public methods take it, and the Locked ones expect
 * it held because AnswerOrder calls them from inside. Records are looked up by packet number, and
 * a number nobody stored yields an empty slot's bytes. The prescription is one 46-byte block that
 * each protocol writes in four parts, cut differently, with TakePart following their order.
 */
#include "testkit/sim/rx442_hid/Rx442Device.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::int64_t kChinaAhead = 28800;

// The shift makes gmtime_r's UTC fields read as China time whatever the host's zone: 1709605230
// gives 2024-03-05 10:20:30.
std::tm China(std::int64_t seconds) {
  std::time_t shown = static_cast<std::time_t>(seconds + kChinaAhead);
  std::tm t{};
  gmtime_r(&shown, &t);
  return t;
}

void Put8(Bytes& b, unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
// Most significant byte first. Put8 keeps the low eight bits, so 3000 (0x0BB8) becomes 0B B8 here
// and 00 0B B8 from Put24; higher bits are dropped.
void Put16(Bytes& b, unsigned v) { Put8(b, v >> 8), Put8(b, v); }
void Put24(Bytes& b, unsigned v) { Put8(b, v >> 16), Put16(b, v); }
void Put32(Bytes& b, std::uint32_t v) { Put16(b, v >> 16), Put16(b, v); }
// The year goes out as an offset from 2000: 2024-03-05 is 18 03 05 in hex.
void PutDate(Bytes& b, std::int64_t seconds) {
  std::tm t = China(seconds);
  Put8(b, t.tm_year + 1900 - 2000), Put8(b, t.tm_mon + 1), Put8(b, t.tm_mday);
}
// These readers do not check lengths; AnswerOrder tests has() before it reaches them.
unsigned Be16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }
unsigned Be24(const std::uint8_t* p) { return (p[0] << 16) | Be16(p + 1); }
std::uint32_t Be32(const std::uint8_t* p) { return (std::uint32_t(Be16(p)) << 16) | Be16(p + 2); }

// Writes 15 bytes: five single settings, then two periods of begin, end and a 3-byte goal.
// ReadSettings takes the same offsets, so the two must change together.
Bytes SettingsFields(const Rx442Settings& s) {
  Bytes b;
  Put8(b, s.weight), Put8(b, s.stepwith), Put8(b, s.goalThousands), Put8(b, s.displayMode), Put8(b, s.presSwitch);
  Put8(b, s.morningBegin), Put8(b, s.morningEnd), Put24(b, s.morningGoal);
  Put8(b, s.eveningBegin), Put8(b, s.eveningEnd), Put24(b, s.eveningGoal);
  return b;
}

void ReadSettings(const std::uint8_t* p, Rx442Settings& s) {
  s.weight = p[0], s.stepwith = p[1], s.goalThousands = p[2], s.displayMode = p[3], s.presSwitch = p[4];
  s.morningBegin = p[5], s.morningEnd = p[6], s.morningGoal = int(Be24(p + 7));
  s.eveningBegin = p[10], s.eveningEnd = p[11], s.eveningGoal = int(Be24(p + 12));
}

// The same ten bytes that end SettingsFields, for the orders that read or write the periods alone.
Bytes Periods(const Rx442Settings& s) {
  Bytes b;
  Put8(b, s.morningBegin), Put8(b, s.morningEnd), Put24(b, s.morningGoal);
  Put8(b, s.eveningBegin), Put8(b, s.eveningEnd), Put24(b, s.eveningGoal);
  return b;
}

void ReadPeriods(const std::uint8_t* p, Rx442Settings& s) {
  s.morningBegin = p[0], s.morningEnd = p[1], s.morningGoal = int(Be24(p + 2));
  s.eveningBegin = p[5], s.eveningEnd = p[6], s.eveningGoal = int(Be24(p + 7));
}

// Where each prescription write part lands in the 46 wire bytes: old frames 0x5A..0x5D
// after their part byte, new parts 0..3 after 01 02 k.
struct Slice {
  int offset, length;
};
// Each table must cover the 46 bytes without gap or overlap: 12 + 12 + 12 + 10 in the old cut, 12
// + 13 + 13 + 8 in the new.
constexpr Slice kOldParts[4] = {{0, 12}, {12, 12}, {24, 12}, {36, 10}};
constexpr Slice kNewParts[4] = {{0, 12}, {12, 13}, {25, 13}, {38, 8}};

// The first item with the number wins, so a later one put under the same packet stays hidden. The
// pointer leads into the vector and holds only while lock_ is kept.
template <typename T>
const T* Find(const std::vector<T>& items, int packet) {
  for (const T& item : items)
    if (item.packet == packet) return &item;
  return nullptr;
}

}  // namespace

Rx442Device::Rx442Device(Rx442Protocol protocol) : protocol_(protocol) {}

std::int64_t Rx442Device::ChinaSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return static_cast<std::int64_t>(timegm(&t)) - kChinaAhead;
}

// The check covers the payload alone and wraps at 256: FF 02 gives 01. The count is one byte, so a
// payload may hold at most 255 bytes.
Bytes Rx442Device::OrderFrame(int command, const Bytes& payload) {
  Bytes f{0x10, static_cast<std::uint8_t>(command), static_cast<std::uint8_t>(payload.size()), 0};
  for (std::uint8_t b : payload) f[3] = static_cast<std::uint8_t>(f[3] + b);
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

// out must come in empty, since many cases append to it. On false there is no reply to send,
// though reply and out may already have been changed.
bool Rx442Device::AnswerOrder(const Bytes& frame, int& reply, Bytes& out) {
  std::lock_guard guard(lock_);
  if (frame.size() < 4) return false;
  const bool neu = protocol_ == Rx442Protocol::New;
  const int command = frame[1];
  const std::uint8_t* p = frame.data() + 4;
  // Counts the bytes really present after the header, not the count in frame[2], so has() keeps
  // the reads inside the frame.
  const std::size_t n = frame.size() - 4;
  auto has = [&](std::size_t count) { return n >= count; };
  // New orders are answered under their own number; the old-protocol cases below mostly set a
  // reply one higher.
  reply = command;
  switch (command) {
    // -- identity
    case 0x62: case 0x01:
      // Refuses an order of the other protocol. On an old device 0x01 compares true with false and
      // is turned away, while 0x62 compares false with false and passes. The other paired cases
      // use the same test.
      if ((command == 0x01) != neu) return false;
      reply = neu ? 0x01 : 0x63;
      Put8(out, 0);
      out.insert(out.end(), serial_, serial_ + 12);
      return true;
    case 0x12: case 0x02:
      if ((command == 0x02) != neu) return false;
      if (neu) {
        out = {0x00, 0x01, 'R', 'X', '4', '4', '2'};
      } else {
        reply = 0x13;
        out = {0x00, 'P', 'E', 'D', 'O', '/', 'R', 'X', '4', '4', '2', '/', 0x01, 0x02, 0x1A, 0x00};
      }
      return true;
    case 0x14:
      out = {0x01, 0x00, 0x02, 0x0B};
      return true;
    // -- settings
    case 0x30: case 0x06:
      if ((command == 0x06) != neu) return false;
      if (!neu) reply = 0x31, Put8(out, 0);
      for (std::uint8_t b : SettingsFields(settings_)) out.push_back(b);
      return true;
    case 0x32: case 0x07:
      // The old form has one byte ahead of the 15 settings bytes, which is why it needs 16 and is
      // read from p + 1.
      if ((command == 0x07) != neu || !has(neu ? 15 : 16)) return false;
      ReadSettings(p + (neu ? 0 : 1), settings_);
      if (!neu) reply = 0x33;
      Put8(out, 0);
      return true;
    // -- clock
    case 0xF0: case 0x1D:
      if ((command == 0x1D) != neu) return false;
      if (neu) {
        Put32(out, static_cast<std::uint32_t>(clock_));
      } else {
        std::tm t = China(clock_);
        reply = 0xF1;
        Put8(out, 0);
        PutDate(out, clock_);
        Put8(out, t.tm_hour), Put8(out, t.tm_min), Put8(out, t.tm_sec);
      }
      return true;
    case 0xF2: case 0x1E:
      // New is a zone byte and four bytes of seconds; old is a leading byte and six calendar
      // fields, the year counted from 2000.
      if ((command == 0x1E) != neu || !has(neu ? 5 : 7)) return false;
      if (neu) {
        timeZone_ = p[0];
        clock_ = Be32(p + 1);
      } else {
        reply = 0xF3;
        clock_ = ChinaSeconds(2000 + p[1], p[2], p[3], p[4], p[5], p[6]);
      }
      Put8(out, 0);
      return true;
    // -- prescription
    case 0x3C:
      if (neu) return false;
      reply = 0x3D;
      Put8(out, 0);
      out.insert(out.end(), prescription_.begin(), prescription_.end());
      return true;
    case 0x5A: case 0x5B: case 0x5C: case 0x5D: {
      // The command alone picks the place: 0x5C is index 2, so its 12 bytes land at offset 24. The
      // part byte in p[0] is not consulted, only skipped.
      const Slice s = kOldParts[command - 0x5A];
      if (neu || !has(1 + s.length)) return false;
      std::copy(p + 1, p + 1 + s.length, prescription_.begin() + s.offset);
      TakePart(command - 0x5A);
      Put8(out, 0);
      return true;
    }
    case 0x15:
    case 0x16: {
      if (!has(2) || p[0] != 0x01) return false;
      const int what = p[1];
      // The reply repeats the two selector bytes; a read adds its data after them, a write sends
      // nothing more.
      out = {0x01, static_cast<std::uint8_t>(what)};
      if (command == 0x15) {
        if (what == 0x01) {
          for (std::uint8_t b : Periods(settings_)) out.push_back(b);
        } else if (what == 0x03) {
          Put8(out, settings_.presSwitch);
        } else if (what == 0x02 && neu) {
          out.insert(out.end(), prescription_.begin(), prescription_.end());
        } else {
          return false;
        }
        return true;
      }
      // Two selector bytes and the ten that ReadPeriods takes.
      if (what == 0x01 && has(12)) {
        ReadPeriods(p + 2, settings_);
      } else if (what == 0x03 && has(3)) {
        settings_.presSwitch = p[2];
      } else if (what == 0x02 && neu && has(3) && p[2] <= 3) {
        // p[2] counts the parts still to follow, so it runs backwards: 3 is the first part, at
        // offset 0, and 0 the last, at offset 38. The p[2] <= 3 test above keeps the index within
        // the table.
        const Slice s = kNewParts[3 - p[2]];
        if (!has(3 + s.length)) return false;
        std::copy(p + 3, p + 3 + s.length, prescription_.begin() + s.offset);
        TakePart(3 - p[2]);
      } else {
        return false;
      }
      return true;
    }
    // -- saving the running records
    case 0x40: case 0x44: case 0x42:
      if (neu) return false;
      // Both protocols share these counters: 0x40, 0x44 and 0x42 here raise the same ones as
      // selectors 2, 3 and 1 of order 0x66, so SaveCount reads alike for either.
      ++saves_[command == 0x40 ? 0 : command == 0x44 ? 1 : 2];
      reply = command + 1;
      Put8(out, 0);
      return true;
    case 0x66:
      if (!neu || !has(2) || p[0] != 0x01 || p[1] < 1 || p[1] > 3) return false;
      ++saves_[p[1] == 0x02 ? 0 : p[1] == 0x03 ? 1 : 2];
      out = {0x01, p[1]};
      return true;
    // -- battery, binding, link
    case 0x22:
      reply = 0x23;
      Put8(out, 0), Put16(out, voltageCount_);
      return true;
    case 0x08:
      out = {0, 0, 0, static_cast<std::uint8_t>(batteryFirst_), static_cast<std::uint8_t>(batterySecond_), 0, 0};
      return true;
    case 0x38:
      reply = 0x39;
      out.assign(14, 0);
      out[1] = bound_ ? 1 : 0;
      return true;
    case 0x3A:
      if (!has(2)) return false;
      // Only 1 binds; another value in the second byte unbinds.
      bound_ = p[1] == 1;
      reply = 0x3B;
      Put8(out, 0);
      return true;
    case 0x03:
      ++links_;
      Put8(out, 0);
      return true;
    case 0x24: case 0x04:
      if ((command == 0x04) != neu) return false;
      ++unlinks_;
      if (!neu) reply = 0x25;
      Put8(out, 0);
      return true;
    case 0x0B:
      Put8(out, maker_);
      return true;
    case 0x0C: case 0x0D: case 0x10:
      Put8(out, 0);
      return true;
    case 0x13:
      // Counted but left unanswered, so BootReadyCount is how a caller learns that it came.
      ++bootReady_;
      return false;
    // -- records
    case 0x46: case 0x69:
      if ((command == 0x69) != neu) return false;
      if (!neu) reply = 0x47;
      out = {0, 0, static_cast<std::uint8_t>(countDays_)};
      // Hours take two bytes because their ring of 744 does not fit in one; days and results, with
      // rings of 31, do.
      Put16(out, countHours_);
      out.push_back(0);
      Put8(out, countResults_);
      return true;
    case 0x52: case 0x50: case 0x54:
      // Old packet orders carry the number after a leading byte, new ones at the very start. The
      // old form must be four bytes long although just p[1] and p[2] are read.
      if (neu || !has(4)) return false;
      reply = command + 1;
      out = command == 0x52 ? HourPacketLocked(int(Be16(p + 1))) : command == 0x50 ? DayPacketLocked(int(Be16(p + 1)))
                                                                            : ResultPacketLocked(int(Be16(p + 1)));
      return true;
    case 0x80: case 0x81: case 0x82:
      if (!neu || !has(2)) return false;
      out = command == 0x80 ? HourPacketLocked(int(Be16(p))) : command == 0x81 ? DayPacketLocked(int(Be16(p)))
                                                                         : ResultPacketLocked(int(Be16(p)));
      return true;
    default:
      return false;
  }
}

// 15 bytes in the new protocol, 16 in the old, which has a leading 0 and spells the start as date
// and hour instead of seconds.
Bytes Rx442Device::HourPacketLocked(int packet) const {
  const bool neu = protocol_ == Rx442Protocol::New;
  const Rx442Hour* h = Find(hours_, packet);
  Bytes b;
  if (!neu) Put8(b, 0);
  Put16(b, Echo(packet, !h));
  if (!h) {
    b.resize(neu ? 15 : 16, 0);
    // An empty slot keeps the full length: 0xFF fills the four bytes of the start time, and the
    // minutes and steps stay 0.
    std::fill(b.begin() + (neu ? 2 : 3), b.begin() + (neu ? 6 : 7), 0xFF);
    return b;
  }
  if (neu) {
    Put32(b, static_cast<std::uint32_t>(h->start));
  } else {
    PutDate(b, h->start);
    Put8(b, China(h->start).tm_hour);
  }
  Put16(b, h->totalMinutes), Put16(b, h->paceAMinutes), Put16(b, h->paceBMinutes), Put24(b, h->steps);
  return b;
}

Bytes Rx442Device::DayPacketLocked(int packet) const {
  const bool neu = protocol_ == Rx442Protocol::New;
  const Rx442Day* d = Find(days_, packet);
  Bytes b;
  if (!neu) Put8(b, 0);
  Put16(b, Echo(packet, !d));
  if (!d) {
    // Both layouts come to 43 bytes, as the old leading 0 and 3-byte date match the new 4-byte
    // time. resize fills only what it adds, so the packet number already written survives.
    b.resize(43, 0xFF);
    return b;
  }
  if (neu) {
    Put32(b, static_cast<std::uint32_t>(d->day));
  } else {
    PutDate(b, d->day);
  }
  Put24(b, d->steps), Put24(b, d->distance), Put16(b, d->minutes), Put24(b, d->calories);
  Put16(b, d->exercise), Put24(b, d->fast), Put24(b, d->remaining), Put16(b, 0);
  Put24(b, d->morningGoal), Put8(b, d->morningBegin), Put8(b, d->morningEnd), Put24(b, d->morningSteps);
  Put24(b, d->eveningGoal), Put8(b, d->eveningBegin), Put8(b, d->eveningEnd), Put24(b, d->eveningSteps);
  return b;
}

Bytes Rx442Device::ResultPacketLocked(int packet) const {
  const bool neu = protocol_ == Rx442Protocol::New;
  const Rx442Result* r = Find(results_, packet);
  Bytes b;
  Put8(b, 0);
  if (neu) {
    // One byte here against two in the old layout, so an unechoed 0xFFFF shows as FF.
    Put8(b, Echo(packet, !r));
    Put16(b, r ? r->recipe : 0xFFFF), Put8(b, r ? r->taskBits : 0);
    if (r) Put32(b, static_cast<std::uint32_t>(r->day)); else Put32(b, 0xFFFFFFFF);
    Put8(b, r ? r->taskCount : 0), Put8(b, r ? r->taskBits : 0);
  } else {
    Put16(b, Echo(packet, !r));
    Put16(b, r ? r->recipe : 0xFFFF), Put8(b, r ? r->taskBits : 0xFF);
    // The commas make the three bytes one statement, so all of them belong to the else.
    if (r) PutDate(b, r->day); else Put8(b, 0xFF), Put8(b, 0xFF), Put8(b, 0xFF);
    Put8(b, r ? r->taskCount : 0xFF);
  }
  // The fields end after 11 bytes (new) or 10 (old); zeros fill the rest, in empty slots too.
  b.resize(51, 0);
  return b;
}

// Takes the lock for callers outside; AnswerOrder, which already holds it, must call the Locked
// form, as the mutex is not recursive.
Bytes Rx442Device::HourPacket(int packet) const {
  std::lock_guard guard(lock_);
  return HourPacketLocked(packet);
}

Bytes Rx442Device::DayPacket(int packet) const {
  std::lock_guard guard(lock_);
  return DayPacketLocked(packet);
}

Bytes Rx442Device::ResultPacket(int packet) const {
  std::lock_guard guard(lock_);
  return ResultPacketLocked(packet);
}

std::vector<Bytes> Rx442Device::PrescriptionParts() const {
  std::lock_guard guard(lock_);
  std::vector<Bytes> parts;
  for (int k = 0; k < 4; ++k) {
    const Slice s = kOldParts[k];
    // The leading byte counts down 3, 2, 1, 0, so the payloads are 13, 13, 13 and 11 bytes long
    // and can be sent in order as 0x5A to 0x5D.
    Bytes part{static_cast<std::uint8_t>(3 - k)};
    part.insert(part.end(), prescription_.begin() + s.offset, prescription_.begin() + s.offset + s.length);
    parts.push_back(part);
  }
  return parts;
}

// ---- contents

#define RX442_LOCKED std::lock_guard guard(lock_)
void Rx442Device::SetSerial(const std::uint8_t (&serial)[12]) { RX442_LOCKED; std::memcpy(serial_, serial, 12); }
void Rx442Device::SetClock(std::int64_t seconds) { RX442_LOCKED; clock_ = seconds; }
void Rx442Device::SetSettings(const Rx442Settings& s) { RX442_LOCKED; settings_ = s; }
void Rx442Device::SetVoltageCount(int count) { RX442_LOCKED; voltageCount_ = count; }
void Rx442Device::SetBattery(int first, int second) { RX442_LOCKED; batteryFirst_ = first, batterySecond_ = second; }
void Rx442Device::SetMaker(int code) { RX442_LOCKED; maker_ = code; }
void Rx442Device::SetBound(bool bound) { RX442_LOCKED; bound_ = bound; }
void Rx442Device::SetPrescription(const std::vector<std::uint8_t>& raw) {
  RX442_LOCKED;
  prescription_ = raw;
  // Exactly 46 bytes are kept, a longer block cut and a shorter one filled with zeros, because the
  // part writes copy to fixed offsets without checking the size.
  prescription_.resize(46, 0);
}
void Rx442Device::PutHour(const Rx442Hour& h) { RX442_LOCKED; hours_.push_back(h); }
void Rx442Device::PutDay(const Rx442Day& d) { RX442_LOCKED; days_.push_back(d); }
void Rx442Device::PutResult(const Rx442Result& r) { RX442_LOCKED; results_.push_back(r); }
void Rx442Device::SetEchoInEmptySlots(bool echo) { RX442_LOCKED; echoEmpty_ = echo; }
void Rx442Device::SetPacketCounts(int days, int hours, int results) {
  RX442_LOCKED;
  countDays_ = days, countHours_ = hours, countResults_ = results;
}
// The guard lives to the end of the body, so the returned copy is made before the lock is let go;
// the getters below rely on this too.
std::int64_t Rx442Device::Clock() const { RX442_LOCKED; return clock_; }
int Rx442Device::TimeZone() const { RX442_LOCKED; return timeZone_; }
Rx442Settings Rx442Device::Settings() const { RX442_LOCKED; return settings_; }
std::vector<std::uint8_t> Rx442Device::Prescription() const { RX442_LOCKED; return prescription_; }
// Also true before the first write, since the count starts at 0. An open write holds 1 to 3 and
// one out of order -1.
bool Rx442Device::PrescriptionWhole() const { RX442_LOCKED; return presPartsTaken_ == 0; }

// Parts 0, 1, 2, 3 move the count through 1, 2, 3 to 4, which becomes 0. Parts 0, 2 leave -1,
// which no part number equals, so only a new part 0 recovers. The bytes were stored by the caller
// in either case.
void Rx442Device::TakePart(int part) {
  // A first part begins a write; any other continues the one under way only in order.
  presPartsTaken_ = part == 0 || part == presPartsTaken_ ? part + 1 : -1;
  if (presPartsTaken_ == 4) presPartsTaken_ = 0;
}
// Only 0xAA reads as on; the default 0x55 and other values read as off.
bool Rx442Device::PrescriptionSwitchOn() const { RX442_LOCKED; return settings_.presSwitch == 0xAA; }
bool Rx442Device::Bound() const { RX442_LOCKED; return bound_; }
// An index outside 0 to 2 gives 0 instead of reading past the array.
int Rx442Device::SaveCount(int what) const { RX442_LOCKED; return what >= 0 && what < 3 ? saves_[what] : 0; }
int Rx442Device::LinkCount() const { RX442_LOCKED; return links_; }
int Rx442Device::UnlinkCount() const { RX442_LOCKED; return unlinks_; }
int Rx442Device::BootReadyCount() const { RX442_LOCKED; return bootReady_; }
#undef RX442_LOCKED

}  // namespace sim
