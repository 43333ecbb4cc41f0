// The main window's data blocks keep their records' room unmade until a device's read
// uses it: each record still reads as the cleared one the readers count on (a pedometer
// record's pace blocks naming no packet), before the first use and after a Reset that
// follows a read, and the records a read wrote stay where the read put them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "DataBlocks.h"

namespace {

// What a reader relies on of a cleared record.
bool Cleared(const CommhosuInfo& r) {
  return r.walkdate[0] == 0 && r.stepNumber == 0 &&
         std::all_of(std::begin(r.paceBlocks), std::end(r.paceBlocks),
                     [](const HosuPaceBlock& b) { return b.packetNumber == -1 && b.steps == 0; });
}
bool Cleared(const PresEveryData& r) { return r.walkdate[0] == 0 && r.recipenumber == 0 && r.packetNumber == 0; }
bool Cleared(const BloodData& r) { return r.date[0] == 0 && r.highblood == 0 && r.bloodPackage == 0; }
bool Cleared(const GloData& r) { return r.date[0] == 0 && r.glucoseData == 0 && r.oritag == 0; }
bool Cleared(const WeightData& r) { return r.recordtime[0] == 0 && r.weight == 0; }

template <class Records>
bool AllCleared(const Records& records) {
  return std::all_of(records.begin(), records.end(), [](const auto& r) { return Cleared(r); });
}

TEST(DataBlocks, RecordsReadClearedBeforeTheirFirstUseAndAfterAReset) {
  auto gix = std::make_unique<GixAllData>();
  const GixAllData& unread = *gix;
  // A reader that looks first (a const view, as the logs and the time page take it).
  EXPECT_EQ(unread.m_HourData[kPedometerReadCapacity - 1].paceBlocks[2].packetNumber, -1);
  EXPECT_TRUE(AllCleared(unread.m_HourData));
  EXPECT_TRUE(AllCleared(gix->m_DayData));
  EXPECT_TRUE(AllCleared(gix->m_PresData));

  // A read writes through the pointer the device calls take.
  CommhosuInfo* days = gix->m_DayData;
  std::strcpy(days[3].walkdate, "20261217");
  days[3].paceBlocks[0].packetNumber = 7;
  gix->m_PresData[799].recipenumber = 13;
  EXPECT_STREQ(gix->m_DayData[3].walkdate, "20261217");
  EXPECT_EQ(gix->m_DayData.begin() + 3, &days[3]) << "the records stay where the read put them";
  EXPECT_EQ(gix->m_PresData[799].recipenumber, 13);

  gix->Reset();
  EXPECT_TRUE(AllCleared(gix->m_DayData));
  EXPECT_TRUE(AllCleared(gix->m_PresData));
  EXPECT_EQ(gix->m_DayData.begin(), days) << "a reset clears in place";

  auto blood = std::make_unique<BloodAllData>();
  auto glo = std::make_unique<GloAllData>();
  auto weight = std::make_unique<WeightAllData>();
  blood->m_BloodData2[119].highblood = 128;
  std::fill(glo->m_GloData.begin(), glo->m_GloData.begin() + 5, GloData{});
  glo->m_GloData[4].glucoseData = 6.5f;
  weight->m_WeightData[kWeightUsers * kWeightRecordsPerUser - 1].weight = 61;
  blood->Reset();
  glo->Reset();
  weight->Reset();
  EXPECT_TRUE(AllCleared(blood->m_BloodData1));
  EXPECT_TRUE(AllCleared(blood->m_BloodData2));
  EXPECT_TRUE(AllCleared(glo->m_GloData));
  EXPECT_TRUE(AllCleared(weight->m_WeightData));
}

}  // namespace
