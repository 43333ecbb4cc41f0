/*
 * Judges the pedometers' hour records and firmware, and turns a day's running totals into per-hour
 * records. The adding and subtracting functions share one list of fields, and PerHourRecords
 * combines the subtraction with the stamp shift of blue_calendar.
 */
#include "BlueStepRecords.h"

#include <cstdlib>
#include <cstring>

#include "BlueCalendar.h"

int ClearBaseDataBlue(GixBaseDataBlue& record) {
  record = GixBaseDataBlue{};
  return -1;
}

bool IsSameMoment(const GixBaseDataBlue& a, const GixBaseDataBlue& b) {
  return std::strncmp(a.date, b.date, sizeof a.date) == 0 && std::strncmp(a.time, b.time, sizeof a.time) == 0;
}

bool HasNewerBlueFirmware(const MachineInfo& info) {
  const std::size_t length = strnlen(info.firmwareVersion, sizeof info.firmwareVersion);
  // The text must reach past its sixth character and be terminated, since atoi reads from there.
  // 01.02.04 gives 4 and counts as newer, 01.02.03 does not.
  if (length <= 6 || length == sizeof info.firmwareVersion) return false;
  return std::atoi(info.firmwareVersion + 6) > 3;
}

bool IsNewerBlueFormat(MachineInfo info) {
  if (!std::strncmp(info.model, "RX862", sizeof info.model) || !std::strncmp(info.model, "RX852", sizeof info.model))
    return true;
  return HasNewerBlueFirmware(info);
}

bool IsValidHourRecord(GixBaseDataBlue record) {
  auto inRange = [](int v) { return v >= 0 && v <= 500000; };
  const int s = record.periodStatus;
  // The cast turns a negative task count into a huge number, so one comparison rejects both ends.
  return inRange(record.count) && inRange(record.fastValue) && inRange(record.effectiveValue) &&
         (s == 0x00 || s == 0x01 || s == 0x10 || s == 0x11) && static_cast<unsigned>(record.taskCount) <= 8;
}

namespace blue_counters {
namespace {

template <class F>
void ForDayTotals(GixBaseDataBlue& a, const GixBaseDataBlue& b, F f) {
  // A field added here takes part in adding and subtracting alike, which keeps the two exact
  // inverses.
  f(a.count, b.count);
  f(a.walkMinutes, b.walkMinutes);
  f(a.calories, b.calories);
  f(a.exercise, b.exercise);
  f(a.fastValue, b.fastValue);
  f(a.effectiveValue, b.effectiveValue);
}

constexpr auto kAdd = [](auto& a, const auto& b) { a += b; };
constexpr auto kSubtract = [](auto& a, const auto& b) { a -= b; };

}  // namespace

void AddDayTotals(GixBaseDataBlue& into, const GixBaseDataBlue& more) { ForDayTotals(into, more, kAdd); }

void SubtractDayTotals(GixBaseDataBlue& from, const GixBaseDataBlue& earlier) {
  ForDayTotals(from, earlier, kSubtract);
}

void SubtractHourTotals(GixBaseDataBlue& from, const GixBaseDataBlue& earlier) {
  ForDayTotals(from, earlier, kSubtract);
  from.morningSteps -= earlier.morningSteps;
  from.eveningSteps -= earlier.eveningSteps;
}

GixBaseDataBlue HourIncrease(const GixBaseDataBlue& later, const GixBaseDataBlue& earlier) {
  GixBaseDataBlue out = later;
  SubtractHourTotals(out, earlier);
  return out;
}

std::vector<GixBaseDataBlue> PerHourRecords(const std::vector<GixBaseDataBlue>& cumulative,
                                            const GixBaseDataBlue* first) {
  std::vector<GixBaseDataBlue> out;
  for (std::size_t i = 0; i < cumulative.size(); ++i) {
    // Subtracts the received totals, so a corrected first record does not change the second hour.
    // Counts 100, 250, 250, 400 give 100, 150, 0 and 150, and the 0 is dropped below.
    GixBaseDataBlue hour = i == 0 ? (first ? *first : cumulative[0]) : HourIncrease(cumulative[i], cumulative[i - 1]);
    if (hour.count <= 0) continue;
    // Works on the copy and after the subtraction, so the caller's records keep their end-of-hour
    // stamps.
    blue_calendar::ShiftHourStampBack(hour);
    out.push_back(hour);
  }
  return out;
}

}  // namespace blue_counters
