// The RX442 behind the Bluetooth adapter: bulk downloads, short orders, and the settings,
// clock and prescription written over the link and read back from the device model.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AdapterFixture.h"
#include "BluePedometers.h"
#include "../GIXP100_hid/Rx442Prescription.h"
#include "ComOperation442.h"

namespace {

using sim::Rx442Device;

// Stocks a device model with known records and puts it behind the adapter of the base fixture.
// Calls go through op_, while device_ is kept to look at what arrived, so a test can tell an order
// that failed on the device side from one that never reached it.
class Rx442Adapter : public AdapterTest {
 protected:
  void SetUp() override {
    AdapterTest::SetUp();
    device_ = std::make_shared<sim::Rx442BtDevice>();
    // The hours are packages 700 to 729 and run past midnight: i = 24 is 5 March 00:00 and i = 29
    // is 05:00. The step count 600 + i names the package, so a test can see which record landed
    // where.
    for (int i = 0; i < 30; ++i)
      device_->PutHour({700 + i, Rx442Device::ChinaSeconds(2024, 3, 4 + i / 24, i % 24), 60, 10, 20, 600 + i});
    for (int i = 0; i < 5; ++i) device_->PutDay({i, Rx442Device::ChinaSeconds(2024, 3, 1 + i), 9000 + i, 0, 90});
    for (int i = 0; i < 4; ++i) device_->PutResult({i, 11, 3, Rx442Device::ChinaSeconds(2024, 3, 1 + i), 2});
    device_->SetPacketCounts(5, 30, 4);
    device_->SetClock(Rx442Device::ChinaSeconds(2024, 3, 5, 14, 37, 12));
    device_->SetBound(true);
    Start(device_);
  }
  std::shared_ptr<sim::Rx442BtDevice> device_;
  CComOperation442 op_;
  std::vector<CommhosuInfo> records_ = std::vector<CommhosuInfo>(kRx442HourRecords);
};

// The bulk answers are several times the tty's input queue; every record arrives.
TEST_F(Rx442Adapter, BulkHoursDaysAndResults) {
  // Kind 0 asks for hours and kind 1 for days. With these start values and the early begin date
  // each download is a single order, 0x90 and 0x92, and the results follow with 0x94.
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

// A link lost here still returns true, with no records, so a caller has to look at count. The time
// limit makes sure that the loss itself ends the wait.
TEST_F(Rx442Adapter, LinkLostDuringABulkWaitEndsTheWait) {
  adapter_.InjectFault(sim::BtFault::LinkLost);
  int count = -1, start = -1;
  const auto begin = plat::ProgramMilliseconds();
  EXPECT_TRUE(op_.GetData(kCom, records_.data(), &count, 0, &start, "20240301", "00:00:00", "20240305143712", ""));
  EXPECT_EQ(count, 0);  // nothing parsed from the notice
  EXPECT_LT(plat::ProgramMilliseconds() - begin, 70000u);
}

// The same 30 hours as in the bulk test, but a known start package and a begin date on the day of
// the device clock make the first order 0x52 instead of 0x90. The hours of 4 March come along
// although they lie before the begin date.
TEST_F(Rx442Adapter, PacketByPacketWhenFewHoursAreDue) {
  int count = -1, start = 700;
  ASSERT_TRUE(op_.GetData(kCom, records_.data(), &count, 0, &start, "20240305", "00:00:00", "20240305143712", ""));
  EXPECT_EQ(count, 30);
  EXPECT_EQ(device_->Commands().front(), 0x52);
}

// A notice for one packet costs that packet only: the packets after it are gathered.
TEST_F(Rx442Adapter, NoticeForOnePacketLeavesTheLaterPacketsGathered) {
  // Five orders pass before the fault, so packages 700 to 704 are answered and 705 is hit. The
  // records close up over the gap: index 5 holds 706 and index 28 holds 729.
  adapter_.InjectFault(sim::BtFault::NoticeOnce, 5);
  int count = -1, start = 700;
  ASSERT_TRUE(op_.GetData(kCom, records_.data(), &count, 0, &start, "20240305", "00:00:00", "20240305143712", ""));
  EXPECT_EQ(count, 29);
  EXPECT_EQ(records_[4].paceBlocks[2].totalSteps, 604);
  EXPECT_EQ(records_[5].paceBlocks[2].totalSteps, 606) << "packet 705 got the notice";
  EXPECT_EQ(records_[28].paceBlocks[2].totalSteps, 629);
}

// Both saves go out on one open port; a notice after the first ends it.
TEST_F(Rx442Adapter, SaveDayDataSendsBothSavesOnOneOpenPort) {
  const int before = adapter_.PortOpens();
  EXPECT_TRUE(op_.SaveDayData(kCom));
  EXPECT_EQ(adapter_.PortOpens() - before, 1);
  EXPECT_EQ(device_->Commands(), (std::vector<int>{0x40, 0x44}));
  adapter_.InjectFault(sim::BtFault::NoticeOnce);  // the device never sees that 0x40
  EXPECT_TRUE(op_.SaveDayData(kCom));
  EXPECT_EQ(device_->Commands(), (std::vector<int>{0x40, 0x44}));
  // Silence differs from the notice: the device does receive this 0x40, so it shows in the log,
  // but without an answer the call fails and 0x44 is not sent.
  adapter_.InjectFault(sim::BtFault::Silence);
  EXPECT_FALSE(op_.SaveDayData(kCom));
  EXPECT_EQ(device_->Commands(), (std::vector<int>{0x40, 0x44, 0x40}));
}

TEST_F(Rx442Adapter, IdentityBindClockAndPrescriptionWrite) {
  MachineInfo info{};
  ASSERT_TRUE(op_.GetMachineInfo(kCom, &info));
  EXPECT_STREQ(info.deviceKind, "PEDO");
  EXPECT_STREQ(info.model, "RX442");
  EXPECT_STREQ(info.firmwareVersion, "01.02.1a");
  int bound = -1;
  ASSERT_TRUE(op_.GetMorvekD1(kCom, &bound));
  EXPECT_EQ(bound, 1);
  ASSERT_TRUE(op_.SetMorvekD1(kCom, 0));
  EXPECT_FALSE(device_->Bound());
  char date[64] = {}, time[64] = {};
  ASSERT_EQ(op_.GetDataAndTime(kCom, date, time, 0), 1);
  EXPECT_STREQ(date, "2024/03/05");
  EXPECT_STREQ(time, "14:37:12");
  ASSERT_EQ(op_.GetSerialNumBlue(kCom, &info, 0), 1);
  EXPECT_STREQ(info.serialNumber, "001002003004005006007008009010011012");
  // Three pieces answered, the fourth not: still written.
  adapter_.InjectFault(sim::BtFault::Silence, 3);
  EXPECT_EQ(op_.SetPrescriptionBlue(kCom, PrescriptionInfo{}, 0), 1);
  // The log still holds the earlier identity, bind and clock orders, so just its last four entries
  // are compared. 0x5D is among them although it went unanswered.
  const std::vector<int> commands = device_->Commands();
  EXPECT_EQ(std::vector<int>(commands.end() - 4, commands.end()), (std::vector<int>{0x5A, 0x5B, 0x5C, 0x5D}));
  EXPECT_EQ(op_.SetPrescriptionBlue(kCom + 1, PrescriptionInfo{}, 0), 0);  // no port
}

// The return value of GetCurrentDayAndHourAddress does not follow the counts: false comes with
// hours filled in, true comes after a lost link. ConnectEndBlue reports the same loss as -1.
TEST_F(Rx442Adapter, ShortOrdersAndTheirResults) {
  int days = -1, hours = -1, prescriptions = -1;
  EXPECT_FALSE(op_.GetCurrentDayAndHourAddress(kCom, &days, &hours, &prescriptions));  // false even when filled
  EXPECT_EQ(hours, 30);
  float volts = 0;
  EXPECT_EQ(op_.GetElectricityBlue(kCom, 0, volts), 1);
  EXPECT_TRUE(op_.SaveDayData(kCom));
  EXPECT_EQ(device_->Commands(), (std::vector<int>{0x46, 0x22, 0x40, 0x44}));
  EXPECT_EQ(device_->SaveCount(0), 1);
  EXPECT_EQ(device_->SaveCount(1), 1);
  adapter_.InjectFault(sim::BtFault::LinkLost);
  EXPECT_TRUE(op_.GetCurrentDayAndHourAddress(kCom, &days, &hours, &prescriptions));
  EXPECT_EQ(op_.ConnectEndBlue(kCom, 0), -1);
}

// The period bounds are char fields holding decimal text without leading zeros, 5 and not 05. This
// matters because the read-back compares them as strings.
GixConfigInfo Config(int weight, int stepwith, int goal, int display, int presSwitch, int mb, int me, int mGoal, int eb,
                     int ee, int eGoal) {
  GixConfigInfo c{};
  c.weight = weight, c.stepwith = stepwith, c.goalStepNum = goal, c.displayMode = display, c.presSwitch = presSwitch;
  std::snprintf(c.morningBegin, sizeof c.morningBegin, "%d", mb);
  std::snprintf(c.morningEnd, sizeof c.morningEnd, "%d", me);
  c.morningStepNum = mGoal;
  std::snprintf(c.eveningBegin, sizeof c.eveningBegin, "%d", eb);
  std::snprintf(c.eveningEnd, sizeof c.eveningEnd, "%d", ee);
  c.eveningStepNum = eGoal;
  return c;
}

// The settings, the two walking periods among them, land in the device and come back.
TEST_F(Rx442Adapter, SettingsWrittenAndReadBack) {
  // The two cases differ in every argument, so a value left over from the first write cannot pass
  // for the second.
  const GixConfigInfo cases[] = {
      Config(72, 68, 12000, 2, 1, 5, 7, 4500, 19, 21, 2500),
      Config(45, 55, 6000, 0, 0, 6, 9, 100000, 17, 20, 0xFFFFFF),  // goals need all 24 bits
  };
  for (const GixConfigInfo& written : cases) {
    SCOPED_TRACE(written.weight);
    ASSERT_EQ(op_.SetConfigPara(kCom, MachineInfo{}, written, 0), 1);
    const sim::Rx442Settings held = device_->Settings();
    EXPECT_EQ(held.weight, written.weight);
    EXPECT_EQ(held.stepwith, written.stepwith);
    // The device keeps the daily goal in thousands, 12000 as 12, so only whole thousands survive
    // the round trip. The period goals are held in full.
    EXPECT_EQ(held.goalThousands, written.goalStepNum / 1000);
    EXPECT_EQ(held.displayMode, written.displayMode);
    // The switch is held as a marker byte, 0xAA for on and 0x55 for off, and reads back as 1 or 0.
    EXPECT_EQ(held.presSwitch, written.presSwitch ? 0xAA : 0x55);
    EXPECT_EQ(held.morningBegin, std::atoi(written.morningBegin));
    EXPECT_EQ(held.eveningEnd, std::atoi(written.eveningEnd));
    EXPECT_EQ(held.morningGoal, written.morningStepNum);
    EXPECT_EQ(held.eveningGoal, written.eveningStepNum);

    GixConfigInfo read{};
    ASSERT_EQ(op_.GetConfigPara(kCom, MachineInfo{}, &read, 0), 1);
    EXPECT_EQ(read.weight, written.weight);
    EXPECT_EQ(read.stepwith, written.stepwith);
    EXPECT_EQ(read.goalStepNum, written.goalStepNum);
    EXPECT_EQ(read.displayMode, written.displayMode);
    EXPECT_EQ(read.presSwitch, written.presSwitch);
    EXPECT_STREQ(read.morningBegin, written.morningBegin);
    EXPECT_STREQ(read.morningEnd, written.morningEnd);
    EXPECT_EQ(read.morningStepNum, written.morningStepNum);
    EXPECT_STREQ(read.eveningBegin, written.eveningBegin);
    EXPECT_STREQ(read.eveningEnd, written.eveningEnd);
    EXPECT_EQ(read.eveningStepNum, written.eveningStepNum);
  }
  const std::vector<int> commands = device_->Commands();
  EXPECT_EQ(commands, (std::vector<int>{0x32, 0x30, 0x32, 0x30}));
}

// -1 stands for the lost link, apart from the 0 of a write that was refused or left unanswered.
// The empty log shows that neither the write nor the read reached the device.
TEST_F(Rx442Adapter, SettingsWriteAfterTheLinkDroppedChangesNothing) {
  const sim::Rx442Settings before = device_->Settings();
  adapter_.InjectFault(sim::BtFault::LinkLost);
  EXPECT_EQ(op_.SetConfigPara(kCom, MachineInfo{}, Config(99, 99, 9000, 1, 1, 1, 2, 3, 4, 5, 6), 0), -1);
  GixConfigInfo read{};
  EXPECT_EQ(op_.GetConfigPara(kCom, MachineInfo{}, &read, 0), -1);
  EXPECT_EQ(device_->Settings().weight, before.weight);
  EXPECT_TRUE(device_->Commands().empty());
}

TEST_F(Rx442Adapter, ClockWrittenAndReadBack) {
  struct Case {
    const char* date;
    const char* time;
    std::int64_t seconds;
  };
  const Case cases[] = {
      {"2025/01/02", "03:04:05", Rx442Device::ChinaSeconds(2025, 1, 2, 3, 4, 5)},
      {"2030/12/31", "23:59:58", Rx442Device::ChinaSeconds(2030, 12, 31, 23, 59, 58)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    ASSERT_EQ(op_.SetDataAndTime(kCom, c.date, c.time, 0), 1);
    EXPECT_EQ(device_->Clock(), c.seconds);
    char date[64] = {}, time[64] = {};
    ASSERT_EQ(op_.GetDataAndTime(kCom, date, time, 0), 1);
    EXPECT_STREQ(date, c.date);
    EXPECT_STREQ(time, c.time);
  }
  // A clock text that does not read is never sent.
  const std::size_t before = device_->Commands().size();
  EXPECT_EQ(op_.SetDataAndTime(kCom, "2025/13/02", "03:04:05", 0), 0);
  EXPECT_EQ(device_->Commands().size(), before);
  EXPECT_EQ(device_->Clock(), cases[1].seconds);
}

TEST_F(Rx442Adapter, PrescriptionWrittenAndReadBack) {
  ASSERT_EQ(op_.SetPrescriptionBlue(kCom, Rx442SamplePrescription(), 0), 1);
  const std::vector<std::uint8_t> held = device_->Prescription();
  // The four pieces end up as one block in the device, numbers high byte first: 0x01 0x41 is 321.
  EXPECT_EQ((held[0] << 8) | held[1], 321);
  EXPECT_EQ(held[42], 6);  // task count
  EXPECT_EQ(held[43], 140);

  PrescriptionInfo back{};
  std::memset(&back.tasks, 0, sizeof back.tasks);
  ASSERT_EQ(op_.GetPrescriptionBlue(kCom, &back, 0), 1);
  ExpectRx442SamplePrescription(back);
  const std::vector<int> commands = device_->Commands();
  EXPECT_EQ(commands, (std::vector<int>{0x5A, 0x5B, 0x5C, 0x5D, 0x3C}));
}

// A prescription the device already holds (set on the device, not written over the link).
TEST_F(Rx442Adapter, PrescriptionHeldByTheDeviceIsRead) {
  // The same block built by hand, 46 bytes: number at 0, eight two-byte durations at 2, eight
  // single bytes at 18, eight pairs at 26, then the task count and two parameters from 42. The
  // values have to match the shared sample, because the check at the end compares against it.
  std::vector<std::uint8_t> raw(46, 0);
  raw[0] = 0x01, raw[1] = 0x41;  // 321
  for (int i = 0; i < 8; ++i) {
    // 15 + i minutes at 960 ticks each: task 0 is 14400, stored as 0x38 0x40, and task 7 is 22 *
    // 960 = 21120, still within two bytes.
    const unsigned ticks = (15 + i) * 960;
    raw[2 + 2 * i] = static_cast<std::uint8_t>(ticks >> 8), raw[3 + 2 * i] = static_cast<std::uint8_t>(ticks);
    raw[18 + i] = static_cast<std::uint8_t>(85 + i);
    raw[26 + 2 * i] = static_cast<std::uint8_t>(7 + i), raw[27 + 2 * i] = static_cast<std::uint8_t>(9 + i);
  }
  raw[42] = 6, raw[43] = 140, raw[44] = 0x01, raw[45] = 0x90;  // 400 on the wire: 200
  device_->SetPrescription(raw);
  PrescriptionInfo back{};
  ASSERT_EQ(op_.GetPrescriptionBlue(kCom, &back, 0), 1);
  ExpectRx442SamplePrescription(back);
}

// One piece passes, then 0x5B is not answered: the write ends with 0 and 0x5C is not sent. Silence
// after the fourth piece is judged differently and still counts as written.
TEST_F(Rx442Adapter, PrescriptionWriteStopsAtTheFirstUnansweredPiece) {
  adapter_.InjectFault(sim::BtFault::Silence, 1);  // 0x5B goes unanswered
  EXPECT_EQ(op_.SetPrescriptionBlue(kCom, Rx442SamplePrescription(), 0), 0);
  EXPECT_EQ(device_->Commands(), (std::vector<int>{0x5A, 0x5B}));
  // With the link lost both directions report -1, the read even with a null result pointer.
  adapter_.InjectFault(sim::BtFault::LinkLost);
  EXPECT_EQ(op_.SetPrescriptionBlue(kCom, Rx442SamplePrescription(), 0), -1);
  EXPECT_EQ(op_.GetPrescriptionBlue(kCom, nullptr, 0), -1);
}

}  // namespace
