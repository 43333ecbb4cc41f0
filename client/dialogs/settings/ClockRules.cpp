/*
 * Reduces each time to a local calendar date and hour, then judges a clock change by how far apart
 * the dates are and on which side of 02:00 each hour lies. ClassifyClockChange does this work, and
 * CrossesTwoOClock narrows its result to the value 2. The model check stands apart: it compares
 * the device's model text and consults FirmwareNumber just for the RX868. No state is kept between
 * calls.
 */
#include "ClockRules.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr int kDayStartHour = 2;

struct LocalMoment {
  long long day;  // days since 1970-01-01 of the local calendar date
  int hour;
};

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(int y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at a year's end. For 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 4 *
  // 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

LocalMoment MomentAt(std::int64_t t) {
  const std::time_t time = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&time, &tm);
  return {DaysFromCivil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday)),
          tm.tm_hour};
}

}  // namespace

int ClassifyClockChange(std::int64_t oldTime, std::int64_t newTime) {
  if (oldTime == newTime) return 0;
  const LocalMoment o = MomentAt(oldTime), n = MomentAt(newTime);
  const bool later = newTime > oldTime;
  const long long apart = later ? n.day - o.day : o.day - n.day;
  if (apart != 0) {
    // The next calendar day still belongs to the old pedometer day before 02:00.
    const bool sameDay = apart == 1 && (later ? (o.hour >= kDayStartHour && n.hour < kDayStartHour)
                                              : (o.hour < kDayStartHour && n.hour >= kDayStartHour));
    // 23:00 to 01:00 on the next date gives 1; 23:00 to 03:00 on the next date gives 2.
    return sameDay ? 1 : 2;
  }
  if (later ? n.hour == o.hour : n.hour >= o.hour) return 0;
  const bool crosses = later ? (o.hour < kDayStartHour && n.hour >= kDayStartHour)
                             : (o.hour >= kDayStartHour && n.hour < kDayStartHour);
  return crosses ? 2 : 1;
}

bool CrossesTwoOClock(std::int64_t oldTime, std::int64_t newTime) { return ClassifyClockChange(oldTime, newTime) == 2; }

int FirmwareNumber(const MachineInfo& info) {
  // The device's texts need not end within their fields.
  const std::string firmware(info.firmwareVersion, strnlen(info.firmwareVersion, sizeof info.firmwareVersion));
  // "02.01.05" leaves "05" for atoi, which gives 5; the size test keeps the offset inside shorter
  // texts.
  return firmware.size() > 6 ? std::atoi(firmware.c_str() + 6) : 0;
}

bool IsNewGenerationPedometer(const MachineInfo& info) {
  const std::string model(info.model, strnlen(info.model, sizeof info.model));
  for (const char* newer : {"RX862", "RX852", "RX988", "RX442"})
    if (model == newer) return true;
  return model == "RX868" && FirmwareNumber(info) >= 5;
}
