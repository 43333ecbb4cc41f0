/*
 * Answers DLE orders as a glucose meter of either model and gives an empty answer to others. The
 * model decides the byte order of the count and the layout of each record, so readings should come
 * from Series for the same model. Set orders keep their raw payload or value for a test to read
 * back, and the clock order also changes what the meter reports next. The public setters and
 * getters take lock_; Answer and Records read the same fields without taking it.
 */
#include "GlucoseMeterSim.h"

#include <ctime>
#include <string>

namespace sim {
namespace {
constexpr int kMachineInfo = 0x12, kDateTime = 0x24, kSetTime = 0x20, kRecords = 0x16, kRegister = 0x14,
              kCommand16 = 0x10;
constexpr std::uint8_t kRegisterValue = 0x2A;
}  // namespace

void GlucoseMeterSim::SetReadings(std::vector<GlucoseReading> readings) {
  std::lock_guard guard(lock_);
  readings_ = std::move(readings);
}

void GlucoseMeterSim::AnnounceCount(int count) {
  std::lock_guard guard(lock_);
  announced_ = count;
}

Bytes GlucoseMeterSim::LastSetTime() const {
  std::lock_guard guard(lock_);
  return setTime_;
}

int GlucoseMeterSim::Command16Value() const {
  std::lock_guard guard(lock_);
  return command16_;
}

std::vector<GlucoseReading> GlucoseMeterSim::Series(int count, Model model) {
  std::vector<GlucoseReading> out;
  long minutes = 0;
  for (int i = 0; i < count; ++i, minutes += 97) {
    std::tm tm{};
    tm.tm_year = 2023 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 30;
    tm.tm_hour = 23;
    // Counts on from 23:00 and lets timegm carry: the second reading has 97 minutes and becomes
    // 00:37 on the 31st.
    tm.tm_min = static_cast<int>(minutes);
    ::timegm(&tm);  // normalises
    GlucoseReading r;
    r.year = tm.tm_year + 1900;
    r.month = tm.tm_mon + 1;
    r.day = tm.tm_mday;
    r.hour = tm.tm_hour;
    r.minute = tm.tm_min;
    r.second = (i * 7) % 60;
    // Values with 0x10 in either byte now and then.
    r.value = model == Model::M807 ? (i % 5 == 0 ? 0x110 : 40 + i % 200) : (i % 7 == 0 ? 0x310 : 70 + i % 300);
    // Runs 0, 1, 3, 1, 0, 3 and repeats; tag 2 does not occur.
    r.meal = i % 3 == 2 ? 3 : i % 2;
    out.push_back(r);
  }
  return out;
}

Bytes GlucoseMeterSim::Records() const {
  const int n = static_cast<int>(readings_.size());
  // Only the count field follows the announced number. Announcing 5 with 3 readings held sends a
  // count of 5 and three records.
  const int count = announced_ >= 0 ? announced_ : n;
  const auto low = static_cast<std::uint8_t>(count & 0xFF), high = static_cast<std::uint8_t>(count >> 8);
  // The count, then the records from frame byte 13 on. Bytes go in one at a time: gcc 12
  // at -O3 warns falsely about inserting after a braced start.
  Bytes payload(9, 0);
  // The models order the count differently: 300, or 0x012C, is sent as 2C 01 by the 807 and as 01
  // 2C by the 867.
  payload[0] = model_ == Model::M807 ? low : high;
  payload[1] = model_ == Model::M807 ? high : low;
  auto put = [&payload](int byte) { payload.push_back(static_cast<std::uint8_t>(byte)); };
  for (const GlucoseReading& r : readings_) {
    for (int b : {r.year - 2000, r.month, r.day, r.hour, r.minute}) put(b);
    if (model_ == Model::M807) {
      // Low byte first here, so 0x110 is sent as 10 01.
      put(r.value & 0xFF);
      put(r.value >> 8);
    } else {
      put(r.second);
      // The tag shares a byte with the value's top four bits: tag 3 with value 0x310 gives 0x33,
      // then 0x10. This is why a value may not exceed 0xFFF.
      put((r.meal << 4) | ((r.value >> 8) & 0x0F));
      put(r.value & 0xFF);
    }
    // Seven zeros fill the record up, to 5 + 2 + 7 = 14 bytes or 5 + 3 + 7 = 15.
    payload.resize(payload.size() + 7, 0);
  }
  return payload;
}

Bytes GlucoseMeterSim::Answer(const SerialRequest& request) {
  if (!request.dle) return {};
  switch (request.command) {
    // The explicit length 5 keeps the zero after GLUC, so both texts together are always ten bytes
    // and the numbers after them stay in place.
    case kMachineInfo: {
      // Kind and model texts, firmware, production date (printed as hex), serial.
      const std::string texts = std::string("GLUC", 5) + (model_ == Model::M807 ? "GM807" : "GM867");
      Bytes p;
      for (char c : texts) p.push_back(static_cast<std::uint8_t>(c));
      for (int b : {0, 0x01, 0x10, 0x03, 0x23, 0x06, 0x15, 0, 1, 2, 3, 4, 5, 6, 7, 8}) p.push_back(static_cast<std::uint8_t>(b));
      return EncodeHealthDle(kMachineInfo + 1, p);
    }
    case kDateTime:
      return EncodeHealthDle(kDateTime + 1, Bytes(clock_, clock_ + 6));
    case kSetTime: {
      setTime_ = request.payload;
      // Only the first six bytes reach the clock, as plain numbers; an eight-byte request is still
      // kept whole in setTime_.
      for (int i = 0; i < 6 && i < static_cast<int>(request.payload.size()); ++i) clock_[i] = request.payload[i];
      return EncodeHealthDle(kSetTime + 1, {1});
    }
    case kRecords:
      return EncodeHealthDle(kRecords + 1, Records());
    case kRegister:
      return EncodeHealthDle(kRegister + 1, {kRegisterValue, 0});  // two bytes: how the reply is known
    case kCommand16:
      // An empty payload reads as -1, the same as before any such order.
      command16_ = request.payload.empty() ? -1 : request.payload[0];
      return EncodeHealthDle(kCommand16 + 1, {1});
    default:
      return {};
  }
}

void FillGlucoseMeter(GlucoseMeterSim& meter, int readings) {
  // Made for the meter's own model, since the two models hold values in different units and
  // ranges.
  meter.SetReadings(GlucoseMeterSim::Series(readings, meter.Kind()));
  meter.SetClock(static_cast<std::int64_t>(std::time(nullptr)));
}

}  // namespace sim
