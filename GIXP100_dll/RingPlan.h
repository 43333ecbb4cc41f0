#pragma once
#include <optional>

// How many packets a step download plans, and whether it starts over at packet 0. Day reads
// plan the days from lastDate to the device clock; hour reads the hours from lastDate at
// the hour of lastTime to the device clock, plus 12. A start outside the ring, a day count
// above the ring or an hour plan longer than it reads the whole ring from 0. The day count
// is taken for every read, the hour count only for a start inside the ring; a text that
// DataConverter::DaysBetween or HoursBetween rejects throws std::invalid_argument.
// The adapter pedometers' rings: 744 hour packets (31 days of 24) and 31 day packets.
inline constexpr int kHourRing = 744;
inline constexpr int kDayRing = 31;

struct RingPlan {
  int planned = 0;
  bool fromZero = false;
};

std::optional<RingPlan> PlanRing(bool hours, int start, int ring, const char* lastDate, const char* lastTime, const char* now);

// A last-upload date written with slashes must split at "/" into at least three parts; one
// without a slash (bare digits) passes, and so does a null text. The serial, HID and RX442
// routes also pass a text whose first "/" is its first character; the RX868, RX862 and
// RX988 routes test it like any other (leadingSlashPasses false).
bool LastDateHasThreeParts(const char* lastDate, bool leadingSlashPasses);
