/*
 * Checks byte for byte that DataConverter builds the frames sent to the device. The table kFrames
 * pairs a build call with the bytes it must give, and one test runs every row. A serial frame is
 * 10 02, command, payload length, payload, checksum and 10 03; the checksum is the low byte of the
 * sum of command, length and payload. A 0x10 in the payload or checksum is sent twice, and the
 * length byte does not count the extra one. Further tests cover the length calculation, refused
 * input and the adapter's own frame.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "DataConverter.h"
#include "HexBytes.h"

namespace {

// One row of the table. The length is both the capacity handed to the build call and the exact
// size of the finished frame, stuffed bytes included, so a row also proves that a buffer with no
// spare byte is enough.
struct FrameCase {
  const char* name;
  std::function<bool(unsigned char*, int)> build;
  int length;
  const char* expected;
};

// The goal goes out in thousands, so 8000 becomes the single byte 08. Two empty texts put six FF
// bytes where date and time would stand.
CommHosuInitInfo InitInfo(const char* date, const char* time) {
  CommHosuInitInfo info{};
  std::strcpy(info.initDate, date);
  std::strcpy(info.initTime, time);
  info.weight = 60;
  info.stepwith = 70;
  info.goalStepNum = 8000;
  return info;
}

// The 30 minutes are sent as ticks of 62.5 ms: 30 x 60 x 16 = 28800, the bytes 70 80 in the
// expected frame.
PrescriptionInfo OneTaskPrescription() {
  PrescriptionInfo p{};  // recipe 10, every task 90 / 22..23, params 130 / 90
  p.tasks[0].executedtime = 30;
  p.taskCount = 1;
  return p;
}

// Hours are held as text but travel as one byte each, "18" as 0x12. Step goals take three bytes,
// high byte first: 3000 is 00 0B B8.
DAY3NIGHT4 Periods() {
  DAY3NIGHT4 d{};
  std::strcpy(d.morningBegin, "6");
  std::strcpy(d.morningEnd, "8");
  d.morningStepNum = 3000;
  std::strcpy(d.eveningBegin, "18");
  std::strcpy(d.eveningEnd, "19");
  d.eveningStepNum = 2000;
  return d;
}

// Packet numbers are picked to put 0x10 in different places. Number 16 holds it in the payload,
// while 188 gives 0x50 + 0x04 + 0xBC = 0x110, so the checksum itself is 0x10 and is doubled.
const FrameCase kFrames[] = {
    {"connect start", [](unsigned char* b, int n) { return DataConverter::FormatSendData(0x20, b, n); }, 8,
     "10 02 20 01 00 21 10 03"},
    {"machine info", [](unsigned char* b, int n) { return DataConverter::FormatSendData(0x12, b, n); }, 8,
     "10 02 12 01 00 13 10 03"},
    {"hour packet 0x0110", [](unsigned char* b, int n) { return DataConverter::FormatDataSendRequest(0x0110, 0, b, n); },
     12, "10 02 50 04 00 01 10 10 00 65 10 03"},
    {"hour packet 0x1001", [](unsigned char* b, int n) { return DataConverter::FormatDataSendRequest(0x1001, 0, b, n); },
     12, "10 02 50 04 00 10 10 01 00 65 10 03"},
    {"day packet, checksum 0x10",
     [](unsigned char* b, int n) { return DataConverter::FormatDataSendRequest(0x00BA, 1, b, n); }, 12,
     "10 02 52 04 00 00 BA 00 10 10 10 03"},
    {"hour packet 16", [](unsigned char* b, int n) { return DataConverter::FormatDataSendRequest(16, 0, b, n); }, 12,
     "10 02 50 04 00 00 10 10 00 64 10 03"},
    {"hour packet 188", [](unsigned char* b, int n) { return DataConverter::FormatDataSendRequest(188, 0, b, n); }, 12,
     "10 02 50 04 00 00 BC 00 10 10 10 03"},
    {"hour packet 443", [](unsigned char* b, int n) { return DataConverter::FormatDataSendRequest(443, 0, b, n); }, 12,
     "10 02 50 04 00 01 BB 00 10 10 10 03"},
    {"prescription packet 3",
     [](unsigned char* b, int n) { return DataConverter::SendPrescriptionData(0x54, 3, b, n); }, 11,
     "10 02 54 04 00 00 03 00 5B 10 03"},
    {"caller payload, one byte",
     [](unsigned char* b, int n) {
       // The payload byte is placed in the same buffer that then receives the frame, so it has to
       // be set before the call.
       b[0] = 0x00;
       return DataConverter::FormatSendData(0x3C, b, n);
     },
     8, "10 02 3C 01 00 3D 10 03"},
    {"save day data", [](unsigned char* b, int n) { return DataConverter::SetDayDataToByte(0x40, b, n); }, 8,
     "10 02 40 01 00 41 10 03"},
    {"save hour data", [](unsigned char* b, int n) { return DataConverter::SetHourDataToByte(0x42, b, n); }, 8,
     "10 02 42 01 00 43 10 03"},
    {"day and hour address, two-byte payload",
     [](unsigned char* b, int n) { return DataConverter::GetCurrentDayHourAddress(0x34, b, n); }, 9,
     "10 02 34 02 00 00 36 10 03"},
    {"D1 flag 1", [](unsigned char* b, int n) { return DataConverter::IntToByte(0x36, b, n, 1); }, 21,
     "10 02 36 0E 00 01 00 00 00 00 00 00 00 00 00 00 00 00 45 10 03"},
    {"switch on", [](unsigned char* b, int) { return DataConverter::IntToSwitchByte(0x28, b, 1); }, 10,
     "10 02 28 03 00 AA 00 D5 10 03"},
    {"switch off", [](unsigned char* b, int) { return DataConverter::IntToSwitchByte(0x28, b, 0); }, 10,
     "10 02 28 03 00 55 00 80 10 03"},
    {"initial data, minute 16 stuffed",
     [](unsigned char* b, int n) {
       // Minute 16 is 0x10 and is doubled, which makes this frame 20 bytes where the one with an
       // empty clock takes 19.
       return DataConverter::CommHosuInitInfoToByte(0x32, b, n, InitInfo("2015/03/04", "10:16:05"));
     },
     20, "10 02 32 0C 00 3C 46 08 0F 03 04 0A 10 10 05 00 00 FD 10 03"},
    {"initial data, clock kept",
     [](unsigned char* b, int n) { return DataConverter::CommHosuInitInfoToByte(0x32, b, n, InitInfo("", "")); }, 19,
     "10 02 32 0C 00 3C 46 08 FF FF FF FF FF FF 00 00 C2 10 03"},
    {"periods", [](unsigned char* b, int n) { return DataConverter::Day3Night4InitInfoToByte(0x3A, b, n, Periods()); },
     19, "10 02 3A 0C 00 06 08 00 0B B8 12 13 00 07 D0 00 13 10 03"},
    {"prescription",
     [](unsigned char* b, int n) { return DataConverter::PrescriptionToByte(0x3E, b, n, OneTaskPrescription()); }, 55,
     "10 02 3E 30 00 00 0A 70 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 5A 5A 5A 5A 5A 5A 5A 5A "
     "16 17 16 17 16 17 16 17 16 17 16 17 16 17 16 17 01 82 00 5A 00 7D 10 03"},
};

TEST(SerialFrames, BuildByteExactFrames) {
  for (const FrameCase& c : kFrames) {
    SCOPED_TRACE(c.name);
    unsigned char buf[64];
    // The 0xEE fill makes a byte written past the end visible. The buffer must stay longer than
    // the longest row, now 55 bytes, because the byte after the frame is read too.
    std::memset(buf, 0xEE, sizeof buf);
    ASSERT_TRUE(c.build(buf, c.length));
    std::vector<unsigned char> want = Hex(c.expected);
    ASSERT_EQ(static_cast<int>(want.size()), c.length);
    EXPECT_EQ(HexText(buf, c.length), HexText(want.data(), c.length));
    EXPECT_EQ(buf[c.length], 0xEE) << "wrote past the frame";
  }
}

// Both payloads have four bytes, and framing adds seven. Only packet 16 holds a 0x10, so it needs
// 4 + 7 + 1 = 12 bytes and packet 15 needs 11.
TEST(SerialFrames, FrameLengthCountsStuffedBytes) {
  const unsigned char packet16[4] = {0x00, 0x00, 0x10, 0x00};
  const unsigned char packet15[4] = {0x00, 0x00, 0x0F, 0x00};
  EXPECT_EQ(DataConverter::SerialFrameLength(0x50, packet16, 4), 12);
  EXPECT_EQ(DataConverter::SerialFrameLength(0x50, packet15, 4), 11);
}

TEST(SerialFrames, RefusesWhatDoesNotFit) {
  unsigned char buf[16];
  std::memset(buf, 0xEE, sizeof buf);
  // Packet 16 needs 12 bytes once stuffed.
  EXPECT_FALSE(DataConverter::FormatDataSendRequest(16, 0, buf, 11));
  // The capacity given was 11, so index 11 is the first byte the refused call had no right to
  // touch.
  EXPECT_EQ(buf[11], 0xEE);
  // One clock text without the other builds nothing.
  EXPECT_FALSE(DataConverter::CommHosuInitInfoToByte(0x32, buf, 16, InitInfo("2015/03/04", "")));
  EXPECT_FALSE(DataConverter::CommHosuInitInfoToByte(0x32, buf, 16, InitInfo("", "10:00:00")));
}

// In the adapter's frame the third byte, 0x0C, counts the link byte and the eleven inner bytes.
// Minute 0x10 appears once here: this frame is not stuffed.
TEST(SerialFrames, AdapterDateTimeFrame) {
  unsigned char buf[16];
  char date[] = "2015/03/04";
  char time[] = "10:16:05";
  ASSERT_TRUE(DataConverter::DataAndTimeToByteBlue(0xF2, buf, 16, 7, date, time, 2));
  // inner: 1A F2 07 chk 00 0F 03 04 0A 10 05, chk = 0x0F+3+4+0x0A+0x10+5 = 0x35
  // outer: link 2 + the eleven inner bytes = 0x17F -> 7F
  EXPECT_EQ(HexText(buf, 16), "10 84 0C 7F 02 1A F2 07 35 00 0F 03 04 0A 10 05");
  char none[] = "";
  // Empty texts fill the six date and time bytes, which start at index 10, with FF.
  ASSERT_TRUE(DataConverter::DataAndTimeToByteBlue(0xF2, buf, 16, 7, none, none, 1));
  EXPECT_EQ(HexText(buf + 10, 6), "FF FF FF FF FF FF");
}

}  // namespace
