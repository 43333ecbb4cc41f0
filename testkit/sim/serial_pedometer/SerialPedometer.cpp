/*
 * Plays a serial pedometer on a pseudo-terminal. Bytes from the line go through OnBytes into the
 * frame reader; each frame with a good checksum is logged, shown to the tap, held if a test asks
 * for it, turned into a payload by Answer and sent by Reply, which applies the fault that is due.
 * Answer and the packet builders use state_ without locking, so their caller must hold lock_. The
 * lock is given up while a request is held and while a reply is paced or sent, so the logs can be
 * read meanwhile.
 */
#include "SerialPedometer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <thread>

#include "ChinaClock.h"

namespace sim {
namespace {

void Put16(Bytes& b, int v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void Put24(Bytes& b, int v) {
  b.push_back(static_cast<std::uint8_t>(v >> 16));
  Put16(b, v);
}
// An unused slot has FF in all three bytes; otherwise the year is sent as years since 2000, so
// 2025 becomes hex 19.
void PutDate(Bytes& b, bool used, const SimDate& d) {
  if (!used) {
    b.insert(b.end(), {0xFF, 0xFF, 0xFF});
    return;
  }
  b.push_back(static_cast<std::uint8_t>(d.year - 2000));
  b.push_back(static_cast<std::uint8_t>(d.month));
  b.push_back(static_cast<std::uint8_t>(d.day));
}

// Calendar steps back from the device clock, in UTC so no zone shifts a day.
std::tm Shift(const int clock[6], long long hoursBack) {
  std::tm t{};
  // The clock keeps two digits of the year while tm_year counts from 1900, so 25 becomes 125.
  // Minutes and seconds stay zero, so results fall on full hours.
  t.tm_year = 100 + clock[0];
  t.tm_mon = clock[1] - 1;
  t.tm_mday = clock[2];
  t.tm_hour = clock[3];
  std::time_t at = ::timegm(&t) - hoursBack * 3600;
  std::tm out{};
  ::gmtime_r(&at, &out);
  return out;
}

SimDate DateOf(const std::tm& t) { return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday}; }

std::array<std::uint8_t, 3> CodeBytes(const std::string& code) {
  std::array<std::uint8_t, 3> out{};
  // Two hex digits make a byte, so "0bd404" gives 0B D4 04. A shorter code leaves the remaining
  // bytes zero, and an odd last digit is ignored.
  for (int i = 0; i < 3 && code.size() >= static_cast<std::size_t>(2 * i + 2); ++i)
    out[i] = static_cast<std::uint8_t>(std::strtoul(code.substr(2 * i, 2).c_str(), nullptr, 16));
  return out;
}

}  // namespace

SerialPedometer::SerialPedometer(const SimModel& model, const std::string& firmwareCode)
    : model_(model), firmware_(firmwareCode) {
  state_.version = CodeBytes(firmwareCode);
  state_.days.resize(model.dayRing);
  state_.hours.resize(model.hourRing);
  state_.presDays.resize(model.presRing);
  // The prescription the device comes with: number 10, one 30-minute task.
  Bytes p;
  // The parts below add up to 46 bytes (2 + 16 + 8 + 16 + 2 + 2), the same number that command
  // 0x3E copies in, so both must change together.
  Put16(p, 10);
  Put16(p, 30 * 960);
  for (int t = 1; t < 8; ++t) Put16(p, 0);
  for (int t = 0; t < 8; ++t) p.push_back(90);
  for (int t = 0; t < 8; ++t) p.insert(p.end(), {22, 23});
  p.insert(p.end(), {1, 130});
  Put16(p, 90);
  std::copy(p.begin(), p.end(), state_.prescription.begin());
}

SerialPedometer::~SerialPedometer() { Stop(); }

bool SerialPedometer::Start(unsigned comNumber, const std::string& friendlyName) {
  return pty_.Start(comNumber, friendlyName, [this](const unsigned char* d, std::size_t n) { OnBytes(d, n); });
}

void SerialPedometer::Stop() {
  // Let go first, so that an OnBytes waiting on a held request can end before the port is stopped.
  held_.Release();
  pty_.Stop();
}

void SerialPedometer::WalkUpToNow(int emptyEvery) {
  const std::tm now = ChinaTime(std::time(nullptr));
  {
    // The lock ends with this block because FillRings takes it for itself.
    std::lock_guard guard(lock_);
    const int clock[6] = {now.tm_year % 100, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec};
    std::copy(std::begin(clock), std::end(clock), state_.clock);
    state_.dayAddress = static_cast<int>(state_.days.size()) - 1;
    state_.hourAddress = static_cast<int>(state_.hours.size()) - 1;
  }
  FillRings(emptyEvery);
}

void SerialPedometer::FillRings(int emptyEvery) {
  std::lock_guard guard(lock_);
  // With 5 the slots 4, 9, 14 and so on are empty, so in a ring of 15 the newest is empty too. 1
  // empties every slot, 0 none.
  auto empty = [&](int i) { return emptyEvery > 0 && i % emptyEvery == emptyEvery - 1; };
  const int dayCount = static_cast<int>(state_.days.size());
  for (int i = 0; i < dayCount; ++i) {
    SimDay& d = state_.days[i];
    d = SimDay{};
    if (empty(i)) continue;
    d.used = true;
    // In a ring of 31, slot 0 lies 720 hours, or 30 days, back and slot 30 is today.
    d.date = DateOf(Shift(state_.clock, 24LL * (dayCount - 1 - i)));
    d.steps = 4000 + 311 * i;
    d.distance = 2500 + 97 * i;
    d.minutes = 40 + i;
    d.calories = 1234 + 7 * i;
    d.exercise = 456 + i;
    d.fast = 1000 + 13 * i;
    d.effective = 700 + i;
    d.extra1 = 0x010000 + i;
    d.extra2 = 0x100010 + i;  // 0x10 bytes: the frames must stuff them
    d.morningGoal = 3000;
    d.morningBegin = 6;
    d.morningEnd = 8;
    d.morningSteps[0] = 1000 + 100 * i;
    d.morningSteps[1] = 500;
    d.eveningGoal = 2000;
    d.eveningBegin = 18;
    d.eveningEnd = 19;
    d.eveningSteps[0] = 900;
    d.eveningSteps[1] = 16 * i;
  }
  const int hourCount = static_cast<int>(state_.hours.size());
  for (int i = 0; i < hourCount; ++i) {
    SimHour& h = state_.hours[i];
    h = SimHour{};
    if (empty(i)) continue;
    // One hour per slot, so the date changes inside the ring: at 01:00 the slot three before the
    // last is 22:00 of the day before.
    std::tm t = Shift(state_.clock, hourCount - 1 - i);
    h.used = true;
    h.date = DateOf(t);
    h.hour = t.tm_hour;
    h.minutes0 = 10 + i % 40;
    h.minutes1 = i % 17;
    h.steps0 = 800 + i;
    h.steps1 = 16 + i;
    h.total = 20 + i % 40;
    h.m1 = i % 11;
    h.m2 = i % 7;
    h.steps = 1500 + 3 * i;
  }
  const int presCount = static_cast<int>(state_.presDays.size());
  for (int i = 0; i < presCount; ++i) {
    SimPresDay& p = state_.presDays[i];
    p = SimPresDay{};
    if (empty(i)) continue;
    p.used = true;
    p.date = DateOf(Shift(state_.clock, 24LL * (presCount - 1 - i)));
    p.recipe = 10 + i;
    p.taskBits = (i * 37) & 0xFF;
    p.taskCount = 1 + i % 8;
  }
}

std::vector<int> SerialPedometer::Commands() {
  std::lock_guard guard(lock_);
  std::vector<int> out;
  for (auto& [command, packet] : log_) out.push_back(command);
  return out;
}

std::vector<int> SerialPedometer::PacketRequests(int command) {
  std::lock_guard guard(lock_);
  std::vector<int> out;
  for (auto& [c, packet] : log_)
    if (c == command) out.push_back(packet);
  return out;
}

void SerialPedometer::ClearLog() {
  std::lock_guard guard(lock_);
  log_.clear();
  exchanges_.clear();
  lineBytes_ = 0;
}

std::vector<SerialPedometer::LineExchange> SerialPedometer::Exchanges() {
  std::lock_guard guard(lock_);
  return exchanges_;
}

std::size_t SerialPedometer::LineBytes() {
  std::lock_guard guard(lock_);
  return lineBytes_;
}

Bytes SerialPedometer::DayPacket(int n) const {
  // A number outside the ring is still answered, with its own number and the contents of a
  // default-made slot.
  const bool inRing = n >= 0 && n < static_cast<int>(state_.days.size());
  const SimDay d = inRing ? state_.days[n] : SimDay{};
  Bytes b{0x00};
  Put16(b, n);
  PutDate(b, d.used, d.date);
  Put24(b, d.steps);
  Put24(b, d.distance);
  Put16(b, d.minutes);
  Put24(b, d.calories);
  Put16(b, d.exercise);
  Put24(b, d.fast);
  Put24(b, d.effective);
  // Byte numbers here count from the start of the frame: its 4 bytes of header and the 25 payload
  // bytes so far make 29 the next one.
  if (model_.day == DayLayout::RX422) {
    // The period block starts at byte 31, inside where the general layout keeps its
    // extra counts.
    b.insert(b.end(), {0x00, 0x00});  // bytes 29, 30
    Put24(b, d.morningGoal);
    b.push_back(static_cast<std::uint8_t>(d.morningBegin));
    b.push_back(static_cast<std::uint8_t>(d.morningEnd));
    // This layout has one step count per period where the general one has two, so they are added:
    // slot 1 sends 1100 + 500 = 1600.
    Put24(b, d.morningSteps[0] + d.morningSteps[1]);
    Put24(b, d.eveningGoal);
    b.push_back(static_cast<std::uint8_t>(d.eveningBegin));
    b.push_back(static_cast<std::uint8_t>(d.eveningEnd));
    Put24(b, d.eveningSteps[0] + d.eveningSteps[1]);
    return b;
  }
  Put24(b, d.extra1);
  Put24(b, d.extra2);
  // This layout ends here, at 31 payload bytes; the general one goes on to 55.
  if (model_.day == DayLayout::RX4X0) return b;
  b.insert(b.end(), {0x00, 0x00});  // bytes 35, 36
  for (int half = 0; half < 2; ++half) {
    Put24(b, half ? d.eveningGoal : d.morningGoal);
    b.push_back(static_cast<std::uint8_t>(half ? d.eveningBegin : d.morningBegin));
    b.push_back(static_cast<std::uint8_t>(half ? d.eveningEnd : d.morningEnd));
    const int* steps = half ? d.eveningSteps : d.morningSteps;
    Put24(b, steps[0]);
    Put24(b, steps[1]);
  }
  return b;
}

Bytes SerialPedometer::HourPacket(int n) const {
  const bool inRing = n >= 0 && n < static_cast<int>(state_.hours.size());
  const SimHour h = inRing ? state_.hours[n] : SimHour{};
  Bytes b{0x00};
  Put16(b, n);
  PutDate(b, h.used, h.date);
  b.push_back(static_cast<std::uint8_t>(h.hour));
  if (model_.hour == HourLayout::RX422) {
    Put16(b, h.total);
    Put16(b, h.m1);
    Put16(b, h.m2);
    Put24(b, h.steps);
  } else {
    Put16(b, h.minutes1);
    Put16(b, h.minutes0);
    Put24(b, h.steps1);
    Put24(b, h.steps0);
  }
  return b;
}

Bytes SerialPedometer::PresPacket(int n) const {
  const bool inRing = n >= 0 && n < static_cast<int>(state_.presDays.size());
  const SimPresDay p = inRing ? state_.presDays[n] : SimPresDay{};
  Bytes b{0x00};
  Put16(b, n);
  // Recipe and date are FF, bits and count zero; these seven bytes match the length of a used
  // slot, so the packet has 10 bytes either way.
  if (!p.used) {
    b.insert(b.end(), {0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x00});
    return b;
  }
  Put16(b, p.recipe);
  b.push_back(static_cast<std::uint8_t>(p.taskBits));
  PutDate(b, true, p.date);
  b.push_back(static_cast<std::uint8_t>(p.taskCount));
  return b;
}

bool SerialPedometer::Answer(const DleFrame& request, Bytes& payload) {
  const Bytes& in = request.payload;
  // Bytes missing from a short request read as zero instead of running past its end. Byte 0 is not
  // read; the values begin at 1.
  auto at = [&](std::size_t i) -> int { return i < in.size() ? in[i] : 0; };
  PedometerState& s = state_;
  payload = {0x00};
  switch (request.command) {
    case 0x12: {
      std::string text = std::string("PEDO/") + model_.model;
      // "PEDO/RX488" fills the ten text bytes exactly; a longer text would be cut so that it
      // cannot reach the version at byte 11.
      payload.assign(27, 0);
      std::copy(text.begin(), text.begin() + std::min<std::size_t>(text.size(), 10), payload.begin());
      std::copy(s.version.begin(), s.version.end(), payload.begin() + 11);
      std::copy(s.production.begin(), s.production.end(), payload.begin() + 15);
      std::copy(s.serial.begin(), s.serial.end(), payload.begin() + 18);
      return true;
    }
    case 0x20: case 0x24: case 0x40: case 0x42:
      return true;
    case 0x46:
      payload = {0x01};
      return true;
    case 0x26:
      payload = {0x00, s.presSwitch, 0x00};
      return true;
    case 0x28:
      s.presSwitch = static_cast<std::uint8_t>(at(1));
      return true;
    case 0x30:
      payload = {0x00, static_cast<std::uint8_t>(s.weight), static_cast<std::uint8_t>(s.stepWidth),
                 static_cast<std::uint8_t>(s.goalThousands)};
      for (int v : s.clock) payload.push_back(static_cast<std::uint8_t>(v));
      payload.insert(payload.end(), {0x00, 0x00});
      return true;
    case 0x32:
      s.weight = at(1);
      s.stepWidth = at(2);
      s.goalThousands = at(3);
      // 0xFF in the place of the year leaves the clock as it is while the other settings are still
      // taken.
      if (at(4) != 0xFF)
        for (int i = 0; i < 6; ++i) s.clock[i] = at(4 + i);
      return true;
    case 0x34:
      payload.assign(12, 0);
      payload[1] = static_cast<std::uint8_t>(s.d1);
      return true;
    case 0x36:
      s.d1 = at(1);
      return true;
    case 0x38:
      payload = {0x00, static_cast<std::uint8_t>(s.morningBegin), static_cast<std::uint8_t>(s.morningEnd)};
      Put24(payload, s.morningGoal);
      payload.push_back(static_cast<std::uint8_t>(s.eveningBegin));
      payload.push_back(static_cast<std::uint8_t>(s.eveningEnd));
      Put24(payload, s.eveningGoal);
      payload.push_back(0x00);
      return true;
    case 0x3A:
      s.morningBegin = at(1);
      s.morningEnd = at(2);
      s.morningGoal = (at(3) << 16) | (at(4) << 8) | at(5);
      s.eveningBegin = at(6);
      s.eveningEnd = at(7);
      s.eveningGoal = (at(8) << 16) | (at(9) << 8) | at(10);
      return true;
    case 0x3C:
      payload.insert(payload.end(), s.prescription.begin(), s.prescription.end());
      return true;
    case 0x3E:
      // Byte 0 is skipped, so 46 bytes of prescription need a request of at least 47; a shorter
      // one leaves the old prescription in place.
      if (s.acceptPrescription && in.size() >= 47) std::copy(in.begin() + 1, in.begin() + 47, s.prescription.begin());
      payload = {static_cast<std::uint8_t>(s.acceptPrescription ? 0x01 : 0x00)};
      return true;
    case 0x44:
      payload = {};
      Put16(payload, s.dayAddress);
      Put16(payload, s.hourAddress);
      payload.push_back(static_cast<std::uint8_t>(s.third));
      return true;
    case 0x50:
      payload = HourPacket((at(1) << 8) | at(2));
      return true;
    case 0x52:
      payload = DayPacket((at(1) << 8) | at(2));
      return true;
    case 0x54:
      payload = PresPacket((at(1) << 8) | at(2));
      return true;
    case 0x70:
      payload = {0x00};
      for (int v : s.warranty) payload.push_back(static_cast<std::uint8_t>(v));
      return true;
    default:
      return false;  // unknown commands get no answer
  }
}

void SerialPedometer::OnBytes(const std::uint8_t* data, std::size_t length) {
  {
    std::lock_guard guard(lock_);
    lineBytes_ += length;
  }
  reader_.Feed(data, length);
  DleFrame frame;
  while (reader_.Next(frame)) {
    if (!frame.checksumOk) continue;  // a garbled request is not answered
    Bytes payload;
    bool answer;
    {
      std::lock_guard guard(lock_);
      const int packet = frame.payload.size() >= 3 ? (frame.payload[1] << 8) | frame.payload[2] : -1;
      // Logged before the hold, so that a test can see the request has arrived while its reply
      // waits.
      log_.emplace_back(frame.command, packet);
    }
    tap_.Seen(frame.command, frame.payload);
    held_.WaitIfHeld(frame.command);
    {
      std::lock_guard guard(lock_);
      answer = Answer(frame, payload);
    }
    if (answer) {
      // A reply carries the request's command plus one: 0x50 is answered by 0x51. The 7 is the
      // frame around the payload (10 02, command, length, checksum, 10 03); doubled bytes are not
      // counted.
      Reply(frame.command + 1, payload, frame.payload.size() + 7);
    } else {
      std::lock_guard guard(lock_);
      exchanges_.push_back({frame.command, frame.payload.size() + 7, 0});
    }
  }
}

void SerialPedometer::Reply(int command, const Bytes& payload, std::size_t requestBytes) {
  // Takes the one off again, since faults are chosen by the request's command. By now Answer has
  // already changed the state, so a setting takes hold even if its reply is lost.
  const Fault fault = faults_.Next(command - 1);
  if (fault == Fault::Silence || fault == Fault::Pulled) {
    {
      std::lock_guard guard(lock_);
      exchanges_.push_back({command - 1, requestBytes, 0});
    }
    if (fault == Fault::Pulled) pty_.Unplug();
    return;
  }
  Bytes frame = EncodeDle(command, payload, fault == Fault::BadChecksum);
  if (fault == Fault::StrayLeadingByte) frame.insert(frame.begin(), 0x00);
  if (fault == Fault::HalfReply || fault == Fault::CloseMidReply) frame.resize(frame.size() / 2);
  if (fault == Fault::Garbage)
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(0x41 + i * 37 % 0x3F);  // never DLE
  if (pacing_) {
    // 10 bits a byte at 57600 baud, for the request and the reply.
    const auto bits = static_cast<long long>(requestBytes + frame.size()) * 10;
    const DeviceTakesTime line;
    // 8 bytes of request and 24 of reply are 320 bits, which take 5555 microseconds.
    std::this_thread::sleep_for(std::chrono::microseconds(bits * 1000000 / 57600));
  }
  {
    // Recorded before sending, so a test that has the reply in hand also finds its exchange.
    std::lock_guard guard(lock_);
    lineBytes_ += frame.size();
    exchanges_.push_back({command - 1, requestBytes, frame.size()});
  }
  pty_.Send(frame.data(), frame.size());
  if (fault == Fault::CloseMidReply) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    pty_.Replug();
  }
}

}  // namespace sim
