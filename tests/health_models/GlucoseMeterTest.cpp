#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "BtAdapterSim.h"
#include "DeviceActivity.h"
#include "GloComOperationBase.h"
#include "GlucoseMeterSim.h"
#include "HealthBtDevice.h"
#include "HealthFixture.h"
#include "HealthHidDouble.h"
#include "HealthRecordSets.h"
#include "HexBytes.h"

namespace {

using Model = sim::GlucoseMeterSim::Model;

std::string ChinaText(std::int64_t seconds, const char* format) {
  const std::time_t t = static_cast<std::time_t>(seconds + 28800);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

class GlucoseSerialTest : public HealthTest {
 protected:
  static constexpr int kCom = 23;
  void Start(Model model, unsigned factoryIndex) {
    sim_ = std::make_unique<sim::GlucoseMeterSim>(model);
    ASSERT_TRUE(sim_->Start(kCom));
    op_ = DynamicCreateGloInstance(factoryIndex);
    ASSERT_NE(op_, nullptr);
  }
  void TearDown() override {
    DynamicReleaseGloIns();
    sim_.reset();
  }
  std::unique_ptr<sim::GlucoseMeterSim> sim_;
  IGloComOperation* op_ = nullptr;
  int port_ = kCom;
};

// Every reading once, with its value, date and time, at the array's limit and one past
// (the 867 keeps at most 1,000); nothing is written past the caller's array.
TEST_F(GlucoseSerialTest, DownloadsAtTheLimitAndOnePast) {
  struct Case {
    Model model;
    unsigned index;
    int capacity;
  } cases[] = {{Model::M807, 0, kGloRecordCapacity}, {Model::M807, 4, kGloRecordCapacity}, {Model::M867, 1, 1000}};
  for (const Case& c : cases) {
    Start(c.model, c.index);
    for (int stored : {c.capacity, c.capacity + 1}) {
      SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(stored));
      const auto readings = sim::GlucoseMeterSim::Series(stored, c.model);
      sim_->SetReadings(readings);
      std::vector<GloData> out(kGloRecordCapacity + 1);
      out.back().oritag = -77;
      int count = -1;
      ASSERT_TRUE(op_->GetGloData(&port_, out.data(), &count));
      ASSERT_EQ(count, c.capacity);
      EXPECT_EQ(out.back().oritag, -77);
      for (int i = 0; i < count; ++i) {
        const sim::GlucoseReading& r = readings[i];
        char date[16], time[16];
        std::snprintf(date, sizeof date, "%04d%02d%02d", r.year, r.month, r.day);
        ASSERT_STREQ(out[i].date, date) << i;
        if (c.model == Model::M807) {
          std::snprintf(time, sizeof time, "%02d:%02d:00", r.hour, r.minute);
          ASSERT_FLOAT_EQ(out[i].glucoseData, r.value / 10.0f) << i;
          ASSERT_EQ(out[i].oritag, -1);
        } else {
          std::snprintf(time, sizeof time, "%02d:%02d:%02d", r.hour, r.minute, r.second);
          ASSERT_NEAR(out[i].glucoseData, std::round(r.value / 18.0 * 10) / 10, 1e-4) << i;
          ASSERT_EQ(out[i].oritag, r.meal);
        }
        ASSERT_STREQ(out[i].time, time) << i;
      }
    }
    DynamicReleaseGloIns();
    sim_.reset();
  }
}

TEST_F(GlucoseSerialTest, CountFieldsOfTheTwoForms) {
  Start(Model::M807, 0);
  sim_->SetReadings(sim::GlucoseMeterSim::Series(300, Model::M807));
  sim_->AnnounceCount(0x0102);  // count bytes 02 01
  std::vector<GloData> out(kGloRecordCapacity);
  int count = 0;
  ASSERT_TRUE(op_->GetGloData(&port_, out.data(), &count));
  EXPECT_EQ(count, 258);
  std::vector<GloData> list;
  ASSERT_TRUE(op_->GetGloDataVector(&port_, list));
  EXPECT_EQ(list.size(), 2u);
  // An announced count beyond the records sent takes only those present.
  sim_->AnnounceCount(900);
  ASSERT_TRUE(op_->GetGloData(&port_, out.data(), &count));
  EXPECT_EQ(count, 300);
}

// A long reply whose check byte does not add up is still taken (and the difference logged).
TEST_F(GlucoseSerialTest, RecordsWhoseCheckByteDoesNotAddUpAreRead) {
  Start(Model::M807, 0);
  const auto readings = sim::GlucoseMeterSim::Series(400, Model::M807);
  sim_->SetReadings(readings);
  sim_->SetCheckByteOff(true);
  std::vector<GloData> out(kGloRecordCapacity);
  int count = -1;
  ASSERT_TRUE(op_->GetGloData(&port_, out.data(), &count));
  ASSERT_EQ(count, 400);
  EXPECT_FLOAT_EQ(out[399].glucoseData, readings[399].value / 10.0f);
  EXPECT_NE(LogText().find("check byte"), std::string::npos);
}

TEST_F(GlucoseSerialTest, IdentityClockAndOtherCommands) {
  Start(Model::M867, 1);
  MachineInfo info;
  ASSERT_TRUE(op_->GetMachineInfo(&port_, &info));
  EXPECT_STREQ(info.deviceKind, "");  // the meter's kind is not written
  EXPECT_STREQ(info.model, "GM867");
  EXPECT_STREQ(info.firmwareVersion, "011003");
  EXPECT_STREQ(info.productionDate, "23/06/15");
  EXPECT_STREQ(info.serialNumber, "001002003004005006007008");
  char date[64] = "2024/10/16", time[64] = "16:16:05";
  ASSERT_TRUE(op_->SetDateTime(&port_, date, time));
  EXPECT_EQ(HexText(sim_->LastSetTime()), "18 0A 10 10 10 05 00 08");
  char gotDate[64], gotTime[64];
  ASSERT_TRUE(op_->GetDateTime(&port_, gotDate, gotTime));
  EXPECT_STREQ(gotDate, "2024/10/16");
  EXPECT_STREQ(gotTime, "16:16:05");
  int reg = 0;
  ASSERT_TRUE(op_->GetRegisterInfo(&port_, &reg));
  EXPECT_EQ(reg, 0x2A);
  ASSERT_TRUE(op_->SendCommand16(&port_, 7));
  EXPECT_EQ(sim_->Command16Value(), 7);
  DynamicReleaseGloIns();
  sim_.reset();

  Start(Model::M807, 0);
  char shortDate[64] = "2024/5/6";
  sim_->ClearRequests();
  EXPECT_FALSE(op_->SetDateTime(&port_, shortDate, time));
  EXPECT_TRUE(sim_->Requests().empty());
  ASSERT_TRUE(op_->SetDateTime(&port_, date, time));
  const auto requests = sim_->Requests();
  ASSERT_FALSE(requests.empty());
  // Hour and minute 16 doubled on the line, the check over single bytes.
  EXPECT_EQ(HexText(requests.back().raw), "10 02 20 06 18 0A 10 10 10 10 10 10 05 7D 10 03");
  EXPECT_TRUE(op_->SendCommand16(&port_, 7));  // the 807 has no command 16: true, no traffic
  EXPECT_EQ(sim_->Command16Value(), -1);
}

TEST_F(GlucoseSerialTest, SilentMeterFails) {
  plat::SetTimeScale(0.05);
  Start(Model::M807, 0);
  sim_->SilenceAfter(0);
  MachineInfo info;
  EXPECT_FALSE(op_->GetMachineInfo(&port_, &info));
  std::vector<GloData> out(kGloRecordCapacity);
  int count = -1;
  EXPECT_FALSE(op_->GetGloData(&port_, out.data(), &count));
  EXPECT_EQ(count, -1);
}

void ExpectAllReadings(const std::vector<sim::GlucoseRecord>& want, const std::vector<GloData>& got, int count) {
  for (int i = 0; i < count; ++i) {
    ASSERT_STREQ(got[i].date, ChinaText(want[i].seconds, "%Y%m%d").c_str()) << i;
    ASSERT_STREQ(got[i].time, ChinaText(want[i].seconds, "%H:%M:%S").c_str()) << i;
    ASSERT_FLOAT_EQ(got[i].glucoseData, want[i].value / 10.0f) << i;
    ASSERT_EQ(got[i].oritag, want[i].meal) << i;
  }
}

class GlucoseHidTest : public HealthTest {};

TEST_F(GlucoseHidTest, FullMeterOnHid) {
  ::setenv("TRELM_DEVICE_TABLE", (UseTestFolders() + "/table-hid").c_str(), 1);
  plat::SetTimeScale(0.5);
  for (int stored : {kGloRecordCapacity, kGloRecordCapacity + 1}) {
    SCOPED_TRACE(stored);
    sim::HealthHidDouble meter(sim::HealthKind::Glucose);
    const auto records = sim::GlucoseSeries(stored);
    sim::InstallGlucoseRecords(meter.Device(), records);
    ASSERT_TRUE(meter.Start());
    const std::wstring interfacePath = meter.InterfacePath();
    HidDevicePath path;
    path.devicePath = interfacePath.c_str();
    IGloComOperation* op = DynamicCreateGloInstance(0);
    std::vector<GloData> out(kGloRecordCapacity + 1);
    out.back().oritag = -77;
    int count = -1;
    ASSERT_TRUE(op->GloHidGetAllData(path, out.data(), &count));
    ASSERT_EQ(count, kGloRecordCapacity);
    EXPECT_EQ(out.back().oritag, -77);
    ExpectAllReadings(records, out, count);
    DynamicReleaseGloIns();
  }
  ::unsetenv("TRELM_DEVICE_TABLE");
}

TEST_F(GlucoseHidTest, FullMeterBehindTheAdapter) {
  for (int stored : {kGloRecordCapacity, kGloRecordCapacity + 1}) {
    SCOPED_TRACE(stored);
    sim::BtAdapterSim adapter;
    auto meter = std::make_shared<sim::HealthBtDevice>(sim::HealthKind::Glucose);
    const auto records = sim::GlucoseSeries(stored);
    sim::InstallGlucoseRecords(meter->Device(), records);
    adapter.Connect(meter, 0);
    ASSERT_TRUE(adapter.Start(25));
    IGloComOperation* op = DynamicCreateGloInstance(2);
    std::vector<GloData> out(kGloRecordCapacity + 1);
    out.back().oritag = -77;
    int count = -1;
    int port = 25;
    ASSERT_EQ(op->GloHBlueGetAllData(&port, out.data(), &count), 1);
    ASSERT_EQ(count, kGloRecordCapacity);
    EXPECT_EQ(out.back().oritag, -77);
    ExpectAllReadings(records, out, count);
    DynamicReleaseGloIns();
  }
}

// A meter behind the adapter that goes on sending far past any meter's answer, at the
// line's speed or as a steady trickle: the read ends within its size and time bounds.
TEST_F(GlucoseHidTest, EndlessAnswerBehindTheAdapterIsCutOff) {
  plat::SetTimeScale(0.2);
  const struct {
    const char* name;
    int baud;
    int readings;
    bool whole;  // the readings a caller can take are all in
  } cases[] = {{"at line speed", 57600, 20000, true}, {"a trickle", 5000, 2000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::BtAdapterSim adapter;
    auto meter = std::make_shared<sim::HealthBtDevice>(sim::HealthKind::Glucose);
    const auto records = sim::GlucoseSeries(c.readings);
    sim::InstallGlucoseRecords(meter->Device(), records);
    adapter.Connect(meter, 0);
    adapter.SetLineRate(c.baud);
    ASSERT_TRUE(adapter.Start(27));
    std::vector<GloData> out(kGloRecordCapacity);
    int count = -1, port = 27;
    const std::uint64_t begin = plat::ProgramMilliseconds();
    const int state = DynamicCreateGloInstance(2)->GloHBlueGetAllData(&port, out.data(), &count);
    // The fixed 10 s wait, then at most 20 s more, whatever the device still sends.
    EXPECT_LT(plat::ProgramMilliseconds() - begin, 40000u);
    if (c.whole) {
      ASSERT_EQ(state, 1);
      ASSERT_EQ(count, kGloRecordCapacity);
      ExpectAllReadings(records, out, count);
    }
    DynamicReleaseGloIns();
  }
}

// The record wait behind the adapter is one deadline, however late its pauses wake. Here
// each wait of the read runs `late` program ms before it wakes (the test steps the held
// clock by that much while the reader waits, the adapter answering at once): the read
// takes its link pause, the 10 s wait and a quiet look after it, within about 12 s, where
// 500 counted pauses of 20 ms would have taken at least 500 late wake-ups (12.5 s and more).
TEST_F(GlucoseHidTest, RecordWaitBehindTheAdapterEndsAtItsDeadlineHoweverLateItsPausesWake) {
  constexpr int kReadings = 300;
  for (const std::int64_t late : {25, 40, 80}) {
    SCOPED_TRACE(late);
    sim::BtAdapterSim adapter;
    adapter.SetPaced(false);
    auto meter = std::make_shared<sim::HealthBtDevice>(sim::HealthKind::Glucose);
    const auto records = sim::GlucoseSeries(kReadings);
    sim::InstallGlucoseRecords(meter->Device(), records);
    adapter.Connect(meter, 0);
    ASSERT_TRUE(adapter.Start(28));
    std::vector<GloData> out(kGloRecordCapacity);
    int count = -1, port = 28;
    const plat::ClockHold hold;
    const std::uint64_t begin = plat::ProgramMilliseconds();
    auto read = std::async(std::launch::async,
                           [&] { return DynamicCreateGloInstance(0)->GloHBlueGetAllData(&port, out.data(), &count); });
    // Only once the adapter's answer is all in: a step taken while it is still on its way
    // would be a silent device, not a late wake-up.
    while (read.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
      if (plat::ClockWaiters() > 0 && sim::DevicesQuiet()) plat::StepClock(late);
    ASSERT_EQ(read.get(), 1);
    ASSERT_EQ(count, kReadings);
    ExpectAllReadings(records, out, count);
    // A few late wake-ups past the deadline, never the 500 of counted pauses.
    EXPECT_LT(plat::ProgramMilliseconds() - begin, 12000u + 4 * static_cast<std::uint64_t>(late));
    DynamicReleaseGloIns();
  }
}

}  // namespace

namespace {

// A meter that stops answering, and a link that drops: false or the adapter's state,
// and the caller's count untouched.
TEST_F(GlucoseHidTest, SilentMeterAndLostLink) {
  plat::SetTimeScale(0.2);
  ::setenv("TRELM_DEVICE_TABLE", (UseTestFolders() + "/table-hid-silent").c_str(), 1);
  {
    sim::HealthHidDouble meter(sim::HealthKind::Glucose);
    sim::InstallGlucoseRecords(meter.Device(), sim::GlucoseSeries(10));
    ASSERT_TRUE(meter.Start());
    meter.InjectFault(sim::HealthHidFault::Silence, 1);  // the link is answered, the records are not
    const std::wstring interfacePath = meter.InterfacePath();
    HidDevicePath path;
    path.devicePath = interfacePath.c_str();
    std::vector<GloData> out(kGloRecordCapacity);
    int count = -1;
    EXPECT_FALSE(DynamicCreateGloInstance(0)->GloHidGetAllData(path, out.data(), &count));
    EXPECT_EQ(count, -1);
    DynamicReleaseGloIns();
  }
  ::unsetenv("TRELM_DEVICE_TABLE");

  sim::BtAdapterSim adapter;
  auto meter = std::make_shared<sim::HealthBtDevice>(sim::HealthKind::Glucose);
  sim::InstallGlucoseRecords(meter->Device(), sim::GlucoseSeries(10));
  adapter.Connect(meter, 0);
  adapter.InjectFault(sim::BtFault::LinkLost, 1);  // after the link order
  ASSERT_TRUE(adapter.Start(26));
  std::vector<GloData> out(kGloRecordCapacity);
  int count = -1, port = 26;
  EXPECT_EQ(DynamicCreateGloInstance(0)->GloHBlueGetAllData(&port, out.data(), &count), 2);
  EXPECT_EQ(count, -1);
  DynamicReleaseGloIns();
}

}  // namespace
