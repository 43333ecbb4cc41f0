/*
 * Runs the client's serial blood pressure operations against a simulated monitor and checks both
 * ends: what the caller's buffers hold afterwards, and which bytes the simulator received. Start
 * brings up the simulator on port 21 and then takes an operation from the factory; a test loads
 * readings, a clock or a fault into the simulator and calls the operation with a pointer to that
 * port. The parameterized tests run once per entry of kMonitors, while the edge tests choose their
 * own devices. Changing monitors within a test means releasing the operation and destroying the
 * simulator before the next Start.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "BloodPressureSim.h"
#include "HealthFixture.h"
#include "HexBytes.h"
#include "IBloodComOperation.h"
#include "PedometerModels.h"
#include "SerialPedometer.h"

namespace {

using Model = sim::BloodPressureSim::Model;

// model and factoryIndex must belong together: the first sets up the simulator, the second selects
// the client's operation. The name becomes part of the test's name, where googletest takes
// letters, digits and underscores and wants no duplicates.
struct MonitorCase {
  Model model;
  unsigned factoryIndex;
  const char* name;
};

void PrintTo(const MonitorCase& c, std::ostream* os) { *os << c.name; }

// The order matters: edge tests index this array, taking 0 and 1 for the DLE models and 2 for the
// 85X, and keep their own arrays of commands in step with it.
constexpr MonitorCase kMonitors[] = {
    {Model::kDle, 0, "DLE"}, {Model::kDle8X6, 1, "DLE8X6"}, {Model::kShort85X, 2, "Short85X"}};

class BloodPressureTest : public HealthTest, public ::testing::WithParamInterface<MonitorCase> {
 protected:
  static constexpr int kCom = 21;

  // The simulator is up before the operation is created, so the port already has a device behind
  // it.
  void Start(const MonitorCase& c, const std::string& name = "QM856") {
    sim_ = std::make_unique<sim::BloodPressureSim>(c.model, name);
    ASSERT_TRUE(sim_->Start(kCom));
    op_ = DynamicCreateInstance(c.factoryIndex);
    ASSERT_NE(op_, nullptr);
  }
  void TearDown() override {
    DynamicRelease();
    sim_.reset();
  }

  // What a user's reading comes back as on this model.
  static void ExpectReading(const MonitorCase& c, const sim::BloodReading& want, const BloodData& got, int index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(got.bloodPackage, want.package);
    EXPECT_EQ(got.highblood, want.high);
    EXPECT_EQ(got.lowblood, want.low);
    EXPECT_EQ(got.pulserate, want.pulse);
    char date[16], time[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", want.year, want.month, want.day);
    EXPECT_STREQ(got.date, date);
    switch (c.model) {
      case Model::kDle:
        EXPECT_EQ(got.heartrate, want.irregular);
        std::snprintf(time, sizeof time, "%02d:%02d:00", want.hour, want.minute);
        EXPECT_EQ(got.timeZone, want.zone);
        break;
      case Model::kDle8X6:
        // The two flag bits move to the top of the byte: bit 1 becomes 0x80 and bit 0 becomes
        // 0x40, so 3 is expected as 0xC0 and 1 as 0x40.
        EXPECT_EQ(got.heartrate, ((want.irregular & 2) ? 0x80 : 0) | ((want.irregular & 1) ? 0x40 : 0));
        std::snprintf(time, sizeof time, "%02d:%02d:00", want.hour, want.minute);
        EXPECT_EQ(got.timeZone, want.zone);
        break;
      case Model::kShort85X:
        EXPECT_EQ(got.heartrate, want.irregular);
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", want.hour, want.minute, want.second);
        // The 85X zone comes back as an unsigned byte, so -5 is expected as 251, where the DLE
        // models return the signed number.
        EXPECT_EQ(got.timeZone, static_cast<std::uint8_t>(want.zone));
        break;
    }
    EXPECT_STREQ(got.time, time);
  }

  std::unique_ptr<sim::BloodPressureSim> sim_;
  // Owned by the factory and given up through DynamicRelease, so it is not deleted here and must
  // be fetched anew after a release.
  IBloodComOperation* op_ = nullptr;
  int port_ = kCom;
};

// Both users at the array's limit, and one past it: every reading that fits comes back
// once, in order, and nothing is written past the caller's 120 records.
TEST_P(BloodPressureTest, ReadsBothUsersAtTheLimitAndOnePast) {
  const MonitorCase c = GetParam();
  Start(c);
  for (int stored : {kBloodRecordsPerUser, kBloodRecordsPerUser + 1}) {
    SCOPED_TRACE(stored);
    const auto user1 = sim::BloodPressureSim::Series(stored, 1);
    const auto user2 = sim::BloodPressureSim::Series(7, 200);
    sim_->SetReadings(1, user1);
    sim_->SetReadings(2, user2);
    int total1 = 0, current1 = 0, total2 = 0, current2 = 0;
    ASSERT_TRUE(op_->GetMemNumDouble(&port_, &total1, &current1, &total2, &current2));
    // The total is what the monitor holds, one past the limit included; the cap applies to the
    // records copied, checked through n1 below.
    EXPECT_EQ(total1, stored);
    EXPECT_EQ(total2, 7);
    // One guard record past each array.
    std::vector<BloodData> first(kBloodRecordsPerUser + 1), second(kBloodRecordsPerUser + 1);
    first.back().bloodPackage = second.back().bloodPackage = -77;
    int n1 = -1, n2 = -1;
    ASSERT_TRUE(op_->GetBloodEveryDataFirst(&port_, &total1, first.data(), &n1));
    ASSERT_TRUE(op_->GetBloodData(&port_, &total2, second.data(), &n2));
    ASSERT_EQ(n1, kBloodRecordsPerUser);
    ASSERT_EQ(n2, 7);
    EXPECT_EQ(first.back().bloodPackage, -77);
    for (int i = 0; i < n1; ++i) ExpectReading(c, user1[i], first[i], i);
    for (int i = 0; i < n2; ++i) ExpectReading(c, user2[i], second[i], i);
  }
}

TEST_P(BloodPressureTest, IdentifiesTheMonitor) {
  const MonitorCase c = GetParam();
  Start(c, "QM856");
  MachineInfo info;
  ASSERT_TRUE(op_->GetMachineInfo(&port_, &info));
  EXPECT_STREQ(info.deviceKind, "SPHY");
  EXPECT_STREQ(info.model, "QM856");
  if (c.model == Model::kShort85X) {
    EXPECT_STREQ(info.productionDate, "2019/01/01");
    EXPECT_STREQ(info.firmwareVersion, "01.02.10.04");
    EXPECT_STREQ(info.serialNumber, "011022033044055066077088");
  } else {
    EXPECT_STREQ(info.productionDate, "2019/05/05");
    EXPECT_STREQ(info.firmwareVersion, "021007");
    EXPECT_STREQ(info.serialNumber, "009008007006005004003002");
  }
  char serial[128] = {};
  ASSERT_TRUE(op_->GetMachineSerialNum(&port_, serial));
  EXPECT_STREQ(serial, "011022033044055066077088");
}

// The monitor's clock set and read back; the zone set east and west of the device's.
TEST_P(BloodPressureTest, ClockAndTimeZone) {
  const MonitorCase c = GetParam();
  Start(c);
  char date[64] = "2024/10/16", time[64] = "16:10:05";
  if (c.model == Model::kShort85X) {
    int zone = -3;
    ASSERT_TRUE(op_->SetTimeZone(&port_, &zone));  // stored as 21, sent with the clock
    ASSERT_TRUE(op_->SetMachineTime(&port_, date, time));
    const sim::Bytes sent = sim_->LastSetTime();
    ASSERT_EQ(sent.size(), 5u);
    // A western zone is sent as hours modulo 24: -3 + 24 = 21, while the 5 set below goes out
    // unchanged.
    EXPECT_EQ(sent[0], 21);
    // The time is sent high byte first. The first byte is widened before its shift because a value
    // of 0x80 or more would not fit an int after moving 24 bits.
    const long long t = (static_cast<long long>(sent[1]) << 24) | (sent[2] << 16) | (sent[3] << 8) | sent[4];
    EXPECT_EQ(t, sim::ChinaSeconds(2024, 10, 16, 16, 10, 5));  // China time, the PC in any zone
    zone = 5;
    ASSERT_TRUE(op_->SetTimeZone(&port_, &zone));
    ASSERT_TRUE(op_->SetMachineTime(&port_, date, time));
    EXPECT_EQ(sim_->LastSetTime()[0], 5);
    // The clock here and the zone below are changed on the simulator to values not set through the
    // operation, so the answers must come from the monitor and not from something remembered.
    sim_->SetClock(2025, 2, 28, 23, 59, 58);
    char gotDate[64] = {}, gotTime[64] = {};
    ASSERT_TRUE(op_->GetDateTime(&port_, gotDate, gotTime));
    EXPECT_STREQ(gotDate, "2025/02/28");
    EXPECT_STREQ(gotTime, "23:59:58");
    sim_->SetZoneByte(9);
    int read = 0;
    ASSERT_TRUE(op_->GetTimeZone(&port_, &read));
    EXPECT_EQ(read, 9);
    return;
  }
  ASSERT_TRUE(op_->SetMachineTime(&port_, date, time));
  // Both carry year, month, day, hour, minute and second, but the DLE writes the decimal digits as
  // hex digits (24 is 0x24) and the DLE8X6 uses plain binary (24 is 0x18).
  const std::string six = c.model == Model::kDle ? "24 10 16 16 10 05" : "18 0A 10 10 0A 05";
  EXPECT_EQ(HexText(sim_->LastSetTime()), six);
  char gotDate[64] = {}, gotTime[64] = {};
  ASSERT_TRUE(op_->GetDateTime(&port_, gotDate, gotTime));
  if (c.model == Model::kDle) {
    EXPECT_STREQ(gotDate, "2024/10/16");
    EXPECT_STREQ(gotTime, "16:10:05");
  }
  for (int zone : {-5, 9, 0, -12, 12}) {
    ASSERT_TRUE(op_->SetTimeZone(&port_, &zone)) << zone;
    const sim::Bytes sent = sim_->LastSetZone();
    ASSERT_EQ(sent.size(), 6u);
    // West is 0xF0 with the hours in the low four bits: -5 gives 0xF5 and -12 gives 0xFC; zero and
    // east are the number itself.
    EXPECT_EQ(sent[5], zone < 0 ? (0xF0 | -zone) : zone);
    int read = 99;
    ASSERT_TRUE(op_->GetTimeZone(&port_, &read));
    EXPECT_EQ(read, zone);
  }
  // Emptied so that the loops below see just what the refused calls send. They rule out the set
  // commands 0x17 and 0x07; other traffic is allowed.
  sim_->ClearRequests();
  int bad = 13;
  EXPECT_FALSE(op_->SetTimeZone(&port_, &bad));
  for (const sim::SerialRequest& r : sim_->Requests()) EXPECT_NE(r.command, 0x17);
  char badDate[64] = "2024-10-16";
  EXPECT_FALSE(op_->SetMachineTime(&port_, badDate, time));
  for (const sim::SerialRequest& r : sim_->Requests()) EXPECT_NE(r.command, 0x07);
}

INSTANTIATE_TEST_SUITE_P(Models, BloodPressureTest, ::testing::ValuesIn(kMonitors),
                         [](const auto& info) { return std::string(info.param.name); });

// Derives from the parameterized fixture to reuse Start and ExpectReading, but its tests are plain
// TEST_F, so GetParam must not be called in them.
class BloodPressureEdgeTest : public BloodPressureTest {};

TEST_F(BloodPressureEdgeTest, ShortOrderUsersAndDleDateOutOfRange) {
  Start(kMonitors[2]);
  sim_->SetReadings(1, sim::BloodPressureSim::Series(2, 1));
  sim_->SetReadings(2, sim::BloodPressureSim::Series(3, 9));
  BloodData records[kBloodRecordsPerUser];
  int n = 0;
  // The 85X reads without a count from the caller, so null is passed. Both calls fill the same
  // array, and n ends as the second user's 3.
  ASSERT_TRUE(op_->GetBloodEveryDataFirst(&port_, nullptr, records, &n));
  ASSERT_TRUE(op_->GetBloodData(&port_, nullptr, records, &n));
  EXPECT_EQ(n, 3);
  std::vector<std::string> allData;
  for (const sim::SerialRequest& r : sim_->Requests())
    if (r.command == 0x8B) allData.push_back(HexText(r.raw));
  // Comparing the whole list also fixes the order of the users and shows that each is asked for
  // once, without repeats.
  EXPECT_EQ(allData, (std::vector<std::string>{"10 8B 01 01 01", "10 8B 01 02 02"}));

  DynamicRelease();
  sim_.reset();
  Start(kMonitors[0]);
  // Month 13 makes no valid date: the whole date falls back to 2000/12/31, while the time is kept.
  sim_->SetClock(2024, 13, 1, 10, 0, 0);
  char date[64], time[64];
  ASSERT_TRUE(op_->GetDateTime(&port_, date, time));
  EXPECT_STREQ(date, "2000/12/31");
  EXPECT_STREQ(time, "10:00:00");
}

// The client identifies every serial device through the monitor library's machine
// information, pedometers among them.
TEST_F(BloodPressureEdgeTest, IdentifiesASerialPedometer) {
  const sim::SimModel* model = sim::FindSimModel("RX468", "0bd404");
  ASSERT_NE(model, nullptr);
  sim::SerialPedometer pedometer(*model, "0bd404");
  ASSERT_TRUE(pedometer.Start(kCom));
  // Index 0 is the DLE operation, which is expected to identify a pedometer too. sim_ stays null,
  // since the local pedometer is the device on the port.
  op_ = DynamicCreateInstance(0);
  MachineInfo info;
  ASSERT_TRUE(op_->GetMachineInfo(&port_, &info));
  EXPECT_STREQ(info.deviceKind, "PEDO");
  EXPECT_STREQ(info.model, "RX468");
  EXPECT_STREQ(info.firmwareVersion, "0bd404");
  EXPECT_EQ(std::string(info.serialNumber).size(), 24u);
}

// The DLE monitors' record replies are taken whole even when their check byte does not
// add up.
TEST_F(BloodPressureEdgeTest, RecordsWhoseCheckByteDoesNotAddUpAreRead) {
  for (const MonitorCase& c : {kMonitors[0], kMonitors[1]}) {
    SCOPED_TRACE(c.name);
    Start(c);
    const auto user1 = sim::BloodPressureSim::Series(60, 1);
    sim_->SetReadings(1, user1);
    sim_->SetCheckByteOff(true);
    std::vector<BloodData> records(kBloodRecordsPerUser);
    int total = 60, n = -1;
    ASSERT_TRUE(op_->GetBloodEveryDataFirst(&port_, &total, records.data(), &n));
    ASSERT_EQ(n, 60);
    for (int i = 0; i < n; ++i) ExpectReading(c, user1[i], records[i], i);
    DynamicRelease();
    sim_.reset();
  }
}

TEST_F(BloodPressureEdgeTest, SilentMonitorTimesOutWithItsLogLine) {
  plat::SetTimeScale(0.05);
  for (const MonitorCase& c : kMonitors) {
    Start(c);
    sim_->SilenceAfter(0);
    char date[64], time[64];
    EXPECT_FALSE(op_->GetDateTime(&port_, date, time)) << c.name;
    BloodData records[kBloodRecordsPerUser];
    int count = 5, n = -1;
    EXPECT_FALSE(op_->GetBloodEveryDataFirst(&port_, &count, records, &n)) << c.name;
    EXPECT_EQ(n, -1);
    DynamicRelease();
    sim_.reset();
  }
  EXPECT_TRUE(Logged("CBloodComOperationBase::ConnectStart通信超时"));
  EXPECT_TRUE(Logged("CBloodComOperation85X::ConnectStart通信超时"));
  EXPECT_TRUE(Logged("CBloodComOperation85X::GetBloodAllData 获取用户血压数据超时"));
}

// The record reply stops answering half-way: the wrapped read fails after its waits and
// still closes the exchange.
TEST_F(BloodPressureEdgeTest, RecordReplyLostAfterConnect) {
  plat::SetTimeScale(0.1);
  Start(kMonitors[0]);
  sim_->SetReadings(1, sim::BloodPressureSim::Series(4, 1));
  sim_->SilenceAfter(1);  // the connect start is answered, the record command is not
  BloodData records[kBloodRecordsPerUser];
  int count = 4, n = -1;
  EXPECT_FALSE(op_->GetBloodEveryDataFirst(&port_, &count, records, &n));
  EXPECT_TRUE(Logged("CBloodComOperationBase::GetBloodEveryDataFirst 获取用户血压数据超时"));
  const auto requests = sim_->Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().command, 0x24);  // connect end
}

// Records cut off by a monitor that stops mid-answer: every model fails the read with
// its log line, and the caller's count stays untouched; the DLE models by their framing,
// the 85X because its answer stops inside a record.
TEST_F(BloodPressureEdgeTest, RecordAnswerStoppingMidRecordFails) {
  plat::SetTimeScale(0.1);
  const int command[] = {0x18, 0x18, 0x8B};
  for (int m = 0; m < 3; ++m) {
    SCOPED_TRACE(kMonitors[m].name);
    Start(kMonitors[m]);
    sim_->SetReadings(1, sim::BloodPressureSim::Series(9, 1));
    sim_->CutRepliesTo(command[m]);
    BloodData records[kBloodRecordsPerUser];
    int count = 9, n = -1;
    EXPECT_FALSE(op_->GetBloodEveryDataFirst(&port_, &count, records, &n));
    EXPECT_EQ(n, -1);
    DynamicRelease();
    sim_.reset();
  }
  EXPECT_TRUE(Logged("CBloodComOperation85X::GetBloodAllData 用户血压数据不完整"));
}

// The monitor unplugged while its records are awaited: the read fails as soon as the
// port is found gone, not after the waits meant for a slow monitor (the 85X's alone
// would take three runs of 20 polls 1.2 s apart).
TEST_F(BloodPressureEdgeTest, UnpluggedWhileRecordsAreAwaitedFailsAtOnce) {
  plat::SetTimeScale(0.25);
  // One run of polls is 24,000 ms. Staying below even one shows that the slow wait was abandoned.
  constexpr std::uint64_t kOneSlowWaitMs = 20 * 1200;
  // The DLE models need their connect request answered before they order records; the 85X sends
  // its record order with no reply at all before it.
  const int silentAfter[] = {1, 1, 0};  // the record order goes unanswered
  const int command[] = {0x18, 0x18, 0x8B};
  for (int m = 0; m < 3; ++m) {
    SCOPED_TRACE(kMonitors[m].name);
    Start(kMonitors[m]);
    sim_->SetReadings(1, sim::BloodPressureSim::Series(4, 1));
    sim_->SilenceAfter(silentAfter[m]);
    // The read blocks this thread, so a second one pulls the device once the record command shows
    // up in the request log; any earlier and the connect would fail instead of the wait.
    std::thread unplug([&] {
      // Bounds the wait in real time, so the join below returns even if the command is never sent.
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      auto asked = [&] {
        for (const sim::SerialRequest& r : sim_->Requests())
          if (r.command == command[m]) return true;
        return false;
      };
      while (!asked() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      sim_->Stop();
    });
    BloodData records[kBloodRecordsPerUser];
    int count = 4, n = -1;
    const std::uint64_t start = plat::ProgramMilliseconds();
    // Keep ASSERT_ macros out of the stretch between starting the thread and joining it: returning
    // early would destroy a joinable thread, which ends the program.
    EXPECT_FALSE(op_->GetBloodEveryDataFirst(&port_, &count, records, &n));
    const std::uint64_t took = plat::ProgramMilliseconds() - start;
    unplug.join();
    EXPECT_EQ(n, -1);
    EXPECT_LT(took, kOneSlowWaitMs) << "the read waited on a port whose device was gone";
    DynamicRelease();
    sim_.reset();
  }
}

}  // namespace
