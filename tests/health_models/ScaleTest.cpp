/*
 * Reads weighings from a simulated scale through the weight operation object, over HID and through
 * the Bluetooth adapter, and feeds the record parser a hand-made reply. Both device tests install
 * the same four users, read them into one flat array and compare it in ExpectUsers. Counts go in
 * as a request per user and come back as the number of records read.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "BtAdapterSim.h"
#include "HealthBtDevice.h"
#include "HealthFixture.h"
#include "HealthHidDouble.h"
#include "HealthRecordSets.h"
#include "WeightComOperationBase.h"

namespace {

// Moves the time 28800 s (8 hours) ahead and formats it as UTC, so the machine's time zone plays
// no part: 0 gives "19700101 08:00:00".
std::string ChinaText(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds + 28800);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d %H:%M:%S", &tm);
  return text;
}

using Users = std::vector<std::vector<sim::WeightRecord>>;

// Users of 65 and 66 weighings (the area's limit and one past), a short and an empty one.
Users FullScale() {
  return {sim::WeightSeries(kWeightRecordsPerUser, 1), sim::WeightSeries(kWeightRecordsPerUser + 1, 2),
          sim::WeightSeries(3, 3), {}};
}

// The areas are one array, user after user: with 65 records to a user, record 0 of user 2 is
// areas[65]. A user with 66 weighings must count as 65, an empty one as 0.
void ExpectUsers(const Users& want, const std::vector<WeightData>& areas, const int counts[4]) {
  for (int u = 0; u < kWeightUsers; ++u) {
    SCOPED_TRACE(u + 1);
    const int expected = std::min<int>(static_cast<int>(want[u].size()), kWeightRecordsPerUser);
    ASSERT_EQ(counts[u], expected);
    for (int i = 0; i < expected; ++i) {
      const sim::WeightRecord& r = want[u][i];
      const WeightData& w = areas[u * kWeightRecordsPerUser + i];
      ASSERT_STREQ(w.recordtime, ChinaText(r.seconds).c_str()) << i;
      ASSERT_FLOAT_EQ(w.weight, r.weight / 10.0f) << i;
      ASSERT_FLOAT_EQ(w.BMI, r.bmi / 10.0f) << i;
      ASSERT_EQ(w.BMR, r.bmr);
      ASSERT_EQ(w.age, r.age);
      ASSERT_EQ(w.height, r.height);
      ASSERT_EQ(w.sex, r.sex);
      ASSERT_EQ(w.tag, r.tag);
      ASSERT_EQ(w.extra, r.extra);
    }
  }
  EXPECT_EQ(areas.back().BMR, -77);  // nothing past the fourth area
}

class ScaleTest : public HealthTest {
 protected:
  void SetUp() override {
    HealthTest::SetUp();
    ::setenv("TRELM_DEVICE_TABLE", (UseTestFolders() + "/table-scale").c_str(), 1);
    // Comes after the base SetUp, which would put the scale back to 1.0.
    plat::SetTimeScale(0.5);
    op_ = WeightDynamicCreateInstance(0);
    ASSERT_NE(op_, nullptr);
    areas_.assign(kWeightUsers * kWeightRecordsPerUser + 1, WeightData{});
    // The extra element lies past the last user's area; its mark shows whether a read writes too
    // far.
    areas_.back().BMR = -77;
  }
  void TearDown() override {
    WeightDynamicRelease();
    ::unsetenv("TRELM_DEVICE_TABLE");
  }
  IWeightComOperation* op_ = nullptr;
  std::vector<WeightData> areas_;
};

TEST_F(ScaleTest, FourUsersOnHid) {
  sim::HealthHidDouble scale(sim::HealthKind::Scale);
  const Users users = FullScale();
  sim::InstallWeightRecords(scale.Device(), users);
  ASSERT_TRUE(scale.Start());
  const std::wstring interfacePath = scale.InterfacePath();
  HidDevicePath path;
  // The path holds a bare pointer into the string, so interfacePath has to outlive its use.
  path.devicePath = interfacePath.c_str();
  int counts[4] = {0, 0, 0, 0};
  ASSERT_TRUE(op_->WeightReadDataById(path, areas_.data(), counts));
  ExpectUsers(users, areas_, counts);

  // Counts {0, -1, 5, -1}: users 1 and 3 are read; order 0x80 goes to user 3 only.
  scale.ClearRequests();
  int some[4] = {0, -1, 5, -1};
  // -1 leaves a user out and stays as it is; 0 and 5 both ask for a read, and the 5 is replaced by
  // the 3 records user 3 holds.
  ASSERT_TRUE(op_->WeightReadDataById(path, areas_.data(), some));
  EXPECT_EQ(some[0], kWeightRecordsPerUser);
  EXPECT_EQ(some[1], -1);
  EXPECT_EQ(some[2], 3);
  std::vector<int> asked;
  // Byte 1 of a request is the order, byte 3 the user counted from 1.
  for (const sim::Bytes& r : scale.Requests())
    if (r[1] == 0x81) asked.push_back(r[3]);
  EXPECT_EQ(asked, (std::vector<int>{1, 3}));
  scale.ClearRequests();
  // Unlike in a read, a count of 0 leaves user 1 out here.
  int marks[4] = {0, -1, 5, -1};
  ASSERT_TRUE(op_->WeightHidCommand80(path, marks));
  asked.clear();
  for (const sim::Bytes& r : scale.Requests())
    if (r[1] == 0x80) asked.push_back(r[3]);
  EXPECT_EQ(asked, (std::vector<int>{3}));
}

TEST_F(ScaleTest, FourUsersBehindTheAdapter) {
  sim::BtAdapterSim adapter;
  auto scale = std::make_shared<sim::HealthBtDevice>(sim::HealthKind::Scale);
  const Users users = FullScale();
  sim::InstallWeightRecords(scale->Device(), users);
  adapter.Connect(scale, 0);
  ASSERT_TRUE(adapter.Start(27));
  int port = 27;
  int counts[4] = {0, 0, 0, 0};
  ASSERT_EQ(op_->WeightBlueReadDataById(&port, areas_.data(), counts), 1);
  ExpectUsers(users, areas_, counts);
  int marks[4] = {0, -1, 5, -1};
  EXPECT_EQ(op_->WeightBlueCommand80(&port, marks), 1);
}

TEST(ScaleRecords, FieldsAndCounts) {
  // 10 81 len chk, byte count 00 10 (one record), two bytes, then the record.
  const unsigned char one[] = {0x10, 0x81, 0x14, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                               0x07, 0x02, 0x9E, 30,   170,  1,    0x00, 0xD7, 0x05, 0x78, 0x09, 0x00};
  WeightData area[kWeightRecordsPerUser];
  // The record starts at byte 8: four zero time bytes, tag 7, then high byte first 0x029E = 670
  // tenths for 67.0; later 0x00D7 = 215 gives 21.5.
  ASSERT_EQ(CWeightComOperationBase::ParseUserRecords(one, sizeof one, area), 1);
  EXPECT_STREQ(area[0].recordtime, "19700101 08:00:00");
  EXPECT_FLOAT_EQ(area[0].weight, 67.0f);
  EXPECT_EQ(area[0].tag, 7);
  EXPECT_FLOAT_EQ(area[0].BMI, 21.5f);
  EXPECT_EQ(area[0].BMR, 1400);
  EXPECT_EQ(area[0].extra, 9);
  unsigned char fifteen[sizeof one];
  std::copy(one, one + sizeof one, fifteen);
  fifteen[5] = 0x0F;  // fifteen bytes: no whole record
  EXPECT_EQ(CWeightComOperationBase::ParseUserRecords(fifteen, sizeof fifteen, area), 0);
  // Announced beyond what arrived: only what is there.
  fifteen[5] = 0x40;
  // 0x40 announces 64 bytes, four records, but only 16 follow the eight-byte head.
  EXPECT_EQ(CWeightComOperationBase::ParseUserRecords(fifteen, sizeof fifteen, area), 1);
}

}  // namespace
