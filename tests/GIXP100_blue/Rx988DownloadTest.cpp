/*
 * Downloads days and hours from a 988 device model through the Bluetooth adapter and checks what
 * reaches the caller's arrays. The fixture stocks the model with package numbers that fall back to
 * 0 in mid-sequence; the tests then name a start package and compare dates, steps and counts. The
 * last test cuts the link part-way through a download.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AdapterFixture.h"
#include "BluePedometers.h"
#include "ComOperation988.h"

namespace {

class Rx988Download : public AdapterTest {
 protected:
  void SetUp() override {
    AdapterTest::SetUp();
    device_ = std::make_shared<sim::Rx988Device>();
    std::vector<sim::Rx988Day> days;
    const int dayPackages[] = {29, 30, 0};
    for (int i = 0; i < 3; ++i) {
      sim::Rx988Day d;
      d.package = dayPackages[i], d.month = 3, d.day = 3 + i;
      d.steps = 5000 + i, d.calories10 = 1750, d.ticks = 3840, d.exercise10 = 123, d.recipe = 12, d.taskBits = 5;
      d.taskCount = 3;
      days.push_back(d);
    }
    std::vector<sim::Rx988Hour> hours;
    const int hourPackages[] = {742, 743, 0, 1};
    for (int i = 0; i < 4; ++i) {
      sim::Rx988Hour h;
      h.package = hourPackages[i], h.month = 3, h.day = 5, h.hour = 9 + i;
      h.minutes = 60, h.pace1 = 10, h.pace2 = 20, h.steps = 6000 + 60 * i;
      hours.push_back(h);
    }
    // The last two arguments are the newest packages: days run 29, 30, 0 and hours 742, 743, 0, 1,
    // so a download has to step over the wrap to reach them.
    device_->SetRecords(days, hours, 0, 1);
    Start(device_);
  }
  std::shared_ptr<sim::Rx988Device> device_;
  CComOperation988 op_;
  std::vector<CommhosuInfo> records_ = std::vector<CommhosuInfo>(kRx988RecordCapacity);
  std::vector<PresEveryData> results_ = std::vector<PresEveryData>(kRx988RecordCapacity);
};

TEST_F(Rx988Download, DaysWithResultsAcrossTheRingEnd) {
  int count = -1, resultCount = -1, start = 29;
  ASSERT_EQ(op_.GetData988(kCom, 0, records_.data(), &count, results_.data(), &resultCount, 1, &start, "20240303",
                           "00:00:00", "20240305143712", 0),
            1);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(resultCount, 0);  // the results run parallel to the records
  const char* dates[] = {"20240303", "20240304", "20240305"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(records_[i].walkdate, dates[i]);
    EXPECT_EQ(records_[i].stepNumber, 5000 + i);
    EXPECT_EQ(records_[i].walkTime, 240);
    EXPECT_EQ(results_[i].recipenumber, 12);
    EXPECT_STREQ(results_[i].walkdate, dates[i]);
  }
  EXPECT_EQ(records_[2].packetNumber, 0);
  int percent = -1, kind = -1;
  // Kind 1 matches the day download just made, the same 1 that GetData988 was given.
  op_.GetReadProgress(percent, kind);
  EXPECT_EQ(percent, 100);
  EXPECT_EQ(kind, 1);
}

TEST_F(Rx988Download, HoursAcrossTheRingEnd) {
  int count = -1, resultCount = -1, start = 742;
  ASSERT_EQ(op_.GetData988(kCom, 0, records_.data(), &count, nullptr, &resultCount, 0, &start, "20240305",
                           "00:00:00", "20240305143712", 0),
            1);
  ASSERT_EQ(count, 4);
  // A set drops duplicates, so four expected entries also prove that no hour was read twice.
  std::set<std::string> hours;
  for (int i = 0; i < count; ++i) {
    hours.insert(std::string(records_[i].walkdate) + " " + records_[i].timeOfDay);
    EXPECT_EQ(records_[i].paceBlocks[2].totalSteps, 6000 + 60 * i);
    // Steps are shared by minutes: (6000 + 60 * i) * 10 / 60 is 1000 + 10 * i.
    EXPECT_EQ(records_[i].paceBlocks[1].steps, (100 + i) * 10);
  }
  EXPECT_EQ(hours, (std::set<std::string>{"20240305 09:00:00", "20240305 10:00:00", "20240305 11:00:00",
                                           "20240305 12:00:00"}));
}

TEST_F(Rx988Download, LinkLostMidDownloadKeepsWhatCame) {
  // Two days are answered, then the link drops. The call returns -1 while count says 2, so a
  // failed download can still leave records to keep.
  adapter_.InjectFault(sim::BtFault::LinkLost, 2);
  int count = -1, resultCount = -1, start = 29;
  EXPECT_EQ(op_.GetData988(kCom, 0, records_.data(), &count, results_.data(), &resultCount, 1, &start, "20240303",
                           "00:00:00", "20240305143712", 0),
            -1);
  EXPECT_EQ(count, 2);
}

}  // namespace
