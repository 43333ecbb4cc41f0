/*
 * Checks how DataConverter accepts a reply and turns it into records. CheckReceivedData tests the
 * framing and packet number and leaves a clean, de-stuffed frame at the start of the buffer;
 * VerifyReceivedData also tests the checksum. The ByteTo parsers then read values at fixed
 * positions, so a reply with a stuffed byte has to go through a check first. Several replies carry
 * 00 as checksum, because the calls they are given to do not look at it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "DataConverter.h"
#include "HexBytes.h"

namespace {

// A receive buffer like the operations' own: the reply, then zeros.
struct Reply {
  // The member initializers zero the buffer before this body runs, so the bytes behind the reply
  // are zeros. The text may describe at most 256 bytes.
  explicit Reply(const char* hex) {
    std::vector<unsigned char> b = Hex(hex);
    std::memcpy(buf, b.data(), b.size());
    len = static_cast<int>(b.size());
  }
  unsigned char buf[256] = {};
  int len = 0;
};

// A packet of 0 is used in the rows whose reply carries no packet number.
struct CheckCase {
  const char* name;
  const char* reply;
  int packet;
  bool accepted;
};

// An unlisted command such as 0x99 passes with a two-byte payload but not with three bytes. Packet
// replies must also echo the requested number, found in bytes 5 and 6 after de-stuffing: a reply
// with 00 06 is refused when 5 was asked for.
const CheckCase kChecks[] = {
    {"connect reply", "10 02 21 01 00 22 10 03", 0, true},
    {"two-byte payload of any command", "10 02 99 02 01 02 9E 10 03", 0, true},
    {"unknown command", "10 02 99 03 01 02 03 A2 10 03", 0, false},
    {"too short", "10 02 21 01 00 22 10", 0, false},
    {"cut in half", "10 02 53 0A 00 00 05 0F 03", 5, false},
    {"day packet echoes the request", "10 02 53 04 00 00 05 00 5C 10 03", 5, true},
    {"day packet of another number", "10 02 53 04 00 00 06 00 5D 10 03", 5, false},
    {"hour packet, stuffed number", "10 02 51 04 00 00 10 10 00 65 10 03", 16, true},
    {"stray byte before the frame", "FF 10 02 21 01 00 22 10 03", 0, true},
    {"checksum is not checked here", "10 02 21 01 00 00 10 03", 0, true},
};

TEST(ReplyChecks, CheckReceivedData) {
  for (const CheckCase& c : kChecks) {
    SCOPED_TRACE(c.name);
    // Each row needs a fresh buffer, because the check edits the reply in place.
    Reply r(c.reply);
    EXPECT_EQ(DataConverter::CheckReceivedData(r.buf, r.len, c.packet), c.accepted);
  }
}

// The frame has to move to index 0, since the parsers count their positions from there. Nine bytes
// come in with the stray 00 and the eight of the real frame are compared.
TEST(ReplyChecks, StrayByteIsDroppedAndSetPrescriptionReplyCutToNine) {
  Reply r("00 10 02 3F 01 01 41 10 03");
  ASSERT_TRUE(DataConverter::CheckReceivedData(r.buf, r.len, 0));
  EXPECT_EQ(HexText(r.buf, 8), "10 02 3F 01 01 41 10 03");
}

TEST(ReplyChecks, CheckReceivedDataDestuffsThePayloadInPlace) {
  Reply r("10 02 53 04 00 00 10 10 00 67 10 03");
  ASSERT_TRUE(DataConverter::CheckReceivedData(r.buf, r.len, 16));
  // The doubled 10 10 shrinks to one byte and the 00 behind it moves down, so the payload again
  // has the four bytes its length byte states.
  EXPECT_EQ(HexText(r.buf + 4, 4), "00 00 10 00");
}

// A machine-info reply: "PEDO/RX488", version 01 02 03, date 15 03 04, serial 1..8.
const char* kMachineInfo =
    "10 02 13 1B 50 45 44 4F 2F 52 58 34 38 38 00 01 02 03 00 0F 03 04 01 02 03 04 05 06 07 08 00 %s 10 03";

// Puts the checksum into the reply text, so that one template gives both a correct and a wrong
// reply.
std::string MachineInfoReply(const char* checksum) {
  char text[256];
  std::snprintf(text, sizeof text, kMachineInfo, checksum);
  return text;
}

TEST(ReplyChecks, VerifyReceivedDataTestsTheChecksum) {
  // 0x13 + 0x1B + the 27 payload bytes = 0x313 -> 13
  Reply good(MachineInfoReply("13").c_str());
  EXPECT_TRUE(DataConverter::VerifyReceivedData(good.buf, good.len, 0));
  Reply bad(MachineInfoReply("14").c_str());
  EXPECT_FALSE(DataConverter::VerifyReceivedData(bad.buf, bad.len, 0));
  // A reply outside the verified commands never passes.
  Reply other("10 02 27 02 00 AA D3 10 03");
  // The checksum is right here, 0x27 + 0x02 + 0xAA = 0xD3, so it is the command that gets this
  // reply refused.
  EXPECT_FALSE(DataConverter::VerifyReceivedData(other.buf, other.len, 0));
}

TEST(ReplyChecks, MachineInfoFields) {
  Reply r(MachineInfoReply("13").c_str());
  unsigned char work[256];
  // Verification works on a copy, and CheckMachineInfo is handed both the untouched reply and that
  // copy.
  std::memcpy(work, r.buf, sizeof work);
  ASSERT_TRUE(DataConverter::VerifyReceivedData(work, r.len, 0));
  MachineInfo info{};
  ASSERT_TRUE(DataConverter::CheckMachineInfo(r.buf, work, r.len, info.firmwareVersion, info.productionDate,
                                              info.serialNumber));
  // The text joins the name from the payload with the three version bytes, two digits each. Every
  // serial byte becomes three decimal digits, so eight bytes give 24 characters.
  EXPECT_STREQ(info.firmwareVersion, "PEDO/RX488/010203");
  EXPECT_STREQ(info.productionDate, "150304");
  EXPECT_STREQ(info.serialNumber, "001002003004005006007008");
}

TEST(ReplyChecks, MachineInfoOfZE400AddsTheShiftedSerial) {
  // "PEDO/ZE400"; serial bytes 18..26 = 09 01 02 03 04 05 06 07 08
  Reply r("10 02 13 1B 50 45 44 4F 2F 5A 45 34 30 30 00 01 02 03 00 0F 03 04 09 01 02 03 04 05 06 07 08 00 10 03");
  MachineInfo info{};
  // The bytes add up to 0x301, which would need checksum 01. The reply carries 00 and still
  // passes, so a caller who needs the checksum tested must verify first.
  ASSERT_TRUE(DataConverter::CheckMachineInfo(r.buf, r.buf, r.len, info.firmwareVersion, info.productionDate,
                                              info.serialNumber));
  // For this model each serial byte gives one digit. The last eight of the nine bytes come first,
  // then an @, then the first eight: 1 to 8, and 9 followed by 1 to 7.
  EXPECT_STREQ(info.serialNumber, "12345678@91234567");
}

// Two refusals: a payload of only four bytes, and one of full length whose name has no slash. The
// version text must still be empty after both.
TEST(ReplyChecks, MachineInfoRejectsShortOrNamelessPayloads) {
  MachineInfo info{};
  Reply shortReply("10 02 13 04 50 45 44 4F 00 10 03");
  EXPECT_FALSE(DataConverter::CheckMachineInfo(shortReply.buf, shortReply.buf, shortReply.len, info.firmwareVersion,
                                               info.productionDate, info.serialNumber));
  Reply noSlash(
      "10 02 13 1B 50 45 44 4F 00 00 00 00 00 00 00 01 02 03 00 0F 03 04 01 02 03 04 05 06 07 08 00 00 10 03");
  EXPECT_FALSE(DataConverter::CheckMachineInfo(noSlash.buf, noSlash.buf, noSlash.len, info.firmwareVersion,
                                               info.productionDate, info.serialNumber));
  EXPECT_STREQ(info.firmwareVersion, "");
}

TEST(ReplyParsers, SettingsReplies) {
  CommHosuInitInfo init{};
  Reply initReply("10 02 31 0C 00 3C 46 08 0F 03 04 0A 10 10 05 00 00 00 10 03");
  // Minute 16 arrives as 10 10. Without this call the seconds would be read one position too
  // early.
  ASSERT_TRUE(DataConverter::CheckReceivedData(initReply.buf, initReply.len, 0));
  ASSERT_TRUE(DataConverter::ByteToCommHosuInitInfo(initReply.buf, initReply.len, init));
  EXPECT_EQ(init.weight, 60);
  EXPECT_EQ(init.stepwith, 70);
  EXPECT_EQ(init.goalStepNum, 8000);
  EXPECT_STREQ(init.initDate, "2015/03/04");
  EXPECT_STREQ(init.initTime, "10:16:05");

  DAY3NIGHT4 periods{};
  Reply periodReply("10 02 39 0C 00 06 08 01 86 A0 12 13 00 07 D0 00 00 10 03");
  ASSERT_TRUE(DataConverter::ByteToDay3Night4(periodReply.buf, periodReply.len, periods));
  EXPECT_STREQ(periods.morningBegin, "6");
  EXPECT_STREQ(periods.morningEnd, "8");
  EXPECT_EQ(periods.morningStepNum, 100000);  // 01 86 A0, big-endian
  EXPECT_STREQ(periods.eveningBegin, "18");
  EXPECT_EQ(periods.eveningStepNum, 2000);

  int day = 0, hour = 0, third = 0;
  Reply address("10 02 45 05 00 1E 02 E7 09 00 10 03");
  // The first argument is the command of the request, 0x44, while the reply carries 0x45.
  ASSERT_TRUE(DataConverter::ByteToDayHourAddress(0x44, address.buf, address.len, day, hour, third));
  EXPECT_EQ(day, 0x001E);
  EXPECT_EQ(hour, 0x02E7);
  EXPECT_EQ(third, 9);

  char date[64] = "untouched";
  Reply warranty("10 02 71 04 00 0F 03 04 00 10 03");
  ASSERT_TRUE(DataConverter::ByteToDateInfo(warranty.buf, warranty.len, date));
  EXPECT_STREQ(date, "2015/03/04");
}

// Only 0xAA reads as on; 0x55 and an unexpected 0x01 both give 0. Starting from -1 shows that the
// parser really wrote the value.
TEST(ReplyParsers, SwitchAndFlags) {
  struct {
    const char* reply;
    int expected;
  } switches[] = {{"10 02 27 03 00 AA 00 D4 10 03", 1}, {"10 02 27 03 00 55 00 7F 10 03", 0}, {"10 02 27 03 00 01 00 2B 10 03", 0}};
  for (auto& c : switches) {
    Reply r(c.reply);
    int on = -1;
    ASSERT_TRUE(DataConverter::ByteToSwitchInt(r.buf, r.len, on));
    EXPECT_EQ(on, c.expected) << c.reply;
  }
  int flag = -1;
  Reply d1("10 02 35 0C 00 03 00 00 00 00 00 00 00 00 00 00 44 10 03");
  ASSERT_TRUE(DataConverter::ByteToInt(0x35, d1.buf, d1.len, flag));
  // The payload byte is 3 but the result is 1, so the output is a flag and not the raw byte.
  EXPECT_EQ(flag, 1);
  flag = -1;
  // A command the parser does not handle returns true without setting the flag, so the return
  // value alone does not tell that a flag was read.
  EXPECT_TRUE(DataConverter::ByteToInt(0x99, d1.buf, d1.len, flag));
  EXPECT_EQ(flag, -1);
}

TEST(ReplyParsers, WrongCommandOrShortReplyLeavesTheOutputAlone) {
  Reply connect("10 02 21 01 00 22 10 03");
  CommHosuInitInfo init{};
  init.weight = 77;
  EXPECT_FALSE(DataConverter::ByteToCommHosuInitInfo(connect.buf, connect.len, init));
  EXPECT_EQ(init.weight, 77);
  PrescriptionInfo p{};
  // The command is right, but the payload has 12 bytes where a full prescription reply has 47.
  Reply shortPrescription("10 02 3D 0C 00 00 0A 00 00 00 00 00 00 00 00 00 53 10 03");
  EXPECT_FALSE(DataConverter::ByteToPrescription(shortPrescription.buf, shortPrescription.len, p));
  EXPECT_EQ(p.recipenumber, 10);
  int on = 5;
  EXPECT_FALSE(DataConverter::ByteToSwitchInt(connect.buf, connect.len, on));
  EXPECT_EQ(on, 5);
}

TEST(ReplyParsers, PrescriptionRoundTrip) {
  // The 46 bytes of the set request come back in a 0x3D reply from byte 5.
  Reply r(
      "10 02 3D 2F 00 00 0A 70 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 5A 5A 5A 5A 5A 5A 5A 5A "
      "16 17 16 17 16 17 16 17 16 17 16 17 16 17 16 17 01 82 00 5A 00 10 03");
  PrescriptionInfo p{};
  // Set before parsing to show that the parser fills the existing record and does not reset it.
  p.tasks[0].maxstrength = 140;
  ASSERT_TRUE(DataConverter::ByteToPrescription(r.buf, r.len, p));
  EXPECT_EQ(p.recipenumber, 10);
  EXPECT_EQ(p.tasks[0].executedtime, 30);  // 28800 ticks of 62.5 ms
  EXPECT_EQ(p.tasks[0].minstrength, 90);
  EXPECT_EQ(p.tasks[7].scopeEnd, 23);
  EXPECT_EQ(p.tasks[0].maxstrength, 140);  // not on the wire: kept
  EXPECT_EQ(p.taskCount, 1);
  EXPECT_EQ(p.recipeParamA, 130);
  EXPECT_EQ(p.recipeParamB, 90);
}

// The parser writes to the slot the index names, here the second one, and refuses a day whose date
// bytes are FF.
TEST(ReplyParsers, PrescriptionDays) {
  PresEveryData days[2] = {};
  int index = 1;
  Reply r("10 02 55 0A 00 00 07 00 0C 05 0F 03 04 03 00 10 03");
  ASSERT_TRUE(DataConverter::ByteToPrescriptionData(r.buf, r.len, days, index, 7));
  EXPECT_EQ(days[1].packetNumber, 7);
  EXPECT_EQ(days[1].recipenumber, 12);
  EXPECT_EQ(days[1].taskBits, 5);
  // Bit 0 belongs to the first task: 5 is binary 101, so tasks 0 and 2 are set.
  const std::uint8_t expected[8] = {1, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(days[1].taskState, expected, 8), 0);
  EXPECT_STREQ(days[1].walkdate, "20150304");
  EXPECT_EQ(days[1].taskCount, 3);
  EXPECT_EQ(index, 1) << "the caller advances the index";

  Reply empty("10 02 55 0A 00 00 08 FF FF 00 FF FF FF 00 00 10 03");
  EXPECT_FALSE(DataConverter::ByteToPrescriptionData(empty.buf, empty.len, days, index, 8));
  // Still the number from the first reply, so the refused packet did not overwrite the slot.
  EXPECT_EQ(days[1].packetNumber, 7);
}

}  // namespace
