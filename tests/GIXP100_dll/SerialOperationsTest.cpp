/*
 * Exercises the library's single orders against a simulated pedometer: identity, settings and
 * clock, step periods, prescription, saves and the D1 and switch flags. Values are written and
 * read back, and sometimes checked in the simulator's own state. The device's command log shows
 * the conversation, which opens with connect start (0x20), carries one order and normally closes
 * with connect end (0x24). Faults and refusals then show where that conversation stops and that
 * the port is free afterwards. SerialOperations starts on an RX488, and EachSerialModel repeats
 * the main round trips on the whole model list.
 */
#include "PedometerFixture.h"

namespace {

class SerialOperations : public PedometerTest {
 protected:
  void SetUp() override { StartDevice("RX488", "0bd101"); }
};

TEST_F(SerialOperations, IdentityOfEachModel) {
  struct {
    const char* model;
    const char* firmware;
    const char* serial;
  } cases[] = {{"RX488", "0bd101", "009001002003004005006007"},
               {"RX968", "fbd603", "009001002003004005006007"},
               {"ZE400", "0bd101", "12345670@91234567"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.model);
    // Drops the device from SetUp or the previous pass first, library object before simulator,
    // because each new simulator takes the same COM port.
    TearDown();
    StartDevice(c.model, c.firmware);
    MachineInfo info{};
    ASSERT_TRUE(op_->GetMachineInfo(kCom, &info));
    EXPECT_EQ(std::string(info.firmwareVersion), std::string("PEDO/") + c.model + "/" + c.firmware);
    EXPECT_STREQ(info.productionDate, "150304");
    EXPECT_STREQ(info.serialNumber, c.serial);
  }
}

TEST_F(SerialOperations, InitialDataAndClock) {
  CommHosuInitInfo info{};
  ASSERT_TRUE(op_->GetInitData(kCom, &info));
  EXPECT_EQ(info.weight, 60);
  EXPECT_EQ(info.stepwith, 70);
  EXPECT_EQ(info.goalStepNum, 8000);
  EXPECT_STREQ(info.initDate, "2015/03/04");
  EXPECT_STREQ(info.initTime, "10:16:05");

  // Both clock texts empty: the settings change, the clock stays.
  CommHosuInitInfo settings{};
  settings.weight = 72;
  settings.stepwith = 16;  // 0x10: stuffed on the wire
  // The device keeps the goal in thousands, so 12000 is held as 12.
  settings.goalStepNum = 12000;
  ASSERT_TRUE(op_->SetInitData(kCom, settings));
  device_->With([](sim::PedometerState& s) {
    EXPECT_EQ(s.weight, 72);
    EXPECT_EQ(s.stepWidth, 16);
    EXPECT_EQ(s.goalThousands, 12);
    // Element 3 is the hour, still 10 from the starting clock of 10:16:05.
    EXPECT_EQ(s.clock[3], 10);
  });
  std::strcpy(settings.initDate, "2016/01/02");
  std::strcpy(settings.initTime, "03:04:05");
  ASSERT_TRUE(op_->SetInitData(kCom, settings));
  CommHosuInitInfo back{};
  ASSERT_TRUE(op_->GetInitData(kCom, &back));
  EXPECT_STREQ(back.initDate, "2016/01/02");
  EXPECT_STREQ(back.initTime, "03:04:05");

  // Only one clock text: nothing is sent.
  device_->ClearLog();
  // The date is still set from above. The call fails before connect start, so the command log
  // stays empty.
  std::strcpy(settings.initTime, "");
  EXPECT_FALSE(op_->SetInitData(kCom, settings));
  EXPECT_TRUE(device_->Commands().empty());
}

TEST_F(SerialOperations, PeriodsAndD1Flag) {
  DAY3NIGHT4 periods{};
  ASSERT_TRUE(op_->GetDay3Night4(kCom, &periods));
  EXPECT_STREQ(periods.morningBegin, "6");
  EXPECT_STREQ(periods.eveningEnd, "19");
  EXPECT_EQ(periods.morningStepNum, 3000);
  std::strcpy(periods.morningBegin, "5");
  std::strcpy(periods.morningEnd, "7");
  // Above 65535, so a field cut to 16 bits would come back as 34464.
  periods.morningStepNum = 100000;
  ASSERT_TRUE(op_->SetDay3Night4(kCom, periods));
  // Read into a zeroed structure, so the values compared below can only match if the call filled
  // them in.
  DAY3NIGHT4 back{};
  ASSERT_TRUE(op_->GetDay3Night4(kCom, &back));
  EXPECT_STREQ(back.morningBegin, "5");
  EXPECT_STREQ(back.morningEnd, "7");
  EXPECT_EQ(back.morningStepNum, 100000);

  int d1 = -1;
  ASSERT_TRUE(op_->GetMorvekD1(kCom, &d1));
  EXPECT_EQ(d1, 0);
  ASSERT_TRUE(op_->SetMorvekD1(kCom, 1));
  ASSERT_TRUE(op_->GetMorvekD1(kCom, &d1));
  EXPECT_EQ(d1, 1);
}

TEST_F(SerialOperations, PrescriptionAndSwitch) {
  PrescriptionInfo p{};
  ASSERT_TRUE(op_->GetPrescription(kCom, &p));
  EXPECT_EQ(p.recipenumber, 10);
  EXPECT_EQ(p.tasks[0].executedtime, 30);
  EXPECT_EQ(p.taskCount, 1);
  // Both bytes are 0x10, the value that is stuffed on the wire, as is scopeStart 16 below; each
  // must come back as a single byte.
  p.recipenumber = 0x1010;
  p.tasks[1].executedtime = 45;
  p.tasks[1].minstrength = 100;
  p.tasks[1].scopeStart = 16;
  p.taskCount = 2;
  // Does not fit one byte: cut to 8 bits it would read 44.
  p.recipeParamB = 300;
  ASSERT_TRUE(op_->SetPrescription(kCom, p));
  PrescriptionInfo back{};
  ASSERT_TRUE(op_->GetPrescription(kCom, &back));
  EXPECT_EQ(back.recipenumber, 0x1010);
  EXPECT_EQ(back.tasks[1].executedtime, 45);
  EXPECT_EQ(back.tasks[1].minstrength, 100);
  EXPECT_EQ(back.tasks[1].scopeStart, 16);
  EXPECT_EQ(back.taskCount, 2);
  EXPECT_EQ(back.recipeParamB, 300);

  int port = kCom, on = -1;
  ASSERT_TRUE(op_->GetPresSwitchStat(&port, &on));
  EXPECT_EQ(on, 0);
  on = 1;
  ASSERT_TRUE(op_->SetPresSwitchStat(&port, &on));
  // Overwrites the 1 just sent, or a read that leaves the variable alone would pass.
  on = -1;
  ASSERT_TRUE(op_->GetPresSwitchStat(&port, &on));
  EXPECT_EQ(on, 1);
}

TEST_F(SerialOperations, RejectedPrescriptionSendsNoConnectEnd) {
  device_->With([](sim::PedometerState& s) { s.acceptPrescription = false; });
  EXPECT_FALSE(op_->SetPrescription(kCom, PrescriptionInfo{}));
  EXPECT_EQ(device_->Commands(), (std::vector<int>{0x20, 0x3E}));
  EXPECT_TRUE(Logged("CComOperationBase::SetPrescription中m_readBuffer[4] == 0"));
}

TEST_F(SerialOperations, WarrantyAddressesAndSaves) {
  char date[64] = "";
  ASSERT_TRUE(op_->GetWarrantyDate(kCom, date));
  EXPECT_STREQ(date, "2016/03/04");
  int day = -1, hour = -1, third = -1;
  ASSERT_TRUE(op_->GetCurrentDayAndHourAddress(kCom, &day, &hour, &third));
  EXPECT_EQ(day, 3);
  EXPECT_EQ(hour, 77);
  EXPECT_EQ(third, 1);
  device_->ClearLog();
  EXPECT_TRUE(op_->SaveDayData(kCom));
  EXPECT_TRUE(op_->SaveHourData(kCom));
  EXPECT_TRUE(op_->SavePrescriptionMorvek(kCom));
  // Each save is a whole conversation of its own: connect start, the save, connect end.
  EXPECT_EQ(device_->Commands(), (std::vector<int>{0x20, 0x40, 0x24, 0x20, 0x42, 0x24, 0x20, 0x46, 0x24}));
}

TEST_F(SerialOperations, SilentDeviceTimesOut) {
  // The device answers connect start, then stays silent: time-out line, connect end, false.
  device_->SetFault({sim::Fault::Silence, 0x30, 0, 1});
  CommHosuInitInfo info{};
  // A marker: the device holds 60, so 55 after the failure shows the caller's structure was left
  // alone, and 60 further down shows a real read.
  info.weight = 55;
  EXPECT_FALSE(op_->GetInitData(kCom, &info));
  EXPECT_EQ(info.weight, 55);
  EXPECT_EQ(device_->Commands(), (std::vector<int>{0x20, 0x30, 0x24}));
  EXPECT_TRUE(Logged("CComOperationBase::GetInitData通信超时"));

  // Saves end without connect end; the next operation opens the port again.
  device_->ClearLog();
  device_->SetFault({sim::Fault::Silence, 0x40, 0, 1});
  EXPECT_FALSE(op_->SaveDayData(kCom));
  EXPECT_EQ(device_->Commands(), (std::vector<int>{0x20, 0x40}));
  EXPECT_TRUE(op_->GetInitData(kCom, &info));
  EXPECT_EQ(info.weight, 60);

  // No answer to connect start: nothing else is sent.
  device_->ClearLog();
  device_->SetFault({sim::Fault::Silence, 0x20, 0, -1});
  // The weight field only lends its int as the place for the flag.
  EXPECT_FALSE(op_->GetMorvekD1(kCom, &info.weight));
  EXPECT_EQ(device_->Commands(), (std::vector<int>{0x20}));
}

// An order that fails lets go of the port, whatever step it failed at: the port is open
// to the next object that asks (another library's identification of the device plugged
// in there), which the lock a held port keeps would refuse at once.
TEST_F(SerialOperations, AFailedOrderLetsGoOfThePort) {
  struct Case {
    const char* name;
    sim::FaultPlan fault;
    bool refuse;  // the device refuses the prescription
    // A plain function pointer, which the lambdas below convert to because they capture nothing;
    // kCom is a constant and needs no capture.
    bool (*order)(IComOperation&);
  };
  static const auto initData = [](IComOperation& op) {
    CommHosuInitInfo info{};
    return op.GetInitData(kCom, &info);
  };
  static const auto prescription = [](IComOperation& op) { return op.SetPrescription(kCom, PrescriptionInfo{}); };
  static const auto save = [](IComOperation& op) { return op.SaveDayData(kCom); };
  const Case cases[] = {
      {"no answer to connect start", {sim::Fault::Silence, 0x20, 0, 1}, false, initData},
      {"no answer to the order", {sim::Fault::Silence, 0x3E, 0, 1}, false, prescription},
      {"no answer to connect end", {sim::Fault::Silence, 0x24, 0, 1}, false, initData},
      {"the order refused", {}, true, prescription},
      {"no answer to a save", {sim::Fault::Silence, 0x40, 0, 1}, false, save},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both the fault and the acceptance are set on every pass, so a refusal does not carry over
    // into the next case. Each fault plan here spoils one reply, which leaves the device answering
    // when the second object asks.
    device_->SetFault(c.fault);
    device_->With([&](sim::PedometerState& s) { s.acceptPrescription = !c.refuse; });
    EXPECT_FALSE(c.order(*op_));
    // A separate object, because op_ itself could succeed through a handle it still held.
    CComOperation400 next;
    MachineInfo info{};
    EXPECT_TRUE(next.GetMachineInfo(kCom, &info)) << "the port is still held";
  }
}

TEST_F(SerialOperations, MissingPortFails) {
  CommHosuInitInfo info{};
  MachineInfo identity{};
  // COM 9, where this fixture starts no device.
  EXPECT_FALSE(op_->GetInitData(kCom + 2, &info));
  EXPECT_FALSE(op_->GetMachineInfo(kCom + 2, &identity));
}

// The identity reply is checked more strictly than day packets: a bad checksum or one stray byte
// fails it, while a day download completes with either. The last case has no fault and shows that
// four failures in a row leave the object usable.
TEST_F(SerialOperations, IdentityFaults) {
  struct {
    sim::Fault fault;
    bool ok;
  } cases[] = {{sim::Fault::BadChecksum, false},
               {sim::Fault::StrayLeadingByte, false},
               {sim::Fault::HalfReply, false},
               {sim::Fault::Silence, false},
               {sim::Fault::None, true}};
  for (auto& c : cases) {
    device_->SetFault({c.fault, 0x12, 0, 1});
    MachineInfo info{};
    EXPECT_EQ(op_->GetMachineInfo(kCom, &info), c.ok) << static_cast<int>(c.fault);
  }
}

// What the client writes and reads back on every serial model.
class EachSerialModel : public PedometerTest, public ::testing::WithParamInterface<SerialModelCase> {};

TEST_P(EachSerialModel, SettingsClockPeriodsPrescriptionAndSwitch) {
  StartDevice(GetParam().model, GetParam().firmware);
  MachineInfo identity{};
  ASSERT_TRUE(op_->GetMachineInfo(kCom, &identity));
  EXPECT_EQ(std::string(identity.firmwareVersion),
            std::string("PEDO/") + GetParam().model + "/" + GetParam().firmware);

  CommHosuInitInfo init{};
  init.weight = 81;
  init.stepwith = 75;
  init.goalStepNum = 10000;
  std::strcpy(init.initDate, "2016/12/31");
  std::strcpy(init.initTime, "23:59:58");
  ASSERT_TRUE(op_->SetInitData(kCom, init));
  CommHosuInitInfo initBack{};
  ASSERT_TRUE(op_->GetInitData(kCom, &initBack));
  EXPECT_EQ(initBack.weight, 81);
  EXPECT_EQ(initBack.stepwith, 75);
  EXPECT_EQ(initBack.goalStepNum, 10000);
  EXPECT_STREQ(initBack.initDate, "2016/12/31");
  // Compared to the second, so the simulator's clock must stand still between the set and this
  // read.
  EXPECT_STREQ(initBack.initTime, "23:59:58");

  DAY3NIGHT4 periods{};
  std::strcpy(periods.morningBegin, "7");
  std::strcpy(periods.morningEnd, "9");
  periods.morningStepNum = 4000;
  std::strcpy(periods.eveningBegin, "17");
  std::strcpy(periods.eveningEnd, "20");
  // All three bytes are 0x10, so each one is stuffed; losing or doubling one would change the
  // number.
  periods.eveningStepNum = 0x101010;
  ASSERT_TRUE(op_->SetDay3Night4(kCom, periods));
  DAY3NIGHT4 periodsBack{};
  ASSERT_TRUE(op_->GetDay3Night4(kCom, &periodsBack));
  EXPECT_STREQ(periodsBack.morningBegin, "7");
  EXPECT_STREQ(periodsBack.eveningEnd, "20");
  EXPECT_EQ(periodsBack.morningStepNum, 4000);
  EXPECT_EQ(periodsBack.eveningStepNum, 0x101010);

  PrescriptionInfo p{};
  p.recipenumber = 33;
  // Each of the eight tasks gets its own value, 0 to 35 in steps of 5, so swapped or shifted tasks
  // show.
  for (int t = 0; t < 8; ++t) p.tasks[t].executedtime = 5 * t;
  p.taskCount = 8;
  ASSERT_TRUE(op_->SetPrescription(kCom, p));
  PrescriptionInfo pBack{};
  ASSERT_TRUE(op_->GetPrescription(kCom, &pBack));
  EXPECT_EQ(pBack.recipenumber, 33);
  for (int t = 0; t < 8; ++t) EXPECT_EQ(pBack.tasks[t].executedtime, 5 * t);
  EXPECT_EQ(pBack.taskCount, 8);

  int port = kCom, on = 1;
  ASSERT_TRUE(op_->SetPresSwitchStat(&port, &on));
  on = -1;
  ASSERT_TRUE(op_->GetPresSwitchStat(&port, &on));
  EXPECT_EQ(on, 1);
}

INSTANTIATE_TEST_SUITE_P(AllSerialModels, EachSerialModel, ::testing::ValuesIn(kSerialModels), ModelCaseName);

}  // namespace
