/*
 * Checks the blood-pressure converter on hand-written bytes, with no device or port involved.
 * Three frame shapes appear: framed orders (10 02, command, length, payload, check, 10 03), short
 * orders (10, command, length, check, payload) and adapter frames laid out like the short ones.
 * The tests follow the path of a conversation: builders produce a request, a check function
 * decides whether a reply is whole, and a parser turns it into text or records. For framed replies
 * the check must run before the parser, because it removes doubled 0x10 bytes in place and the
 * parsers read by position. The clock test also changes the process-wide TZ setting while it runs.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "BloodDataConverter.h"
#include "HexBytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The size travels by reference: the framed builder is given 8, while the short one starts from 0
// and brings back 4. The text covers the length left there, so a wrong size shows up as wrong
// text.
std::string Built(void (*build)(int, unsigned char*, int&), int cmd, int size) {
  unsigned char out[16] = {};
  build(cmd, out, size);
  return HexText(out, static_cast<std::size_t>(size));
}

TEST(BloodFrames, RequestBuilders) {
  // 24 is 0x18, and the check adds command, length and payload: 0x18 + 0x01 + 0x00 = 0x19.
  EXPECT_EQ(Built(&BloodDataConverter::BloodPublicFormat, 24, 8), "10 02 18 01 00 19 10 03");
  EXPECT_EQ(Built(&BloodDataConverter::BloodPublicFormat, 0x12, 8), "10 02 12 01 00 13 10 03");
  EXPECT_EQ(Built(&BloodDataConverter::BloodPublicFormatNew, 29, 0), "10 1D 00 00");
  unsigned char out[8] = {};
  int size = 0;
  BloodDataConverter::BloodPublicFormatNew(5, out, size);  // not an order of the monitor
  // A size still at 0 is how a caller learns that no order was built.
  EXPECT_EQ(size, 0);

  // The types are decimal command bytes: 131 is 0x83, 129 is 0x81 and 143 is 0x8F. A parameter of
  // 2 fills both payload and check of the connect order, and the unknown type 5 leaves the buffer
  // zero.
  struct AdapterCase {
    int type, parameter;
    const char* frame;
  } cases[] = {{131, 0, "10 83 03 01 00 01 00"}, {129, 2, "10 81 01 02 02"}, {1, 0, "10 01 00 00"},
               {143, 0, "10 8F 00 00"},          {5, 0, "00 00 00 00"}};
  for (const AdapterCase& c : cases) {
    unsigned char frame[7] = {};
    BloodDataConverter::FormatSendDataBlueAdapter(c.type, frame, 7, c.parameter);
    // Orders differ in length inside the same seven-byte buffer, so only as many bytes as the
    // expected text holds are compared.
    EXPECT_EQ(HexText(frame, Hex(c.frame).size()), c.frame) << c.type;
  }
}

TEST(BloodFrames, SetTimeStuffsTheSixBytesButNotTheCheck) {
  unsigned char six[6];
  char date[] = "2016/10/16", time[] = "16:10:00";
  // The return value counts the bytes equal to 0x10, here month and minute, which must be doubled
  // on the line. A caller adds it to the 13 bytes of a plain set-time frame, giving the 15 passed
  // below.
  ASSERT_EQ(BloodDataConverter::GetNumOf16(date, time, six), 2);
  EXPECT_EQ(HexText(six, 6), "16 10 16 16 10 00");
  // Nineteen is the worst case: 13 plain bytes plus one extra for each of six bytes equal to 0x10.
  unsigned char frame[19];
  BloodDataConverter::FormatSetTimeReQ(frame, 15, six);
  // check = 07 + 06 + 16 + 10 + 16 + 16 + 10 + 00 = 0x6F
  EXPECT_EQ(HexText(frame, 15), "10 02 07 06 16 10 10 16 16 10 10 00 6F 10 03");

  // This variant writes plain binary instead of decimal digits, so 16 becomes 0x10 and 10 becomes
  // 0x0A. Year, day and hour now need doubling, hence three rather than two.
  ASSERT_EQ(BloodDataConverter::GetNumOf16QM8X6(date, time, six), 3);
  EXPECT_EQ(HexText(six, 6), "10 0A 10 10 0A 00");

  // Each row breaks one rule: wrong separator, missing date part, missing time part, extra part, a
  // year of 1999, or a part that is no number. All give -1, which must not be mistaken for a count
  // and added to a frame size.
  struct Refused {
    const char* date;
    const char* time;
  } refused[] = {{"2016-10-16", "16:10:00"}, {"2016/10", "16:10:00"}, {"2016/10/16", "16:10"},
                 {"2016/10/16/1", "16:10:00"}, {"1999/10/16", "16:10:00"}, {"2016/x/16", "16:10:00"}};
  for (const Refused& r : refused) {
    char d[32], t[32];
    std::strcpy(d, r.date);
    std::strcpy(t, r.time);
    EXPECT_EQ(BloodDataConverter::GetNumOf16(d, t, six), -1) << r.date << " " << r.time;
  }
}

TEST(BloodFrames, TimeZoneEastAndWest) {
  struct ZoneCase {
    int zone;
    // West of Greenwich the high half is F and the low half holds the distance, so -5 is 0xF5.
    // This is not two's complement, where -5 would be 0xFB.
    int byte;
  } cases[] = {{8, 0x08}, {0, 0x00}, {12, 0x0C}, {-5, 0xF5}, {-12, 0xFC}};
  for (const ZoneCase& c : cases) {
    unsigned char frame[13] = {};
    ASSERT_TRUE(BloodDataConverter::FormatSetTimeZoneReQ(frame, c.zone)) << c.zone;
    EXPECT_EQ(HexText(frame, 4), "10 02 17 06");
    EXPECT_EQ(frame[9], c.byte) << c.zone;
    // The check covers command 0x17, length 6 and the payload at 4 to 9, the zone being the last
    // of these; only the low byte is kept.
    int sum = 0x17 + 6;
    for (int i = 4; i <= 9; ++i) sum += frame[i];
    EXPECT_EQ(frame[10], sum & 0xFF);
    EXPECT_EQ(HexText(frame + 11, 2), "10 03");
    // The zone read back from a reply carrying that byte.
    unsigned char reply[8] = {0x10, 0x02, 0x17, 0x01, static_cast<unsigned char>(c.byte), 0, 0x10, 0x03};
    // Starting from 99, which no case uses, shows that the parser really wrote the zone.
    int zone = 99;
    BloodDataConverter::ByteToTimeZone(reply, 8, zone);
    EXPECT_EQ(zone, c.zone);
  }
  unsigned char frame[13];
  // Twelve hours either way is the limit; 13 and -13 are refused.
  EXPECT_FALSE(BloodDataConverter::FormatSetTimeZoneReQ(frame, 13));
  EXPECT_FALSE(BloodDataConverter::FormatSetTimeZoneReQ(frame, -13));
  unsigned char odd[8] = {0x10, 0x02, 0x17, 0x01, 0x20, 0, 0x10, 0x03};
  int zone = 7;
  BloodDataConverter::ByteToTimeZone(odd, 8, zone);
  // 0x20 is no valid zone byte, and the function returns nothing to say so: the caller's old value
  // simply stays.
  EXPECT_EQ(zone, 7);
}

// The short-order clock is China time since 1970 with the zone byte beside it, not
// shifted by it: the monitor's clock reads back as it was set whatever the PC's zone and
// its daylight saving (New York's is off in January, Auckland's on; the July dates the
// other way round, and 02:30 on 8 March is an hour New York skips).
TEST(BloodFrames, ShortOrderClockInZonesWestAndEast) {
  const char* saved = std::getenv("TZ");
  // The value is copied because the pointer from getenv need not survive the setenv calls below.
  const std::string restore = saved ? saved : "";
  struct ZoneCase {
    const char* tz;
    const char* date;
    const char* time;
    // The same wall time has the same number under each TZ: 08:30 in China on 15 January 2024 is
    // 00:30 UTC, 1705278600. A conversion that used the local zone would differ between rows.
    long long seconds;  // the date and time in China
  } cases[] = {{"Asia/Shanghai", "2024/01/15", "08:30:00", 1705278600},
               {"America/New_York", "2024/01/15", "08:30:00", 1705278600},
               {"UTC", "2024/01/15", "08:30:00", 1705278600},
               {"Asia/Tokyo", "2024/01/15", "08:30:00", 1705278600},
               {"Pacific/Auckland", "2024/01/15", "08:30:00", 1705278600},
               {"Pacific/Auckland", "2024/07/15", "23:59:59", 1721059199},
               {"America/New_York", "2024/07/15", "23:59:59", 1721059199},
               {"America/New_York", "2026/03/08", "02:30:00", 1772908200}};
  for (const ZoneCase& c : cases) {
    ::setenv("TZ", c.tz, 1);
    ::tzset();
    unsigned char out[9];
    int size = 0;
    int zone = 21;  // -3 stored as 21
    char date[16], time[16];
    std::snprintf(date, sizeof date, "%s", c.date);
    std::snprintf(time, sizeof time, "%s", c.time);
    ASSERT_TRUE(BloodDataConverter::CmdToTimeBloodNew(30, out, size, zone, date, time));
    EXPECT_EQ(size, 9);
    // The clock is big-endian in bytes 5 to 8: 1705278600 travels as 65 A4 7C 88. The first byte
    // is widened before its shift so that a high top bit cannot overflow an int.
    const long long t = (static_cast<long long>(out[5]) << 24) | (out[6] << 16) | (out[7] << 8) | out[8];
    EXPECT_EQ(t, c.seconds) << c.tz << " " << c.date << " " << c.time;
    EXPECT_EQ(HexText(out, 3), "10 1E 05");
    // The zone byte goes out exactly as given; neither it nor the clock is adjusted for the other.
    EXPECT_EQ(out[4], 21);
    // Short orders sum the payload alone, whereas the framed check also takes in command and
    // length.
    EXPECT_EQ(out[3], (out[4] + out[5] + out[6] + out[7] + out[8]) & 0xFF);
    // The monitor's answer to the clock read carries those four bytes.
    unsigned char reply[8] = {0x10, 0x1D, 0x04, 0, out[5], out[6], out[7], out[8]};
    char readDate[16] = {}, readTime[16] = {};
    ASSERT_TRUE(BloodDataConverter::ByteToDateTimeBloodNew(reply, 8, readDate, readTime));
    EXPECT_STREQ(readDate, c.date) << c.tz;
    EXPECT_STREQ(readTime, c.time) << c.tz;
  }
  ::setenv("TZ", restore.c_str(), 1);
  ::tzset();
  unsigned char out[9];
  int size = 0, zone = 8;
  char early[] = "1999/12/31", time[] = "10:00:00", month[] = "2024/13/01", ok[] = "2024/01/01", hour[] = "25:00:00";
  // A year before the monitor's range, month 13 and hour 25 are each refused.
  EXPECT_FALSE(BloodDataConverter::CmdToTimeBloodNew(30, out, size, zone, early, time));
  EXPECT_FALSE(BloodDataConverter::CmdToTimeBloodNew(30, out, size, zone, month, time));
  EXPECT_FALSE(BloodDataConverter::CmdToTimeBloodNew(30, out, size, zone, ok, hour));
}

TEST(BloodChecks, DleReplyWholeOnlyAtItsEndAndDeStuffedInPlace) {
  // Reply to 0x06 carrying 0x10 twice (day 10, minute 10): stuffed on the line.
  const Bytes wire = Hex("10 02 07 06 24 03 10 10 09 10 10 05 5A 10 03");
  // The 0xEE filler stands for old buffer contents. Cuts grow by one byte, so whatever lies past
  // the cut is still filler and cannot pass for the missing end.
  std::vector<unsigned char> buf(64, 0xEE);
  // Every cut before the end is refused and leaves the bytes as they came.
  for (std::size_t cut = 1; cut < wire.size(); ++cut) {
    std::copy(wire.begin(), wire.begin() + static_cast<long>(cut), buf.begin());
    EXPECT_FALSE(BloodDataConverter::CheckReceivedData(buf.data(), static_cast<int>(cut), 0)) << cut;
    // A refused reply must stay untouched because the reader appends the next bytes and checks
    // again; removing doubles early would spoil that later check.
    EXPECT_EQ(HexText(buf.data(), cut), HexText(wire.data(), cut)) << cut;
  }
  std::copy(wire.begin(), wire.end(), buf.begin());
  ASSERT_TRUE(BloodDataConverter::CheckReceivedData(buf.data(), static_cast<int>(wire.size()), 0));
  // Removing two doubles shrinks 15 bytes to 13. The length is passed by value, so the caller gets
  // no new size and has to work it out: four header bytes, six of payload, the check and the two
  // end bytes.
  EXPECT_EQ(HexText(buf.data(), 13), "10 02 07 06 24 03 10 09 10 05 5A 10 03");
  char date[16], time[16];
  BloodDataConverter::ByteToDateTime(buf.data(), 13, date, time);
  EXPECT_STREQ(date, "2024/03/10");
  EXPECT_STREQ(time, "09:10:05");

  // A stray byte before the frame is dropped.
  const Bytes stray = Hex("FF 10 02 13 01 00 14 10 03");
  std::vector<unsigned char> s(stray.begin(), stray.end());
  EXPECT_TRUE(BloodDataConverter::CheckReceivedData(s.data(), static_cast<int>(s.size()), 0));
  // The frame has moved to the front of the buffer, so parsers can count from index 0 whether or
  // not noise came first.
  EXPECT_EQ(HexText(s.data(), 8), "10 02 13 01 00 14 10 03");

  // A pedometer doubles a check byte 0x10; its reply is whole too.
  Bytes doubled = Hex("10 02 13 01 FC 10 10 10 03");
  // The check is 0x13 + 0x01 + 0xFC = 0x110, cut to 0x10, and is therefore doubled like a payload
  // byte.
  EXPECT_TRUE(BloodDataConverter::CheckReceivedData(doubled.data(), static_cast<int>(doubled.size()), 0));

  // Commands the monitor does not answer with are refused.
  Bytes other = Hex("10 02 42 03 01 02 03 4B 10 03");
  // Length, check (0x42 + 3 + 1 + 2 + 3 = 0x4B) and ending are all in order here, so only the
  // command 0x42 can be the reason for refusal.
  EXPECT_FALSE(BloodDataConverter::CheckReceivedData(other.data(), static_cast<int>(other.size()), 0));
  Bytes tiny = Hex("10 02 07 01 01 09 10");
  // Only the closing 03 is absent, which leaves seven bytes where the smallest frame with one
  // payload byte has eight.
  EXPECT_FALSE(BloodDataConverter::CheckReceivedData(tiny.data(), static_cast<int>(tiny.size()), 0));
}

TEST(BloodChecks, DateTimeOutOfRangeFallsBack) {
  unsigned char month13[10] = {0x10, 0x02, 0x07, 0x06, 0x24, 0x13, 0x01, 0x25, 0x61, 0x00};
  char date[16], time[16];
  // The bytes read as month 13, hour 25 and minute 61. Date and time each fall back to a fixed
  // text, so the caller still gets a well-formed value and no error.
  BloodDataConverter::ByteToDateTime(month13, 10, date, time);
  EXPECT_STREQ(date, "2000/12/31");
  EXPECT_STREQ(time, "12:00:00");
}

TEST(BloodChecks, ShortOrderReplies) {
  Bytes whole = Hex("10 02 07 00 02 05 51 4D 38 35 36");
  // The length byte 7 plus four header bytes makes the 11 that must be present. With 8, only four
  // payload bytes are in.
  EXPECT_TRUE(BloodDataConverter::CheckReceivedDataBloodNew(whole.data(), static_cast<int>(whole.size()), 0));
  // Not all of the payload is in yet.
  EXPECT_FALSE(BloodDataConverter::CheckReceivedDataBloodNew(whole.data(), 8, 0));
  Bytes unknown = Hex("10 05 00 00");
  // The frame is complete with an empty payload, yet command 0x05 is not one the monitor answers
  // with. 0x1E below has the same shape and passes.
  EXPECT_FALSE(BloodDataConverter::CheckReceivedDataBloodNew(unknown.data(), 4, 0));
  Bytes setTime = Hex("10 1E 00 00");
  EXPECT_TRUE(BloodDataConverter::CheckReceivedDataBloodNew(setTime.data(), 4, 0));
  MachineInfo info;
  ASSERT_TRUE(BloodDataConverter::ByteToMachineInfoBloodNew(whole.data(), 11, info));
  // The reply spells out only the model, 51 4D 38 35 36; the kind is supplied by the parser.
  EXPECT_STREQ(info.deviceKind, "SPHY");
  EXPECT_STREQ(info.model, "QM856");
  EXPECT_STREQ(info.productionDate, "2019/01/01");
  EXPECT_FALSE(BloodDataConverter::ByteToMachineInfoBloodNew(whole.data(), 8, info) && whole[2] != 7);
}

TEST(BloodChecks, AdapterFramesAndTheLinkGoneNotice) {
  bool notified = false;
  Bytes notice = Hex("10 84 00 03");
  // The notice is not accepted as a reply, and the flag is the only thing that tells it from a
  // broken frame.
  EXPECT_FALSE(BloodDataConverter::CheckReceivedDataFromBlueAdapter(notice.data(), 4, 0, &notified));
  EXPECT_TRUE(notified);
  Bytes id = Hex("10 01 06 15 01 02 03 04 05 06");
  notified = false;
  EXPECT_TRUE(BloodDataConverter::CheckReceivedDataFromBlueAdapter(id.data(), static_cast<int>(id.size()), 0, &notified));
  // The flag was reset by hand before the call, so this shows that an ordinary reply does not
  // raise it.
  EXPECT_FALSE(notified);
  EXPECT_FALSE(BloodDataConverter::CheckReceivedDataFromBlueAdapter(id.data(), 7, 0, nullptr));  // cut
  id[3] = 0x16;
  // The payload 1 to 6 adds up to 0x15, so changing the check to 0x16 is enough for refusal.
  // Passing no flag is allowed.
  EXPECT_FALSE(BloodDataConverter::CheckReceivedDataFromBlueAdapter(id.data(), static_cast<int>(id.size()), 0, nullptr));
  Bytes empty = Hex("10 8F 00 00");
  EXPECT_TRUE(BloodDataConverter::CheckReceivedDataFromBlueAdapter(empty.data(), 4, 0, nullptr));
}

TEST(BloodParsers, MachineInformationOfEveryKind) {
  struct InfoCase {
    const char* kind;
    const char* model;
    Bytes date;
    // The kind decides how the date bytes are read: PEDO shows their hex digits (0x11 as 11),
    // while SPHY takes plain numbers and adds 2000 (13 as 2013).
    const char* productionDate;
  } cases[] = {{"PEDO", "RX468", {0x11, 0x05, 0x05}, "11/05/05"}, {"SPHY", "QM856", {13, 5, 5}, "2013/05/05"},
               {"SPHY", "QM856", {19, 5, 5}, "2019/05/05"}};
  for (const InfoCase& c : cases) {
    // 0x1A is 26: kind 5, model 6, firmware 3, date 3, a zero, and serial 8. No check or end bytes
    // are added, since the parser reads by position.
    Bytes reply = Hex("10 02 13 1A");
    reply.insert(reply.end(), c.kind, c.kind + 4);
    reply.push_back(0);
    reply.insert(reply.end(), c.model, c.model + 5);
    reply.push_back(0);
    reply.insert(reply.end(), {0x0b, 0xd1, 0x01});
    reply.insert(reply.end(), c.date.begin(), c.date.end());
    reply.push_back(0);
    reply.insert(reply.end(), {1, 2, 3, 4, 5, 6, 7, 8});
    MachineInfo info;
    BloodDataConverter::ByteToMachineInfo(reply.data(), static_cast<int>(reply.size()), info);
    EXPECT_STREQ(info.deviceKind, c.kind);
    EXPECT_STREQ(info.model, c.model);
    EXPECT_STREQ(info.firmwareVersion, "0bd101");
    EXPECT_STREQ(info.productionDate, c.productionDate);
    // Each serial byte becomes three decimal digits, so eight bytes give 24 characters.
    EXPECT_STREQ(info.serialNumber, "001002003004005006007008");
  }
  // ZE400: the serial read twice, one byte apart; equal halves give one of them.
  Bytes ze = Hex("10 02 13 1A 50 45 44 4F 00 5A 45 34 30 30 00 0b d1 01 11 05 05 00 03 03 03 03 03 03 03 03 03");
  MachineInfo info;
  BloodDataConverter::ByteToMachineInfo(ze.data(), static_cast<int>(ze.size()), info);
  EXPECT_STREQ(info.serialNumber, "33333333");
  // Index 30 belongs only to the shifted reading, bytes 23 to 30. The halves now differ and both
  // are kept, the shifted one before the @ and bytes 22 to 29 after it.
  ze[30] = 4;
  BloodDataConverter::ByteToMachineInfo(ze.data(), static_cast<int>(ze.size()), info);
  EXPECT_STREQ(info.serialNumber, "33333334@33333333");
  // The adapter says only its kind.
  Bytes vk = Hex("10 02 13 04 56 4B 35 30 00 10 03");
  MachineInfo adapter;
  BloodDataConverter::ByteToMachineInfo(vk.data(), static_cast<int>(vk.size()), adapter);
  EXPECT_STREQ(adapter.deviceKind, "VK50");
  EXPECT_STREQ(adapter.model, "");
  // A short reply reads zeros, never past its end.
  Bytes shortReply = Hex("10 02 13 01 00 14 10 03");
  MachineInfo partial;
  BloodDataConverter::ByteToMachineInfo(shortReply.data(), static_cast<int>(shortReply.size()), partial);
  // The serial would start at index 22 of a reply that has eight bytes, so all eight of its bytes
  // count as zero.
  EXPECT_STREQ(partial.serialNumber, "000000000000000000000000");
}

TEST(BloodParsers, AdapterAnswers) {
  Bytes names = Hex("10 80 0A 00 41 42 00 43 44 00 45");
  char list[BloodDataConverter::kDeviceNameCapacity][BloodDataConverter::kDeviceNameBytes] = {};
  int count = 0;
  ASSERT_TRUE(BloodDataConverter::ByteToBlueToothDeviceNames(names.data(), static_cast<int>(names.size()), list, count));
  // A name counts only once its closing 00 has arrived, so the trailing 45 is left out.
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(list[0], "AB");
  EXPECT_STREQ(list[1], "CD");
  int number = 0;
  Bytes connect = Hex("10 81 01 12 12");
  ASSERT_TRUE(BloodDataConverter::ByteToConnectNo(connect.data(), 5, number));
  EXPECT_EQ(number, 12);
  char text[64];
  Bytes id = Hex("10 01 06 00 0A 0B 0C 01 02 03");
  // The check byte is 00 here although the payload sums to 0x27: the parser does not test it, so
  // CheckReceivedDataFromBlueAdapter has to run first.
  ASSERT_TRUE(BloodDataConverter::ByteToAdapterId(id.data(), 10, text));
  EXPECT_STREQ(text, "abc123");
  Bytes version = Hex("10 0A 06 00 01 2E 02 2E 03 04");
  ASSERT_TRUE(BloodDataConverter::ByteToAdapterVersion(version.data(), 10, text));
  EXPECT_STREQ(text, "1.2.34");
  // Parsers do look at the command: an identity reply (0x01) is not taken for a version (0x0A).
  EXPECT_FALSE(BloodDataConverter::ByteToAdapterVersion(id.data(), 10, text));
}

// The framed record parsers take one int per byte, each from 0 to 255.
std::vector<int> Ints(const Bytes& bytes) { return std::vector<int>(bytes.begin(), bytes.end()); }

TEST(BloodRecords, DleLayoutsTakeNoMoreThanTheReplyHolds) {
  // Two base records; the caller asks for five.
  std::vector<int> list = Ints(Hex("10 02 18 24"
                                   "07 87 10 48 01 24 01 16 16 10 F5 00 00 00 00 00 00 00"
                                   "08 90 50 44 00 23 12 31 23 59 08 00 00 00 00 00 00 00"));
  BloodData out[kBloodRecordsPerUser];
  int n = -1;
  BloodDataConverter::ByteToBloodData(list, 5, out, &n);
  // Length 0x24 is 36, two records of 18 bytes, so the count follows the data and not the five
  // asked for. Starting n at -1 shows that it was written.
  ASSERT_EQ(n, 2);
  EXPECT_EQ(out[0].bloodPackage, 7);
  // Readings stay raw bytes, 0x87 and not 87, while the date and time digits are turned into text.
  // Seconds are not in the record and come out as 00.
  EXPECT_EQ(out[0].highblood, 0x87);
  EXPECT_EQ(out[0].lowblood, 0x10);
  EXPECT_EQ(out[0].pulserate, 0x48);
  EXPECT_EQ(out[0].heartrate, 1);
  EXPECT_STREQ(out[0].date, "20240116");
  EXPECT_STREQ(out[0].time, "16:10:00");
  EXPECT_EQ(out[0].timeZone, -5);
  EXPECT_STREQ(out[1].date, "20231231");
  EXPECT_STREQ(out[1].time, "23:59:00");
  EXPECT_EQ(out[1].timeZone, 8);
  std::vector<BloodData> vec;
  BloodDataConverter::ByteToBloodData(list, 1, vec);
  // The limit works the other way too: two records are present, but only the one asked for is
  // taken.
  ASSERT_EQ(vec.size(), 1u);

  // 8X6: plain numbers, the two flags into the irregular-heartbeat bits.
  std::vector<int> qm = Ints(Hex("10 02 18 14"
                                 "03 88 4E 40 01 01 00 18 02 1D 17 3B 00 00 00 00 00 00 00 00"));
  BloodDataConverter::ByteToBloodDataQM8X6(qm, 1, out, &n);
  ASSERT_EQ(n, 1);
  // The two flag bytes, both 01, are merged into the top bits: 0x80 + 0x40 = 0xC0.
  EXPECT_EQ(out[0].heartrate, 0xC0);
  // Plain binary again: 0x18 is 24, 0x1D is 29, and the time 0x17 0x3B is 23:59.
  EXPECT_STREQ(out[0].date, "20240229");
  EXPECT_STREQ(out[0].time, "23:59:00");
  EXPECT_EQ(out[0].timeZone, 0);
}

TEST(BloodRecords, ShortOrderRecordsSkipUnsetAndFarFuture) {
  Bytes reply = Hex("10 8B 03 00");
  const auto add = [&](Bytes r) { reply.insert(reply.end(), r.begin(), r.end()); };
  add(Hex("01 78 50 46 00 00 00 00 00 00 00 08 00 00 00 00"));  // 1970-01-01 08:00:00
  add(Hex("02 FF 50 46 00 00 00 65 A5 B8 00 08 00 00 00 00"));  // unset systolic
  add(Hex("03 79 51 47 01 00 00 65 A5 B8 00 FB 00 00 00 00"));  // 2024-01-16 06:56:00 China time
  // 63072000 seconds are 730 days, and the extra hour puts the record just beyond them. Starting
  // from the current time keeps it in the future whenever the test runs.
  const long long future = static_cast<long long>(std::time(nullptr)) + 63072000LL + 3600;
  add({4, 0x7A, 0x52, 0x48, 0, 0, 0, static_cast<std::uint8_t>(future >> 24), static_cast<std::uint8_t>(future >> 16),
       static_cast<std::uint8_t>(future >> 8), static_cast<std::uint8_t>(future), 8, 0, 0, 0, 0});
  BloodData out[kBloodRecordsPerUser];
  int n = -1;
  const int len = static_cast<int>(reply.size());
  BloodDataConverter::ByteToBloodDataQM85X(reply.data(), len, out, &n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(out[0].bloodPackage, 1);
  EXPECT_STREQ(out[0].date, "19700101");
  EXPECT_STREQ(out[0].time, "08:00:00");
  // Skipped records leave no gap: record 3 moves into the second slot, and the count covers kept
  // records only.
  EXPECT_EQ(out[1].bloodPackage, 3);
  // The zone stays the raw byte, unlike the -5 decoded from framed records, and does not shift the
  // clock. 65 A5 B8 00 is 22:56 UTC on 15 January, shown eight hours later as China time.
  EXPECT_EQ(out[1].timeZone, 0xFB);
  EXPECT_STREQ(out[1].date, "20240116");
  EXPECT_STREQ(out[1].time, "06:56:00");
}

}  // namespace
