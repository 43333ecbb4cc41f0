/*
 * Checks how DataConverter turns step packets into records, and its date and text helpers. Packet
 * lays out a reply by byte position, already de-stuffed, and each parser reads it into the record
 * at the given index. Hour packets fill the pace blocks; day packets fill the daily totals and, in
 * two of the three layouts, a morning and an evening period. The layouts differ per device family,
 * so a position that holds for one parser may hold another value for the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DataConverter.h"

namespace {

// A de-stuffed step packet laid out by byte position, as the device sends it.
struct Packet {
  // lastByte is the index of the last payload byte. The payload starts at index 4, so its length
  // is lastByte - 3, and the checksum, 10 and 03 follow it. With 19 the payload has 16 bytes and
  // the packet 23. The checksum stays 0.
  Packet(int cmd, int lastByte) : len(lastByte + 4) {
    buf[0] = 0x10;
    buf[1] = 0x02;
    buf[2] = static_cast<unsigned char>(cmd);
    buf[3] = static_cast<unsigned char>(lastByte - 3);
    buf[len - 2] = 0x10;
    buf[len - 1] = 0x03;
  }
  // Keeps the low eight bits only, which U16 and U24 rely on to split a number, high byte first:
  // 300 becomes 01 2C. Returning the packet lets calls be chained.
  Packet& Byte(int at, int v) {
    buf[at] = static_cast<unsigned char>(v);
    return *this;
  }
  Packet& U16(int at, int v) { return Byte(at, v >> 8).Byte(at + 1, v); }
  Packet& U24(int at, int v) { return Byte(at, v >> 16).Byte(at + 1, v >> 8).Byte(at + 2, v); }
  // Packet number, year since 2000, month and day stand at the same positions in all layouts built
  // here.
  Packet& Head(int packet, int yy, int mm, int dd) { return U16(5, packet).Byte(7, yy).Byte(8, mm).Byte(9, dd); }
  unsigned char buf[128] = {};
  int len;
};

// Steps per minute is a whole-number division, 6000 / 60 = 100, multiplied by the minutes of each
// block. Block 0 gets the total less the class-2 minutes, 60 - 10 = 50, so it still includes the
// 20 minutes of block 1 and the blocks add up to more than the hour. With 59 steps the division
// gives 0 and every block is empty.
TEST(StepPackets, RX422HourSplitsStepsByPace) {
  struct {
    int steps;
    int block0Steps, block1Steps, block2Steps;
  } cases[] = {{6000, 5000, 2000, 1000}, {59, 0, 0, 0}};
  for (auto& c : cases) {
    Packet p(0x51, 19);
    p.Head(300, 15, 3, 4).Byte(10, 9).U16(11, 60).U16(13, 20).U16(15, 10).U24(17, c.steps);
    CommhosuInfo records[1] = {};
    int index = 0;
    ASSERT_TRUE(DataConverter::ByteToHosuInfoRX422(p.buf, p.len, records, index, 300));
    const CommhosuInfo& r = records[0];
    EXPECT_STREQ(r.walkdate, "20150304");
    EXPECT_STREQ(r.timeOfDay, "09:00:00");
    EXPECT_EQ(r.paceBlocks[0].minutes, 50);
    EXPECT_EQ(r.paceBlocks[0].steps, c.block0Steps);
    EXPECT_EQ(r.paceBlocks[1].minutes, 20);
    EXPECT_EQ(r.paceBlocks[1].steps, c.block1Steps);
    EXPECT_EQ(r.paceBlocks[2].minutes, 10);
    EXPECT_EQ(r.paceBlocks[2].steps, c.block2Steps);
    EXPECT_EQ(r.paceBlocks[2].totalMinutes, 60);
    // The hour's own count is kept beside the split, so the 59 steps that the division loses can
    // still be read here.
    EXPECT_EQ(r.paceBlocks[2].totalSteps, c.steps);
    for (int b = 0; b < 3; ++b) {
      EXPECT_EQ(r.paceBlocks[b].packetNumber, 300);
      EXPECT_EQ(r.paceBlocks[b].paceClass, b);
    }
  }
}

// The packet's first minutes and steps, 12 and 1500, belong to block 1 and the second pair, 30 and
// 2500, to block 0. The 99 set beforehand shows that block 2 is not cleared, so a caller should
// start from a zeroed record.
TEST(StepPackets, GeneralHourFillsTwoBlocksAndLeavesTheThird) {
  Packet p(0x51, 20);
  p.Head(743, 15, 12, 31).Byte(10, 23).U16(11, 12).U16(13, 30).U24(15, 1500).U24(18, 2500);
  CommhosuInfo records[1] = {};
  records[0].paceBlocks[2].steps = 99;
  int index = 0;
  ASSERT_TRUE(DataConverter::ByteToHosuInfo(p.buf, p.len, records, index, 743));
  EXPECT_STREQ(records[0].timeOfDay, "23:00:00");
  EXPECT_EQ(records[0].paceBlocks[0].minutes, 30);
  EXPECT_EQ(records[0].paceBlocks[0].steps, 2500);
  EXPECT_EQ(records[0].paceBlocks[1].minutes, 12);
  EXPECT_EQ(records[0].paceBlocks[1].steps, 1500);
  EXPECT_EQ(records[0].paceBlocks[1].packetNumber, 743);
  EXPECT_EQ(records[0].paceBlocks[2].steps, 99);
}

// The day fields shared by the three layouts.
Packet& DayCommon(Packet& p) {
  return p.Head(12, 15, 3, 4)
      .U24(10, 100000)
      .U24(13, 65000)
      .U16(16, 95)
      .U24(18, 1234)
      .U16(21, 456)
      .U24(23, 4000)
      .U24(26, 700)
      .U24(29, 0x010203)
      .U24(32, 0x040506);
}

void ExpectDayCommon(const CommhosuInfo& r) {
  EXPECT_STREQ(r.walkdate, "20150304");
  EXPECT_STREQ(r.timeOfDay, "00:00:00");
  EXPECT_EQ(r.packetNumber, 12);
  EXPECT_EQ(r.stepNumber, 100000);
  EXPECT_EQ(r.walkDistance, 65000);
  EXPECT_EQ(r.walkTime, 95);
  EXPECT_DOUBLE_EQ(r.calorieConsumed, 123.4);
  // Fat has no field of its own in the packet. It comes from the raw calorie counter, which is in
  // tenths: 1234 / 70 is about 17.63.
  EXPECT_DOUBLE_EQ(r.fatConsumed, 1234 / 70.0);
  EXPECT_DOUBLE_EQ(r.exerciseAmount, 45.6);
  EXPECT_EQ(r.faststepnum, 4000);
  EXPECT_EQ(r.remaineffectiveSteps, 700);
  EXPECT_EQ(r.extraCount1, 0x010203);
  EXPECT_EQ(r.extraCount2, 0x040506);
}

// Each period has two step counters that are added: 1800 + 1500 = 3300 in the morning, 900 + 1000
// = 1900 in the evening. The rule text lists every hour from begin to end, both included, followed
// by the goal. The status has one digit per period: 3300 reaches 3000 and gives 1, 1900 misses
// 2000 and gives 0.
TEST(StepPackets, GeneralDayWithTwoCounterPeriods) {
  Packet p(0x53, 58);
  DayCommon(p);
  p.U24(37, 3000).Byte(40, 6).Byte(41, 8).U24(42, 1800).U24(45, 1500);
  p.U24(48, 2000).Byte(51, 18).Byte(52, 19).U24(53, 900).U24(56, 1000);
  CommhosuInfo records[1] = {};
  int index = 0;
  ASSERT_TRUE(DataConverter::ByteToHosuInfoDay(p.buf, p.len, records, index, 12));
  ExpectDayCommon(records[0]);
  const HosuPeriodResult& per = records[0].periods;
  EXPECT_EQ(per.morningSteps, 3300);
  EXPECT_EQ(per.eveningSteps, 1900);
  EXPECT_STREQ(per.zmrule, "6,7,8#3000;18,19#2000");
  EXPECT_STREQ(per.zmstatus, "10");
}

TEST(StepPackets, RX422DayWithOneCounterPeriods) {
  Packet p(0x53, 46);
  DayCommon(p);
  // In this layout the periods start at byte 31, over the last counters DayCommon wrote. The calls
  // must stay in this order, and ExpectDayCommon cannot be used because those counters are gone.
  p.U24(31, 500).Byte(34, 7).Byte(35, 7).U24(36, 500).U24(39, 1000).Byte(42, 19).Byte(43, 20).U24(44, 1200);
  CommhosuInfo records[1] = {};
  int index = 0;
  ASSERT_TRUE(DataConverter::ByteToHosuInfoDayRX422(p.buf, p.len, records, index, 12));
  EXPECT_EQ(records[0].stepNumber, 100000);
  EXPECT_EQ(records[0].periods.morningGoal, 500);
  EXPECT_EQ(records[0].periods.eveningSteps, 1200);
  EXPECT_STREQ(records[0].periods.zmrule, "7#500;19,20#1000");
  // Reaching the goal exactly, 500 of 500, counts as met. A period that begins and ends at 7 lists
  // that hour once.
  EXPECT_STREQ(records[0].periods.zmstatus, "11");
}

TEST(StepPackets, RX4X0DayHasNoPeriods) {
  // The payload ends at byte 34, right after the last common counter, so the rule text stays
  // empty.
  Packet p(0x53, 34);
  DayCommon(p);
  CommhosuInfo records[1] = {};
  int index = 0;
  ASSERT_TRUE(DataConverter::ByteToHosuInfoDayRX4X0(p.buf, p.len, records, index, 12));
  ExpectDayCommon(records[0]);
  EXPECT_STREQ(records[0].periods.zmrule, "");
}

using Parser = bool (*)(unsigned char*, int, CommhosuInfo*, int&, int);

TEST(StepPackets, EmptyOrShortPacketsWriteNothing) {
  struct {
    const char* name;
    Parser parse;
    int lastByte;
  } parsers[] = {{"hour", DataConverter::ByteToHosuInfo, 20},
                 {"hour RX422", DataConverter::ByteToHosuInfoRX422, 19},
                 {"day", DataConverter::ByteToHosuInfoDay, 58},
                 {"day RX422", DataConverter::ByteToHosuInfoDayRX422, 46},
                 {"day RX4X0", DataConverter::ByteToHosuInfoDayRX4X0, 34}};
  for (auto& c : parsers) {
    SCOPED_TRACE(c.name);
    CommhosuInfo records[1] = {};
    std::strcpy(records[0].walkdate, "kept");
    int index = 0;
    Packet empty(0x53, c.lastByte);
    // Date bytes of FF mark a packet without data. Counter bytes are filled in to show that they
    // do not make it count as a record.
    empty.Head(3, 0xFF, 0xFF, 0xFF).U24(10, 5000);
    EXPECT_FALSE(c.parse(empty.buf, empty.len, records, index, 3));
    Packet cut(0x53, c.lastByte);
    cut.Head(3, 15, 3, 4);
    // One byte short of the full layout is enough for a refusal, even with a proper date.
    EXPECT_FALSE(c.parse(cut.buf, cut.len - 1, records, index, 3));
    EXPECT_STREQ(records[0].walkdate, "kept");
  }
}

TEST(DateTexts, SplitText) {
  using V = std::vector<std::string>;
  EXPECT_EQ(DataConverter::SplitText("2014/05/06", "/"), (V{"2014", "05", "06"}));
  // Empty parts are kept, also at the start and the end, so positions in the result match those in
  // the text. An empty text or separator throws.
  EXPECT_EQ(DataConverter::SplitText("a//b", "/"), (V{"a", "", "b"}));
  EXPECT_EQ(DataConverter::SplitText("/a/", "/"), (V{"", "a", ""}));
  EXPECT_THROW(DataConverter::SplitText("", "/"), std::invalid_argument);
  EXPECT_THROW(DataConverter::SplitText("a", ""), std::invalid_argument);
}

// Days are counted by calendar date and the clock is ignored: from 22:00 on 31 December to
// midnight is 1 day, while a full day up to 23:59:59 is 0. An empty or incomplete start date gives
// 0, but an impossible one, or an end text that is too short, throws.
TEST(DateTexts, DaysAndHoursBetween) {
  struct {
    const char* from;
    const char* to;
    int days;
  } days[] = {{"2014/05/06", "20140507010000", 1},
              {"20140506", "2014/05/08 10:00:00", 2},
              {"2014/12/31 22:00:00", "20150101000000", 1},
              {"2016/02/28", "20160301000000", 2},
              {"2014/05/06", "20140506235959", 0},
              {"", "20140506000000", 0},
              {"2014/05", "20140506000000", 0}};
  for (auto& c : days) EXPECT_EQ(DataConverter::DaysBetween(c.from, c.to), c.days) << c.from << " " << c.to;
  EXPECT_EQ(DataConverter::HoursBetween("2014/05/06", "23:00:00", "20140507010000"), 2);
  // Minutes are dropped, so 13:20 counts as 13 hours.
  EXPECT_EQ(DataConverter::HoursBetween("2014/05/06", "00:00:00", "2014/05/06 13:20:00"), 13);
  EXPECT_THROW(DataConverter::DaysBetween("2014/13/06", "20140507010000"), std::invalid_argument);
  EXPECT_THROW(DataConverter::DaysBetween("1899/01/01", "20140507010000"), std::invalid_argument);
  EXPECT_THROW(DataConverter::DaysBetween("2014/05/06", "2014050"), std::invalid_argument);
  EXPECT_THROW(DataConverter::HoursBetween("2014/05/06", "", "20140507010000"), std::invalid_argument);
  // A last upload far in the future (the server's text) is refused, not overflowed.
  for (const char* from : {"1000000/01/01", "99999999999/01/01", "2014/99999999999/01", "10000/01/01"}) {
    EXPECT_THROW(DataConverter::DaysBetween(from, "2014/05/06 13:20:00"), std::invalid_argument) << from;
    EXPECT_THROW(DataConverter::HoursBetween(from, "00:00:00", "2014/05/06 13:20:00"), std::invalid_argument) << from;
  }
  // 9999 is the last year accepted. The distance is 2916700 days, or 70000800 hours, less the 13
  // hours of the end time, and it is negative because the start lies later.
  EXPECT_EQ(DataConverter::HoursBetween("9999/12/31", "00:00:00", "2014/05/06 13:20:00"), -70000787);
  EXPECT_THROW(DataConverter::HoursBetween("2014/05/06", "99999999999:00:00", "2014/05/06 13:20:00"),
               std::invalid_argument);
}

TEST(DateTexts, TextToHex) {
  char* hex = DataConverter::TextToHex("a1Z");
  EXPECT_STREQ(hex, "61315A");
  // The returned array belongs to the caller and must be freed with delete[].
  delete[] hex;
}

}  // namespace

namespace {

// Hour records of every family with the same counters at bytes 11 (total minutes), 13
// (class-1 minutes), 15 (class-2 minutes) and 17 (steps, 24 bits).
struct HourLayout {
  const char* name;
  std::vector<unsigned char> head;  // bytes 0 to 10
  bool (*parse)(const unsigned char* bytes, int length, CommhosuInfo* records);
};

// Takes the head by value and extends the copy to 20 bytes, so one layout can serve every case.
// Each counter is written high byte first.
std::vector<unsigned char> HourWithCounters(std::vector<unsigned char> b, int total, int class1, int class2, int steps) {
  b.resize(20, 0);
  b[11] = total >> 8, b[12] = total, b[13] = class1 >> 8, b[14] = class1, b[15] = class2 >> 8, b[16] = class2;
  b[17] = steps >> 16, b[18] = steps >> 8, b[19] = steps;
  return b;
}

}  // namespace

// Counters the protocols allow make steps-per-minute x minutes far larger than an int: each
// block's steps stay between none and the hour's steps.
TEST(StepPackets, HourBlocksStayWithinTheHoursSteps) {
  // The heads carry packet number 300 while the adapters pass 0, and the records are accepted all
  // the same.
  const HourLayout layouts[] = {
      {"RX422", {0x10, 0x02, 0x51, 0x10, 0x00, 0x01, 0x2C, 15, 3, 4, 9},
       [](const unsigned char* b, int n, CommhosuInfo* r) {
         int index = 0;
         std::vector<unsigned char> packet(b, b + n);
         // This parser expects a whole frame, so the 20 bytes grow to 23. The two other adapters
         // pass the bare 20 bytes.
         packet.insert(packet.end(), {0x00, 0x10, 0x03});  // check byte and end
         return DataConverter::ByteToHosuInfoRX422(packet.data(), static_cast<int>(packet.size()), r, index, 0);
       }},
      {"RX442 old", {0x10, 0x53, 0x10, 0x00, 0x00, 0x01, 0x2C, 24, 3, 5, 9},
       [](const unsigned char* b, int n, CommhosuInfo* r) {
         int index = 0;
         return DataConverter::ByteToHosuInfo442(b, n, r, index, 0, false);
       }},
      {"RX988", {0x1A, 0x53, 0x10, 0x00, 0x00, 0x01, 0x2C, 24, 3, 5, 9},
       [](const unsigned char* b, int n, CommhosuInfo* r) {
         int index = 0;
         return DataConverter::ByteToHosuInfo988(const_cast<unsigned char*>(b), n, r, index, 0);
       }},
  };
  // In the first case the pace is 0xFFFFFF steps a minute, and times 65535 minutes that is about
  // 1.1 x 10^12, so block 1 is held at the hour's steps. In the second, 1 - 65535 minutes is
  // negative and block 0 gets no steps. The third is the ordinary split, unchanged by the limits.
  const struct {
    int total, class1, class2, steps;
    int blockSteps[3];
  } cases[] = {
      {1, 65535, 0, 0xFFFFFF, {0xFFFFFF, 0xFFFFFF, 0}},
      {1, 65535, 65535, 0xFFFFFF, {0, 0xFFFFFF, 0xFFFFFF}},
      {60, 20, 10, 6000, {5000, 2000, 1000}},
  };
  for (const HourLayout& layout : layouts) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(layout.name) + " " + std::to_string(c.class1) + " " + std::to_string(c.class2));
      const auto bytes = HourWithCounters(layout.head, c.total, c.class1, c.class2, c.steps);
      CommhosuInfo record{};
      ASSERT_TRUE(layout.parse(bytes.data(), static_cast<int>(bytes.size()), &record));
      for (int k = 0; k < 3; ++k) EXPECT_EQ(record.paceBlocks[k].steps, c.blockSteps[k]) << k;
      EXPECT_EQ(record.paceBlocks[1].minutes, c.class1);
      EXPECT_EQ(record.paceBlocks[2].totalSteps, c.steps);
    }
  }
  // The new RX442 protocol keeps the counters four bytes earlier, after its seconds.
  const std::vector<unsigned char> neu = {0x10, 0x80, 0x0F, 0x00, 0x00, 0x05, 0x65, 0xE6, 0x6E, 0x90,
                                          0x00, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF};
  CommhosuInfo record{};
  int index = 0;
  // The counters repeat the first case above: 1 minute in total at bytes 10 and 11, 65535 class-1
  // minutes, no class-2 minutes and 0xFFFFFF steps. The last argument selects the new protocol.
  ASSERT_TRUE(DataConverter::ByteToHosuInfo442(neu.data(), 19, &record, index, 0, true));
  EXPECT_EQ(record.paceBlocks[0].steps, 0xFFFFFF);
  EXPECT_EQ(record.paceBlocks[1].steps, 0xFFFFFF);
  EXPECT_EQ(record.paceBlocks[2].steps, 0);
}
