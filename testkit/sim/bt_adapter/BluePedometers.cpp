/*
 * Answers pedometer orders from settings and step records loaded beforehand. BluePedometer::Answer
 * logs the frame, handles the common settings, clock and identity orders, and hands other commands
 * to the model's AnswerSteps while still holding lock_. The RX868 family sums its day totals from
 * hour records at each request, whereas the RX988 looks up stored records by package number. The
 * clock in common_ decides which RX868 hours count as finished, so clock and hours have to agree.
 * The RX442 stands apart: it joins whole record frames into one stream and sends that in chunks.
 */
#include "BluePedometers.h"

#include <algorithm>
#include <ctime>
#include <string>

namespace sim {
namespace {

// Writes the high byte first and drops bits above `width` bytes: 3000 in two bytes becomes 0B B8.
void Put(Bytes& b, int value, int width) {
  for (int i = width - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
// Reads high byte first. Bytes past the end count as zero, so a short payload yields a value
// instead of an overrun.
int Get(const Bytes& b, std::size_t at, int width) {
  int v = 0;
  for (int i = 0; i < width; ++i) v = v << 8 | (at + i < b.size() ? b[at + i] : 0);
  return v;
}
// A one-piece answer: pieces-to-follow 0, then the data.
std::vector<Bytes> Short(std::uint8_t reply, Bytes data) {
  data.insert(data.begin(), 0);
  return {DeviceFrame(reply, data)};
}

// The machine-information order's answer: "PEDO/<model>/" and three version bytes.
std::vector<Bytes> MachineInfoReply(const char* model, const Bytes& version) {
  const std::string text = std::string("PEDO/") + model + "/";
  Bytes d(text.begin(), text.end());
  d.insert(d.end(), version.begin(), version.end());
  return Short(0x13, d);
}

}  // namespace

// The hour is added after the date is converted, so it may run past 23: 1 January 1970 with hour
// 24 gives 24, the midnight that starts 2 January. timegm keeps the machine's time zone out of it.
long long HourIndex(int year, int month, int day, int hour) {
  std::tm t{};
  t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = day;
  return static_cast<long long>(timegm(&t)) / 3600 + hour;
}

// The inverse of HourIndex for hours 0 to 23; hour 24 comes back as hour 0 of the next day.
CalendarHour HourAt(long long index) {
  const std::time_t seconds = static_cast<std::time_t>(index * 3600);
  std::tm t{};
  gmtime_r(&seconds, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour};
}

// --- the orders every Bluetooth pedometer answers ---

BlueCommon BluePedometer::Common() const {
  std::lock_guard guard(lock_);
  return common_;
}

// Replaces the whole set, so a caller changing one field starts from Common(). An order answered
// between the two calls loses its changes.
void BluePedometer::SetCommon(const BlueCommon& c) {
  std::lock_guard guard(lock_);
  common_ = c;
}

std::vector<Bytes> BluePedometer::Requests() const {
  std::lock_guard guard(lock_);
  return requests_;
}

std::vector<Bytes> BluePedometer::Answer(const Bytes& frame) {
  // The tap runs before lock_ is taken, so it can call Common or SetCommon without deadlocking on
  // the non-recursive mutex. The min keeps the iterator in range for frames of two or three bytes.
  if (frame.size() > 1) tap_.Seen(frame[1], Bytes(frame.begin() + std::min<std::size_t>(4, frame.size()), frame.end()));
  std::lock_guard guard(lock_);
  // Logged before the checks, so Requests() also holds frames that get no answer.
  requests_.push_back(frame);
  if (frame.size() < 4 || frame[0] != 0x1A) return {};
  const std::uint8_t command = frame[1];
  const Bytes payload(frame.begin() + 4, frame.end());
  BlueCommon& c = common_;
  const int goalWidth = NewerLayout() ? 3 : 2;
  switch (command) {
    case 0x30: {
      Bytes d{static_cast<std::uint8_t>(c.weight), static_cast<std::uint8_t>(c.stepwith),
              static_cast<std::uint8_t>(c.presSwitch), static_cast<std::uint8_t>(c.goalThousands),
              static_cast<std::uint8_t>(c.morningBegin), static_cast<std::uint8_t>(c.morningEnd)};
      // The goal width shifts all that follows: the answer has 9 + 2 * width data bytes, 13 in the
      // older layout and 15 in the newer.
      Put(d, c.morningGoal, goalWidth);
      d.push_back(static_cast<std::uint8_t>(c.eveningBegin));
      d.push_back(static_cast<std::uint8_t>(c.eveningEnd));
      Put(d, c.eveningGoal, goalWidth);
      d.push_back(static_cast<std::uint8_t>(c.displayMode));
      return Short(0x31, d);
    }
    case 0x32: {
      // A write has one leading byte more than the read answer, hence 14 or 16 bytes. The last
      // index used is 9 + 2 * width, 13 or 15, so the two size checks cover each access below.
      const int goalWidth = payload.size() >= 16 ? 3 : 2;  // the write says which layout it uses
      if (payload.size() < 14) return Short(0x33, {0});
      c.weight = payload[1], c.stepwith = payload[2], c.presSwitch = payload[3], c.goalThousands = payload[4];
      c.morningBegin = payload[5], c.morningEnd = payload[6], c.morningGoal = Get(payload, 7, goalWidth);
      c.eveningBegin = payload[7 + goalWidth], c.eveningEnd = payload[8 + goalWidth];
      c.eveningGoal = Get(payload, 9 + goalWidth, goalWidth);
      c.displayMode = payload[9 + 2 * goalWidth];
      return Short(0x33, {1});
    }
    case 0x34: return Short(0x35, {static_cast<std::uint8_t>(c.displayMode)});
    case 0x36:
      c.displayMode = Get(payload, 1, 1);
      return Short(0x37, {1});
    case 0x3C: return MultiPiece(0x3D, c.prescription, 4);
    case 0x3E: {
      const int toFollow = Get(payload, 0, 1);
      // The count of pieces to follow picks the place, not the order of arrival: 3 goes to offset
      // 0, 2 to 15, 1 to 30 and 0 to 45. A count above 3 would give a negative offset into the
      // 60-byte buffer.
      if (toFollow > 3 || payload.size() < 16) return {};
      std::copy(payload.begin() + 1, payload.begin() + 16, presIncoming_.begin() + 15 * (3 - toFollow));
      // The piece with nothing to follow commits the buffer and is the one that gets an answer;
      // until then the old prescription stays readable.
      if (toFollow != 0) return {};
      c.prescription = presIncoming_;
      return Short(0x3F, {1});
    }
    case 0x44: return Short(0x45, {1});
    case 0x12: return MachineInfoReply(ModelText(), VersionBytes());
    case 0x60: {
      Bytes d{0, 0, 0, 0};
      d.insert(d.end(), std::begin(c.serial), std::end(c.serial));
      return Short(0x61, d);
    }
    case 0xF0:
      return Short(0xF1, {static_cast<std::uint8_t>(c.year - 2000), static_cast<std::uint8_t>(c.month),
                          static_cast<std::uint8_t>(c.day), static_cast<std::uint8_t>(c.hour),
                          static_cast<std::uint8_t>(c.minute), static_cast<std::uint8_t>(c.second)});
    case 0xF2:
      // Byte 0 is skipped and the clock sits in bytes 1 to 6, the year counted from 2000. A
      // shorter payload is refused with 0 and leaves the clock as it was.
      if (payload.size() < 7) return Short(0xF3, {0});
      c.year = payload[1] + 2000, c.month = payload[2], c.day = payload[3];
      c.hour = payload[4], c.minute = payload[5], c.second = payload[6];
      return Short(0xF3, {1});
    case 0x22: {
      Bytes d;
      Put(d, c.batteryCount, 2);
      return Short(0x23, d);
    }
    case 0x24: return Short(0x25, {1});
    // Runs with lock_ held: an override reads common_ directly, since calling Common() here would
    // lock the same mutex twice.
    default: return AnswerSteps(command, payload);
  }
}

// --- RX868 / RX862 ---

Rx868Device::Rx868Device(Rx868Kind kind) : kind_(kind) {}

// `first` fixes both the oldest hour that can be asked for and the hour that owns `firstPackage`,
// so the three values are replaced together under the lock.
void Rx868Device::SetHours(const std::vector<BlueHour>& hours, long long first, int firstPackage) {
  std::lock_guard guard(lock_);
  hours_ = hours;
  first_ = first;
  firstPackage_ = firstPackage;
}

// The second modulo lifts negative remainders: with firstPackage_ 100, an hour 101 before first_
// gives -1, which becomes package 743.
int Rx868Device::PackageOf(long long start) const {
  return static_cast<int>(((firstPackage_ + (start - first_)) % kRing + kRing) % kRing);
}

Rx868Device::Totals Rx868Device::RunningTotals(long long start) const {
  // Steps back to the latest 02:00. Index 25, 01:00 on the second day, lies 23 hours into its
  // device day and goes back to 2; index 26 is itself a day's first hour.
  const long long dayFirst = start - (((start - 2) % 24) + 24) % 24;  // device days begin at 02:00
  Totals t;
  for (const BlueHour& h : hours_) {
    if (h.start < dayFirst || h.start > start) continue;
    t.steps += h.steps, t.calories10 += h.calories10, t.ticks += h.ticks, t.exercise10 += h.exercise10;
    t.fast += h.fast, t.effective += h.effective, t.morning += h.morning, t.evening += h.evening;
  }
  return t;
}

// The device day's last hour starts 23 hours after its first, so the running totals there are the
// whole day's. For a day still running they cover the hours recorded so far.
Rx868Device::Totals Rx868Device::DayTotals(long long dayFirstHour) const {
  return RunningTotals(dayFirstHour + 23);
}

// Takes goals and periods from the present settings, not those in force at the stamped hour. The
// caller holds lock_, as common_ is read here.
Bytes Rx868Device::ThreePieceData(const Totals& t, const CalendarHour& stamp, int d40, int d41, int d42) const {
  Bytes d;
  Put(d, t.steps, 3), Put(d, t.calories10, 3), Put(d, t.ticks, 3), Put(d, t.exercise10, 2);
  d.push_back(static_cast<std::uint8_t>(YearByte(stamp.year)));
  d.push_back(static_cast<std::uint8_t>(stamp.month));
  d.push_back(static_cast<std::uint8_t>(stamp.day));
  Put(d, t.fast, 3), Put(d, t.effective, 3);
  Put(d, common_.morningGoal, 2), d.push_back(common_.morningBegin), d.push_back(common_.morningEnd);
  Put(d, t.morning, 3);
  Put(d, common_.eveningGoal, 2), d.push_back(common_.eveningBegin), d.push_back(common_.eveningEnd);
  Put(d, t.evening, 3);
  // These six zero bytes fill offsets 34 to 39, which puts d40 at index 40 as its name says.
  Put(d, 0, 2), d.push_back(0), d.push_back(0);  // no prescription
  Put(d, 0, 2);
  d.push_back(static_cast<std::uint8_t>(d40));
  d.push_back(static_cast<std::uint8_t>(d41));
  d.push_back(static_cast<std::uint8_t>(d42));
  return d;
}

// Builds exactly 30 bytes, with the package number at offsets 26 and 27. Unlike the three-piece
// form it carries the stamp's hour but no walking goals.
Bytes Rx868Device::TwoPieceData(const Totals& t, const CalendarHour& stamp, int package, int minute,
                                int second) const {
  Bytes d;
  Put(d, t.steps, 3), Put(d, t.calories10, 3), Put(d, t.ticks, 3), Put(d, t.exercise10, 2);
  d.push_back(static_cast<std::uint8_t>(YearByte(stamp.year)));
  d.push_back(static_cast<std::uint8_t>(stamp.month));
  d.push_back(static_cast<std::uint8_t>(stamp.day));
  d.push_back(static_cast<std::uint8_t>(stamp.hour));
  Put(d, t.fast, 3), Put(d, t.effective, 3);
  d.push_back(0x11);          // period status
  Put(d, 0, 2), d.push_back(0), d.push_back(0);
  Put(d, package, 2);
  d.push_back(static_cast<std::uint8_t>(minute));
  d.push_back(static_cast<std::uint8_t>(second));
  return d;
}

std::vector<Bytes> Rx868Device::AnswerSteps(std::uint8_t command, const Bytes& payload) {
  const long long now = NowIndex();
  const Bytes empty(45, 0);
  switch (command) {
    case 0x50:
      // The payload size alone picks the form. A record is named by the hour at which it ends, so
      // hour 3 covers walking from 02:00 to 03:00, and hour 24 reads the hour from 23:00 while the
      // answer keeps the requested date.
      if (payload.size() == 5) {  // one hour by date; hour 24 is midnight
        const long long end = HourIndex(2000 + payload[1], payload[2], payload[3], 0) + payload[4];
        // `end` may equal `now`, as that hour has just finished; a later one is unfinished and
        // gets the all-zero record.
        if (end - 1 < first_ || end > now) return MultiPiece(0x51, empty, 3);
        const CalendarHour date{2000 + payload[1], payload[2], payload[3], 0};
        return MultiPiece(0x51, ThreePieceData(RunningTotals(end - 1), date, 0, 0, payload[4]), 3);
      } else {  // one hour by package
        const int package = Get(payload, 5, 2) % kRing;
        // Finds the first hour at or after first_ that owns the package, then moves on a ring at a
        // time while the later hour is finished too, so the newest holder wins. With start 1000
        // and now 1800 it settles on 1744.
        long long start = first_ + ((package - firstPackage_) % kRing + kRing) % kRing;
        while (start + kRing < now) start += kRing;
        // A package whose hour is still running or to come has no record, which FF in the first
        // byte marks.
        if (start >= now || start < first_) {
          Bytes none(30, 0);
          none[0] = 0xFF;
          return MultiPiece(0x51, none, 2);
        }
        // The stamp is the hour's end, so the hour from 23:00 is dated 00:00 of the next day.
        return MultiPiece(0x51, TwoPieceData(RunningTotals(start), HourAt(start + 1), package, 0, 0), 2);
      }
    case 0x52: {  // one device day by date
      const long long dayFirst = HourIndex(2000 + Get(payload, 1, 1), Get(payload, 2, 1), Get(payload, 3, 1), 2);
      // A day is refused when it ended before the records begin or has not started yet; a partly
      // recorded day is answered with what there is.
      if (dayFirst + 24 <= first_ || dayFirst > now) return MultiPiece(0x53, empty, 3);
      const CalendarHour date = HourAt(dayFirst);
      return MultiPiece(0x53, ThreePieceData(DayTotals(dayFirst), date, 0, 0, 0), 3);
    }
    case 0x54: {
      const CalendarHour clock{common_.year, common_.month, common_.day, common_.hour};
      // Includes the unfinished hour, which the record orders above leave out.
      const Totals t = RunningTotals(now);
      if (kind_ == Rx868Kind::Rx868Older)
        return MultiPiece(0x55, ThreePieceData(t, clock, common_.hour, common_.minute, common_.second), 3);
      return MultiPiece(0x55, TwoPieceData(t, clock, PackageOf(now), common_.minute, common_.second), 2);
    }
    case 0x42: return Short(0x43, {1});
    default: return {};
  }
}

// --- RX988 ---

void Rx988Device::SetRecords(const std::vector<Rx988Day>& days, const std::vector<Rx988Hour>& hours,
                             int newestDay, int newestHour) {
  // Records are kept as given, in no required order: the lookups scan the whole list, and where
  // two share a package the later one is sent.
  std::lock_guard guard(lock_);
  days_ = days, hours_ = hours, newestDay_ = newestDay, newestHour_ = newestHour;
}

// Any command other than 0x40 returns the 0x42 count.
int Rx988Device::Saves(int command) const {
  std::lock_guard guard(lock_);
  return command == 0x40 ? saves40_ : saves42_;
}

std::vector<Bytes> Rx988Device::AnswerSteps(std::uint8_t command, const Bytes& payload) {
  switch (command) {
    case 0x50: {
      const int package = Get(payload, 6, 1);
      // Starts as the "no record" answer: zeros with FF at offset 11, where a found record has its
      // year.
      Bytes d(30, 0);
      d[11] = 0xFF;
      for (const Rx988Day& r : days_) {
        if (r.package != package) continue;
        d.clear();
        Put(d, r.steps, 3), Put(d, r.calories10, 3), Put(d, r.ticks, 3), Put(d, r.exercise10, 2);
        d.push_back(r.year - 2000), d.push_back(r.month), d.push_back(r.day), d.push_back(0);
        Put(d, r.fast, 3), Put(d, r.effective, 3), d.push_back(r.status);
        Put(d, r.recipe, 2), d.push_back(r.taskBits), d.push_back(r.taskCount);
      }
      return MultiPiece(0x51, d, 2);
    }
    case 0x52: {
      const int package = Get(payload, 5, 2);
      Bytes d;
      Put(d, package, 2);
      // Both outcomes have 15 bytes and echo the package; without a record the other 13 are FF.
      d.resize(15, 0xFF);
      for (const Rx988Hour& r : hours_) {
        if (r.package != package) continue;
        d.resize(2);
        d.push_back(r.year - 2000), d.push_back(r.month), d.push_back(r.day), d.push_back(r.hour);
        Put(d, r.minutes, 2), Put(d, r.pace1, 2), Put(d, r.pace2, 2), Put(d, r.steps, 3);
      }
      return MultiPiece(0x53, d, 1);
    }
    case 0x46: {
      Bytes d{0, static_cast<std::uint8_t>(newestDay_)};
      Put(d, newestHour_, 2);
      return MultiPiece(0x47, d, 1);
    }
    case 0x38: return Short(0x39, {static_cast<std::uint8_t>(common_.bound ? 1 : 0)});
    case 0x3A:
      // Only 1 binds. Any other value, or a missing byte, unbinds.
      common_.bound = Get(payload, 1, 1) == 1;
      return Short(0x3B, {1});
    case 0x40: ++saves40_; return Short(0x41, {1});
    case 0x42: ++saves42_; return Short(0x43, {1});
    default: return {};
  }
}

// --- RX442 through the adapter ---

namespace {

void Append(Bytes& stream, const Bytes& more) { stream.insert(stream.end(), more.begin(), more.end()); }

}  // namespace

std::vector<int> Rx442BtDevice::Commands() const {
  std::lock_guard guard(commandsLock_);
  return commands_;
}

std::vector<Bytes> Rx442BtDevice::Answer(const Bytes& frame) {
  // The adapter's identification asks every device behind it in the newer pedometers'
  // frame; the RX442 answers that one order in it as they do.
  if (frame.size() >= 4 && frame[0] == 0x1A && frame[1] == 0x12) {
    {
      // The lock covers just the log entry and is released before the answer is built.
      std::lock_guard guard(commandsLock_);
      commands_.push_back(0x12);
    }
    return MachineInfoReply("RX442", {0x01, 0x00, 0x05});
  }
  if (frame.size() < 4 || frame[0] != 0x10) return {};
  const std::uint8_t command = frame[1];
  {
    std::lock_guard guard(commandsLock_);
    commands_.push_back(command);
  }
  Bytes stream;
  switch (command) {
    case 0x90:  // every hour record, 20 bytes each
      for (int p = 0; p < kHourRing; ++p) Append(stream, OrderFrame(0x91, HourPacket(p)));
      break;
    case 0x92:  // every day record: its 42 bytes in three parts of 14, each after a 00
      for (int p = 0; p < kDayRing; ++p) {
        const Bytes day = DayPacket(p);
        for (int part = 0; part < 3; ++part) {
          Bytes payload{0};
          // Skips the packet's byte 0 and takes bytes 1-14, 15-28 and 29-42, so DayPacket has to
          // give at least 43 bytes.
          payload.insert(payload.end(), day.begin() + 1 + 14 * part, day.begin() + 15 + 14 * part);
          Append(stream, OrderFrame(0x93, payload));
        }
      }
      break;
    case 0x94:  // every prescription result, 70 bytes each
      for (int p = 0; p < kResultRing; ++p) {
        Bytes result = ResultPacket(p);
        // Forces 66 bytes, which with the four header bytes makes the 70 of a result frame.
        result.resize(66, 0);
        Append(stream, OrderFrame(0x95, result));
      }
      break;
    case 0x3C: {
      const std::vector<Bytes> parts = PrescriptionParts();
      for (std::size_t k = 0; k < parts.size(); ++k) Append(stream, OrderFrame(0x5A + static_cast<int>(k), parts[k]));
      break;
    }
    default: {
      int reply = 0;
      Bytes payload;
      // Orders without a special Bluetooth form go to the shared RX442 model; when it declines,
      // nothing is sent.
      if (!AnswerOrder(frame, reply, payload)) return {};
      stream = OrderFrame(reply, payload);
    }
  }
  return Chunks(stream);
}

}  // namespace sim
