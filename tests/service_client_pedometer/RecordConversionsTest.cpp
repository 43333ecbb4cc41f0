// Record conversions before an upload: Bluetooth blocks to common records, date
// functions (in several time zones), dropping uploaded days, sorting, next record ids.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PedometerFixture.h"
#include "ZolviControl.h"

namespace {

using pedometer_test::ScopedTimeZone;

// Everything but date and time is zero, so tests set just the fields they compare.
CommhosuInfo Record(const char* date, const char* time = "00:00:00") {
  CommhosuInfo r{};
  std::strcpy(r.walkdate, date);
  std::strcpy(r.timeOfDay, time);
  return r;
}

// The firmware matters for some models: FreshLastID gives different ids for the same model under
// different versions.
MachineInfo Model(const char* model, const char* firmware = "") {
  MachineInfo info{};
  std::strcpy(info.model, model);
  std::strcpy(info.firmwareVersion, firmware);
  return info;
}

// Shanghai's midnight of the 10th is 16:00 UTC on the 9th; 40 hours earlier is 00:00 UTC on the
// 8th. In Kiritimati, at UTC+14, it is 10:00 UTC on the 9th, and 40 hours back lands on the 7th.
// The March case crosses the leap day of 2020.
TEST(Convert2PreDay, StepsBackFortyHoursInEveryZone) {
  struct Case {
    const char* zone;
    const char* date;
    const char* before;
  };
  // Local midnight minus 40 h, read as a UTC date: far east of UTC that is three dates
  // back.
  const Case cases[] = {
      {"Asia/Shanghai", "20200110", "20200108"}, {"Asia/Shanghai", "20200301", "20200228"},
      {"UTC", "20200110", "20200108"},           {"America/New_York", "20200110", "20200108"},
      {"Pacific/Kiritimati", "20200110", "20200107"},
  };
  CZolviControl control;
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.zone);
    // Eight digits and the terminator fill the nine bytes exactly.
    char out[9] = "xxxxxxxx";
    EXPECT_EQ(control.Convert2PreDay(c.date, out), 1) << c.zone;
    EXPECT_STREQ(out, c.before) << c.zone << " " << c.date;
  }
}

TEST(Convert2PreDay, RefusesWithoutWriting) {
  CZolviControl control;
  char out[9] = "keepkeep";
  // The epoch date is refused like a null, empty or unreadable one: the result is 0 and the output
  // keeps its text.
  EXPECT_EQ(control.Convert2PreDay("19700101", out), 0);
  EXPECT_EQ(control.Convert2PreDay(nullptr, out), 0);
  EXPECT_EQ(control.Convert2PreDay("20200110", nullptr), 0);
  EXPECT_EQ(control.Convert2PreDay("", out), 0);
  EXPECT_EQ(control.Convert2PreDay("garbage!", out), 0);
  EXPECT_STREQ(out, "keepkeep");
  // A year the output cannot hold is cut, never written past the 9 bytes.
  char small[10] = "123456789";
  control.Convert2PreDay("99999999", small);
  // Index 9 is the first byte behind the nine that a date with its terminator takes.
  EXPECT_EQ(small[9], '\0');
}

TEST(RemoveDayDataByLastUptime, KeepsDaysFromTheCutOff) {
  ScopedTimeZone zone("Asia/Shanghai");
  CZolviControl control;
  // The cut-off for 20200110 in this zone is 20200108, the date Convert2PreDay gives. That day
  // itself stays, while the 5th and the 1st go.
  CommhosuInfo days[4] = {Record("20200105"), Record("20200108"), Record("20200110"), Record("20200101")};
  days[1].stepNumber = 800;
  days[2].stepNumber = 1000;
  int count = 4;
  control.RemoveDayDataByLastUptime(days, count, "20200110", 0);
  // The array is packed in place: the kept days move to the front in their old order with their
  // step counts, and the count shrinks to match.
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(days[0].walkdate, "20200108");
  EXPECT_EQ(days[0].stepNumber, 800);
  EXPECT_STREQ(days[1].walkdate, "20200110");
  EXPECT_EQ(days[1].stepNumber, 1000);
  // The places set free are cleared, with an empty date and packet numbers of -1, so no old day is
  // left behind the new count.
  for (int i = 2; i < 4; ++i) {
    EXPECT_STREQ(days[i].walkdate, "") << i;
    EXPECT_EQ(days[i].packetNumber, -1) << i;
    EXPECT_EQ(days[i].paceBlocks[2].packetNumber, -1) << i;
  }
}

TEST(RemoveDayDataByLastUptime, GuardAndEpochChangeNothing) {
  CZolviControl control;
  CommhosuInfo days[2] = {Record("20200105"), Record("20200108")};
  int count = 2;
  // A last argument of -1 switches the removal off, and the epoch date in the next call gives no
  // usable cut-off. Both leave the array and the count alone.
  control.RemoveDayDataByLastUptime(days, count, "20200110", -1);
  control.RemoveDayDataByLastUptime(days, count, "19700101", 0);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(days[0].walkdate, "20200105");
}

TEST(SortArrayByType, HoursByDateThenHourDaysByDate) {
  CZolviControl control;
  // The late hour of the earlier date must come first, which a sort by hour alone would put last.
  CommhosuInfo hours[4] = {Record("20200102", "09:00:00"), Record("20200102", "10:00:00"),
                           Record("20200101", "23:00:00"), Record("20200102", "08:00:00")};
  control.SortArrayByType(hours, 4, 0);
  const char* order[] = {"23:00:00", "08:00:00", "09:00:00", "10:00:00"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(hours[i].timeOfDay, order[i]) << i;

  // The times would give a different order from the dates, so a sort that looked at them would be
  // caught.
  CommhosuInfo days[3] = {Record("20200103", "09:00:00"), Record("20200101", "10:00:00"), Record("20200102")};
  control.SortArrayByType(days, 3, 1);
  EXPECT_STREQ(days[0].walkdate, "20200101");
  EXPECT_STREQ(days[1].walkdate, "20200102");
  EXPECT_STREQ(days[2].walkdate, "20200103");

  control.SortArrayByType(days, 3, 5);  // unknown type: untouched
  EXPECT_STREQ(days[0].walkdate, "20200101");
}

// The expected ids lie two days, or 48 hours, back in a ring whose hour part is 24 times its day
// part. For RX442 the ring has 31 days and 744 hours: day 5 gives 3, day 0 wraps to 29, hour 100
// gives 52 and hour 0 wraps to 696. The other rings here have 22, 15 or 8 days.
TEST(FreshLastID, RingSizesPerModel) {
  struct Case {
    const char* model;
    const char* firmware;
    int day, hour;
    int newDay, newHour;
  };
  const Case cases[] = {
      {"RX442", "", 0, 0, 29, 696},        {"RX442", "", 1, 47, 30, 743},     {"RX442", "", 5, 100, 3, 52},
      {"RX442", "", -1, 5, -1, -1},        {"ZE400", "", 40, 100, -1, -1},    {"LN857", "", 5, 100, -1, -1},
      {"RX468", "0bd404", 0, 0, 13, 312},  {"RX468", "0bd405", 0, 0, 6, 144}, {"RX968EX", "", 0, 0, 20, 480},
      {"RX458", "0bd305", 0, 0, 20, 480},  {"RX458", "", 0, 0, 13, 312},     {"RX4420", "", 5, 100, -1, -1},
  };
  CZolviControl control;
  for (const Case& c : cases) {
    // Starts from 99 so that the -1 for an unknown model or a negative id must really be written.
    // RX4420 shows that the model has to match in full and not just by its beginning.
    int newDay = 99, newHour = 99;
    control.FreshLastID(Model(c.model, c.firmware), c.day, c.hour, newDay, newHour);
    EXPECT_EQ(newDay, c.newDay) << c.model << " " << c.day;
    EXPECT_EQ(newHour, c.newHour) << c.model << " " << c.hour;
  }
}

// Block of one day with a morning goal that is met, 3000 of 3000 steps, and an evening goal that
// is not, 10 of 4000. A recipe of 0 means a day without a prescription.
GixBaseDataBlue DayBlock(const char* date, int steps, int recipe) {
  GixBaseDataBlue b{};
  b.count = steps;
  b.walkMinutes = 50;
  b.calories = 70.0;
  b.exercise = 3.5;
  b.fastValue = 100;
  b.effectiveValue = 200;
  std::strcpy(b.date, date);
  std::strcpy(b.time, "00:00:00");
  b.morningGoal = 3000;
  b.morningBegin = 6;
  b.morningEnd = 8;
  b.morningSteps = 3000;
  b.eveningGoal = 4000;
  b.eveningBegin = 18;
  b.eveningEnd = 20;
  b.eveningSteps = 10;
  b.recipenumber = recipe;
  // Bits 0 and 2 are set, so tasks one and three count as done.
  b.taskBits = 0x05;
  b.taskCount = 3;
  b.periodStatus = 0x10;
  b.packetNumber = 7;
  return b;
}

TEST(GixBaseDayAndHourDataToCommon, DaysPrescriptionsAndHours) {
  CZolviControl control;
  GixBaseDataBlue dayBlocks[3] = {DayBlock("20200101", 1000, 0), DayBlock("20200102", 2000, 12),
                                  DayBlock("20200103", 3000, 0)};
  GixBaseDataBlue hour{};
  hour.count = 500;
  hour.effectiveValue = 200;
  hour.fastValue = 50;
  std::strcpy(hour.date, "20200102");
  std::strcpy(hour.time, "09:00:00");
  hour.packetNumber = 33;
  CommhosuInfo days[3], hours[1];
  PresEveryData pres[3];
  // Filled with a nonzero pattern so that the entries the conversion has to clear can be told from
  // ones it skipped.
  std::memset(static_cast<void*>(pres), 0x5A, sizeof pres);
  // Starts at -1, so the conversion must set the count and not merely add to it.
  int presCount = -1;
  control.GixBaseDayAndHourDataToCommon(dayBlocks, 3, &hour, 1, days, hours, pres, 70, presCount, 0);

  EXPECT_STREQ(days[1].walkdate, "20200102");
  EXPECT_EQ(days[1].packetNumber, 7);
  EXPECT_EQ(days[1].stepNumber, 2000);
  // The argument 70 is the step length, and each distance is a step count times it.
  EXPECT_EQ(days[1].walkDistance, 2000 * 70);
  EXPECT_EQ(days[1].extraCount1, 100 * 70);
  EXPECT_EQ(days[1].extraCount2, 200 * 70);
  EXPECT_DOUBLE_EQ(days[1].fatConsumed, 10.0);
  EXPECT_EQ(days[1].walkTime, 50);
  // Each period lists its hours with both ends included, then # and the goal; a semicolon
  // separates morning from evening.
  EXPECT_STREQ(days[1].periods.zmrule, "6,7,8#3000;18,19,20#4000");
  EXPECT_STREQ(days[1].periods.zmstatus, "10");
  EXPECT_EQ(days[1].paceBlocks[0].packetNumber, -1);

  // Three days, but just the second has a recipe. Its record goes to index 0, so prescription
  // indexes do not follow day indexes.
  ASSERT_EQ(presCount, 1);
  EXPECT_EQ(pres[0].recipenumber, 12);
  EXPECT_EQ(pres[0].taskCount, 3);
  EXPECT_STREQ(pres[0].walkdate, "20200102");
  const std::uint8_t states[8] = {1, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(pres[0].taskState, states, 8), 0);
  for (int i = 1; i < 3; ++i) EXPECT_EQ(pres[i].recipenumber, 0) << "cleared " << i;

  const HosuPaceBlock* b = hours[0].paceBlocks;
  EXPECT_STREQ(hours[0].timeOfDay, "09:00:00");
  EXPECT_EQ(b[0].packetNumber, 33);
  // The first block holds the steps that are not effective, 500 - 200 = 300; the 50 fast ones are
  // not taken off. The field minutes carries the count itself, while steps carries the count times
  // the step length.
  EXPECT_EQ(b[0].minutes, 300);
  EXPECT_EQ(b[0].steps, 300 * 70);
  EXPECT_EQ(b[1].paceClass, 1);
  EXPECT_EQ(b[1].minutes, 50);
  EXPECT_EQ(b[2].minutes, 200);
  EXPECT_EQ(b[2].totalMinutes, 500);
  EXPECT_EQ(b[2].totalSteps, 500 * 70);
}

TEST(GixBaseDayAndHourDataToCommon, StatusByteFlagTakesTheDeviceStatus) {
  CZolviControl control;
  GixBaseDataBlue block = DayBlock("20200101", 1000, 0);
  // By the numbers the morning would now count as missed, so the expected "10" can come only from
  // the status byte 0x10.
  block.morningSteps = 0;  // the device's byte wins over the numbers
  CommhosuInfo day;
  PresEveryData pres;
  int presCount = 0;
  // Null hour arrays are accepted together with a count of 0. With the last argument at 1, the
  // rule text and the goals stay empty.
  control.GixBaseDayAndHourDataToCommon(&block, 1, nullptr, 0, &day, nullptr, &pres, 70, presCount, 1);
  EXPECT_STREQ(day.periods.zmstatus, "10");
  EXPECT_STREQ(day.periods.zmrule, "");
  EXPECT_EQ(day.periods.morningGoal, 0);
}

TEST(SplitEx, Pieces) {
  CZolviControl control;
  using V = std::vector<std::string>;
  // An empty piece is kept at the start and in the middle but dropped at the end. Empty text gives
  // no pieces at all, and an empty separator gives the whole text as one piece.
  EXPECT_EQ(control.splitEx("1,2,,3", ","), (V{"1", "2", "", "3"}));
  EXPECT_EQ(control.splitEx("1,2,", ","), (V{"1", "2"}));
  EXPECT_EQ(control.splitEx(",1", ","), (V{"", "1"}));
  EXPECT_EQ(control.splitEx("", ","), V{});
  EXPECT_EQ(control.splitEx("a--b", "--"), (V{"a", "b"}));
  EXPECT_EQ(control.splitEx("ab", ""), V{"ab"});
}

}  // namespace
