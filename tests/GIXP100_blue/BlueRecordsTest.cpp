/*
 * Feeds hand-built device answers to the readers of DataConverter and compares the decoded fields
 * with the numbers that were put in. Small builders lay out valid bytes first, so a test can spoil
 * one value and check that the reader refuses the answer. Multi-piece answers use 25-byte slots,
 * while the 988 records are flat arrays of 20 or 40 bytes. The prescription test encodes first and
 * then relabels the same bytes as an answer, so writer and reader are checked against each other.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DataConverter.h"
#include "../GIXP100_dll/HexBytes.h"

namespace {

// A multi-piece answer in 25-byte slots with data bytes D[k] set by the test.
struct Answer {
  std::vector<unsigned char> buf;
  Answer(int pieces, unsigned char code) : buf(25 * pieces, 0) {
    for (int p = 0; p < pieces; ++p) {
      unsigned char* s = &buf[25 * p];
      s[0] = 0x10, s[1] = 0x85, s[2] = 21, s[5] = 0x1A, s[6] = code;
      // Counts the pieces still to come: a three-piece answer carries 2, 1, 0 here.
      s[9] = static_cast<unsigned char>(pieces - 1 - p);
    }
  }
  // Skips the ten header bytes of each slot, so fields are addressed by data position alone: k =
  // 17 is slot 1, offset 2, which is buf[37]. k must stay below 15 * pieces.
  unsigned char& D(int k) { return buf[25 * (k / 15) + 10 + k % 15]; }
  // Stores the high byte first by filling from the last byte backwards. Going through D lets a
  // field cross a slot border: Put(14, 7000, 3) leaves 0x00 at the end of slot 0 and 0x1B 0x58 at
  // the start of the data in slot 1.
  void Put(int k, int value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) D(k + i) = static_cast<unsigned char>(value);
  }
  unsigned char* data() { return buf.data(); }
  int size() const { return static_cast<int>(buf.size()); }
};

Answer ThreePiece(unsigned char code, int y, int m, int d) {
  Answer a(3, code);
  a.Put(0, 12345, 3);
  a.Put(3, 4567, 3);       // 456.7 kcal
  a.Put(6, 960 * 61, 3);   // 61 minutes of ticks
  a.Put(9, 123, 2);
  a.D(11) = y, a.D(12) = m, a.D(13) = d;
  a.Put(14, 7000, 3);
  a.Put(17, 9000, 3);
  a.Put(20, 3000, 2), a.D(22) = 6, a.D(23) = 8, a.Put(24, 2500, 3);
  a.Put(27, 2000, 2), a.D(29) = 18, a.D(30) = 20, a.Put(31, 1500, 3);
  a.Put(34, 11, 2), a.D(36) = 0x05, a.D(37) = 3;
  // Hour, minute and second for code 0x55. A 0x51 answer takes its hour from the last of the three
  // instead, hence the 59:00:00 in the tests.
  a.D(40) = 14, a.D(41) = 30, a.D(42) = 59;
  return a;
}

// The reply code picks the target: 0x53 and 0x51 fill days[index], here slot 2, and 0x55 fills the
// separate current record. It also decides which time bytes count.
TEST(BlueThreePiece, DayDataStoresByThirdReplyCode) {
  struct Case {
    unsigned char code;
    bool intoDays;
    const char* time;
  } cases[] = {{0x53, true, "00:00:00"}, {0x51, true, "59:00:00"}, {0x55, false, "14:30:59"}};
  for (const auto& c : cases) {
    Answer a = ThreePiece(c.code, 24, 3, 1);
    GixBaseDataBlue days[3]{}, current{};
    ASSERT_TRUE(DataConverter::ByteToDayData(a.data(), a.size(), 2, days, &current)) << int(c.code);
    const GixBaseDataBlue& r = c.intoDays ? days[2] : current;
    EXPECT_EQ(r.count, 12345);
    EXPECT_DOUBLE_EQ(r.calories, 456.7);
    EXPECT_EQ(r.walkMinutes, 61);
    EXPECT_DOUBLE_EQ(r.exercise, 12.3);
    EXPECT_STREQ(r.date, "20240301");
    EXPECT_STREQ(r.time, c.time);
    EXPECT_EQ(r.fastValue, 7000);
    EXPECT_EQ(r.effectiveValue, 9000);
    EXPECT_EQ(r.morningSteps, 2500);
    EXPECT_EQ(r.eveningEnd, 20);
    EXPECT_EQ(r.eveningSteps, 1500);
    EXPECT_EQ(r.recipenumber, 11);
    EXPECT_EQ(r.taskCount, 3);
    EXPECT_EQ(r.periodStatus, -1);  // cleared first
  }
  // A date of zeros is refused and must leave the slot as it was, which the 77 shows.
  Answer zero = ThreePiece(0x53, 0, 0, 0);
  GixBaseDataBlue days[1]{};
  days[0].count = 77;
  EXPECT_FALSE(DataConverter::ByteToDayData(zero.data(), zero.size(), 0, days, nullptr));
  EXPECT_EQ(days[0].count, 77);
  Answer current = ThreePiece(0x55, 24, 3, 1);
  EXPECT_FALSE(DataConverter::ByteToDayData(current.data(), current.size(), 0, days, nullptr));
}

TEST(BlueThreePiece, DayOrHourChecksTheDateAndKeepsOtherFields) {
  GixBaseDataBlue r{};
  r.packetNumber = 9;
  Answer bad = ThreePiece(0x51, 24, 13, 1);
  EXPECT_FALSE(DataConverter::ByteToDayOrHourOrCurrDate(bad.data(), bad.size(), &r, 1));
  EXPECT_EQ(r.count, 0);
  Answer ok = ThreePiece(0x51, 24, 12, 31);
  // The last argument steers the time text: with 5 the answer is accepted but time is empty, with
  // 1 the same bytes give the hour.
  ASSERT_TRUE(DataConverter::ByteToDayOrHourOrCurrDate(ok.data(), ok.size(), &r, 5));
  EXPECT_STREQ(r.time, "");
  EXPECT_EQ(r.packetNumber, 9);
  ASSERT_TRUE(DataConverter::ByteToDayOrHourOrCurrDate(ok.data(), ok.size(), &r, 1));
  EXPECT_STREQ(r.time, "59:00:00");

  Answer ticks = ThreePiece(0x53, 24, 1, 1);
  // Part minutes are dropped: 959 / 960 gives 0 and 960 / 960 gives 1.
  ticks.Put(6, 959, 3);
  ASSERT_TRUE(DataConverter::ByteToDayOrHourOrCurrDate(ticks.data(), ticks.size(), &r, 0));
  EXPECT_EQ(r.walkMinutes, 0);
  ticks.Put(6, 960, 3);
  ASSERT_TRUE(DataConverter::ByteToDayOrHourOrCurrDate(ticks.data(), ticks.size(), &r, 0));
  EXPECT_EQ(r.walkMinutes, 1);
}

Answer TwoPiece(unsigned char code, int count, int y, int m, int d, int hour, int package) {
  Answer a(2, code);
  a.Put(0, count, 3);
  a.Put(3, 100, 3);
  a.D(11) = y, a.D(12) = m, a.D(13) = d, a.D(14) = hour;
  a.Put(15, 40, 3), a.Put(18, 50, 3);
  a.D(21) = 0x11;
  a.Put(22, 12, 2);
  a.D(24) = 1, a.D(25) = 2;
  a.Put(26, package, 2);
  a.D(28) = 45, a.D(29) = 7;
  return a;
}

// The last argument has to fit the reply code: 1 goes with 0x51 and gives a full hour, 2 goes with
// 0x55 and adds minute and second from data bytes 28 and 29.
TEST(BlueTwoPiece, ByPackage) {
  GixBaseDataBlue r{};
  r.morningSteps = 5;
  Answer h = TwoPiece(0x51, 300, 24, 3, 1, 10, 700);
  ASSERT_TRUE(DataConverter::ByteToHourOrCurrDataGotByPackNum(h.data(), h.size(), &r, 1));
  EXPECT_EQ(r.count, 300);
  EXPECT_STREQ(r.date, "20240301");
  EXPECT_STREQ(r.time, "10:00:00");
  EXPECT_EQ(r.packetNumber, 700);
  EXPECT_EQ(r.periodStatus, 0x11);
  EXPECT_EQ(r.fastValue, 40);
  EXPECT_EQ(r.morningSteps, 5);  // not part of this form
  Answer c = TwoPiece(0x55, 300, 24, 3, 1, 10, 700);
  ASSERT_TRUE(DataConverter::ByteToHourOrCurrDataGotByPackNum(c.data(), c.size(), &r, 2));
  EXPECT_STREQ(r.time, "10:45:07");

  GixBaseDataBlue untouched{};
  Answer empty = TwoPiece(0x51, 0xFF0000, 24, 3, 1, 10, 5);
  EXPECT_FALSE(DataConverter::ByteToHourOrCurrDataGotByPackNum(empty.data(), empty.size(), &untouched, 1));
  Answer wrongCode = TwoPiece(0x53, 1, 24, 3, 1, 10, 5);
  EXPECT_FALSE(DataConverter::ByteToHourOrCurrDataGotByPackNum(wrongCode.data(), wrongCode.size(), &untouched, 1));
  Answer badDay = TwoPiece(0x51, 1, 24, 3, 32, 10, 5);
  EXPECT_FALSE(DataConverter::ByteToHourOrCurrDataGotByPackNum(badDay.data(), badDay.size(), &untouched, 1));
  EXPECT_EQ(untouched.count, 0);
}

TEST(BlueTwoPiece, RunOfHourRecords) {
  Answer a = TwoPiece(0x53, 300, 16, 5, 6, 9, 4);
  Answer b = TwoPiece(0x53, 500, 16, 5, 6, 10, 5);
  std::vector<unsigned char> run = a.buf;
  run.insert(run.end(), b.buf.begin(), b.buf.end());
  // A record takes 50 bytes, so the run is 100 bytes of records and 30 of tail; reading must stop
  // after the second.
  run.resize(run.size() + 30, 0x10);  // a tail too short for a record
  GixBaseDataBlue records[4]{};
  int count = 0;
  ASSERT_TRUE(DataConverter::ByteToHourOrCurrDataGotByPackNum862(run.data(), run.size(), records, count));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(records[1].count, 500);
  EXPECT_DOUBLE_EQ(records[1].calories, 0);
  EXPECT_STREQ(records[1].time, "10:00:00");
  EXPECT_EQ(records[1].packetNumber, 5);

  // With 0 instead of 1 the first slot no longer announces a second piece, so no record starts
  // here. The call still succeeds, and count is what tells a caller that nothing came.
  a.buf[9] = 0;
  count = 0;
  EXPECT_TRUE(DataConverter::ByteToHourOrCurrDataGotByPackNum862(a.data(), a.size(), records, count));
  EXPECT_EQ(count, 0);
}

TEST(BluePrescription, WriteThenReadBack) {
  PrescriptionInfo p{};
  p.recipenumber = 0x1234;
  p.tasks[0].executedtime = 30;
  // 68 is the longest whole number of minutes that two bytes can hold at 960 ticks each: 68 * 960
  // = 65280, while 69 * 960 = 66240 is past 65535.
  p.tasks[7].executedtime = 68;
  p.tasks[7].minstrength = 100, p.tasks[7].scopeStart = 7, p.tasks[7].scopeEnd = 9;
  p.taskCount = 2;
  p.recipeParamA = 120;
  p.recipeParamB = 300;
  unsigned char out[100] = {};
  ASSERT_TRUE(DataConverter::PrescriptionToByteBlue(0, out, 0, p, 4));
  EXPECT_EQ(HexText(out, 12), "10 84 15 DE 04 1A 3E 10 39 03 12 34");
  EXPECT_EQ(HexText(out + 12, 2), "70 80");  // 30 minutes = 28800 ticks
  // The checksum in byte 3 is the low byte of the sum over bytes 4 to 24, the 21 bytes that the
  // length byte 0x15 announces.
  unsigned sum = 0;
  for (int i = 4; i < 25; ++i) sum += out[i];
  EXPECT_EQ(out[3], sum & 0xFF);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(out[25 * k + 9], 3 - k);
  EXPECT_EQ(out[99], 0xFF);

  // Turns the written order into an answer: the reader wants 0x85 and 0x3D where the first slot
  // was written with 0x84 and 0x3E.
  for (int k = 0; k < 4; ++k) out[25 * k + 1] = 0x85, out[25 * k + 6] = 0x3D;
  PrescriptionInfo back{};
  ASSERT_TRUE(DataConverter::ByteToPrescriptionBlue(out, 100, back));
  EXPECT_EQ(back.recipenumber, 0x1234);
  EXPECT_EQ(back.tasks[0].executedtime, 30);
  EXPECT_EQ(back.tasks[7].executedtime, 68);
  EXPECT_EQ(back.tasks[7].minstrength, 100);
  EXPECT_EQ(back.tasks[7].scopeEnd, 9);
  EXPECT_EQ(back.taskCount, 2);
  EXPECT_EQ(back.recipeParamA, 120);
  EXPECT_EQ(back.recipeParamB, 300);
  // Byte 6 of the last slot (75 + 6). One piece with a foreign code is enough to refuse the set,
  // and back keeps its old number.
  out[81] = 0x3F;
  back.recipenumber = 1;
  EXPECT_FALSE(DataConverter::ByteToPrescriptionBlue(out, 100, back));
  EXPECT_EQ(back.recipenumber, 1);
}

std::vector<unsigned char> Hour988(int y, int m, int d, int h, int total, int m1, int m2, int steps) {
  auto b = Hex("1A 53 10 00 00 01 02");
  b.resize(20, 0);
  b[7] = y, b[8] = m, b[9] = d, b[10] = h;
  b[11] = total >> 8, b[12] = total, b[13] = m1 >> 8, b[14] = m1, b[15] = m2 >> 8, b[16] = m2;
  b[17] = steps >> 16, b[18] = steps >> 8, b[19] = steps;
  return b;
}

// Pace class 0 gets the minutes the other two leave, 60 - 10 - 20 = 40, and the steps are shared
// out by minutes: 6000 * 40 / 60 = 4000. The reader stores at index without advancing it, so
// moving on is up to the caller.
TEST(Blue988, HourRecords) {
  CommhosuInfo hours[2]{};
  int index = 1;
  auto b = Hour988(24, 3, 1, 9, 60, 10, 20, 6000);
  ASSERT_TRUE(DataConverter::ByteToHosuInfo988(b.data(), 20, hours, index, 0));
  EXPECT_EQ(index, 1);
  const CommhosuInfo& r = hours[1];
  EXPECT_STREQ(r.walkdate, "20240301");
  EXPECT_STREQ(r.timeOfDay, "09:00:00");
  const int minutes[3] = {40, 10, 20}, steps[3] = {4000, 1000, 2000};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.paceBlocks[i].packetNumber, 0x102);
    EXPECT_EQ(r.paceBlocks[i].paceClass, i);
    EXPECT_EQ(r.paceBlocks[i].minutes, minutes[i]);
    EXPECT_EQ(r.paceBlocks[i].steps, steps[i]);
  }
  EXPECT_EQ(r.paceBlocks[2].totalSteps, 6000);

  // A total of 0 minutes leaves nothing to divide by, so the steps become 0 while the minutes sent
  // are kept.
  auto idle = Hour988(24, 3, 1, 9, 0, 10, 20, 6000);
  ASSERT_TRUE(DataConverter::ByteToHosuInfo988(idle.data(), 20, hours, index, 0));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(hours[1].paceBlocks[i].steps, 0);
  EXPECT_EQ(hours[1].paceBlocks[1].minutes, 10);

  auto empty = Hour988(0xFF, 3, 1, 9, 1, 1, 1, 1);
  EXPECT_FALSE(DataConverter::ByteToHosuInfo988(empty.data(), 20, hours, index, 0));
  auto noMonth = Hour988(24, 0, 1, 9, 1, 1, 1, 1);
  EXPECT_FALSE(DataConverter::ByteToHosuInfo988(noMonth.data(), 20, hours, index, 0));
}

TEST(Blue988, DayRecords) {
  std::vector<unsigned char> b(40, 0);
  b[5] = 0x00, b[6] = 0x27, b[7] = 0x10;  // 10000 steps
  b[8] = 0x00, b[9] = 0x06, b[10] = 0xD6;  // 1750
  b[11] = 0x00, b[12] = 0x0F, b[13] = 0x00;  // 3840 ticks -> 240
  b[14] = 0x00, b[15] = 0x7B;
  b[16] = 24, b[17] = 2, b[18] = 29, b[19] = 0;
  b[25] = 0, b[26] = 0x03, b[27] = 0xE8;
  b[28] = 0, b[29] = 0x07, b[30] = 0xD0;
  b[31] = 0x10;
  b[32] = 0, b[33] = 12, b[34] = 0x05, b[35] = 3;
  CommhosuInfo days[2]{};
  PresEveryData results[2]{};
  int index = 0, spare = 0;
  EXPECT_FALSE(DataConverter::ByteToHosuInfoDay988(b.data(), 39, days, index, results, spare, 4));
  ASSERT_TRUE(DataConverter::ByteToHosuInfoDay988(b.data(), 40, days, index, results, spare, 4));
  EXPECT_EQ(days[0].stepNumber, 10000);
  EXPECT_DOUBLE_EQ(days[0].calorieConsumed, 175.0);
  // Derived from the calories, not sent: 175.0 / 7 = 25.0.
  EXPECT_DOUBLE_EQ(days[0].fatConsumed, 25.0);
  // Here the ticks are divided by 16, 3840 / 16 = 240; the multi-piece forms divide by 960.
  EXPECT_EQ(days[0].walkTime, 240);
  EXPECT_DOUBLE_EQ(days[0].exerciseAmount, 12.3);
  EXPECT_STREQ(days[0].walkdate, "20240229");
  EXPECT_STREQ(days[0].timeOfDay, "00:00:00");
  EXPECT_EQ(days[0].faststepnum, 1000);
  EXPECT_EQ(days[0].remaineffectiveSteps, 2000);
  EXPECT_STREQ(days[0].periods.zmstatus, "10");
  EXPECT_EQ(days[0].packetNumber, 4);
  EXPECT_EQ(results[0].recipenumber, 12);
  EXPECT_EQ(results[0].taskCount, 3);
  // The task byte 0x05 is spread lowest bit first, so bits 0 and 2 set entries 0 and 2.
  const unsigned char state[8] = {1, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(results[0].taskState, state, 8));
  EXPECT_STREQ(results[0].walkdate, "20240229");
}

}  // namespace
