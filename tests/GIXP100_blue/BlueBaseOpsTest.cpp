/*
 * Runs the adapter-based pedometer operations against simulated devices and checks both what the
 * caller gets back and what the device received. The fixture starts an adapter with one device on
 * kLink, so a call travels through the COM port to that device and its reply comes back the same
 * way. In the exchange tests 1 means success, 0 no usable answer and -1 a lost or wrong link;
 * SetDisplayModeBlue differs, giving 0 even when answered. The last test needs no adapter and
 * checks which class the factory makes for a type number.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "AdapterFixture.h"
#include "TestMachine.h"
#include "BluePedometers.h"
#include "ComOperation988.h"
#include "ComOperationBlueSteps.h"

namespace {

class BlueBaseOps : public AdapterTest {
 protected:
  void SetUp() override {
    // The base SetUp must come first: it sets the device-table folder and the time scale that the
    // adapter started below relies on.
    AdapterTest::SetUp();
    device_ = std::make_shared<sim::Rx868Device>(sim::Rx868Kind::Rx868Newer);
    Start(device_);
  }
  std::shared_ptr<sim::Rx868Device> device_;
  CComOperation868 op_;
};

TEST_F(BlueBaseOps, SettingsClockAndPrescriptionRoundTrip) {
  const MachineInfo newer = Machine("RX868", "01.02.05");
  GixConfigInfo config{};
  ASSERT_EQ(op_.GetConfigPara(kCom, newer, &config, kLink), 1);
  EXPECT_EQ(config.goalStepNum, 8000);
  EXPECT_STREQ(config.eveningBegin, "18");
  // 70000 is 0x11170, so a two-byte field would bring back 4464 and the check on the device would
  // fail.
  config.morningStepNum = 70000;  // needs the newer layout's three bytes
  config.weight = 72;
  ASSERT_EQ(op_.SetConfigPara(kCom, newer, config, kLink), 1);
  EXPECT_EQ(device_->Requests().back().size(), 20u);  // 25-byte frame less the adapter header
  EXPECT_EQ(device_->Common().morningGoal, 70000);
  EXPECT_EQ(device_->Common().weight, 72);

  ASSERT_EQ(op_.SetDataAndTime(kCom, "2024/02/29", "23:59:58", kLink), 1);
  char date[64] = {}, time[64] = {};
  ASSERT_EQ(op_.GetDataAndTime(kCom, date, time, kLink), 1);
  EXPECT_STREQ(date, "2024/02/29");
  EXPECT_STREQ(time, "23:59:58");
  EXPECT_EQ(op_.SetDataAndTime(kCom, "2024-02-29", "23:59:58", kLink), 0);  // unreadable: nothing sent

  PrescriptionInfo p{};
  p.recipenumber = 321;
  p.tasks[0].executedtime = 30;
  p.tasks[1].executedtime = 45;
  p.tasks[1].scopeStart = 9;
  p.taskCount = 2;
  ASSERT_EQ(op_.SetPrescriptionBlue(kCom, p, kLink), 1);
  PrescriptionInfo back{};
  ASSERT_EQ(op_.GetPrescriptionBlue(kCom, &back, kLink), 1);
  EXPECT_EQ(back.recipenumber, 321);
  EXPECT_EQ(back.tasks[0].executedtime, 30);
  EXPECT_EQ(back.tasks[1].executedtime, 45);
  EXPECT_EQ(back.tasks[1].scopeStart, 9);
  EXPECT_EQ(back.taskCount, 2);

  MachineInfo info{};
  ASSERT_EQ(op_.GetSerialNumBlue(kCom, &info, kLink), 1);
  // Eight serial bytes, 1 to 8, printed as three decimal digits apiece.
  EXPECT_STREQ(info.serialNumber, "001002003004005006007008");
  float volts = 0;
  ASSERT_EQ(op_.GetElectricityBlue(kCom, kLink, volts), 1);
  EXPECT_FLOAT_EQ(volts, 3.241f);
  EXPECT_EQ(op_.ClearDataBlue(kCom, kLink), 1);
  EXPECT_EQ(op_.SetDisplayModeBlue(kCom, 2, kLink), 0);  // answered, still 0
  // Since the setter's 0 can't show success, reading the mode back is what proves that the write
  // arrived.
  int mode = -1;
  ASSERT_EQ(op_.GetDisplayModeBlue(kCom, mode, kLink), 1);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(op_.ConnectEndBlue(kCom, kLink), 1);
}

TEST_F(BlueBaseOps, OlderFirmwareSendsTheShortParameterFrame) {
  ASSERT_EQ(op_.SetConfigPara(kCom, Machine("RX868", "01.02.03"), GixConfigInfo{}, kLink), 1);
  EXPECT_EQ(device_->Requests().back().size(), 18u);  // 23 bytes on the line
}

TEST_F(BlueBaseOps, LinkLostNoticeSilenceAndNoPort) {
  // Starting at -1 shows that both values are really written, even before a download has run.
  int percent = -1, kind = -1;
  EXPECT_TRUE(op_.GetReadProgress(percent, kind));
  EXPECT_EQ(percent, 0);
  EXPECT_EQ(kind, 0);

  // The silence swallows a single exchange: the first call below fails and the next one succeeds
  // without any reset.
  adapter_.InjectFault(sim::BtFault::Silence);
  char date[64], time[64];
  EXPECT_EQ(op_.GetDataAndTime(kCom, date, time, kLink), 0);
  EXPECT_EQ(op_.GetDataAndTime(kCom, date, time, kLink), 1);  // the adapter answers again

  EXPECT_EQ(op_.GetDataAndTime(kCom + 1, date, time, kLink), 0);  // no such port

  // Unlike the silence, a lost link persists: three different operations in a row report -1 after
  // one injection.
  adapter_.InjectFault(sim::BtFault::LinkLost);
  EXPECT_EQ(op_.GetDataAndTime(kCom, date, time, kLink), -1);
  EXPECT_EQ(op_.SetDisplayModeBlue(kCom, 1, kLink), -1);
  float volts = 0;
  EXPECT_EQ(op_.GetElectricityBlue(kCom, kLink, volts), -1);
}

// The device sits on link 5; asking for link 6 on the same open port gives -1, not the 0 of a
// silent device.
TEST_F(BlueBaseOps, AnotherLinkGetsTheNotice) {
  float volts = 0;
  EXPECT_EQ(op_.GetElectricityBlue(kCom, kLink + 1, volts), -1);
}

class Rx988Ops : public AdapterTest {};

TEST_F(Rx988Ops, BindSavesAndCounters) {
  auto device = std::make_shared<sim::Rx988Device>();
  // No day or hour records, just the two counters, 7 and 300, that are read back below.
  device->SetRecords({}, {}, 7, 300);
  Start(device);
  CComOperation988 op;
  ASSERT_EQ(op.SetBind988(kCom, 1), 1);
  bool bound = false;
  ASSERT_EQ(op.GetBind988(kCom, bound), 1);
  EXPECT_TRUE(bound);
  EXPECT_EQ(op.SaveDayData988(kCom, 0), 1);
  EXPECT_EQ(op.SaveHourData988(kCom, 0), 1);
  EXPECT_EQ(device->Saves(0x40), 1);
  EXPECT_EQ(device->Saves(0x42), 1);
  int days = -1, hours = -1;
  ASSERT_EQ(op.GetDayHourPackageBlue(kCom, days, hours), 1);
  EXPECT_EQ(days, 7);
  EXPECT_EQ(hours, 300);
  adapter_.InjectFault(sim::BtFault::LinkLost);
  EXPECT_EQ(op.GetBind988(kCom, bound), -1);
}

}  // namespace

#include <typeinfo>

#include "ComOperation442.h"
#include "FactoryOperation.h"

namespace {

TEST(BlueFactory, AdapterTypesMakeTheirClasses) {
  struct Case {
    int type;
    // A type_info can't be copied, so the case keeps a reference; the object that typeid names
    // lives until the program ends.
    const std::type_info& expected;
  } cases[] = {{12, typeid(CComOperation868)},
               {13, typeid(CComOperation862)},
               {14, typeid(CComOperation862)},
               {15, typeid(CComOperation988)},
               {16, typeid(CComOperation442)}};
  for (const Case& c : cases) {
    IComOperation* op = CFactoryOperation::CreateInstance(static_cast<GIXTYPE>(c.type));
    // A null must stop the test here, because typeid on a dereferenced null pointer throws
    // std::bad_typeid.
    ASSERT_NE(op, nullptr) << c.type;
    EXPECT_EQ(typeid(*op), c.expected) << c.type;
  }
  // Comes after the last use of the pointers, which the loop itself never deletes.
  CFactoryOperation::Release();
}

}  // namespace
