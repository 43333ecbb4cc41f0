/*
 * Turns raw pedometer blocks into the records the client program keeps, and trims, sorts and
 * positions those records. GixBaseDayAndHourDataToCommon fills day, hour and prescription records
 * from the device's blocks; RemoveDayDataByLastUptime then can drop days that are older than the
 * last upload, which needs them in date order. SortArrayByType gives that order by comparing
 * walkdate as text. FreshLastID works separately, on the positions in the device's ring storage.
 * The functions keep no state between calls and work on arrays owned by the caller.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "Base64.h"
#include "GixRecordText.h"
#include "PedometerRecords.h"
#include "ZolviControl.h"

namespace zolvi {

void ClearHosu(CommhosuInfo& record) {
  record = CommhosuInfo{};
  // The packet numbers are set after the reset, which would otherwise overwrite the -1 that marks
  // them as unfilled.
  for (HosuPaceBlock& block : record.paceBlocks) block.packetNumber = -1;
  record.packetNumber = -1;
}

// Reads the date as local midnight but writes the moved time as a UTC date, so the machine's zone
// offset adds to the shift: at UTC+8, 20240301 moved by 0 seconds gives 20240229. The output needs
// 9 bytes and is left untouched on failure.
bool ShiftDate(const char* date, std::int64_t seconds, char* out) {
  if (!date || !out) return false;
  int year = 0, month = 0, day = 0;
  if (std::sscanf(date, "%4d%2d%2d", &year, &month, &day) != 3) return false;
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_isdst = 0;
  // mktime normalises days outside the month instead of failing, so 20240231 is taken as 20240302.
  const std::time_t midnight = std::mktime(&local);
  if (midnight == static_cast<std::time_t>(-1)) return false;
  const std::time_t moved = midnight + static_cast<std::time_t>(seconds);
  std::tm utc{};
  if (!gmtime_r(&moved, &utc)) return false;
  char text[40];
  std::snprintf(text, sizeof text, "%04d%02d%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
  std::memcpy(out, text, 8);  // a year past 9999 is cut rather than written past the output
  out[8] = '\0';
  return true;
}

// Takes the first two characters of the time: "0930" gives 9, and an empty time gives 0.
int HourOf(const CommhosuInfo& record) {
  char hour[3] = {record.timeOfDay[0], record.timeOfDay[0] ? record.timeOfDay[1] : '\0', '\0'};
  return std::atoi(hour);
}

std::string SerialBase64(const MachineInfo& info) {
  const std::string serial = FieldText(info.serialNumber);
  return Base64Encode(serial.data(), static_cast<int>(serial.size()));
}

// Text order equals date order only while both dates have the same fixed-width year-month-day
// form. The limit of 64 keeps the comparison inside fields that lack a terminator.
int CompareDate(const char (&a)[64], const char (&b)[64]) { return std::strncmp(a, b, 64); }

}  // namespace zolvi

namespace {

// The device numbers its stored days and hours in rings that start again at 0. Both limits are the
// highest valid index, so 30 means 31 days and 743 means 31 * 24 = 744 hours. A row bound to a
// firmware must stand before the general row of the same model, or it would never be reached.
struct RingSize {
  const char* model;
  const char* firmware;  // null: any firmware
  int highestDay;
  int highestHour;
};
// First matching row wins.
constexpr RingSize kRingSizes[] = {
    {"ZE400", nullptr, 30, 743}, {"RX450", nullptr, 30, 743}, {"RX268", nullptr, 30, 743},
    {"RX782", nullptr, 30, 743}, {"RX488", nullptr, 30, 743}, {"RX422", nullptr, 30, 743},
    {"RX484", nullptr, 30, 743}, {"RX482", nullptr, 30, 743}, {"RX452", nullptr, 30, 743},
    {"RX868", nullptr, 30, 743}, {"RX862", nullptr, 30, 743}, {"RX852", nullptr, 30, 743},
    {"RX988", nullptr, 30, 743}, {"RX442", nullptr, 30, 743}, {"RX968", nullptr, 21, 527},
    {"RX968EX", nullptr, 21, 527}, {"RX468", "0bd404", 14, 359}, {"RX468", nullptr, 7, 191},
    {"RX458", "0bd305", 21, 527}, {"RX458", nullptr, 14, 359},
};

bool FieldIs(const char (&field)[64], const char* text) { return std::strncmp(field, text, 64) == 0; }

}  // namespace

// Returns 1 with the earlier date in out, and 0 without writing for null arguments, an unreadable
// date or 19700101, which has no earlier day to step to here.
int CZolviControl::Convert2PreDay(const char* date, char* out) {
  if (!date || !out || std::strcmp(date, "19700101") == 0) return 0;
  return zolvi::ShiftDate(date, -zolvi::kDateStepSeconds, out) ? 1 : 0;
}

void CZolviControl::RemoveDayDataByLastUptime(CommhosuInfo* days, int& count, const char* lastUploadDate,
                                              int guard) {
  if (guard < 0 || !days || count <= 0) return;
  char cutoff[64] = {};
  // Without a cutoff date nothing is removed: the records and count stay as they are.
  if (Convert2PreDay(lastUploadDate, cutoff) == 0) return;
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    // The copy is needed because the slot is cleared before the record is put back, often into
    // that same slot. If the first two of five records are too old, the others end in slots 0 to
    // 2, and 3 and 4 stay cleared.
    const CommhosuInfo copy = days[i];
    zolvi::ClearHosu(days[i]);
    // Records are kept in order, so a kept one never lands after its own position.
    if (zolvi::CompareDate(copy.walkdate, cutoff) >= 0) days[kept++] = copy;
  }
  count = kept;
}

// Sorts by ascending date in place; type 0 also orders records of the same day by hour, type 1
// ignores the hour. Records that compare equal may change their relative order.
void CZolviControl::SortArrayByType(CommhosuInfo* records, int count, int type) {
  if (!records || (type != 0 && type != 1)) return;
  for (int i = 0; i + 1 < count; ++i) {
    for (int j = i + 1; j < count; ++j) {
      const int dates = zolvi::CompareDate(records[i].walkdate, records[j].walkdate);
      const bool outOfOrder =
          dates > 0 || (type == 0 && dates == 0 && zolvi::HourOf(records[j]) < zolvi::HourOf(records[i]));
      if (outOfOrder) std::swap(records[i], records[j]);
    }
  }
}

// Steps two days and 48 hours back on the device's rings. On a ZE400, day 1 becomes -1 + 31 = 30
// and hour 20 becomes -28 + 744 = 716. Both results stay -1 for a negative id, an unlisted model
// or a position outside the ring.
void CZolviControl::FreshLastID(MachineInfo info, int lastDayId, int lastHourId, int& newDayId, int& newHourId) {
  newDayId = newHourId = -1;
  if (lastDayId < 0 || lastHourId < 0) return;
  for (const RingSize& ring : kRingSizes) {
    if (!FieldIs(info.model, ring.model)) continue;
    if (ring.firmware && !FieldIs(info.firmwareVersion, ring.firmware)) continue;
    int day = lastDayId - 2;
    if (day < 0) day += ring.highestDay + 1;
    int hour = lastHourId - 48;
    if (hour < 0) hour += ring.highestHour + 1;
    if (day > ring.highestDay || hour > ring.highestHour) return;
    newDayId = day;
    newHourId = hour;
    return;
  }
}

void CZolviControl::GixBaseDayAndHourDataToCommon(GixBaseDataBlue* dayBlocks, int dayCount,
                                                  GixBaseDataBlue* hourBlocks, int hourCount, CommhosuInfo* days,
                                                  CommhosuInfo* hours, PresEveryData* prescriptions, int stride,
                                                  int& prescriptionCount, int statusByte) {
  prescriptionCount = 0;
  // Distances are 32-bit products, wrapping as the device's counters do.
  auto times = [stride](std::int32_t steps) {
    // The product is formed unsigned because signed overflow is undefined in C++.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(steps) * static_cast<std::uint32_t>(stride));
  };
  if (dayBlocks && days && prescriptions) {
    for (int i = 0; i < dayCount; ++i) {
      const GixBaseDataBlue& block = dayBlocks[i];
      CommhosuInfo& day = days[i];
      // Day records are cleared first. Hour records further down are not, so their fields not set
      // there keep the caller's contents.
      zolvi::ClearHosu(day);
      CopyRecordText(day.walkdate, block.date);
      CopyRecordText(day.timeOfDay, block.time);
      day.packetNumber = block.packetNumber;
      day.faststepnum = block.fastValue;
      day.remaineffectiveSteps = block.effectiveValue;
      day.calorieConsumed = block.calories;
      day.exerciseAmount = block.exercise;
      day.fatConsumed = block.calories / 7.0;
      day.stepNumber = block.count;
      day.walkTime = block.walkMinutes;
      day.walkDistance = times(day.stepNumber);
      day.extraCount1 = times(day.faststepnum);
      day.extraCount2 = times(day.remaineffectiveSteps);
      // A non-zero statusByte selects devices' one-byte period status, stored as two hex digits (5
      // gives "05"); the mask keeps it to two. Otherwise the separate goals, times and steps are
      // copied, and FillPeriodTexts runs once they are in place.
      if (statusByte != 0) {
        std::snprintf(day.periods.zmstatus, sizeof day.periods.zmstatus, "%02x", block.periodStatus & 0xFF);
      } else {
        HosuPeriodResult& p = day.periods;
        p.morningGoal = block.morningGoal;
        p.morningBegin = block.morningBegin;
        p.morningEnd = block.morningEnd;
        p.morningSteps = block.morningSteps;
        p.eveningGoal = block.eveningGoal;
        p.eveningBegin = block.eveningBegin;
        p.eveningEnd = block.eveningEnd;
        p.eveningSteps = block.eveningSteps;
        FillPeriodTexts(p);
      }
      // Entries are packed to the front while slot i is cleared on each pass. This is harmless to
      // packed entries, as at most i of them exist by now, all below slot i.
      prescriptions[i] = PresEveryData{};
      if (block.recipenumber != 0) {
        PresEveryData& entry = prescriptions[prescriptionCount++];
        entry.recipenumber = block.recipenumber;
        entry.taskCount = block.taskCount;
        entry.taskBits = block.taskBits;
        CopyRecordText(entry.walkdate, block.date);
        // Bit j belongs to task j: taskBits 5 sets states 0 and 2.
        for (int j = 0; j < 8; ++j) entry.taskState[j] = (block.taskBits >> j) & 1;
      }
    }
  }
  if (hourBlocks && hours) {
    for (int i = 0; i < hourCount; ++i) {
      const GixBaseDataBlue& block = hourBlocks[i];
      CommhosuInfo& hour = hours[i];
      for (HosuPaceBlock& pace : hour.paceBlocks) pace.packetNumber = block.packetNumber;
      CopyRecordText(hour.walkdate, block.date);
      CopyRecordText(hour.timeOfDay, block.time);
      HosuPaceBlock* pace = hour.paceBlocks;
      pace[0].paceClass = 0;
      // Class 0 takes what remains after the effective count: 5000 and 1200 give 3800, and with a
      // stride of 70 the product below is 266000. The subtraction runs in 64 bits so that it
      // cannot overflow before narrowing.
      pace[0].minutes = static_cast<std::int32_t>(static_cast<std::int64_t>(block.count) - block.effectiveValue);
      pace[0].steps = times(pace[0].minutes);
      pace[1].paceClass = 1;
      pace[1].minutes = block.fastValue;
      pace[1].steps = times(block.fastValue);
      pace[2].paceClass = 2;
      pace[2].minutes = block.effectiveValue;
      pace[2].steps = times(block.effectiveValue);
      pace[2].totalMinutes = block.count;
      pace[2].totalSteps = times(block.count);
    }
  }
}
