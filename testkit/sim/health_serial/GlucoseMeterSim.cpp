#include "GlucoseMeterSim.h"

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
    r.meal = i % 3 == 2 ? 3 : i % 2;
    out.push_back(r);
  }
  return out;
}

Bytes GlucoseMeterSim::Records() const {
  const int n = static_cast<int>(readings_.size());
  const int count = announced_ >= 0 ? announced_ : n;
  Bytes payload;
  if (model_ == Model::M807) {
    payload = {static_cast<std::uint8_t>(count & 0xFF), static_cast<std::uint8_t>(count >> 8)};
  } else {
    payload = {static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count & 0xFF)};
  }
  payload.resize(9, 0);  // the records start at frame byte 13
  for (const GlucoseReading& r : readings_) {
    const Bytes head = {static_cast<std::uint8_t>(r.year - 2000), static_cast<std::uint8_t>(r.month),
                        static_cast<std::uint8_t>(r.day), static_cast<std::uint8_t>(r.hour),
                        static_cast<std::uint8_t>(r.minute)};
    payload.insert(payload.end(), head.begin(), head.end());
    if (model_ == Model::M807) {
      payload.push_back(static_cast<std::uint8_t>(r.value & 0xFF));
      payload.push_back(static_cast<std::uint8_t>(r.value >> 8));
      payload.insert(payload.end(), 7, 0);
    } else {
      payload.push_back(static_cast<std::uint8_t>(r.second));
      payload.push_back(static_cast<std::uint8_t>((r.meal << 4) | ((r.value >> 8) & 0x0F)));
      payload.push_back(static_cast<std::uint8_t>(r.value & 0xFF));
      payload.insert(payload.end(), 7, 0);
    }
  }
  return payload;
}

Bytes GlucoseMeterSim::Answer(const SerialRequest& request) {
  if (!request.dle) return {};
  switch (request.command) {
    case kMachineInfo: {
      Bytes p = {'G', 'L', 'U', 'C', 0};
      const char* model = model_ == Model::M807 ? "GM807" : "GM867";
      p.insert(p.end(), model, model + 5);
      p.push_back(0);
      p.insert(p.end(), {0x01, 0x10, 0x03});  // firmware
      p.insert(p.end(), {0x23, 0x06, 0x15});  // production date, printed as hex
      p.push_back(0);
      p.insert(p.end(), {1, 2, 3, 4, 5, 6, 7, 8});
      return EncodeHealthDle(kMachineInfo + 1, p);
    }
    case kDateTime:
      return EncodeHealthDle(kDateTime + 1, Bytes(clock_, clock_ + 6));
    case kSetTime: {
      setTime_ = request.payload;
      for (int i = 0; i < 6 && i < static_cast<int>(request.payload.size()); ++i) clock_[i] = request.payload[i];
      return EncodeHealthDle(kSetTime + 1, {1});
    }
    case kRecords:
      return EncodeHealthDle(kRecords + 1, Records());
    case kRegister:
      return EncodeHealthDle(kRegister + 1, {kRegisterValue, 0});  // two bytes: how the reply is known
    case kCommand16:
      command16_ = request.payload.empty() ? -1 : request.payload[0];
      return EncodeHealthDle(kCommand16 + 1, {1});
    default:
      return {};
  }
}

}  // namespace sim
