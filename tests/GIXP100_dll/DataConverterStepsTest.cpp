#include <gtest/gtest.h>

#include <cstring>

#include "DataConverter.h"

namespace {

// A de-stuffed step packet laid out by byte position, as the device sends it.
struct Packet {
  Packet(int cmd, int lastByte) : len(lastByte + 4) {
    buf[0] = 0x10;
    buf[1] = 0x02;
    buf[2] = static_cast<unsigned char>(cmd);
    buf[3] = static_cast<unsigned char>(lastByte - 3);
    buf[len - 2] = 0x10;
    buf[len - 1] = 0x03;
  }
  Packet& Byte(int at, int v) {
    buf[at] = static_cast<unsigned char>(v);
    return *this;
  }
  Packet& U16(int at, int v) { return Byte(at, v >> 8).Byte(at + 1, v); }
  Packet& U24(int at, int v) { return Byte(at, v >> 16).Byte(at + 1, v >> 8).Byte(at + 2, v); }
  Packet& Head(int packet, int yy, int mm, int dd) { return U16(5, packet).Byte(7, yy).Byte(8, mm).Byte(9, dd); }
  unsigned char buf[128] = {};
  int len;
};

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
    EXPECT_EQ(r.paceBlocks[2].totalSteps, c.steps);
    for (int b = 0; b < 3; ++b) {
      EXPECT_EQ(r.paceBlocks[b].packetNumber, 300);
      EXPECT_EQ(r.paceBlocks[b].paceClass, b);
    }
  }
}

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
  EXPECT_DOUBLE_EQ(r.fatConsumed, 1234 / 70.0);
  EXPECT_DOUBLE_EQ(r.exerciseAmount, 45.6);
  EXPECT_EQ(r.faststepnum, 4000);
  EXPECT_EQ(r.remaineffectiveSteps, 700);
  EXPECT_EQ(r.extraCount1, 0x010203);
  EXPECT_EQ(r.extraCount2, 0x040506);
}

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
  p.U24(31, 500).Byte(34, 7).Byte(35, 7).U24(36, 500).U24(39, 1000).Byte(42, 19).Byte(43, 20).U24(44, 1200);
  CommhosuInfo records[1] = {};
  int index = 0;
  ASSERT_TRUE(DataConverter::ByteToHosuInfoDayRX422(p.buf, p.len, records, index, 12));
  EXPECT_EQ(records[0].stepNumber, 100000);
  EXPECT_EQ(records[0].periods.morningGoal, 500);
  EXPECT_EQ(records[0].periods.eveningSteps, 1200);
  EXPECT_STREQ(records[0].periods.zmrule, "7#500;19,20#1000");
  EXPECT_STREQ(records[0].periods.zmstatus, "11");
}

TEST(StepPackets, RX4X0DayHasNoPeriods) {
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
    empty.Head(3, 0xFF, 0xFF, 0xFF).U24(10, 5000);
    EXPECT_FALSE(c.parse(empty.buf, empty.len, records, index, 3));
    Packet cut(0x53, c.lastByte);
    cut.Head(3, 15, 3, 4);
    EXPECT_FALSE(c.parse(cut.buf, cut.len - 1, records, index, 3));
    EXPECT_STREQ(records[0].walkdate, "kept");
  }
}

TEST(DateTexts, SplitText) {
  using V = std::vector<std::string>;
  EXPECT_EQ(DataConverter::SplitText("2014/05/06", "/"), (V{"2014", "05", "06"}));
  EXPECT_EQ(DataConverter::SplitText("a//b", "/"), (V{"a", "", "b"}));
  EXPECT_EQ(DataConverter::SplitText("/a/", "/"), (V{"", "a", ""}));
  EXPECT_THROW(DataConverter::SplitText("", "/"), std::invalid_argument);
  EXPECT_THROW(DataConverter::SplitText("a", ""), std::invalid_argument);
}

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
  EXPECT_EQ(DataConverter::HoursBetween("2014/05/06", "00:00:00", "2014/05/06 13:20:00"), 13);
  EXPECT_THROW(DataConverter::DaysBetween("2014/13/06", "20140507010000"), std::invalid_argument);
  EXPECT_THROW(DataConverter::DaysBetween("1899/01/01", "20140507010000"), std::invalid_argument);
  EXPECT_THROW(DataConverter::DaysBetween("2014/05/06", "2014050"), std::invalid_argument);
  EXPECT_THROW(DataConverter::HoursBetween("2014/05/06", "", "20140507010000"), std::invalid_argument);
}

TEST(DateTexts, TextToHex) {
  char* hex = DataConverter::TextToHex("a1Z");
  EXPECT_STREQ(hex, "61315A");
  delete[] hex;
}

}  // namespace
