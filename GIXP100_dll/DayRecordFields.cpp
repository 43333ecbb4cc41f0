/*
 * Decodes the counters and both walking periods of a day record into number fields. It checks no
 * lengths, so the caller must already hold the whole layout.
 */
#include "DayRecordFields.h"

#include <cstdint>

#include "GixRecordText.h"
#include "WireBytes.h"

namespace day_record {

using gix_wire::Be16;
using gix_wire::Be24;

void FillCounters(CommhosuInfo& r, const unsigned char* record) {
  r.stepNumber = Be24(record, 5);
  r.walkDistance = Be24(record, 8);
  r.walkTime = Be16(record, 11);
  const int calories = Be24(record, 13);
  r.calorieConsumed = calories / 10.0;
  // The raw value is in tenths and fat is a seventh of the calories: raw 700 gives 70.0 and 10.0.
  r.fatConsumed = calories / 70.0;
  r.exerciseAmount = Be16(record, 16) / 10.0;
  r.faststepnum = Be24(record, 18);
  r.remaineffectiveSteps = Be24(record, 21);
}

void FillPeriods(HosuPeriodResult& p, const unsigned char* record, PeriodLayout layout) {
  auto half = [&](int at, std::int32_t& goal, std::int32_t& begin, std::int32_t& end, std::int32_t& steps) {
    goal = Be24(record, at);
    begin = record[at + 3];
    end = record[at + 4];
    // With one counter, at + 8 of the morning half is already the evening goal and must not be
    // added.
    steps = Be24(record, at + 5) + (layout.twoCounters ? Be24(record, at + 8) : 0);
  };
  half(layout.first, p.morningGoal, p.morningBegin, p.morningEnd, p.morningSteps);
  half(layout.first + layout.eveningAt, p.eveningGoal, p.eveningBegin, p.eveningEnd, p.eveningSteps);
  FillPeriodTexts(p);
}

}  // namespace day_record
