/*
 * Checks the glucose meters' byte formats on literal frames, with no port or simulator involved.
 * The clock and zone frames built here are 10 02, command, length, data, a check byte and 10 03;
 * the check is the low byte of the sum from the command on, and a data byte 0x10 is sent twice but
 * summed once. In the other direction CheckReceivedData judges whether a reply is complete, and
 * the converters turn bytes into dates, zones, register values and records.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GloDataConverter.h"
#include "HexBytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(GloFrames, RequestsAndSetTime) {
  unsigned char frame[8];
  GloDataConverter::GloPublicFormat(0x16, frame, 8);
  EXPECT_EQ(HexText(frame, 8), "10 02 16 01 00 17 10 03");
  GloDataConverter::GloPublicFormat(0x30, frame, 8);
  EXPECT_EQ(HexText(frame, 8), "10 02 30 00 00 30 10 03");

  // Hour 16: the one 0x10 doubled, the check over the single byte.
  char date[] = "2024/05/06", time[] = "16:07:08";
  unsigned char six[6] = {};
  GloDataConverter::ChangeDateTimeToCharSz(date, time, six);
  EXPECT_EQ(HexText(six, 6), "18 05 06 10 07 08");
  // 13 is the frame without doubling: four bytes ahead, six of data, the check and 10 03. Each
  // 0x10 among the six adds one, here the hour.
  const int size = 13 + GloDataConverter::GetNumOf16(six, 6);
  ASSERT_EQ(size, 14);
  unsigned char out[24];
  GloDataConverter::FormatSetTimeReQ(out, size, six);
  // In hex, 20 + 06 + 18 + 05 + 06 + 10 + 07 + 08 = 68. The length stays 06 because it does not
  // count the doubled byte either.
  EXPECT_EQ(HexText(out, 14), "10 02 20 06 18 05 06 10 10 07 08 68 10 03");
  // The 867: length 8 and 00 08 behind the six bytes.
  EXPECT_EQ(GloDataConverter::FormatSetTimeReQ867(out, six), 16);
  EXPECT_EQ(HexText(out, 16), "10 02 20 08 18 05 06 10 10 07 08 00 08 72 10 03");

  unsigned char zeros[6] = {1, 1, 1, 1, 1, 1};
  char bad[] = "2024-05-06";
  std::memset(zeros, 0, 6);
  GloDataConverter::ChangeDateTimeToCharSz(bad, time, zeros);
  EXPECT_EQ(HexText(zeros, 6), "00 00 00 00 00 00");
}

TEST(GloFrames, TimeZoneEastAndWest) {
  for (int zone : {8, 0, 12, -5, -12}) {
    unsigned char frame[13];
    ASSERT_TRUE(GloDataConverter::FormatSetTimeZoneReQ(frame, zone));
    EXPECT_EQ(HexText(frame, 4), "10 02 26 06");
    // The zone is the last of the six data bytes, west as 0xF0 plus the hours: -5 is 0xF5.
    EXPECT_EQ(frame[9], zone < 0 ? (0xF0 | -zone) : zone);
    int sum = 0x26 + 6;
    for (int i = 4; i <= 9; ++i) sum += frame[i];
    EXPECT_EQ(frame[10], sum & 0xFF);
    int back = 99;
    unsigned char reply[8] = {0x10, 0x02, 0x27, 0x01, frame[9], 0, 0x10, 0x03};
    GloDataConverter::ByteToTimeZone(reply, 8, back);
    EXPECT_EQ(back, zone);
  }
  unsigned char frame[13];
  EXPECT_FALSE(GloDataConverter::FormatSetTimeZoneReQ(frame, 13));
}

TEST(GloChecks, ReplyTakenWholeAndDeStuffed) {
  // Date-time reply: day 16 doubled.
  const Bytes wire = Hex("10 02 25 06 18 05 10 10 07 08 09 7E 10 03");
  std::vector<unsigned char> buf(wire.begin(), wire.end());
  // Each shorter piece must be refused and leave the buffer untouched, so that reading can go on
  // with the same bytes.
  for (std::size_t cut = 1; cut < wire.size(); ++cut)
    EXPECT_FALSE(GloDataConverter::CheckReceivedData(buf.data(), static_cast<int>(cut), 0)) << cut;
  EXPECT_EQ(HexText(buf), HexText(wire));
  ASSERT_TRUE(GloDataConverter::CheckReceivedData(buf.data(), static_cast<int>(buf.size()), 0));
  char date[16], time[16];
  GloDataConverter::ByteToDateTime(buf.data(), static_cast<int>(buf.size()), date, time);
  EXPECT_STREQ(date, "2024/05/16");
  EXPECT_STREQ(time, "07:08:09");
  // A command the meter does not answer with.
  Bytes other = Hex("10 02 15 01 2A 40 10 03");
  EXPECT_FALSE(GloDataConverter::CheckReceivedData(other.data(), static_cast<int>(other.size()), 0));
  int reg = 0;
  Bytes two = Hex("10 02 15 02 2A 00 41 10 03");
  // Command 0x15 is taken with length 2 but refused above with length 1, though both check bytes
  // add up.
  EXPECT_TRUE(GloDataConverter::CheckReceivedData(two.data(), static_cast<int>(two.size()), 0));
  EXPECT_TRUE(GloDataConverter::GloToByte(two.data(), reg));
  EXPECT_EQ(reg, 0x2A);
}

TEST(GloRecords, LayoutsOfEveryRoute) {
  // 867: F = 0x15, L = 0x7E: meal tag 1, reading 0x57E = 1406 mg/dL = 78.1 mmol/L.
  std::vector<int> list = {0x10, 0x02, 0x17, 0x11, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0,
                           0x18, 0x02, 0x1D, 0x17, 0x3B, 0x3A, 0x15, 0x7E, 0, 0, 0, 0, 0, 0, 0};
  GloData out[4];
  int count = 0;
  GloDataConverter::ByteToGloData867(list, out, &count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(out[0].oritag, 1);
  EXPECT_FLOAT_EQ(out[0].glucoseData, 78.1f);
  EXPECT_STREQ(out[0].date, "20240229");
  EXPECT_STREQ(out[0].time, "23:59:58");

  // HID and adapter answer: time 0 is 1970-01-01 08:00:00 China time; value 0x0110 / 10.
  Bytes all = Hex("10 80 1D 00 00 02 00 00 00 00 00 00 00 00 00 00"
                  "00 00 00 00 00 01 10 03 00 00 00 00 00"
                  "65 A5 B8 00 00 00 4B 00");  // the second cut after its meal tag
  count = 0;
  GloDataConverter::ByteToGloDataAll(all.data(), static_cast<int>(all.size()), out, &count);
  // The records start 13 bytes apart, the first at byte 16, and the eighth byte of each is its
  // meal tag.
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(out[0].date, "19700101");
  EXPECT_STREQ(out[0].time, "08:00:00");
  EXPECT_FLOAT_EQ(out[0].glucoseData, 27.2f);
  EXPECT_EQ(out[0].oritag, 3);
  // 0x65A5B800 is 1705359360 seconds, 2024-01-15 22:56:00 UTC; eight hours more give the China
  // time expected here.
  EXPECT_STREQ(out[1].date, "20240116");
  EXPECT_STREQ(out[1].time, "06:56:00");
  all.resize(all.size() - 1);  // no meal tag: the record is not read
  GloDataConverter::ByteToGloDataAll(all.data(), static_cast<int>(all.size()), out, &count);
  // count drops from 2 to 1 without being reset, so the call writes it afresh instead of adding to
  // it.
  EXPECT_EQ(count, 1);

  EXPECT_EQ(GloDataConverter::hex_to_decimal("1F", 2), 31);
  // A blank counts as 0 and lower case is accepted: 0 * 16 + 10 = 10. The 'G' below, no hex digit,
  // also gives 0.
  EXPECT_EQ(GloDataConverter::hex_to_decimal(" a", 2), 10);
  EXPECT_EQ(GloDataConverter::hex_char_value('G'), 0);
}

}  // namespace
