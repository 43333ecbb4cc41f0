// The device road's rules that need no device: the device classes, the new-generation
// models, the HID identifiers, the consistency check of read records, the merging of
// prescription results and the records that close a pedometer's packets.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "HidIdentifiers.h"
#include "PacketCompletion.h"
#include "Trelm_NewDlg.h"

namespace {

// Fields not passed in stay zeroed, so they read as empty strings. The texts are copied without a
// length check and must fit their fields.
MachineInfo Identity(const char* kind, const char* model, const char* firmware = "") {
  MachineInfo info{};
  std::strcpy(info.deviceKind, kind);
  std::strcpy(info.model, model);
  std::strcpy(info.firmwareVersion, firmware);
  return info;
}

// The kind must match exactly, including case: PEDOX and pedo both fall to 7, the class for
// everything unmatched. For SPHY the model decides between 3 and 4, and XQM26X1 shows that QM26X
// is found anywhere inside the model text.
TEST(DeviceRoadRules, DeviceClassesFromTheKindAndModel) {
  struct Case {
    const char* kind;
    const char* model;
    int type;
  } cases[] = {
      {"PEDO", "RX488", 0},  {"WEIGHT", "HN301", 6}, {"SPHY", "QM26X", 3}, {"SPHY", "XQM26X1", 3},
      {"SPHY", "QM850", 4},  {"GLUC", "LN867", 5},   {"VK50", "", 7},      {"", "", 7},
      {"PEDOX", "RX488", 7}, {"pedo", "RX488", 7},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CTrelm_NewDlg::DeviceTypeFromMachineInfo(Identity(c.kind, c.model)), c.type) << c.kind << " " << c.model;
  // A kind text that fills its field without a terminator is read within the field.
  MachineInfo full = Identity("PEDO", "RX488");
  std::memset(full.deviceKind, 'P', sizeof full.deviceKind);
  EXPECT_EQ(CTrelm_NewDlg::DeviceTypeFromMachineInfo(full), 7);
}

// The model must match in full, so RX8688 does not pass as RX868. For RX868 the last firmware part
// has to be a whole number of at least 5: 04 fails, 05 and 12 pass, and 0a or a missing part
// fails.
TEST(DeviceRoadRules, NewGenerationModels) {
  struct Case {
    const char* model;
    const char* firmware;
    int expected;
  } cases[] = {
      {"RX862", "", 1},          {"RX852", "", 1},          {"RX988", "", 1},         {"RX442", "", 1},
      {"RX868", "01.02.04", 0},  {"RX868", "01.02.05", 1},  {"RX868", "01.02.12", 1}, {"RX868", "01.02.0a", 0},
      {"RX868", "01.02", 0},     {"RX868", "", 0},          {"RX488", "01.02.12", 0}, {"RX8688", "01.02.12", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CTrelm_NewDlg::IsNewGenerationPedometer(Identity("PEDO", c.model, c.firmware)), c.expected)
        << c.model << " " << c.firmware;
}

// Both identifiers are read as hexadecimal and the path's letter case is ignored. The kind comes
// from the product number alone: 0x0442 gives 1, 0x0443 gives 2, and others give 0 even though
// their path parses. The usb path holds both numbers and is still refused.
TEST(DeviceRoadRules, HidIdentifiersFromThePath) {
  const HidIdentifiers ids;
  struct Case {
    const wchar_t* path;
    bool parsed;
    unsigned vendor, product;
    int kind;
  } cases[] = {
      {L"\\\\?\\hid#vid_2f0e&pid_0442#/run/x", true, 0x2F0E, 0x0442, 1},
      {L"\\\\?\\HID#VID_2F0E&PID_0443#/dev/hidraw3", true, 0x2F0E, 0x0443, 2},
      {L"\\\\?\\hid#vid_2f0e&pid_0501#/dev/hidraw1", true, 0x2F0E, 0x0501, 0},
      {L"\\\\?\\hid#vid_0483&pid_5750#/dev/hidraw0", true, 0x0483, 0x5750, 0},
      {L"/dev/hidraw0", false, 0, 0, 0},
      {L"\\\\?\\usb#vid_2f0e&pid_0442", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    unsigned vendor = 0, product = 0;
    EXPECT_EQ(ParseHidPathIds(c.path, vendor, product), c.parsed);
    // After a refused path the two numbers carry no promise, so they are not compared.
    if (!c.parsed) continue;
    EXPECT_EQ(vendor, c.vendor);
    EXPECT_EQ(product, c.product);
    EXPECT_EQ(HidKindOf(ids, product), c.kind);
  }
  unsigned v = 0, p = 0;
  EXPECT_FALSE(ParseHidPathIds(nullptr, v, p));
}

// A day record carries its packet in packetNumber; Hour below puts it in the first pace block
// instead. The consistency check has to look in the right place for each sort of record.
CommhosuInfo Day(const char* date, int packet, int steps = 100) {
  CommhosuInfo r{};
  std::strcpy(r.walkdate, date);
  std::strcpy(r.timeOfDay, "00:00:00");
  r.packetNumber = packet;
  r.stepNumber = steps;
  return r;
}

CommhosuInfo Hour(const char* date, const char* time, int packet) {
  CommhosuInfo r{};
  std::strcpy(r.walkdate, date);
  std::strcpy(r.timeOfDay, time);
  r.paceBlocks[0].packetNumber = packet;
  return r;
}

// A read passes only if it has records for the last upload's day and for the server's day, no
// negative total, and the asked packet; -1 asks for none. Only the date part of a longer time
// counts, so 20240301120000 matches the record of 20240301. With packet 9 both days are there, yet
// the check fails because the records hold only 5, 6 and 7.
TEST(DeviceRoadRules, ReadRecordsAgainstTheLastUploadAndTheServerDay) {
  const CommhosuInfo days[] = {Day("20240301", 5), Day("20240302", 6), Day("20240303", 7)};
  // Both wanted days are present here, so the total of -1 is the only reason for the refusal.
  const CommhosuInfo negative[] = {Day("20240301", 5), Day("20240303", 7, -1)};
  const CommhosuInfo hours[] = {Hour("20240301", "23:00:00", 40), Hour("20240303", "09:00:00", 41)};
  struct Case {
    const char* name;
    const char* last;
    const char* server;
    int dayFlag;
    int packet;
    const CommhosuInfo* records;
    int count;
    bool expected;
  } cases[] = {
      {"both days present", "20240301120000", "20240303101010", 1, -1, days, 3, true},
      {"the packet present", "20240301", "20240303", 1, 7, days, 3, true},
      {"the packet missing", "20240301", "20240303", 1, 9, days, 3, false},
      {"the last upload's day missing", "20240228", "20240303", 1, -1, days, 3, false},
      {"the server's day missing", "20240301", "20240304", 1, -1, days, 3, false},
      {"never uploaded", "19000101000000", "20240303", 1, -1, days, 3, false},
      {"a server time with slashes", "20240301", "2024/03/03", 1, -1, days, 3, false},
      {"a negative total", "20240301", "20240303", 1, -1, negative, 2, false},
      {"a blank last upload", " ", "20240303", 1, -1, days, 3, false},
      {"hour records by date and hour", "20240301", "20240303", 0, 41, hours, 2, true},
      {"hour records, packet missing", "20240301", "20240303", 0, 42, hours, 2, false},
      {"no records", "20240301", "20240303", 1, -1, days, 0, false},
  };
  for (const Case& c : cases) {
    // The call takes the packet through a non-const pointer, so each case hands over a local copy.
    int packet = c.packet;
    EXPECT_EQ(CTrelm_NewDlg::CheckDataTime(c.last, c.server, c.dayFlag, &packet, c.records, c.count, nullptr, 0),
              c.expected)
        << c.name;
  }
  // Blocks are checked in place of the records when there are any.
  GixBaseDataBlue blocks[2]{};
  std::strcpy(blocks[0].date, "20240301");
  std::strcpy(blocks[0].time, "10:00:00");
  std::strcpy(blocks[1].date, "20240303");
  int packet = -1;
  EXPECT_TRUE(CTrelm_NewDlg::CheckDataTime("20240301", "20240303", 0, &packet, nullptr, 0, blocks, 2));
  // The dates still match as in the call before; the negative count alone turns the answer to
  // false.
  blocks[1].count = -5;
  EXPECT_FALSE(CTrelm_NewDlg::CheckDataTime("20240301", "20240303", 0, &packet, nullptr, 0, blocks, 2));
}

// The task count follows from the number of states, which must fit in taskState; slots beyond them
// stay 0. The bits are given separately, with bit i standing for state i: {0, 0, 1, 1} goes with 4
// + 8 = 12.
PresEveryData Result(const char* date, int packet, int recipe, std::initializer_list<int> states, int bits = 0) {
  PresEveryData r{};
  std::strcpy(r.walkdate, date);
  r.packetNumber = packet;
  r.recipenumber = recipe;
  r.taskCount = static_cast<int>(states.size());
  r.taskBits = bits;
  int i = 0;
  for (int s : states) r.taskState[i++] = static_cast<std::uint8_t>(s);
  return r;
}

// Results of one date are folded into the first of them, the rest move up, and the return value is
// the new length. The task states are united slot by slot: {1, 0, 0} and {0, 0, 1, 1} give {1, 0,
// 1, 1}.
TEST(DeviceRoadRules, PrescriptionResultsOfOneDayMerge) {
  // A, A, B with packets 1, 2, 3: the merged A keeps packet 1, B moves to packet 2.
  PresEveryData list[] = {Result("20240301", 1, 3, {1, 0, 0}, 1), Result("20240301", 2, 4, {0, 0, 1, 1}, 12),
                          Result("20240302", 3, 5, {1, 0, 1, 1, 0, 0, 0, 0}, 13)};
  ASSERT_EQ(CTrelm_NewDlg::MergePrescriptionResults(3, list), 2);
  EXPECT_STREQ(list[0].walkdate, "20240301");
  EXPECT_EQ(list[0].packetNumber, 1);
  EXPECT_EQ(list[0].recipenumber, 4);  // the later one's number is not smaller
  EXPECT_EQ(list[0].taskCount, 4);
  // The bits come from the later result along with its number and count, while taskState holds the
  // tasks of both.
  EXPECT_EQ(list[0].taskBits, 12);
  const std::uint8_t merged[8] = {1, 0, 1, 1, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(list[0].taskState, merged, 8), 0);
  EXPECT_STREQ(list[1].walkdate, "20240302");
  EXPECT_EQ(list[1].packetNumber, 2);
  EXPECT_EQ(list[1].recipenumber, 5);
  const std::uint8_t moved[8] = {1, 0, 1, 1, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(list[1].taskState, moved, 8), 0);

  // A smaller later number leaves the number and the task count alone.
  PresEveryData older[] = {Result("20240301", 1, 6, {0, 1}), Result("20240301", 2, 2, {1, 0, 0})};
  ASSERT_EQ(CTrelm_NewDlg::MergePrescriptionResults(2, older), 1);
  EXPECT_EQ(older[0].recipenumber, 6);
  EXPECT_EQ(older[0].taskCount, 2);

  // Lists shorter than two or longer than 35 are left as they are.
  std::vector<PresEveryData> many(36, Result("20240301", 1, 1, {1}));
  // All 36 records share one date and would collapse if the list were accepted. The unchanged
  // length shows the refusal, and the same array then serves the call with 35.
  EXPECT_EQ(CTrelm_NewDlg::MergePrescriptionResults(36, many.data()), 36);
  EXPECT_EQ(CTrelm_NewDlg::MergePrescriptionResults(1, many.data()), 1);
  // An empty list may come with a null pointer.
  EXPECT_EQ(CTrelm_NewDlg::MergePrescriptionResults(0, nullptr), 0);
  // 35 records of one date become one.
  EXPECT_EQ(CTrelm_NewDlg::MergePrescriptionResults(35, many.data()), 1);
}

CommHosuInitInfo Clock(const char* date, const char* time) {
  CommHosuInitInfo c{};
  std::strcpy(c.initDate, date);
  std::strcpy(c.initTime, time);
  c.weight = 61;
  c.stepwith = 72;
  c.goalStepNum = 9000;
  return c;
}

// The first record is the last second of the current hour. The second, only when asked for, is
// 01:59:59 on the date the pedometer day ends: the same date before 02:00, otherwise the next one,
// across month and year ends too. Unpadded input such as 2024/2/29 and 8:5:0 is accepted and comes
// out padded. The weight, stride and goal are carried over.
TEST(DeviceRoadRules, RecordsThatClosePackets) {
  struct Case {
    const char* date;
    const char* time;
    bool withDay;
    const char* hourDate;
    const char* hourTime;
    const char* dayDate;  // null: no day record
  } cases[] = {
      {"2024/03/05", "23:10:00", false, "2024/03/05", "23:59:59", nullptr},
      {"2024/03/05", "01:30:00", true, "2024/03/05", "01:59:59", "2024/03/05"},
      {"2024/03/05", "02:00:00", true, "2024/03/05", "02:59:59", "2024/03/06"},
      {"2024/12/31", "23:00:00", true, "2024/12/31", "23:59:59", "2025/01/01"},
      {"2024/2/29", "8:5:0", true, "2024/02/29", "08:59:59", "2024/03/01"},
  };
  for (const Case& c : cases) {
    const auto records = PacketClosingRecords(Clock(c.date, c.time), c.withDay);
    // This has to stop the test on a mismatch, since the records are indexed below.
    ASSERT_EQ(records.size(), c.dayDate ? 2u : 1u) << c.date << " " << c.time;
    EXPECT_STREQ(records[0].initDate, c.hourDate);
    EXPECT_STREQ(records[0].initTime, c.hourTime);
    EXPECT_EQ(records[0].weight, 61);
    EXPECT_EQ(records[0].stepwith, 72);
    EXPECT_EQ(records[0].goalStepNum, 9000);
    if (!c.dayDate) continue;
    EXPECT_STREQ(records[1].initDate, c.dayDate);
    EXPECT_STREQ(records[1].initTime, "01:59:59");
  }
  // Each of these breaks one rule: month 13, a year before 1900, hour 24, day 32, and empty texts.
  // They must throw instead of rolling over into a neighbouring date.
  for (const auto& bad : {Clock("2024/13/05", "10:00:00"), Clock("1899/01/05", "10:00:00"),
                          Clock("2024/03/05", "24:00:00"), Clock("2024/03/32", "10:00:00"), Clock("", "")})
    EXPECT_THROW(PacketClosingRecords(bad, true), std::invalid_argument) << bad.initDate << " " << bad.initTime;
}

}  // namespace

namespace {

// A day's distance is its steps times the service's stride: a 24-bit step count times a
// long stride is held at the record's range instead of overflowing.
TEST(DeviceRoadRules, DayDistancesStayInTheirRange) {
  // The edge lies between strides 128 and 129: 16777215 x 128 = 2147483520 still fits in 32 bits,
  // while x 129 = 2164260735 does not and is held at INT32_MAX. A negative stride is held at
  // INT32_MIN in the same way.
  struct Case {
    std::int32_t steps, stride, distance;
  } const cases[] = {
      {5000, 70, 350000},
      {0xFFFFFF, 128, 2147483520},
      {0xFFFFFF, 129, INT32_MAX},
      {0xFFFFFF, INT32_MAX, INT32_MAX},
      {0xFFFFFF, -200, INT32_MIN},
      {0, INT32_MAX, 0},
  };
  auto w = std::make_unique<CTrelm_NewDlg>(nullptr);
  GixAllData& block = w->m_GixAllData;
  for (const Case& c : cases) {
    block.m_BindQueryInfo.stepwith = c.stride;
    block.m_DayData[0].stepNumber = c.steps;
    block.m_DayData[1].stepNumber = c.steps;
    // The second day has the same steps, so it would get a real distance if the count passed below
    // were ignored. No case expects -1, which makes it a clear mark for an untouched record.
    block.m_DayData[1].walkDistance = -1;
    w->ComputeDayDistances(1);
    EXPECT_EQ(block.m_DayData[0].walkDistance, c.distance) << c.steps << " x " << c.stride;
    EXPECT_EQ(block.m_DayData[1].walkDistance, -1) << "only the days asked for";
  }
}

}  // namespace
