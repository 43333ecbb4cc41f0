// The clock step's rules as tables: where a clock change lies against the pedometer day,
// which tolerance band a difference falls in, when the user is told or offered the zone
// settings, and the clock texts to and from the devices, in more than one PC zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "ClockSyncRules.h"

namespace {

// Sets the process's time zone for one scope and puts the former one back at its end. TZ belongs
// to the whole process, so every thread sees the change, and only times made or read inside the
// scope use the zone.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    // The value is copied before setenv, which may overwrite the memory getenv points to. hadOld_
    // tells a TZ that was unset from one set to an empty text, so the destructor can restore
    // either.
    if (const char* old = std::getenv("TZ")) old_ = old, hadOld_ = true;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedZone() {
    if (hadOld_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  bool hadOld_ = false;
};

// Reads the numbers as a wall clock in the zone in force at the call, so a ScopedZone must be set
// up first. Seconds are left at zero.
std::time_t At(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  // -1 lets mktime find out whether daylight saving applies. With 0, noon in a New York July would
  // be taken as standard time and come out an hour late.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// from and to hold year, month, day, hour and minute in the order At takes them. The expected 0
// means the clock hour stays the same, 1 that it changes without passing 02:00, and 2 that a 02:00
// lies between the two times.
struct ChangeCase {
  const char* name;
  int from[5];
  int to[5];
  int expected;
};

// The pedometer day turns at 02:00, not at midnight: 23:30 to 01:30 the next day is 1, but 01:30
// to 02:30 is 2. No row spans a daylight saving change in the zones tested; New York's was on 8
// March 2020 at 02:00, before the 23:00 used on that day.
constexpr ChangeCase kChanges[] = {
    {"same hour", {2020, 3, 10, 10, 15}, {2020, 3, 10, 10, 45}, 0},
    {"equal times", {2020, 3, 10, 10, 15}, {2020, 3, 10, 10, 15}, 0},
    {"forward, next hour", {2020, 3, 10, 3, 0}, {2020, 3, 10, 5, 0}, 1},
    {"forward before two", {2020, 3, 10, 0, 10}, {2020, 3, 10, 1, 50}, 1},
    {"forward across two", {2020, 3, 10, 1, 30}, {2020, 3, 10, 2, 30}, 2},
    {"forward over midnight", {2020, 3, 10, 23, 30}, {2020, 3, 11, 1, 30}, 1},
    {"forward over midnight to after two", {2020, 3, 10, 23, 0}, {2020, 3, 11, 3, 0}, 2},
    {"forward from before two to the next night", {2020, 3, 10, 1, 0}, {2020, 3, 11, 1, 30}, 2},
    {"forward two days", {2020, 3, 10, 23, 30}, {2020, 3, 12, 1, 30}, 2},
    {"forward over a month end", {2020, 2, 29, 22, 0}, {2020, 3, 1, 0, 30}, 1},
    {"back, same hour", {2020, 3, 10, 10, 45}, {2020, 3, 10, 10, 15}, 0},
    {"back an hour", {2020, 3, 10, 5, 0}, {2020, 3, 10, 3, 0}, 1},
    {"back before two", {2020, 3, 10, 1, 30}, {2020, 3, 10, 0, 30}, 1},
    {"back across two", {2020, 3, 10, 3, 0}, {2020, 3, 10, 1, 0}, 2},
    {"back over midnight", {2020, 3, 10, 1, 0}, {2020, 3, 9, 23, 0}, 1},
    {"back over midnight from after two", {2020, 3, 10, 3, 0}, {2020, 3, 9, 23, 0}, 2},
    {"back to the night before", {2020, 3, 10, 1, 30}, {2020, 3, 9, 1, 0}, 2},
    {"back two days", {2020, 3, 10, 1, 0}, {2020, 3, 8, 23, 0}, 2},
    {"back over a year end", {2021, 1, 1, 0, 30}, {2020, 12, 31, 22, 0}, 1},
};

TEST(ClockRules, ChangesAgainstThePedometerDayInSeveralZones) {
  // Names under Etc have their sign reversed: Etc/GMT+11 is eleven hours behind UTC.
  for (const char* zone : {"Asia/Shanghai", "America/New_York", "Europe/London", "Etc/GMT+11"}) {
    ScopedZone tz(zone);
    for (const ChangeCase& c : kChanges) {
      const std::time_t from = At(c.from[0], c.from[1], c.from[2], c.from[3], c.from[4]);
      const std::time_t to = At(c.to[0], c.to[1], c.to[2], c.to[3], c.to[4]);
      EXPECT_EQ(ClassifyClockChange(from, to), c.expected) << zone << ": " << c.name;
    }
  }
}

// Below small is Keep, from small up to and including split is Middle, above split is Beyond. With
// 60 and 600, 59 is kept, 60 and 600 are both Middle, and 601 is Beyond. With both thresholds at
// 0, only a span of 0 is Middle.
TEST(ClockRules, ToleranceBandsIncludeBothThresholdsInTheMiddle) {
  struct Case {
    long long span;
    int small, split;
    ClockBand band;
  } const cases[] = {
      {0, 60, 600, ClockBand::Keep},     {59, 60, 600, ClockBand::Keep},    {60, 60, 600, ClockBand::Middle},
      {300, 60, 600, ClockBand::Middle}, {600, 60, 600, ClockBand::Middle}, {601, 60, 600, ClockBand::Beyond},
      {0, 0, 0, ClockBand::Middle},      {1, 0, 0, ClockBand::Beyond},      {86400 * 400LL, 60, 600, ClockBand::Beyond},
  };
  for (const Case& c : cases) EXPECT_EQ(ClockBandOf(c.span, c.small, c.split), c.band) << c.span;
}

// Both conditions must hold: 5000 seconds without the flag says nothing, and with the flag 120 is
// still silent while 121 is told.
TEST(ClockRules, NoticeOnlyAfterAFlaggedChangeOfMoreThanTwoMinutes) {
  EXPECT_FALSE(TellsClockAdjusted(false, 5000));
  EXPECT_FALSE(TellsClockAdjusted(true, 120));
  EXPECT_TRUE(TellsClockAdjusted(true, 121));
}

// The offer needs the kind PEDO, a PC zone other than the account's, and a PC zone no higher than
// 12. That limit is on the PC's side only: an account zone of 16 still gets the offer.
TEST(ClockRules, TimeZoneSettingsOfferedToPedometersInAnotherRealZone) {
  struct Case {
    int pc, account;
    const char* kind;
    bool offered;
  } const cases[] = {
      {8, 8, "PEDO", false},  {7, 8, "PEDO", true},    {-5, 8, "PEDO", true},  {12, 8, "PEDO", true},
      {13, 8, "PEDO", false}, {14, 8, "PEDO", false},  {7, 8, "GLUC", false},  {7, 8, "WEIGHT", false},
      {7, 16, "PEDO", true},  {7, 8, "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OffersTimeZoneSettings(c.pc, c.account, c.kind), c.offered) << c.pc << " " << c.account << " " << c.kind;
}

// Kolkata at 5:30 and Kathmandu at 5:45 both give 5. Rounding down would pass here too; the St
// John's row in the next test tells the two apart.
TEST(ClockRules, PcZoneInWholeHoursTruncatedTowardZero) {
  struct Case {
    const char* zone;
    int hours;
  } const cases[] = {{"Asia/Shanghai", 8}, {"Asia/Kolkata", 5}, {"Asia/Kathmandu", 5}, {"Etc/GMT+3", -3},
                     {"UTC", 0}, {"Etc/GMT-14", 14}};
  for (const Case& c : cases) {
    ScopedZone tz(c.zone);
    EXPECT_EQ(PcTimeZoneHours(), c.hours) << c.zone;
  }
}

// The zone's standard offset, whether daylight saving runs or not: the bias a PC gives.
TEST(ClockRules, PcZoneLeavesDaylightSavingOut) {
  // Sydney has daylight saving in January and New York in July, so both halves of the year are
  // covered. St John's is at -3:30 and must give -3, where rounding down would give -4.
  struct Case {
    const char* zone;
    int month;  // of 2026
    int hours;
  } const cases[] = {{"America/New_York", 1, -5}, {"America/New_York", 7, -5}, {"Australia/Sydney", 1, 10},
                     {"Australia/Sydney", 7, 10}, {"Europe/London", 7, 0},     {"Europe/Berlin", 7, 1},
                     {"Asia/Shanghai", 7, 8},     {"America/St_Johns", 7, -3}};
  for (const Case& c : cases) {
    ScopedZone tz(c.zone);
    EXPECT_EQ(PcTimeZoneHours(At(2026, c.month, 15, 12, 0)), c.hours) << c.zone << " month " << c.month;
  }
}

// A span across a change of daylight saving is the difference of the two times read as
// the PC's wall clocks: on the night the clocks go forward, 01:30 to 03:30 is one hour.
TEST(ClockRules, SpanAcrossADaylightSavingChange) {
  // On 8 March 2026 New York's clocks jump from 02:00 to 03:00, so 01:30 is 06:30 UTC and 03:30 is
  // 07:30 UTC.
  ScopedZone tz("America/New_York");
  std::time_t before = 0, after = 0;
  ASSERT_TRUE(ReadWallClock("2026/3/8", "01:30:00", &before));
  ASSERT_TRUE(ReadWallClock("2026/3/8", "03:30:00", &after));
  EXPECT_EQ(after - before, 3600);
  ASSERT_TRUE(ReadServiceClock("2026-11-01 03:30:00", &after));
  ASSERT_TRUE(ReadWallClock("2026/10/31", "23:30:00", &before));
  // 23:30 on 31 October is 03:30 UTC, and 03:30 the next morning, back on standard time, is 08:30
  // UTC. The faces differ by four hours, the result by five.
  EXPECT_EQ(after - before, 5 * 3600) << "the hour repeated in autumn counts";
}

TEST(ClockRules, ServiceTimeIsTheUsersWallClockReadInThePcZone) {
  std::string text;
  // No ScopedZone is set here, so the eight hours have to come from the function and not from the
  // machine's zone.
  ASSERT_TRUE(ServiceTimeText("1578800000", text));
  EXPECT_EQ(text, "2020-01-12 11:33:20");  // 03:33:20 UTC plus eight hours
  // Only plain digits that fit are accepted. A sign or a leading space is refused, though the C
  // number parsers would take both, and the twenty nines overflow 64 bits.
  for (const char* bad : {"", "12a", "-5", "99999999999999999999", " 1"}) EXPECT_FALSE(ServiceTimeText(bad, text)) << bad;
  EXPECT_FALSE(ServiceTimeText(nullptr, text));

  for (const char* zone : {"Asia/Shanghai", "America/New_York", "Pacific/Auckland"}) {
    ScopedZone tz(zone);
    std::time_t wall = 0;
    ASSERT_TRUE(ReadServiceClock("2020-01-12 11:33:20", &wall)) << zone;
    // At knows no seconds, so the 20 are added by hand.
    EXPECT_EQ(wall, At(2020, 1, 12, 11, 33) + 20) << zone;
    std::time_t device = 0;
    ASSERT_TRUE(ReadWallClock("2020/1/12", "11:30:20", &device));
    EXPECT_EQ(wall - device, 180) << "wall clocks compared, whatever the zone";
    // What a device is set to is the service's clock an hour on, in any zone.
    char date[64], time[64];
    ServiceClockTexts(1578800000, 3600, date, sizeof date, time, sizeof time);
    EXPECT_STREQ(date, "2020/01/12") << zone;
    EXPECT_STREQ(time, "12:33:20") << zone;
  }
  std::time_t at = 0;
  // The first entry is spelled out as a pair because the list takes its element type from it. The
  // rows are a month 13, an hour 24, a text that is no date, an empty time and a date in 1969.
  for (auto [date, time] : {std::pair{"2020/13/01", "10:00:00"}, {"2020/01/01", "24:00:00"}, {"x", "10:00:00"},
                            {"2020/01/01", ""}, {"1969/12/31", "23:00:00"}})
    EXPECT_FALSE(ReadWallClock(date, time, &at)) << date << " " << time;
  // Four bytes hold three characters and the terminator, so "2020/01/12" is cut to "202".
  char small[4], time[64];
  ServiceClockTexts(1578800000, 0, small, sizeof small, time, sizeof time);
  EXPECT_STREQ(small, "202") << "cut to the buffer";
}

}  // namespace
