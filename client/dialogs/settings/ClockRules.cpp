#include "ClockRules.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "CtrelmLogger.h"
#include "IComOperation.h"
#include "platform/win/Time.h"

namespace {

constexpr int kDayStartHour = 2;
constexpr DWORD kPacketPauseMs = 1000;

struct LocalMoment {
  long long day;  // days since 1970-01-01 of the local calendar date
  int hour;
};

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

LocalMoment Local(std::int64_t t) {
  const std::time_t time = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&time, &tm);
  return {DaysFromCivil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday)),
          tm.tm_hour};
}

// "yyyy/mm/dd" and "hh:mm:ss" of a local calendar moment given by its parts (normalised).
bool FormatRecordTime(std::tm parts, char (&date)[64], char (&time)[64]) {
  parts.tm_isdst = -1;
  const std::time_t t = std::mktime(&parts);
  if (t == static_cast<std::time_t>(-1)) return false;
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  std::snprintf(date, sizeof date, "%.4s/%.2s/%.2s", text, text + 5, text + 8);
  std::snprintf(time, sizeof time, "%s", text + 11);
  return true;
}

bool WritePacket(IComOperation* op, int port, const CommHosuInitInfo& current, const std::tm& at, const char* failure) {
  CommHosuInitInfo record = current;
  if (!FormatRecordTime(at, record.initDate, record.initTime) || !op->SetInitData(port, record)) {
    CtrelmLogger::Instance()->Log(3, failure);
    return false;
  }
  Sleep(kPacketPauseMs);
  return true;
}

}  // namespace

int ClassifyClockChange(std::int64_t oldTime, std::int64_t newTime) {
  if (oldTime == newTime) return 0;
  const LocalMoment o = Local(oldTime), n = Local(newTime);
  const bool later = newTime > oldTime;
  const long long apart = later ? n.day - o.day : o.day - n.day;
  if (apart != 0) {
    // The next calendar day still belongs to the old pedometer day before 02:00.
    const bool sameDay = apart == 1 && (later ? (o.hour >= kDayStartHour && n.hour < kDayStartHour)
                                              : (o.hour < kDayStartHour && n.hour >= kDayStartHour));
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
  return firmware.size() > 6 ? std::atoi(firmware.c_str() + 6) : 0;
}

bool IsNewGenerationPedometer(const MachineInfo& info) {
  const std::string model(info.model, strnlen(info.model, sizeof info.model));
  for (const char* newer : {"RX862", "RX852", "RX988", "RX442"})
    if (model == newer) return true;
  return model == "RX868" && FirmwareNumber(info) >= 5;
}

int AccordingNumSetGix(IComOperation* op, int mode, int port, const CommHosuInitInfo& current) {
  if (mode == 0) return 1;
  if ((mode != 1 && mode != 2) || !op) return 0;
  std::string moment = std::string(current.initDate, strnlen(current.initDate, sizeof current.initDate)) + " " +
                       std::string(current.initTime, strnlen(current.initTime, sizeof current.initTime));
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (std::sscanf(moment.c_str(), "%d/%d/%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6 || y < 1900 || mo < 1 ||
      mo > 12 || d < 1 || d > 31 || h < 0 || h > 23)
    return 0;
  std::tm hour{};
  hour.tm_year = y - 1900, hour.tm_mon = mo - 1, hour.tm_mday = d, hour.tm_hour = h, hour.tm_min = 59, hour.tm_sec = 59;
  if (!WritePacket(op, port, current, hour, "@生成新的小时包 Failed")) return 0;
  if (mode == 1) return 1;
  std::tm day = hour;
  day.tm_hour = 1;
  if (h >= kDayStartHour) ++day.tm_mday;  // mktime carries it into the next month
  return WritePacket(op, port, current, day, "@生成新的天包 Failed") ? 1 : 0;
}
