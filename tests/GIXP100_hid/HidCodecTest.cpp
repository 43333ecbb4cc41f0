// Frames of the RX442 family (old and new protocol) against byte fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "DataConverter.h"
#include "GixRecords.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A reply frame: 10 cmd n sum payload, padded with zeros to `padTo` like a HID report.
Bytes Frame(int cmd, Bytes payload, std::size_t padTo = 0) {
  // The sum covers the payload alone, not the three header bytes before it, and the cast further
  // down keeps its low eight bits. For the payload 00 18 03 05 0A 14 1E the total is 92, so the
  // sum byte is 5C.
  unsigned sum = 0;
  for (unsigned char b : payload) sum += b;
  // The larger of the two sizes wins, so a `padTo` shorter than the frame cuts nothing off, and
  // the default 0 means no padding. The added zeros are not counted in the length byte, which is
  // one byte wide, so a payload must stay at 255 bytes or fewer.
  Bytes f(std::max(payload.size() + 4, padTo), 0);
  f[0] = 0x10;
  f[1] = static_cast<unsigned char>(cmd);
  f[2] = static_cast<unsigned char>(payload.size());
  f[3] = static_cast<unsigned char>(sum);
  std::copy(payload.begin(), payload.end(), f.begin() + 4);
  return f;
}

// Length as the frame itself states it: payload count plus the four header bytes. For a padded
// frame this is less than `size()`, so a test of a padded reply passes its length as a number
// instead.
int FrameLength(const Bytes& f) { return f[2] + 4; }

// ---------------------------------------------------------------- builders

struct GetCase {
  int command;
  int value;
  Bytes expected;  // empty: refused
};

// The rows show the payload shapes the command selects. 0x52 and 0x54 send 00, value high, value
// low, 00, so 300 goes out as 00 01 2C 00. 0x80 and 0x81 send the value as two bytes, high byte
// first. The remaining accepted commands send zeros or no payload and ignore the value, as 0x69
// with 9 and 0x90 with 7 show.
TEST(Hid442Builders, ShortRequests) {
  const GetCase cases[] = {
      {0x52, 300, {0x10, 0x52, 0x04, 0x2D, 0x00, 0x01, 0x2C, 0x00}},
      {0x52, 5, {0x10, 0x52, 0x04, 0x05, 0x00, 0x00, 0x05, 0x00}},
      {0x54, 0x1234, {0x10, 0x54, 0x04, 0x46, 0x00, 0x12, 0x34, 0x00}},
      {0x81, 5, {0x10, 0x81, 0x02, 0x05, 0x00, 0x05}},
      {0x80, 743, {0x10, 0x80, 0x02, 0xE9, 0x02, 0xE7}},
      {0x01, 0, {0x10, 0x01, 0x00, 0x00}},
      {0x69, 9, {0x10, 0x69, 0x00, 0x00}},
      {0x12, 0, {0x10, 0x12, 0x01, 0x00, 0x00}},
      {0x24, 0, {0x10, 0x24, 0x01, 0x00, 0x00}},
      {0xF0, 0, {0x10, 0xF0, 0x01, 0x00, 0x00}},
      {0x90, 7, {0x10, 0x90, 0x02, 0x00, 0x00, 0x00}},
      {0x94, 0, {0x10, 0x94, 0x02, 0x00, 0x00, 0x00}},
      {0x55, 0, {}},
      {0x15, 0, {}},
      {0x00, 0, {}},
  };
  for (const GetCase& c : cases) {
    unsigned char out[32];
    // An accepted frame starts with 0x10, so finding 0xEE still in the first byte after a refusal
    // shows that no frame was begun.
    std::memset(out, 0xEE, sizeof out);
    int length = -1;
    const bool ok = DataConverter::ByteCmdToByteGet442(c.command, out, length, c.value);
    SCOPED_TRACE(c.command);
    if (c.expected.empty()) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(out[0], 0xEE) << "a refused command leaves the buffer alone";
      continue;
    }
    ASSERT_TRUE(ok);
    // Building the vector from the returned length checks length and content in one comparison: a
    // wrong length makes the vectors differ in size.
    EXPECT_EQ(Bytes(out, out + length), c.expected);
  }
}

// Input shared by the configuration and walking period builders. The goal is a multiple of 1000
// because the frame carries it in thousands, 12000 as 12. The hours are decimal text here but
// single bytes on the wire, and 100000 (01 86 A0) is large enough to use the third byte of a step
// count.
GixConfigInfo SampleConfig() {
  GixConfigInfo c{};
  c.weight = 65;
  c.stepwith = 70;
  c.goalStepNum = 12000;
  c.displayMode = 2;
  c.presSwitch = 1;
  std::strcpy(c.morningBegin, "6");
  std::strcpy(c.morningEnd, "8");
  c.morningStepNum = 100000;
  std::strcpy(c.eveningBegin, "18");
  std::strcpy(c.eveningEnd, "20");
  c.eveningStepNum = 100000;
  return c;
}

// Both protocols send the same fields in the same order. They differ in two places: the old
// payload has a leading 00, which makes its frame 20 bytes long instead of 19, and it writes the
// switch as AA or 55 where the new one writes 01 for on.
TEST(Hid442Builders, DeviceParametersInBothProtocols) {
  unsigned char out[32];
  int length = 0;
  ASSERT_TRUE(DataConverter::ByteCmdToByteConfigInfo442(0x32, out, length, SampleConfig()));
  const Bytes oldPayload = {0x00, 65, 70, 12, 2, 0xAA, 6, 8, 0x01, 0x86, 0xA0, 18, 20, 0x01, 0x86, 0xA0};
  EXPECT_EQ(Bytes(out, out + length), Frame(0x32, oldPayload));
  EXPECT_EQ(length, 20);

  ASSERT_TRUE(DataConverter::ByteCmdToByteConfigInfo442(0x07, out, length, SampleConfig()));
  const Bytes newPayload = {65, 70, 12, 2, 0x01, 6, 8, 0x01, 0x86, 0xA0, 18, 20, 0x01, 0x86, 0xA0};
  EXPECT_EQ(Bytes(out, out + length), Frame(0x07, newPayload));
  EXPECT_EQ(length, 19);

  GixConfigInfo off = SampleConfig();
  off.presSwitch = 0;
  ASSERT_TRUE(DataConverter::ByteCmdToByteConfigInfo442(0x32, out, length, off));
  // Byte 9 is the switch in the old frame: four header bytes, the leading 00, then weight, step
  // width, goal and display mode come before it.
  EXPECT_EQ(out[9], 0x55);
  EXPECT_FALSE(DataConverter::ByteCmdToByteConfigInfo442(0x30, out, length, off));
}

// The payload is 01 01 followed by the same ten period bytes that end the configuration frame:
// begin hour, end hour and a three-byte step count, for morning and then evening. 0x15 is refused
// because it is the command of the reply that carries these periods, not of the write.
TEST(Hid442Builders, WalkingPeriods) {
  unsigned char out[32];
  int length = 0;
  ASSERT_TRUE(DataConverter::ByteCmdToByteD3N4RX442New(0x16, out, length, SampleConfig()));
  EXPECT_EQ(Bytes(out, out + length),
            Frame(0x16, {0x01, 0x01, 6, 8, 0x01, 0x86, 0xA0, 18, 20, 0x01, 0x86, 0xA0}));
  EXPECT_EQ(length, 16);
  EXPECT_FALSE(DataConverter::ByteCmdToByteD3N4RX442New(0x15, out, length, SampleConfig()));
}

// One date and time as text, with the frame it must give. The date is year/month/day with a
// four-digit year, and the time may be empty.
struct ClockCase {
  int command;
  const char* date;
  const char* time;
  Bytes expected;  // empty: refused
};

// 0xF2 sends 00, the year less 2000, month, day, hour, minute and second as plain bytes. 0x1E
// sends 08 and then four bytes of seconds since 1970, high byte first: 10:20:30 in China is
// 02:20:30 UTC, which gives 65 E6 81 6E. An empty time counts as midnight, while an empty date, a
// year before 2000 or a field out of range is refused.
TEST(Hid442Builders, ClockWrite) {
  // The new form counts seconds of China time.
  const ClockCase cases[] = {
      {0xF2, "2024/03/05", "10:20:30", {0x10, 0xF2, 0x07, 0x5C, 0x00, 0x18, 0x03, 0x05, 0x0A, 0x14, 0x1E}},
      {0x1E, "2024/03/05", "10:20:30", {0x10, 0x1E, 0x05, 0x42, 0x08, 0x65, 0xE6, 0x81, 0x6E}},
      {0xF2, "2024/03/05", "", Frame(0xF2, {0x00, 0x18, 0x03, 0x05, 0, 0, 0})},
      {0xF2, "1999/12/31", "23:59:59", {}},
      {0xF2, "2024/13/01", "00:00:00", {}},
      {0xF2, "2024/12/32", "00:00:00", {}},
      {0xF2, "2024/12/01", "25:00:00", {}},
      {0xF2, "2024/12/01", "10:61:00", {}},
      {0xF2, "", "10:00:00", {}},
      {0xF0, "2024/03/05", "10:20:30", {}},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.time);
    unsigned char out[32];
    int length = 0, zone = 8;
    const bool ok = DataConverter::ByteCmdToByteTime_442(c.command, out, length, c.date, c.time, zone);
    // One check serves both kinds of row, since an empty `expected` stands for a refusal. It has
    // to come before the comparison because a refused row has no frame to compare.
    ASSERT_EQ(ok, !c.expected.empty());
    if (ok) {
      EXPECT_EQ(Bytes(out, out + length), c.expected);
    }
  }
}

// The new clock is China time whatever the PC's zone and its daylight saving (New York's
// on in July, Auckland's in January; 02:30 on 8 March 2026 is an hour New York skips): it
// reads back as it was written.
TEST(Hid442Builders, NewClockIsChinaTimeInEveryZone) {
  const char* saved = std::getenv("TZ");
  // The text is copied because `setenv` may invalidate the pointer that `getenv` returned. After
  // the loop `saved` serves only to tell whether the variable existed.
  std::string restore = saved ? saved : "";
  struct Case {
    const char* zone;
    const char* date;
    const char* time;
    Bytes seconds;
  } const cases[] = {
      {"UTC", "2024/03/05", "10:20:30", {0x65, 0xE6, 0x81, 0x6E}},
      {"America/New_York", "2024/07/15", "23:59:59", {0x66, 0x95, 0x47, 0x7F}},
      {"Pacific/Auckland", "2024/01/15", "08:30:00", {0x65, 0xA4, 0x7C, 0x88}},
      {"America/New_York", "2026/03/08", "02:30:00", {0x69, 0xAC, 0x6E, 0xA8}},
      {"Asia/Shanghai", "2024/03/05", "10:20:30", {0x65, 0xE6, 0x81, 0x6E}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.date + " " + c.time);
    setenv("TZ", c.zone, 1);
    // `setenv` changes only the environment. `tzset` makes the C library take over the new zone,
    // so it must run after the change and before the conversion being tested.
    tzset();
    unsigned char out[32];
    int length = 0, zone = 8;
    ASSERT_TRUE(DataConverter::ByteCmdToByteTime_442(0x1E, out, length, c.date, c.time, zone));
    // The seconds start at byte 5, after the four header bytes and the 08.
    EXPECT_EQ(Bytes(out + 5, out + 9), c.seconds);
    // The clock's answer carries the four bytes from its fifth on.
    char date[16] = {}, time[16] = {};
    // Starting one byte into the written frame moves the seconds from offset 5 to offset 4, where
    // the reply has them, and 8 is four header bytes plus four of seconds. The first byte seen is
    // then 1E instead of 10, so this works only while the parser goes by position and does not
    // test the header.
    ASSERT_TRUE(DataConverter::ByteToDateAndTime442(out + 1, 8, date, time, true));
    EXPECT_STREQ(date, c.date);
    EXPECT_STREQ(time, c.time);
  }
  // A variable that did not exist is removed instead of set to empty text, because an empty TZ
  // selects a zone of its own and is not the same as having none. The second `tzset` brings the
  // library back in step for the tests that follow in this process.
  if (saved) setenv("TZ", restore.c_str(), 1); else unsetenv("TZ");
  tzset();
}

// The frame has a fixed payload of 14 bytes, 0E, in which only the second varies: 01 to bind, 00
// to unbind. The sum follows it, being 1 or 0.
TEST(Hid442Builders, Bind) {
  unsigned char out[32];
  int length = 0;
  ASSERT_TRUE(DataConverter::ByteCmdToByteBind_442(0x3A, out, length, true));
  Bytes expected = {0x10, 0x3A, 0x0E, 0x01, 0x00, 0x01};
  expected.resize(18, 0);
  EXPECT_EQ(Bytes(out, out + length), expected);
  ASSERT_TRUE(DataConverter::ByteCmdToByteBind_442(0x3A, out, length, false));
  EXPECT_EQ(out[3], 0);
  // The buffer still holds the bind frame from the call before, with 01 here, so a zero shows that
  // the builder clears the byte and does not merely skip it.
  EXPECT_EQ(out[5], 0);
  EXPECT_FALSE(DataConverter::ByteCmdToByteBind_442(0x38, out, length, true));
}

// The value ranges do not overlap (10 to 17, 80 to 87, 20 to 27, 40 to 47), so a field read from
// the wrong offset cannot pass by chance. Eight tasks are filled although the count is 5, because
// the frames carry eight regardless of the count.
PrescriptionInfo SamplePrescription() {
  PrescriptionInfo p{};
  p.recipenumber = 0x0123;
  for (int i = 0; i < 8; ++i) {
    p.tasks[i].executedtime = 10 + i;  // minutes: 9600 + 960 i ticks
    p.tasks[i].minstrength = 80 + i;
    p.tasks[i].scopeStart = 20 + i;
    p.tasks[i].scopeEnd = 40 + i;
  }
  p.taskCount = 5;
  p.recipeParamA = 130;
  p.recipeParamB = 200;
  return p;
}

// The prescription takes 46 bytes: 2 for the number, 16 for durations, 8 for minimum strengths, 16
// for scopes and 4 for count, recipeParamA and recipeParamB. The four frames hold 12, 12, 12 and
// 10 of them, each behind four header bytes and a part byte that counts down from 3 to 0. Together
// they are 66 bytes, which the parser takes as one block with the headers still in place.
TEST(Hid442Builders, OldPrescriptionFourFramesRoundTrip) {
  const PrescriptionInfo sent = SamplePrescription();
  Bytes all;
  const int commands[] = {0x5A, 0x5B, 0x5C, 0x5D};
  const int lengths[] = {17, 17, 17, 15};
  for (int k = 0; k < 4; ++k) {
    unsigned char out[32];
    int length = 0;
    ASSERT_TRUE(DataConverter::ByteCmdToPrescription442(out, length, sent, commands[k]));
    EXPECT_EQ(length, lengths[k]);
    EXPECT_EQ(out[4], 3 - k) << "part byte";
    // Whole frames are appended in command order, since the parser finds fields by their offset in
    // the joined block.
    all.insert(all.end(), out, out + length);
  }
  // 10 minutes = 9600 ticks = 25 80; recipeParamB 200 goes out doubled as 01 90.
  EXPECT_EQ(Bytes(all.begin(), all.begin() + 9), (Bytes{0x10, 0x5A, 0x0D, all[3], 0x03, 0x01, 0x23, 0x25, 0x80}));
  // The last frame starts at 51, so 64 and 65 are its final two bytes: 200 doubled is 400, or
  // 0x0190. Reading halves it again.
  EXPECT_EQ(all[64], 0x01);
  EXPECT_EQ(all[65], 0x90);

  PrescriptionInfo read{};
  ASSERT_TRUE(DataConverter::ByteToPrescription_442(all.data(), int(all.size()), read));
  EXPECT_EQ(read.recipenumber, 0x0123);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read.tasks[i].executedtime, 10 + i);
    EXPECT_EQ(read.tasks[i].minstrength, 80 + i);
    EXPECT_EQ(read.tasks[i].scopeStart, 20 + i);
    EXPECT_EQ(read.tasks[i].scopeEnd, 40 + i);
    // The frames have a single maximum, recipeParamA, and the parser copies it into each of the
    // eight tasks.
    EXPECT_EQ(read.tasks[i].maxstrength, 130);
    // Task numbers are not sent. The parser derives them from the count: with 5 tasks, entries 0
    // to 4 get their own index and entries 5 to 7 get 0.
    EXPECT_EQ(read.tasks[i].tasknumber, i < 5 ? i : 0);
  }
  EXPECT_EQ(read.taskCount, 5);
  EXPECT_EQ(read.recipeParamB, 200);

  unsigned char out[32];
  int length = 0;
  EXPECT_FALSE(DataConverter::ByteCmdToPrescription442(out, length, sent, 0x5E));
  // 65 is one byte short of the four joined frames, so the block is refused.
  EXPECT_FALSE(DataConverter::ByteToPrescription_442(all.data(), 65, read));
}

// The new protocol uses one command, 0x16, and picks the piece by part index. Its payload starts
// with 01 02 and the countdown byte, leaving 12, 13, 13 and 8 bytes for the same 46 as in the old
// form. The cuts fall inside the field groups: part 0 ends after the fifth duration, part 1 after
// the seventh minimum strength, part 2 after the scope of task 5.
TEST(Hid442Builders, NewPrescriptionParts) {
  PrescriptionInfo p = SamplePrescription();
  p.recipeParamB = 90;
  const int lengths[] = {19, 20, 20, 15};
  Bytes parts[4];
  for (int part = 0; part < 4; ++part) {
    unsigned char out[32];
    int length = 0;
    ASSERT_TRUE(DataConverter::ByteCmdToPres442New(out, length, p, part));
    parts[part].assign(out, out + length);
    EXPECT_EQ(length, lengths[part]);
    EXPECT_EQ(Bytes(out, out + 7), (Bytes{0x10, 0x16, static_cast<unsigned char>(length - 4), out[3], 0x01, 0x02,
                                          static_cast<unsigned char>(3 - part)}));
  }
  EXPECT_EQ(Bytes(parts[0].begin() + 7, parts[0].begin() + 11), (Bytes{0x01, 0x23, 0x25, 0x80}));
  EXPECT_EQ(parts[1][13], 80) << "minstrength of task 0 after three durations";
  EXPECT_EQ(parts[2][7], 87) << "minstrength of task 7";
  // The last part holds the scopes of tasks 6 and 7, then the count, recipeParamA and the doubled
  // recipeParamB: 90 becomes 180, or 00 B4.
  EXPECT_EQ(Bytes(parts[3].begin() + 7, parts[3].end()), (Bytes{26, 46, 27, 47, 5, 130, 0x00, 0xB4}));
  unsigned char out[32];
  int length = 0;
  // Valid part indexes are 0 to 3, and the calls here try the nearest value on either side.
  EXPECT_FALSE(DataConverter::ByteCmdToPres442New(out, length, p, 4));
  EXPECT_FALSE(DataConverter::ByteCmdToPres442New(out, length, p, -1));
}

TEST(Hid442Builders, BootReady) {
  unsigned char out[8];
  int length = 0;
  ASSERT_TRUE(DataConverter::ByteCmdToBootReady442New(0x13, out, length));
  EXPECT_EQ(Bytes(out, out + length), (Bytes{0x10, 0x13, 0x00, 0x00}));
}

// ---------------------------------------------------------------- parsers

TEST(Hid442Parsers, SerialNumberAndMachineInfo) {
  // After a leading 00 come twelve bytes, each printed as three decimal digits, which makes 36
  // characters: 1 gives "001" and 255 gives "255". The reply needs its full 17 bytes, and a
  // shorter one must leave the earlier text in place.
  Bytes serial = Frame(0x63, {0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 200, 255});
  MachineInfo info{};
  ASSERT_TRUE(DataConverter::ByteToSerialNumber442(serial.data(), 17, info.serialNumber));
  EXPECT_STREQ(info.serialNumber, "001002003004005006007008009010200255");
  std::strcpy(info.serialNumber, "kept");
  EXPECT_FALSE(DataConverter::ByteToSerialNumber442(serial.data(), 16, info.serialNumber));
  EXPECT_STREQ(info.serialNumber, "kept");

  // The slashes separate kind and model. The three bytes after the second slash form the version
  // as two-digit lower-case hex, so 1A prints as "1a"; the final 00 does not appear in any of the
  // texts.
  Bytes old = Frame(0x13, {0x00, 'P', 'E', 'D', 'O', '/', 'R', 'X', '4', '4', '2', '/', 0x01, 0x02, 0x1A, 0x00});
  ASSERT_TRUE(DataConverter::ByteToMachineInfo442(old.data(), FrameLength(old), info, false));
  EXPECT_STREQ(info.deviceKind, "PEDO");
  EXPECT_STREQ(info.model, "RX442");
  EXPECT_STREQ(info.firmwareVersion, "01.02.1a");
  EXPECT_FALSE(DataConverter::ByteToMachineInfo442(old.data(), 19, info, false));

  MachineInfo fresh{};
  Bytes neu = Frame(0x02, {0x00, 0x01, 'R', 'X', '4', '4', '2'});
  ASSERT_TRUE(DataConverter::ByteToMachineInfo442(neu.data(), FrameLength(neu), fresh, true));
  EXPECT_STREQ(fresh.deviceKind, "PEDO");
  EXPECT_STREQ(fresh.model, "RX442");
  // Only the kind byte changes and the sum stays as it was built, so this case depends on the
  // parser accepting the reply without testing its sum.
  neu[5] = 2;
  MachineInfo other{};
  // Text placed beforehand tells a field left alone apart from one that was cleared.
  std::strcpy(other.deviceKind, "SAME");
  ASSERT_TRUE(DataConverter::ByteToMachineInfo442(neu.data(), 11, other, true));
  EXPECT_STREQ(other.deviceKind, "SAME") << "only kind 1 is a pedometer";
  EXPECT_FALSE(DataConverter::ByteToMachineInfo442(neu.data(), 10, other, true));

  Bytes version = Frame(0x14, {0x01, 0x02, 0x0A, 0xFF});
  ASSERT_TRUE(DataConverter::ByteToVersion442New(version.data(), 8, fresh));
  EXPECT_STREQ(fresh.firmwareVersion, "01.02.0a.ff");
  EXPECT_FALSE(DataConverter::ByteToVersion442New(version.data(), 7, fresh));
}

TEST(Hid442Parsers, DeviceParametersAndPeriods) {
  const Bytes fields = {65, 70, 12, 2, 0x55, 6, 8, 0x01, 0x86, 0xA0, 18, 20, 0x00, 0x07, 0xD0};
  Bytes oldPayload = {0x00};
  oldPayload.insert(oldPayload.end(), fields.begin(), fields.end());
  // The order matters: the loop uses its bool as the index, so the old reply must come first.
  const Bytes replies[] = {Frame(0x31, oldPayload), Frame(0x06, fields)};
  for (bool newProtocol : {false, true}) {
    SCOPED_TRACE(newProtocol);
    const Bytes& r = replies[newProtocol];
    GixConfigInfo c{};
    ASSERT_TRUE(DataConverter::ByteToDevicePara442(r.data(), FrameLength(r), c, newProtocol));
    EXPECT_EQ(c.weight, 65);
    EXPECT_EQ(c.stepwith, 70);
    EXPECT_EQ(c.goalStepNum, 12000);
    EXPECT_EQ(c.displayMode, 2);
    EXPECT_EQ(c.presSwitch, 0);
    EXPECT_STREQ(c.morningBegin, "6");
    EXPECT_STREQ(c.morningEnd, "8");
    EXPECT_EQ(c.morningStepNum, 100000);
    EXPECT_STREQ(c.eveningBegin, "18");
    EXPECT_STREQ(c.eveningEnd, "20");
    EXPECT_EQ(c.eveningStepNum, 2000);
    GixConfigInfo untouched{};
    // One byte short is refused before the first field is stored, so the weight keeps its initial
    // 0.
    EXPECT_FALSE(DataConverter::ByteToDevicePara442(r.data(), FrameLength(r) - 1, untouched, newProtocol));
    EXPECT_EQ(untouched.weight, 0);
  }
  Bytes switchOn = Frame(0x31, oldPayload);
  // In the old reply the switch is byte 9, after the header, the leading 00 and four fields.
  switchOn[9] = 0x00;
  GixConfigInfo c{};
  ASSERT_TRUE(DataConverter::ByteToDevicePara442(switchOn.data(), 20, c, false));
  EXPECT_EQ(c.presSwitch, 1) << "anything but 0x55 is on";

  const Bytes periods = {6, 7, 0x00, 0x0B, 0xB8, 19, 20, 0x00, 0x03, 0xE8};
  Bytes oldReply = {0x00};
  oldReply.insert(oldReply.end(), periods.begin(), periods.end());
  Bytes newReply = {0x01, 0x01};
  newReply.insert(newReply.end(), periods.begin(), periods.end());
  // The old reply is only 15 bytes long by its own length byte, yet the parser asks for 16, so it
  // is padded as a HID report would be. The new one reaches 16 through its two leading bytes 01
  // 01.
  Bytes oldFrame = Frame(0x15, oldReply, 16), newFrame = Frame(0x15, newReply);
  GixConfigInfo a{}, b{};
  ASSERT_TRUE(DataConverter::ByteToD3N4_442(oldFrame.data(), 16, a));
  ASSERT_TRUE(DataConverter::ByteToD3N4RX442New(newFrame.data(), 16, b));
  for (const GixConfigInfo* p : {&a, &b}) {
    EXPECT_STREQ(p->morningBegin, "6");
    EXPECT_STREQ(p->morningEnd, "7");
    EXPECT_EQ(p->morningStepNum, 3000);
    EXPECT_STREQ(p->eveningBegin, "19");
    EXPECT_STREQ(p->eveningEnd, "20");
    EXPECT_EQ(p->eveningStepNum, 1000);
  }
  EXPECT_FALSE(DataConverter::ByteToD3N4RX442New(newFrame.data(), 15, b));
  EXPECT_FALSE(DataConverter::ByteToD3N4_442(oldFrame.data(), 15, a));
}

// The 46 prescription bytes of a HID reply, in reply order.
Bytes PrescriptionBytes() {
  // The number is 42. Durations are in ticks of 960 a minute, high byte first: 5 minutes is 4800,
  // or 12 C0. The tail is the count 3, the maximum strength 140 and 00 B4, which is 180 and reads
  // back halved as 90.
  Bytes b = {0x00, 0x2A};
  for (int i = 0; i < 8; ++i) {
    const int ticks = (5 + i) * 960;
    b.push_back(ticks >> 8);
    b.push_back(ticks & 0xFF);
  }
  for (int i = 0; i < 8; ++i) b.push_back(90 + i);
  for (int i = 0; i < 8; ++i) {
    b.push_back(22);
    b.push_back(23 + i);
  }
  b.insert(b.end(), {3, 140, 0x00, 0xB4});
  return b;
}

TEST(Hid442Parsers, PrescriptionFromOneReport) {
  Bytes oldPayload = {0x00}, newPayload = {0x01, 0x02};
  // Both replies carry the same 46 bytes and differ only in what leads them: one byte in the old
  // form, two in the new. With the header that makes 51 and 52 bytes.
  for (unsigned char x : PrescriptionBytes()) oldPayload.push_back(x), newPayload.push_back(x);
  const Bytes replies[] = {Frame(0x3D, oldPayload), Frame(0x15, newPayload)};
  for (bool newProtocol : {false, true}) {
    SCOPED_TRACE(newProtocol);
    const Bytes& r = replies[newProtocol];
    EXPECT_EQ(FrameLength(r), newProtocol ? 52 : 51);
    PrescriptionInfo p{};
    ASSERT_TRUE(DataConverter::ByteToPrescriptionHid_442(r.data(), FrameLength(r), p, newProtocol));
    EXPECT_EQ(p.recipenumber, 42);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(p.tasks[i].executedtime, 5 + i);
      EXPECT_EQ(p.tasks[i].minstrength, 90 + i);
      EXPECT_EQ(p.tasks[i].scopeStart, 22);
      EXPECT_EQ(p.tasks[i].scopeEnd, 23 + i);
      EXPECT_EQ(p.tasks[i].maxstrength, 140);
      EXPECT_EQ(p.tasks[i].tasknumber, i < 3 ? i : 0);
    }
    EXPECT_EQ(p.taskCount, 3);
    EXPECT_EQ(p.recipeParamA, 140);
    EXPECT_EQ(p.recipeParamB, 90);
    PrescriptionInfo untouched{};
    EXPECT_FALSE(DataConverter::ByteToPrescriptionHid_442(r.data(), FrameLength(r) - 1, untouched, newProtocol));
    EXPECT_EQ(untouched.recipenumber, 10);
  }
}

TEST(Hid442Parsers, SmallReplies) {
  int on = -1;
  Bytes sw = Frame(0x15, {0x01, 0x03, 0xAA});
  ASSERT_TRUE(DataConverter::ByteToPrescSwitch_442(sw.data(), 7, on));
  EXPECT_EQ(on, 1);
  // Here only AA means on and any other value means off. The device parameter reply works the
  // other way round, where only 55 means off, so the two rules cannot share one test.
  for (unsigned char v : {0x55, 0x00, 0xAB}) {
    sw[6] = v;
    ASSERT_TRUE(DataConverter::ByteToPrescSwitch_442(sw.data(), 7, on));
    EXPECT_EQ(on, 0);
  }
  EXPECT_FALSE(DataConverter::ByteToPrescSwitch_442(sw.data(), 6, on));

  bool bound = false;
  // The frame itself is 6 bytes, but the parser wants 18, hence the padding. Only the value 1 in
  // byte 5 counts as bound; 2 does not.
  Bytes bind = Frame(0x39, Bytes{0x00, 0x01}, 18);
  EXPECT_FALSE(DataConverter::ByteToIsBind442(bind.data(), 17, bound));
  ASSERT_TRUE(DataConverter::ByteToIsBind442(bind.data(), 18, bound));
  EXPECT_TRUE(bound);
  bind[5] = 2;
  ASSERT_TRUE(DataConverter::ByteToIsBind442(bind.data(), 18, bound));
  EXPECT_FALSE(bound);

  float volts = 0;
  // The count is in bytes 5 and 6, high byte first, so this is 2048 and must give 3.1 volts. The
  // comparison allows a small difference because the result is a float.
  Bytes voltage = Frame(0x23, {0x00, 0x08, 0x00});
  ASSERT_TRUE(DataConverter::ByteToVoltage442(voltage.data(), 7, volts));
  EXPECT_NEAR(volts, 3.1, 1e-5);
  voltage[5] = voltage[6] = 0;
  volts = 7;
  EXPECT_FALSE(DataConverter::ByteToVoltage442(voltage.data(), 7, volts)) << "a zero count is no voltage";
  EXPECT_EQ(volts, 7);

  int first = 0, second = 0;
  // The two levels are bytes 7 and 8. Different values show that they are not swapped.
  Bytes levels = Frame(0x08, {0, 0, 0, 4, 3, 0, 0});
  ASSERT_TRUE(DataConverter::ByteToVoltage442New(levels.data(), 11, first, second));
  EXPECT_EQ(first, 4);
  EXPECT_EQ(second, 3);
  EXPECT_FALSE(DataConverter::ByteToVoltage442New(levels.data(), 10, first, second));

  int days = -1, hours = -1, pres = -1;
  // The days value 12 is in byte 6, the hours 01 2C (300) in bytes 7 and 8, and the 7 in byte 10.
  // The refused call comes first so that the -1 values can show that nothing was written.
  Bytes counts = Frame(0x69, {0, 0, 12, 0x01, 0x2C, 0, 7});
  EXPECT_FALSE(DataConverter::ByteToPacket442(counts.data(), 10, days, hours, pres));
  EXPECT_EQ(days, -1);
  ASSERT_TRUE(DataConverter::ByteToPacket442(counts.data(), 11, days, hours, pres));
  EXPECT_EQ(days, 12);
  EXPECT_EQ(hours, 300);
  EXPECT_EQ(pres, 7);
}

// The text is expected as raw GBK bytes, independent of the encoding of this source. An unknown
// code such as 3 or 0 is not a failure: the call succeeds and gives an empty text.
TEST(Hid442Parsers, HardwareMakerInGbk) {
  const struct {
    unsigned char code;
    const char* text;
  } cases[] = {{1, "Morvek\xBC\xAF\xCD\xC5"}, {2, "\xCE\xF7\xCC\xFA\xB3\xC7"}, {3, ""}, {0, ""}};
  for (const auto& c : cases) {
    // The "x" makes the empty results meaningful, as the parser has to overwrite it to pass.
    char maker[32] = "x";
    Bytes reply = Frame(0x0B, {c.code});
    ASSERT_TRUE(DataConverter::ByteToHardWare442New(reply.data(), 5, maker));
    EXPECT_STREQ(maker, c.text);
  }
  char maker[32] = "kept";
  Bytes reply = Frame(0x0B, {1});
  EXPECT_FALSE(DataConverter::ByteToHardWare442New(reply.data(), 4, maker));
  EXPECT_STREQ(maker, "kept");
}

TEST(Hid442Parsers, DeviceClock) {
  char date[32] = "", time[32] = "";
  // The old form sends the year as an offset from 2000, so 24 prints as 2024, and the texts are
  // zero-padded. It needs 11 bytes: the header, a leading 00 and six fields.
  Bytes old = Frame(0xF1, {0x00, 24, 3, 5, 10, 20, 30});
  ASSERT_TRUE(DataConverter::ByteToDateAndTime442(old.data(), 11, date, time, false));
  EXPECT_STREQ(date, "2024/03/05");
  EXPECT_STREQ(time, "10:20:30");
  // 2024-03-05 02:20:30 UTC is shown as China time.
  Bytes neu = Frame(0x1D, {0x65, 0xE6, 0x81, 0x6E});
  ASSERT_TRUE(DataConverter::ByteToDateAndTime442(neu.data(), 8, date, time, true));
  EXPECT_STREQ(date, "2024/03/05");
  EXPECT_STREQ(time, "10:20:30");
  std::strcpy(date, "kept");
  EXPECT_FALSE(DataConverter::ByteToDateAndTime442(neu.data(), 7, date, time, true));
  EXPECT_FALSE(DataConverter::ByteToDateAndTime442(old.data(), 10, date, time, false));
  EXPECT_STREQ(date, "kept");
}

TEST(Hid442Parsers, OldClockTextsStayInsideTheBuffersCallersPass) {
  // Field bytes of 100 and more make longer texts than the 11 and 9 bytes the callers
  // give; exact-size heap buffers let the sanitizer see any write past them.
  const struct {
    // Values out of range are not refused by the old clock parser; the text is cut to fit instead.
    // Year 255 and month 200 would give "2255/200/05", eleven characters, of which ten and the
    // terminator fit.
    Bytes fields;  // year, month, day, hour, minute, second
    const char* date;
    const char* time;
  } cases[] = {
      {{24, 3, 5, 10, 20, 30}, "2024/03/05", "10:20:30"},
      {{255, 200, 5, 10, 20, 30}, "2255/200/0", "10:20:30"},
      {{24, 3, 155, 10, 20, 30}, "2024/03/15", "10:20:30"},
      {{24, 3, 5, 100, 20, 30}, "2024/03/05", "100:20:3"},
      {{24, 3, 5, 10, 20, 255}, "2024/03/05", "10:20:25"},
      {{255, 255, 255, 255, 255, 255}, "2255/255/2", "255:255:"},
  };
  for (const auto& c : cases) {
    Bytes payload = {0x00};
    payload.insert(payload.end(), c.fields.begin(), c.fields.end());
    const Bytes reply = Frame(0xF1, payload);
    std::unique_ptr<char[]> date(new char[11]), time(new char[9]);
    ASSERT_TRUE(DataConverter::ByteToDateAndTime442(reply.data(), 11, date.get(), time.get(), false));
    EXPECT_STREQ(date.get(), c.date);
    EXPECT_STREQ(time.get(), c.time);
  }
}

// Seconds since 1970 become China time by adding eight hours, so 16:00 UTC on 4 March is midnight
// on 5 March. The date has no slashes here, unlike the clock texts. With the first argument true
// the time of day is dropped and reads 00:00:00.
TEST(Hid442Parsers, SecondsToStandardTime) {
  char date[32], time[32];
  ASSERT_TRUE(DataConverter::ConvertUTCToStandTime(false, 0x65E5F000, date, time));  // 16:00 UTC
  EXPECT_STREQ(date, "20240305");
  EXPECT_STREQ(time, "00:00:00");
  ASSERT_TRUE(DataConverter::ConvertUTCToStandTime(false, 1709605230, date, time));
  EXPECT_STREQ(date, "20240305");
  EXPECT_STREQ(time, "10:20:30");
  ASSERT_TRUE(DataConverter::ConvertUTCToStandTime(true, 1709605230, date, time));
  EXPECT_STREQ(time, "00:00:00");
  std::strcpy(date, "kept");
  EXPECT_FALSE(DataConverter::ConvertUTCToStandTime(false, 0, date, time)) << "1970 is before the devices";
  EXPECT_STREQ(date, "kept");
}

// Builds an old hour record of 20 bytes. The packet number takes two bytes and the steps three,
// high byte first. The three minute values also have two bytes each, but the high one is fixed at
// 0, so they must stay below 256.
Bytes OldHour(unsigned packet, int yy, int mm, int dd, int hh, int total, int paceA, int paceB, int steps) {
  return Frame(0x53, {0x00, static_cast<unsigned char>(packet >> 8), static_cast<unsigned char>(packet),
                      static_cast<unsigned char>(yy), static_cast<unsigned char>(mm), static_cast<unsigned char>(dd),
                      static_cast<unsigned char>(hh), 0, static_cast<unsigned char>(total), 0,
                      static_cast<unsigned char>(paceA), 0, static_cast<unsigned char>(paceB),
                      static_cast<unsigned char>(steps >> 16), static_cast<unsigned char>(steps >> 8),
                      static_cast<unsigned char>(steps)});
}

TEST(Hid442Parsers, HourRecordsInBothProtocols) {
  Bytes old = OldHour(0x0102, 24, 3, 5, 9, 60, 20, 10, 6000);
  Bytes neu = Frame(0x80, {0x01, 0x02, 0x65, 0xE6, 0x6E, 0x90, 0, 60, 0, 20, 0, 10, 0x00, 0x17, 0x70});
  ASSERT_EQ(FrameLength(old), 20);
  ASSERT_EQ(FrameLength(neu), 19);
  for (bool newProtocol : {false, true}) {
    SCOPED_TRACE(newProtocol);
    const Bytes& r = newProtocol ? neu : old;
    // Three records with the index on the middle one let the test see that the result goes to the
    // given slot and record 0 stays empty.
    CommhosuInfo records[3]{};
    int index = 1;
    ASSERT_TRUE(DataConverter::ByteToHosuInfo442(r.data(), FrameLength(r), records, index, 0, newProtocol));
    EXPECT_EQ(index, 1) << "the caller advances the index";
    const CommhosuInfo& h = records[1];
    EXPECT_STREQ(h.walkdate, "20240305");
    EXPECT_STREQ(h.timeOfDay, "09:00:00");
    // Block 0 gets the total less paceB, 60 - 10 = 50; block 1 gets paceA and block 2 gets paceB.
    // Steps are shared out by minutes over the total: 6000 * 50 / 60 = 5000, then 2000 and 1000.
    // The blocks overlap, so neither column adds up to the hour's total.
    const int minutes[3] = {50, 20, 10}, steps[3] = {5000, 2000, 1000};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(h.paceBlocks[k].packetNumber, 0x0102);
      EXPECT_EQ(h.paceBlocks[k].paceClass, k);
      EXPECT_EQ(h.paceBlocks[k].minutes, minutes[k]);
      EXPECT_EQ(h.paceBlocks[k].steps, steps[k]);
    }
    // The totals for the hour are kept in the last block only; in block 0 the step total stays 0.
    EXPECT_EQ(h.paceBlocks[2].totalMinutes, 60);
    EXPECT_EQ(h.paceBlocks[2].totalSteps, 6000);
    EXPECT_EQ(h.paceBlocks[0].totalSteps, 0);
    EXPECT_STREQ(records[0].walkdate, "");
    EXPECT_FALSE(DataConverter::ByteToHosuInfo442(r.data(), FrameLength(r) - 1, records, index, 0, newProtocol));
  }
}

TEST(Hid442Parsers, HourRecordsRejected) {
  const Bytes rejected[] = {
      OldHour(1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0),  // empty slot
      OldHour(1, 24, 13, 5, 9, 60, 20, 10, 6000),
      OldHour(1, 24, 3, 32, 9, 60, 20, 10, 6000),
      OldHour(1, 24, 3, 5, 25, 60, 20, 10, 6000),
  };
  for (const Bytes& r : rejected) {
    CommhosuInfo record{};
    int index = 0;
    EXPECT_FALSE(DataConverter::ByteToHosuInfo442(r.data(), 20, &record, index, 0, false));
    EXPECT_STREQ(record.walkdate, "");
  }
  // In the new form an empty slot is recognised by four FF bytes of seconds, even when its packet
  // number is filled in.
  Bytes empty = Frame(0x80, {0x00, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  CommhosuInfo record{};
  int index = 0;
  EXPECT_FALSE(DataConverter::ByteToHosuInfo442(empty.data(), 19, &record, index, 0, true));
  // Seconds with one FF byte (2024-01-09 16:08:48 China time) belong to a real record.
  Bytes realFF = Frame(0x80, {0x00, 0x06, 0x65, 0x9C, 0xFF, 0x10, 0, 60, 0, 0, 0, 0, 0, 0, 60});
  ASSERT_TRUE(DataConverter::ByteToHosuInfo442(realFF.data(), 19, &record, index, 0, true));
  EXPECT_STREQ(record.walkdate, "20240109");
  EXPECT_STREQ(record.timeOfDay, "16:08:48");
  // Cleared so that values from the record before cannot satisfy the checks below.
  record = CommhosuInfo{};
  // T = 0: minutes kept, steps all zero.
  Bytes still = OldHour(2, 24, 3, 5, 9, 0, 20, 10, 6000);
  ASSERT_TRUE(DataConverter::ByteToHosuInfo442(still.data(), 20, &record, index, 0, false));
  // The first block is still total less paceB, here 0 - 10. The step shares would divide by the
  // total, so with a total of 0 they must come out as 0.
  EXPECT_EQ(record.paceBlocks[0].minutes, -10);
  EXPECT_EQ(record.paceBlocks[1].minutes, 20);
  for (const HosuPaceBlock& b : record.paceBlocks) EXPECT_EQ(b.steps, 0);
}

// The 42-byte day record r0..r41.
Bytes DayRecord(unsigned packet, int yy, int mm, int dd) {
  // Numbers of more than one byte have the high byte first. The values differ from field to field
  // so that a shifted offset shows up in `ExpectDay`.
  Bytes r = {static_cast<unsigned char>(packet >> 8), static_cast<unsigned char>(packet),
             static_cast<unsigned char>(yy), static_cast<unsigned char>(mm), static_cast<unsigned char>(dd),
             0x00, 0x27, 0x10,         // steps 10000
             0x00, 0x1B, 0x58,         // distance 7000
             0x00, 0x5A,               // 90 minutes
             0x00, 0x04, 0xD2,         // calories 1234
             0x00, 0x64,               // exercise 100
             0x00, 0x0F, 0xA0,         // fast 4000
             0x00, 0x07, 0xD0,         // remaining 2000
             0xAB, 0xCD,               // not read
             0x00, 0x0B, 0xB8, 6, 8,   // morning goal 3000, 6..8
             0x00, 0x0C, 0xE4,         // morning steps 3300
             0x00, 0x07, 0xD0, 18, 19, // evening goal 2000, 18..19
             0x00, 0x03, 0xE8};        // evening steps 1000
  return r;
}

void ExpectDay(const CommhosuInfo& d, const char* date, int packet) {
  EXPECT_STREQ(d.walkdate, date);
  EXPECT_STREQ(d.timeOfDay, "00:00:00");
  EXPECT_EQ(d.packetNumber, packet);
  EXPECT_EQ(d.stepNumber, 10000);
  EXPECT_EQ(d.walkDistance, 7000);
  EXPECT_EQ(d.walkTime, 90);
  // The record holds calories and exercise in tenths, so 1234 reads as 123.4 and 100 as 10.0. Fat
  // is worked out from the raw calorie number divided by 70, not from the scaled one.
  EXPECT_DOUBLE_EQ(d.calorieConsumed, 123.4);
  EXPECT_DOUBLE_EQ(d.fatConsumed, 1234 / 70.0);
  EXPECT_DOUBLE_EQ(d.exerciseAmount, 10.0);
  EXPECT_EQ(d.faststepnum, 4000);
  EXPECT_EQ(d.remaineffectiveSteps, 2000);
  EXPECT_EQ(d.periods.morningGoal, 3000);
  EXPECT_EQ(d.periods.morningSteps, 3300);
  EXPECT_EQ(d.periods.eveningEnd, 19);
  // The rule lists every hour from begin to end, both included, then the goal after '#', with ';'
  // between morning and evening.
  EXPECT_STREQ(d.periods.zmrule, "6,7,8#3000;18,19#2000");
  // One digit per period: 3300 steps reach the morning goal of 3000 and give 1, while 1000 miss
  // the evening goal of 2000 and give 0.
  EXPECT_STREQ(d.periods.zmstatus, "10");
}

// Three 19-byte parts of 5 header and 14 record bytes.
Bytes ThreePartDay(const Bytes& r) {
  Bytes all;
  for (int part = 0; part < 3; ++part) {
    Bytes payload = {0x00};
    // Part k takes record bytes 14k to 14k + 13, so the 42 bytes are used up exactly. Each part
    // has its own header and leading 00, which means that fields crossing a cut are not adjacent
    // in the joined 57 bytes.
    payload.insert(payload.end(), r.begin() + 14 * part, r.begin() + 14 * part + 14);
    Bytes f = Frame(0x51, payload);
    all.insert(all.end(), f.begin(), f.end());
  }
  return all;
}

TEST(Hid442Parsers, DayRecordsInAllForms) {
  CommhosuInfo d{};
  int index = 0;
  Bytes three = ThreePartDay(DayRecord(7, 24, 3, 5));
  ASSERT_EQ(three.size(), 57u);
  ASSERT_TRUE(DataConverter::ByteToHosuInfoDay442(three.data(), 57, &d, index, 0));
  ExpectDay(d, "20240305", 7);

  Bytes oldPayload = {0x00};
  Bytes rec = DayRecord(8, 24, 3, 6);
  oldPayload.insert(oldPayload.end(), rec.begin(), rec.end());
  Bytes old = Frame(0x51, oldPayload);
  ASSERT_EQ(FrameLength(old), 47);
  d = CommhosuInfo{};
  ASSERT_TRUE(DataConverter::ByteToHosuInfoDay442Hid(old.data(), 47, &d, index, 0));
  ExpectDay(d, "20240306", 8);

  // New form: packet at 4..5, seconds of the day at 6..9, the rest from r5 on.
  Bytes neu = Frame(0x81, oldPayload);
  // The packet number moves one byte forward, over the leading 00, and the seconds then cover the
  // old packet low byte and the three date bytes. The record was built for 6 March but the seconds
  // say 5 March, so the expected date shows which source is used.
  neu[4] = 0x00, neu[5] = 9;
  neu[6] = 0x65, neu[7] = 0xE5, neu[8] = 0xF0, neu[9] = 0x00;
  d = CommhosuInfo{};
  ASSERT_TRUE(DataConverter::ByteToHosuInfoDay442Hid(neu.data(), 47, &d, index, 0));
  ExpectDay(d, "20240305", 9);

  EXPECT_FALSE(DataConverter::ByteToHosuInfoDay442Hid(neu.data(), 46, &d, index, 0));
  EXPECT_FALSE(DataConverter::ByteToHosuInfoDay442(three.data(), 56, &d, index, 0));
}

TEST(Hid442Parsers, ThreePartCaloriesSpanTheParts) {
  Bytes r = DayRecord(1, 24, 3, 5);
  // The raw value is 0x00012C = 300, giving 30.0. Its first byte is the last of part 0, at 18 in
  // the joined block; the other two open the data of part 1 at 24 and 25, beyond the five bytes
  // that lead that part. The assertions on `three` confirm this split before the parser is called.
  r[13] = 0x00, r[14] = 0x01, r[15] = 0x2C;
  Bytes three = ThreePartDay(r);
  ASSERT_EQ(three[18], 0x00);
  ASSERT_EQ(three[24], 0x01);
  ASSERT_EQ(three[25], 0x2C);
  CommhosuInfo d{};
  int index = 0;
  ASSERT_TRUE(DataConverter::ByteToHosuInfoDay442(three.data(), 57, &d, index, 0));
  EXPECT_DOUBLE_EQ(d.calorieConsumed, 30.0);
  EXPECT_DOUBLE_EQ(d.fatConsumed, 300 / 70.0);
}

TEST(Hid442Parsers, DayRecordsRejected) {
  const struct {
    // Each row breaks one date field: FF as in an unused slot, or a value just outside months 1 to
    // 12 or days 1 to 31.
    int yy, mm, dd;
  } bad[] = {{0xFF, 3, 5}, {24, 0xFF, 5}, {24, 0, 5}, {24, 13, 5}, {24, 3, 0}, {24, 3, 32}, {24, 3, 0xFF}};
  for (const auto& b : bad) {
    CommhosuInfo d{};
    int index = 0;
    Bytes three = ThreePartDay(DayRecord(1, b.yy, b.mm, b.dd));
    EXPECT_FALSE(DataConverter::ByteToHosuInfoDay442(three.data(), 57, &d, index, 0));
    EXPECT_STREQ(d.walkdate, "");
  }
  Bytes payload = {0x00};
  Bytes rec = DayRecord(1, 0xFF, 0xFF, 0xFF);
  payload.insert(payload.end(), rec.begin(), rec.end());
  Bytes old = Frame(0x51, payload), neu = Frame(0x81, payload);
  CommhosuInfo d{};
  int index = 0;
  EXPECT_FALSE(DataConverter::ByteToHosuInfoDay442Hid(old.data(), 47, &d, index, 0));
  // The FF date bytes already fill offsets 7 to 9. Byte 6 is the first byte of the seconds, still
  // holding the packet number 1, and must be FF as well for the slot to count as empty.
  neu[6] = 0xFF;
  EXPECT_FALSE(DataConverter::ByteToHosuInfoDay442Hid(neu.data(), 47, &d, index, 0));
}

TEST(Hid442Parsers, PrescriptionResults) {
  // New: packet byte 5, recipe 6..7, task states byte 8, seconds 9..12, count 13, bits 14.
  Bytes neu = Frame(0x82, Bytes{0x00, 0x04, 0x00, 0x2A, 0x05, 0x65, 0xE5, 0xF0, 0x00, 3, 0x07}, 55);
  // `Frame` wrote 11, the size of the payload it was given. 51 is the count that matches the 55
  // bytes of the report.
  neu[2] = 51;
  PresEveryData results[2]{};
  ASSERT_TRUE(DataConverter::ByteToPrescription442(neu.data(), 55, results, 1));
  const PresEveryData& n = results[1];
  EXPECT_EQ(n.packetNumber, 4);
  EXPECT_EQ(n.recipenumber, 42);
  EXPECT_STREQ(n.walkdate, "20240305");
  EXPECT_EQ(n.taskCount, 3);
  EXPECT_EQ(n.taskBits, 7);
  // Task states are the bits of byte 8, lowest bit first: 05 sets entries 0 and 2. The bits stored
  // in `taskBits` come from byte 14 and are a separate value.
  const unsigned char states[8] = {1, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(n.taskState, states, 8));
  EXPECT_FALSE(DataConverter::ByteToPrescription442(neu.data(), 54, results, 0));

  Bytes emptyNew = neu;
  // Only four FF bytes together mark an empty result; the single FF in `oneFF` is part of an
  // ordinary time and must be accepted.
  emptyNew[9] = emptyNew[10] = emptyNew[11] = emptyNew[12] = 0xFF;
  Bytes oneFF = neu;
  oneFF[12] = 0xFF;  // 0x65E5F0FF: still 2024-03-05
  PresEveryData realDay{};
  ASSERT_TRUE(DataConverter::ByteToPrescription442(oneFF.data(), 55, &realDay, 0));
  EXPECT_STREQ(realDay.walkdate, "20240305");
  PresEveryData partial{};
  EXPECT_FALSE(DataConverter::ByteToPrescription442(emptyNew.data(), 55, &partial, 0));
  EXPECT_EQ(partial.recipenumber, 42) << "fields before the failed test stay written";
  EXPECT_STREQ(partial.walkdate, "");

  // Old: packet 5..6, recipe 7..8, bits 9, date 10..12, count 13; 55 or at least 70 bytes.
  Bytes old = Frame(0x55, Bytes{0x00, 0x00, 0x03, 0x00, 0x2A, 0x0A, 24, 3, 5, 4}, 70);
  old[2] = 51;
  // 55 and 70 are accepted with the same result, whereas 64 lies between the two allowed lengths
  // and is refused.
  for (int length : {55, 70, 64}) {
    SCOPED_TRACE(length);
    PresEveryData r{};
    const bool ok = DataConverter::ByteToPrescription442(old.data(), length, &r, 0);
    ASSERT_EQ(ok, length != 64);
    if (!ok) continue;
    EXPECT_EQ(r.packetNumber, 3);
    EXPECT_EQ(r.recipenumber, 42);
    EXPECT_EQ(r.taskBits, 0x0A);
    EXPECT_STREQ(r.walkdate, "20240305");
    EXPECT_EQ(r.taskCount, 4);
    // 0A has bits 1 and 3 set. In the old form this one byte supplies both the states and
    // `taskBits`.
    const unsigned char bits[8] = {0, 1, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(r.taskState, bits, 8));
  }
  // In the old form a single FF in year, month or day is enough for a refusal, unlike in the
  // seconds of the new form.
  for (int at : {10, 11, 12}) {
    Bytes bad = old;
    bad[at] = 0xFF;
    PresEveryData r{};
    EXPECT_FALSE(DataConverter::ByteToPrescription442(bad.data(), 55, &r, 0));
  }
  Bytes badMonth = old;
  badMonth[11] = 13;
  PresEveryData r{};
  EXPECT_FALSE(DataConverter::ByteToPrescription442(badMonth.data(), 55, &r, 0));
}

TEST(Hid442Parsers, BulkAnswers) {
  // The bulk answer has 744 slots of 20 bytes, 31 days of 24 hours, and FF throughout marks a slot
  // as empty. The first and last slots are filled to cover both ends of the loop.
  Bytes hours(744 * 20, 0xFF);
  const int filled[] = {0, 5, 743};
  for (int i : filled) {
    Bytes rec = OldHour(i, 24, 3, 5, i % 24, 60, 20, 10, 6000);
    std::copy(rec.begin(), rec.end(), hours.begin() + i * 20);
  }
  std::vector<CommhosuInfo> records(744);
  int count = -1;
  ASSERT_TRUE(DataConverter::ByteToAllHosuInfo442(hours.data(), int(hours.size()), records.data(), count));
  ASSERT_EQ(count, 3);
  // Filled slots are packed to the front in their original order, so slot 743 becomes record 2.
  // The packet number, not the position, tells which slot a record came from.
  EXPECT_EQ(records[2].paceBlocks[0].packetNumber, 743);
  EXPECT_STREQ(records[1].timeOfDay, "05:00:00");
  count = -1;
  // One byte less than the full block is refused, and the count keeps its earlier value instead of
  // becoming 0.
  EXPECT_FALSE(DataConverter::ByteToAllHosuInfo442(hours.data(), int(hours.size()) - 1, records.data(), count));
  EXPECT_EQ(count, -1);

  Bytes days(31 * 57, 0xFF);
  Bytes one = ThreePartDay(DayRecord(30, 24, 3, 5));
  // Only the last of the 31 slots is filled, and its day must still arrive as record 0.
  std::copy(one.begin(), one.end(), days.begin() + 30 * 57);
  std::vector<CommhosuInfo> dayRecords(31);
  ASSERT_TRUE(DataConverter::ByteToAllHosuInfoDay442(days.data(), int(days.size()), dayRecords.data(), count));
  ASSERT_EQ(count, 1);
  ExpectDay(dayRecords[0], "20240305", 30);

  Bytes pres(31 * 70, 0xFF);
  Bytes p = Frame(0x55, Bytes{0x00, 0x00, 0x03, 0x00, 0x2A, 0x0A, 24, 3, 5, 4}, 70);
  // Slots are 70 bytes here, so this fills the second one; the empty first slot must be skipped
  // without ending the scan.
  std::copy(p.begin(), p.end(), pres.begin() + 70);
  std::vector<PresEveryData> results(31);
  ASSERT_TRUE(DataConverter::ByteToAllPresInfoDay442(pres.data(), int(pres.size()), results.data(), count));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(results[0].packetNumber, 3);
}

}  // namespace
