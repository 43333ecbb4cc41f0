/*
 * Pins the byte layout of the frames sent to the adapter and the parsing of what comes back,
 * without a port or a device. Builder cases compare whole frames with literal hex; the reply tests
 * make 25-byte slots by hand, damage or shorten some, and pass them to the checker, the unpacker
 * and the field parsers. The checker decides whether an answer is complete, and the unpacker
 * strips the adapter header from the pieces and joins the rest. The last test covers the calendar
 * arithmetic.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "BlueCalendar.h"
#include "DataConverter.h"
#include "TestMachine.h"
#include "../GIXP100_dll/HexBytes.h"

namespace {

// The values are picked to expose the encoding: 70000 does not fit in 16 bits, the hours are text
// that must become numbers, and the goal of 8000 goes out as 8 thousands.
GixConfigInfo Config() {
  GixConfigInfo c{};
  c.weight = 60, c.stepwith = 70, c.presSwitch = 0x55, c.goalStepNum = 8000;
  std::strcpy(c.morningBegin, "6"), std::strcpy(c.morningEnd, "8");
  std::strcpy(c.eveningBegin, "18"), std::strcpy(c.eveningEnd, "20");
  c.morningStepNum = 70000, c.eveningStepNum = 3000, c.displayMode = 1;
  return c;
}

struct BuildCase {
  const char* name;
  std::function<int(unsigned char*)> build;  // returns the frame length
  const char* expected;
};

class BlueBuilders : public testing::TestWithParam<BuildCase> {};

TEST_P(BlueBuilders, WritesTheFrame) {
  // Zeroed so that bytes a builder leaves alone compare as 00. SendDataUnlisted depends on it: for
  // command 0x32 just the first three bytes are non-zero, with neither link nor checksum.
  unsigned char out[128] = {};
  const int n = GetParam().build(out);
  // Compared as text so that a failure prints both frames readably; a wrong length shows up as
  // well.
  EXPECT_EQ(HexText(out, n), HexText(Hex(GetParam().expected).data(), Hex(GetParam().expected).size()));
}

// How to check a frame by hand: byte 2 is the total length less 4, byte 3 the low byte of the sum
// from byte 4 on, byte 4 the link, byte 7 the payload length and byte 8 the payload's own sum.
// SendData has 10 bytes, so byte 2 is 06, and 05 + 1A + 30 + 01 gives 50. ByPackage sums to 0x246
// and keeps 46.
INSTANTIATE_TEST_SUITE_P(
    Frames, BlueBuilders,
    testing::Values(
        BuildCase{"SendData", [](unsigned char* o) { DataConverter::FormatSendDataBlue(0x30, o, 10, 1, 5); return 10; },
                  "10 84 06 50 05 1A 30 01 00 00"},
        BuildCase{"SendDataUnlisted",
                  [](unsigned char* o) { DataConverter::FormatSendDataBlue(0x32, o, 10, 1, 5); return 10; },
                  "10 84 06 00 00 00 00 00 00 00"},
        BuildCase{"Clear", [](unsigned char* o) { DataConverter::FormatClearData(0x44, o, 10, 2); return 10; },
                  "10 84 06 61 02 1A 44 01 00 00"},
        BuildCase{"DisplayMode",
                  [](unsigned char* o) { DataConverter::FormatSetDisplayModeBlue(0x36, o, 2, 11, 1); return 11; },
                  "10 84 07 57 01 1A 36 02 02 00 02"},
        BuildCase{"HourByDate",
                  [](unsigned char* o) {
                    // The year goes out as 24 (0x18) and hour 24 is passed through unchanged, also
                    // 0x18. The payload sum is 18 + 03 + 01 + 18 = 34.
                    DataConverter::YearMonthDayInfoToByte(0x50, o, 14, 5, 2024, 3, 1, 24, 1);
                    return 14;
                  },
                  "10 84 0A D8 01 1A 50 05 34 00 18 03 01 18"},
        BuildCase{"DayByDate",
                  [](unsigned char* o) {
                    // The hour argument 9 does not appear in the frame: the payload is a zero and
                    // the three date bytes, 4 in all.
                    DataConverter::YearMonthDayInfoToByte(0x52, o, 13, 4, 2024, 3, 1, 9, 0);
                    return 13;
                  },
                  "10 84 09 A8 00 1A 52 04 1C 00 18 03 01"},
        BuildCase{"ByPackage",
                  [](unsigned char* o) { DataConverter::PackageNumToByte(0x50, o, 0, 743, 3); return 16; },
                  "10 84 0C 46 03 1A 50 07 E9 00 00 00 00 00 02 E7"},
        BuildCase{"TwoPackages",
                  [](unsigned char* o) { DataConverter::PackageNumToByte862(0x52, o, 0, 1, 258, 0); return 14; },
                  "10 84 0A 79 00 1A 52 05 04 00 00 01 01 02"},
        BuildCase{"PackSave988",
                  [](unsigned char* o) {
                    // The order matters: the command builder writes the inner message from 1A on
                    // and sets n, then the packer puts the five header bytes in front, in the same
                    // buffer. Here n grows from 5 to 10.
                    int n = 0;
                    DataConverter::CmdToByte988(0x40, o, n, 0);
                    DataConverter::WriteInPackingBlue(o, n, n);
                    return n;
                  },
                  "10 84 06 5B 00 1A 40 01 00 00"},
        BuildCase{"PackBind988",
                  [](unsigned char* o) {
                    // The bind value 1 is the second of 13 payload bytes; the others stay zero, so
                    // the payload sum is 1.
                    int n = 0;
                    DataConverter::CmdToByte988(0x3A, o, n, 1);
                    DataConverter::WriteInPackingBlue(o, n, n);
                    return n;
                  },
                  "10 84 13 63 00 1A 3A 0D 01 00 01 00 00 00 00 00 00 00 00 00 00 00 00"},
        BuildCase{"PackCounters988",
                  [](unsigned char* o) {
                    // Command 0x46 gets a payload of one zero byte, where 0x50 and 0x52 below get
                    // seven with the number in the last two.
                    int n = 0;
                    DataConverter::ReadDataInfoToByte988(0x46, o, n, 0);
                    DataConverter::WriteInPackingBlue(o, n, n);
                    return n;
                  },
                  "10 84 06 61 00 1A 46 01 00 00"},
        BuildCase{"PackHour988",
                  [](unsigned char* o) {
                    // 300 is 0x012C, high byte first, and 01 + 2C gives the payload sum 2D. Hours
                    // use 0x52 and days 0x50 here, the reverse of the by-date cases above.
                    int n = 0;
                    DataConverter::ReadDataInfoToByte988(0x52, o, n, 300);
                    DataConverter::WriteInPackingBlue(o, n, n);
                    return n;
                  },
                  "10 84 0C CD 00 1A 52 07 2D 00 00 00 00 00 01 2C"},
        BuildCase{"PackDay988",
                  [](unsigned char* o) {
                    int n = 0;
                    DataConverter::ReadDataInfoToByte988(0x50, o, n, 7);
                    DataConverter::WriteInPackingBlue(o, n, n);
                    return n;
                  },
                  "10 84 0C 7F 00 1A 50 07 07 00 00 00 00 00 00 07"},
        BuildCase{"ConfigOlder",
                  [](unsigned char* o) {
                    // 14 payload bytes, with two for each step goal: 3000 is 0B B8.
                    DataConverter::ConfigParaToByte(0x32, Machine("RX868", "01.02.03"), o, 23, Config(), 1);
                    return 23;
                  },
                  // 70000 keeps its low 16 bits in the older layout
                  "10 84 13 0B 01 1A 32 0E 58 00 3C 46 55 08 06 08 11 70 12 14 0B B8 01"},
        BuildCase{"ConfigNewer",
                  [](unsigned char* o) {
                    // Both step goals widen to three bytes, 01 11 70 and 00 0B B8, so the payload
                    // grows from 14 to 16 bytes and the frame from 23 to 25.
                    DataConverter::ConfigParaToByte(0x32, Machine("RX868", "01.02.04"), o, 25, Config(), 1);
                    return 25;
                  },
                  "10 84 15 0F 01 1A 32 10 59 00 3C 46 55 08 06 08 01 11 70 12 14 00 0B B8 01"}),
    [](const auto& info) { return std::string(info.param.name); });

// For the RX868 the switch falls between 01.02.03 and 01.02.04. The model counts too: the RX442
// stays on the older layout at 01.02.09, while the RX862 has the newer one at 01.02.01.
TEST(BlueBuilders, ConfigLayoutFollowsModelAndFirmware) {
  EXPECT_FALSE(DataConverter::UsesNewerConfigLayout(Machine("RX868", "01.02.03")));
  EXPECT_TRUE(DataConverter::UsesNewerConfigLayout(Machine("RX868", "01.02.04")));
  EXPECT_TRUE(DataConverter::UsesNewerConfigLayout(Machine("RX862", "01.02.01")));
  EXPECT_TRUE(DataConverter::UsesNewerConfigLayout(Machine("RX988", "")));
  EXPECT_FALSE(DataConverter::UsesNewerConfigLayout(Machine("RX442", "01.02.09")));
}

TEST(BlueBuilders, ConfigRoundTripsThroughTheReply) {
  for (const char* firmware : {"01.02.03", "01.02.07"}) {
    const MachineInfo m = Machine("RX868", firmware);
    // Large enough for either layout; the older one needs 23 of the 25 bytes.
    unsigned char frame[25] = {};
    DataConverter::ConfigParaToByte(0x32, m, frame, 25, Config(), 0);
    // A reply carries 0x85 instead of 0x84 and the command code plus one. The checksum is not
    // recomputed after this edit, so the parser must accept the frame without verifying it.
    frame[1] = 0x85, frame[6] = 0x31;  // as the device would echo it
    GixConfigInfo back{};
    ASSERT_TRUE(DataConverter::ByteToConfigPara(m, frame, 25, back));
    const bool newer = DataConverter::UsesNewerConfigLayout(m);
    // The older layout gives back 70000 - 65536 = 4464.
    EXPECT_EQ(back.morningStepNum, newer ? 70000 : 70000 & 0xFFFF) << firmware;
    EXPECT_EQ(back.eveningStepNum, 3000);
    EXPECT_STREQ(back.eveningBegin, "18");
    EXPECT_EQ(back.presSwitch, 0x55);
    EXPECT_EQ(back.goalStepNum, 8000);
    EXPECT_EQ(back.displayMode, 1);
    // Any code but the matching reply's has to be refused, even though the rest of the frame is
    // intact; 0x33 stands for such a reply.
    frame[6] = 0x33;
    EXPECT_FALSE(DataConverter::ByteToConfigPara(m, frame, 25, back));
  }
}

// Builds one reply piece: l is the announced length, 21 for a full slot (25 less 4), and toFollow
// the number of pieces still to come. The checksum bytes stay zero.
std::vector<unsigned char> Slot(unsigned char code, unsigned char toFollow, int length = 25, int l = 21) {
  std::vector<unsigned char> s(25, 0);
  s[0] = 0x10, s[1] = 0x85, s[2] = static_cast<unsigned char>(l), s[5] = 0x1A, s[6] = code, s[9] = toFollow;
  // Resized last, so the writes above stay in bounds and a short slot still announces its full
  // length, as a reply cut off in transit would.
  s.resize(length);
  return s;
}

std::vector<unsigned char> Join(std::initializer_list<std::vector<unsigned char>> parts) {
  std::vector<unsigned char> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(BlueReplyCheck, Verdicts) {
  struct Case {
    const char* name;
    std::vector<unsigned char> buf;
    // 1 is a complete answer, 0 not an acceptable one so far, -1 the adapter's notice. The two
    // checkers part where more pieces are due: the general one waits until a slot says 0 to
    // follow, the RX442 one is content with the first whole slot.
    int full, rx442;
  } cases[] = {
      {"notice", Hex("10 84 00 03 10 85 15"), -1, -1},
      {"one slot, more to follow", Slot(0x31, 1), 0, 1},
      {"one slot, last", Slot(0x31, 0), 1, 1},
      {"L of 4", Slot(0x31, 0, 25, 4), 0, 0},
      {"unknown reply code", Slot(0x32, 0), 0, 0},
      {"slot cut short", Slot(0x31, 0, 20), 0, 0},
      {"second piece arriving", Join({Slot(0x3D, 1), Slot(0x3D, 0, 12)}), 0, 1},
      {"two pieces", Join({Slot(0x3D, 1), Slot(0x3D, 0)}), 1, 1},
      {"wrong frame type", Join({Slot(0x3D, 1), Hex("10 84 15")}), 0, 1},
      {"empty", {}, 0, 0},
  };
  for (auto& c : cases) {
    // For the empty case data() may be null, so the length has to be looked at before the buffer.
    EXPECT_EQ(DataConverter::CheckReceivedDataBlue(c.buf.data(), c.buf.size(), 0), c.full) << c.name;
    EXPECT_EQ(DataConverter::CheckReceivedDataBlue442(c.buf.data(), c.buf.size(), 0), c.rx442) << c.name;
  }
}

TEST(BlueUnpack, ConcatenatesWhatEachFrameRelays) {
  auto a = Slot(0x47, 1), b = Slot(0x47, 0);
  // These mark the first byte after the inner header and the last byte of a slot. With five header
  // bytes dropped per slot, a[10] lands at 5 and b[24] at 20 + 19 = 39, which shows the pieces
  // join without a gap.
  a[10] = 0xAA, b[24] = 0xBB;
  auto buf = Join({a, b, Hex("77 77")});  // trailing noise is not a frame
  std::vector<unsigned char> out(buf.size());
  int count = -1;
  DataConverter::ReadOutPackingBlue(buf.data(), buf.size(), out.data(), count);
  ASSERT_EQ(count, 40);
  EXPECT_EQ(HexText(out.data(), 5), "1A 47 00 00 01");
  EXPECT_EQ(out[5], 0xAA);
  EXPECT_EQ(out[39], 0xBB);

  // A frame announcing more than arrived gives only what is there.
  auto cut = Slot(0x47, 0, 15);
  // The slot still announces 21, but 15 bytes less the 5 of the header leave 10 to copy.
  DataConverter::ReadOutPackingBlue(cut.data(), cut.size(), out.data(), count);
  EXPECT_EQ(count, 10);
}

TEST(BlueShortAnswers, SerialNumberClockVoltsBindAndCounters) {
  auto s = Slot(0x61, 0);
  // 0x1A is also the byte that opens the inner message, so this serial shows that the parser goes
  // by position and doesn't search for it.
  const unsigned char serial[8] = {1, 2, 3, 4, 0x1A, 6, 7, 255};
  std::memcpy(&s[14], serial, 8);
  MachineInfo m{};
  ASSERT_TRUE(DataConverter::ByteToSerialNumBlue(s.data(), 25, m));
  EXPECT_STREQ(m.serialNumber, "001002003004026006007255");
  // Made from the last five serial bytes only: 04 becomes the characters "04", whose codes are 30
  // 34.
  EXPECT_STREQ(m.serialHex, "30343161303630376666");  // "041a0607ff" as character codes

  auto t = Slot(0xF1, 0);
  // Two-digit year first; the parser adds 2000 and pads the other fields to two digits.
  const unsigned char clock[6] = {24, 2, 29, 23, 5, 9};
  std::memcpy(&t[10], clock, 6);
  char date[64], time[64];
  ASSERT_TRUE(DataConverter::ByteToDataAndTimeBlue(t.data(), 25, date, time));
  EXPECT_STREQ(date, "2024/02/29");
  EXPECT_STREQ(time, "23:05:09");
  t[6] = 0xF3;
  EXPECT_FALSE(DataConverter::ByteToDataAndTimeBlue(t.data(), 25, date, time));

  auto v = Slot(0x23, 0);
  float volts = 0;
  // 0x039A is 922, and 922 * 3.6 / 1024 = 3.2414, kept to three decimals. The full-scale 1024
  // below gives exactly 3.6.
  v[10] = 0x03, v[11] = 0x9A;
  DataConverter::ByteToElectricityBlue(v.data(), 25, volts);
  EXPECT_FLOAT_EQ(volts, 3.241f);
  v[10] = 0x04, v[11] = 0x00;
  DataConverter::ByteToElectricityBlue(v.data(), 25, volts);
  EXPECT_FLOAT_EQ(volts, 3.6f);

  bool bound = false;
  // Byte 10 holds the answer: 1 is bound, while 2 is refused as no valid state. A reply needs at
  // least 16 bytes.
  v[10] = 1;
  EXPECT_TRUE(DataConverter::ByteToMorvekBind(v.data(), 16, bound));
  EXPECT_TRUE(bound);
  EXPECT_FALSE(DataConverter::ByteToMorvekBind(v.data(), 15, bound));
  v[10] = 2;
  EXPECT_FALSE(DataConverter::ByteToMorvekBind(v.data(), 16, bound));

  // Values no reply here would give, so the first check can show that a refused reply leaves the
  // output alone.
  int days = -5, hours = -5;
  // This parser takes the unpacked message, which starts at 1A. The day count is in bytes 5 and 6
  // and the hour count in 7 and 8, high byte first: 01 2C is 300. One byte short of 12 is refused.
  auto c = Hex("1A 47 04 00 00 00 07 01 2C 00 00 00");
  EXPECT_FALSE(DataConverter::ByteToDayHourPackageBlue(c.data(), 11, days, hours));
  EXPECT_EQ(days, -5);
  EXPECT_TRUE(DataConverter::ByteToDayHourPackageBlue(c.data(), 12, days, hours));
  EXPECT_EQ(days, 7);
  EXPECT_EQ(hours, 300);
}

TEST(BlueCalendar, AddDaysAndHours) {
  struct Case {
    // The input, the two offsets, then the expected result. Three hours before 02:00 on 1 March
    // 2024 is 23:00 on 29 February, a leap day. With an offset, an impossible date or hour 24
    // turns all four results into -1.
    int y, m, d, h, days, hours, ey, em, ed, eh;
  } cases[] = {
      {2024, 3, 1, 2, 0, -3, 2024, 2, 29, 23},
      {2023, 12, 31, 23, 0, 1, 2024, 1, 1, 0},
      {2024, 3, 1, 3, -1, 0, 2024, 2, 29, 3},
      {2024, 2, 30, 3, 0, 0, 2024, 2, 30, 3},  // no offsets: returned unchecked
      {2024, 2, 30, 3, 0, 1, -1, -1, -1, -1},
      {2024, 1, 1, 24, 1, 0, -1, -1, -1, -1},
  };
  for (const auto& c : cases) {
    // Left unset on purpose of the call: all four are read below, so the function must write them
    // on failure too.
    int y, m, d, h;
    blue_calendar::AddDaysAndHours(c.y, c.m, c.d, c.h, c.days, c.hours, y, m, d, h);
    EXPECT_EQ(std::vector<int>({y, m, d, h}), std::vector<int>({c.ey, c.em, c.ed, c.eh}))
        << c.y << "-" << c.m << "-" << c.d << " " << c.h;
  }
}

}  // namespace
