#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AdapterFixture.h"
#include "BluePedometers.h"
#include "ComOperation442.h"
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
  std::set<std::string> hours;
  for (int i = 0; i < count; ++i) {
    hours.insert(std::string(records_[i].walkdate) + " " + records_[i].timeOfDay);
    EXPECT_EQ(records_[i].paceBlocks[2].totalSteps, 6000 + 60 * i);
    EXPECT_EQ(records_[i].paceBlocks[1].steps, (100 + i) * 10);
  }
  EXPECT_EQ(hours, (std::set<std::string>{"20240305 09:00:00", "20240305 10:00:00", "20240305 11:00:00",
                                           "20240305 12:00:00"}));
}

TEST_F(Rx988Download, LinkLostMidDownloadKeepsWhatCame) {
  adapter_.InjectFault(sim::BtFault::LinkLost, 2);
  int count = -1, resultCount = -1, start = 29;
  EXPECT_EQ(op_.GetData988(kCom, 0, records_.data(), &count, results_.data(), &resultCount, 1, &start, "20240303",
                           "00:00:00", "20240305143712", 0),
            -1);
  EXPECT_EQ(count, 2);
}

class Rx442Adapter : public AdapterTest {
 protected:
  void SetUp() override {
    AdapterTest::SetUp();
    device_ = std::make_shared<sim::Rx442BtDevice>();
    std::vector<sim::Rx442BtHour> hours;
    for (int i = 0; i < 30; ++i) hours.push_back({700 + i, 24, 3, 4 + i / 24, i % 24, 60, 10, 20, 600 + i});
    std::vector<sim::Rx442BtDay> days;
    for (int i = 0; i < 5; ++i) days.push_back({i, 24, 3, 1 + i, 9000 + i, 90});
    std::vector<sim::Rx442BtResult> results;
    for (int i = 0; i < 4; ++i) results.push_back({i, 11, 3, 24, 3, 1 + i, 2});
    device_->SetRecords(hours, days, results);
    Start(device_);
  }
  std::shared_ptr<sim::Rx442BtDevice> device_;
  CComOperation442 op_;
  std::vector<CommhosuInfo> records_ = std::vector<CommhosuInfo>(kRx442HourRecords);
};

// The bulk answers are several times the tty's input queue; every record arrives.
TEST_F(Rx442Adapter, BulkHoursDaysAndResults) {
  int count = -1, start = -1;
  ASSERT_TRUE(op_.GetData(kCom, records_.data(), &count, 0, &start, "20240301", "00:00:00", "20240305143712", ""));
  ASSERT_EQ(count, 30);
  EXPECT_STREQ(records_[29].walkdate, "20240305");
  EXPECT_STREQ(records_[29].timeOfDay, "05:00:00");
  EXPECT_EQ(records_[29].paceBlocks[2].totalSteps, 629);

  count = -1;
  start = 0;
  ASSERT_TRUE(op_.GetData(kCom, records_.data(), &count, 1, &start, "20240301", "00:00:00", "20240305143712", ""));
  ASSERT_EQ(count, 5);
  EXPECT_EQ(records_[4].stepNumber, 9004);

  std::vector<PresEveryData> results(31);
  int resultCount = -1;
  ASSERT_TRUE(op_.GetPresEveryData(kCom, results.data(), &resultCount, nullptr, "", 0, "", 0));
  ASSERT_EQ(resultCount, 4);
  EXPECT_STREQ(results[3].walkdate, "20240304");
  EXPECT_EQ(device_->Commands(), (std::vector<int>{0x90, 0x92, 0x94}));
}

TEST_F(Rx442Adapter, LinkLostDuringABulkWaitEndsTheWait) {
  adapter_.InjectFault(sim::BtFault::LinkLost);
  int count = -1, start = -1;
  const auto begin = plat::ProgramMilliseconds();
  EXPECT_TRUE(op_.GetData(kCom, records_.data(), &count, 0, &start, "20240301", "00:00:00", "20240305143712", ""));
  EXPECT_EQ(count, 0);  // nothing parsed from the notice
  EXPECT_LT(plat::ProgramMilliseconds() - begin, 70000u);
}

TEST_F(Rx442Adapter, PacketByPacketWhenFewHoursAreDue) {
  int count = -1, start = 700;
  ASSERT_TRUE(op_.GetData(kCom, records_.data(), &count, 0, &start, "20240305", "00:00:00", "20240305143712", ""));
  EXPECT_EQ(count, 30);
  EXPECT_EQ(device_->Commands().front(), 0x52);
}

TEST_F(Rx442Adapter, IdentityBindClockAndPrescriptionWrite) {
  MachineInfo info{};
  ASSERT_TRUE(op_.GetMachineInfo(kCom, &info));
  EXPECT_STREQ(info.deviceKind, "PEDO");
  EXPECT_STREQ(info.model, "RX442");
  EXPECT_STREQ(info.firmwareVersion, "01.02.03");
  int bound = -1;
  ASSERT_TRUE(op_.GetMorvekD1(kCom, &bound));
  EXPECT_EQ(bound, 1);
  char date[64] = {}, time[64] = {};
  ASSERT_EQ(op_.GetDataAndTime(kCom, date, time, 0), 1);
  EXPECT_STREQ(date, "2024/03/05");
  EXPECT_STREQ(time, "14:37:12");
  ASSERT_EQ(op_.GetSerialNumBlue(kCom, &info, 0), 1);
  EXPECT_STREQ(info.serialNumber, "001002003004005006007008009010011012");
  // Three pieces answered, the fourth not: still written.
  EXPECT_EQ(op_.SetPrescriptionBlue(kCom, PrescriptionInfo{}, 0), 1);
  const std::vector<int> commands = device_->Commands();
  EXPECT_EQ(std::vector<int>(commands.end() - 4, commands.end()), (std::vector<int>{0x5A, 0x5B, 0x5C, 0x5D}));
  EXPECT_EQ(op_.SetPrescriptionBlue(kCom + 1, PrescriptionInfo{}, 0), 0);  // no port
}

TEST_F(Rx442Adapter, ShortOrdersAndTheirResults) {
  int days = -1, hours = -1, prescriptions = -1;
  EXPECT_FALSE(op_.GetCurrentDayAndHourAddress(kCom, &days, &hours, &prescriptions));  // false even when filled
  EXPECT_EQ(hours, 30);
  float volts = 0;
  EXPECT_EQ(op_.GetElectricityBlue(kCom, 0, volts), 1);
  EXPECT_TRUE(op_.SaveDayData(kCom));
  EXPECT_EQ(device_->Commands(), (std::vector<int>{0x46, 0x22, 0x40, 0x44}));
  adapter_.InjectFault(sim::BtFault::LinkLost);
  EXPECT_TRUE(op_.GetCurrentDayAndHourAddress(kCom, &days, &hours, &prescriptions));
  EXPECT_EQ(op_.ConnectEndBlue(kCom, 0), -1);
}

}  // namespace
