/*
 * Pins down the starting values and byte layout of the record structs. The default tests look at
 * raw bytes as well as fields, since records are cleared, compared and copied as memory; the
 * layout test reads fields back at fixed offsets. Changing a member's order, size or default in
 * these structs can fail here even when the code still compiles.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "GixRecords.h"

namespace {

template <class T>
bool AllZero(const T& rec) {
  // Going through unsigned char allows reading any object's bytes, padding included.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&rec);
  for (std::size_t i = 0; i < sizeof rec; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// Records the client clears before a read come out of value-initialisation as zero
// bytes, padding included, so they can be compared or sent as they are.
TEST(RecordDefaults, ClearedRecordsAreAllZero) {
  EXPECT_TRUE(AllZero(MachineInfo{}));
  EXPECT_TRUE(AllZero(CommHosuInitInfo{}));
  EXPECT_TRUE(AllZero(DAY3NIGHT4{}));
  EXPECT_TRUE(AllZero(GixConfigInfo{}));
  EXPECT_TRUE(AllZero(CommhosuInfo{}));
  EXPECT_TRUE(AllZero(PresEveryData{}));
}

TEST(RecordDefaults, BlueRecordClearsCountersAndMarksStatusAndPacketUnset) {
  GixBaseDataBlue rec{};
  EXPECT_EQ(rec.periodStatus, -1);
  EXPECT_EQ(rec.packetNumber, -1);
  // Everything from count to taskCount is zero.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&rec);
  // The bound is the offset of periodStatus, so a member added before it must also start at zero.
  for (std::size_t i = 0; i < offsetof(GixBaseDataBlue, periodStatus); ++i) ASSERT_EQ(bytes[i], 0) << i;

  // Dirties some fields first, so the assignment below has to clear them and bring back the -1
  // marks.
  rec.count = 5;
  rec.calories = 1.5;
  std::strcpy(rec.time, "08:00:00");
  rec.packetNumber = 3;
  rec = GixBaseDataBlue{};
  EXPECT_EQ(rec.count, 0);
  EXPECT_EQ(rec.calories, 0.0);
  EXPECT_STREQ(rec.time, "");
  EXPECT_EQ(rec.packetNumber, -1);
}

TEST(RecordDefaults, PrescriptionCarriesTheClientDefaults) {
  const PrescriptionInfo p{};
  EXPECT_EQ(p.recipenumber, 10);
  EXPECT_EQ(p.taskCount, 0);
  EXPECT_EQ(p.recipeParamA, 130);
  EXPECT_EQ(p.recipeParamB, 90);
  EXPECT_EQ(p.state, 0);
  EXPECT_EQ(p.makedtime, 0);
  EXPECT_EQ(p.recipecyle, 0);
  // Unused tasks carry the default ranges too, although taskCount is 0.
  for (const PreTaskInfo& t : p.tasks) {
    EXPECT_EQ(t.tasknumber, 0);
    EXPECT_EQ(t.executedtime, 0);
    EXPECT_EQ(t.minstrength, 90);
    EXPECT_EQ(t.maxstrength, 130);
    EXPECT_EQ(t.scopeStart, 22);
    EXPECT_EQ(t.scopeEnd, 23);
  }
}

TEST(RecordDefaults, PrescriptionResetRestoresDefaultsAndEmptiesWholeTexts) {
  PrescriptionInfo p{};
  p.recipenumber = 77;
  p.taskCount = 8;
  p.tasks[7] = PreTaskInfo{1, 2, 3, 4, 5, 6};
  std::memset(p.recipename, 'x', sizeof p.recipename);
  std::memset(p.recipeurl, 'y', sizeof p.recipeurl);
  p.recipeurl[sizeof p.recipeurl - 1] = '\0';

  p.Reset();
  // Compares whole objects, so bytes left behind a terminator or in padding would fail too. The
  // cast turns the temporary into an lvalue whose address can be taken; it lives until the
  // comparison is done.
  EXPECT_EQ(0, std::memcmp(&p, &static_cast<const PrescriptionInfo&>(PrescriptionInfo{}), sizeof p));
  for (char c : p.recipeurl) ASSERT_EQ(c, '\0');
}

// The by-value records cross library boundaries as plain bytes.
TEST(RecordLayout, ByteCopyKeepsEveryField) {
  CommhosuInfo a{};
  std::strcpy(a.walkdate, "20260105");
  a.paceBlocks[2].totalSteps = 6000;
  a.calorieConsumed = 12.5;
  a.extraCount2 = -4;
  std::strcpy(a.periods.zmstatus, "10");
  unsigned char wire[sizeof(CommhosuInfo)];
  std::memcpy(wire, &a, sizeof a);
  // Offsets the service client reads by position.
  std::int32_t totalSteps;
  // Blocks start at byte 128 and take 24 bytes each, with totalSteps 20 bytes in: block 2 has it
  // at 128 + 48 + 20 = 196. Copying avoids a misaligned read from the byte array.
  std::memcpy(&totalSteps, wire + 128 + 2 * 24 + 20, 4);
  EXPECT_EQ(totalSteps, 6000);
  double calories;
  std::memcpy(&calories, wire + 216, 8);
  EXPECT_EQ(calories, 12.5);
  // The periods start at byte 256 and zmstatus lies 96 bytes into them, at 352.
  EXPECT_STREQ(reinterpret_cast<const char*>(wire + 256 + 96), "10");

  CommhosuInfo b;
  std::memcpy(&b, wire, sizeof b);
  EXPECT_STREQ(b.walkdate, "20260105");
  EXPECT_EQ(b.extraCount2, -4);
}

}  // namespace
