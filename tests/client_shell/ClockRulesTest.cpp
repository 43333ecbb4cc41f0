// The pedometer clock rules of the time page: how a clock change lies against the hour
// and day records (days run from 02:00), the new-generation models, and the packet
// completion written to a simulated serial pedometer.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <unistd.h>

#include "ClockRules.h"
#include "FactoryOperation.h"
#include "PacketCompletion.h"
#include "SerialPedometer.h"
#include "platform/win/Clock.h"
#include "testkit/sim/common/DeviceActivity.h"

namespace {

// A local wall-clock moment.
std::int64_t At(int y, int mo, int d, int h, int mi = 0, int s = 0) {
  std::tm tm{};
  tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = s;
  // A negative tm_isdst makes mktime work out whether summer time applies on that date. The zero
  // left by tm{} would claim standard time and could shift a summer moment by an hour.
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm));
}

// The expected class is 0 while both moments share an hour, 1 when the hour changes inside one
// pedometer day, and 2 when the pedometer day changes; direction does not matter. Taking two hours
// off both moments shows the day: 23:30 to 01:30 becomes 21:30 to 23:30 on one date, so 1, while
// 01:00 to 01:30 the next day becomes 23:00 on the 4th and 23:30 on the 5th, so 2 although the
// clock hour is the same.
TEST(ClockRules, ClassifyClockChange) {
  struct Case {
    const char* name;
    std::int64_t from, to;
    int expected;
  } cases[] = {
      {"equal", At(2024, 3, 5, 10, 15), At(2024, 3, 5, 10, 15), 0},
      {"same hour", At(2024, 3, 5, 10, 15), At(2024, 3, 5, 10, 45), 0},
      {"later hour, same day", At(2024, 3, 5, 10), At(2024, 3, 5, 11), 1},
      {"02:00 to 03:00", At(2024, 3, 5, 2), At(2024, 3, 5, 3), 1},
      {"01:59:59 to 02:00:00", At(2024, 3, 5, 1, 59, 59), At(2024, 3, 5, 2), 2},
      {"01:30 to 02:30", At(2024, 3, 5, 1, 30), At(2024, 3, 5, 2, 30), 2},
      {"23:30 to 01:30 next day", At(2024, 3, 5, 23, 30), At(2024, 3, 6, 1, 30), 1},
      {"23:00 to 02:30 next day", At(2024, 3, 5, 23), At(2024, 3, 6, 2, 30), 2},
      {"01:00 to 01:30 next day", At(2024, 3, 5, 1), At(2024, 3, 6, 1, 30), 2},
      {"two days later", At(2024, 3, 5, 23), At(2024, 3, 7, 1), 2},
      {"across a month end", At(2024, 2, 29, 23), At(2024, 3, 1, 1), 1},
      {"earlier hour, same day", At(2024, 3, 5, 11), At(2024, 3, 5, 10), 1},
      {"earlier, same hour", At(2024, 3, 5, 10, 45), At(2024, 3, 5, 10, 15), 0},
      {"02:30 back to 01:30", At(2024, 3, 5, 2, 30), At(2024, 3, 5, 1, 30), 2},
      {"01:00 back to 23:00 the day before", At(2024, 3, 5, 1), At(2024, 3, 4, 23), 1},
      {"03:00 back to 23:00 the day before", At(2024, 3, 5, 3), At(2024, 3, 4, 23), 2},
      {"two days earlier", At(2024, 3, 5, 1), At(2024, 3, 3, 23), 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyClockChange(c.from, c.to), c.expected) << c.name;
    // The two functions must agree: a 02:00 boundary is crossed exactly when the class is 2.
    EXPECT_EQ(CrossesTwoOClock(c.from, c.to), c.expected == 2) << c.name;
  }
}

// Four models count as new whatever their firmware, even an empty one. RX868 depends on the last
// firmware part: 04 is old, 05 and 12 are new, and a missing or non-numeric part counts as old.
// Other models stay old even at 09.
TEST(ClockRules, NewGenerationModels) {
  struct Case {
    const char* model;
    const char* firmware;
    bool newer;
  } cases[] = {
      {"RX862", "01.00.01", true}, {"RX852", "", true},          {"RX988", "01.00.00", true},
      {"RX442", "01.02.03", true}, {"RX868", "01.00.05", true},  {"RX868", "01.00.04", false},
      {"RX868", "01.00.12", true}, {"RX868", "01.00", false},    {"RX868", "01.00.x5", false},
      {"RX468", "01.00.09", false}, {"ZE400", "01.00.09", false},
  };
  for (const Case& c : cases) {
    MachineInfo info{};
    std::strcpy(info.model, c.model);
    std::strcpy(info.firmwareVersion, c.firmware);
    EXPECT_EQ(IsNewGenerationPedometer(info), c.newer) << c.model << " " << c.firmware;
  }
}

// Each test gets its own simulated pedometer and an operation object made for the same model. The
// tests write through the operation and then judge the result from the device's side, by its
// command log and its clock.
class PacketCompletion : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The simulator registers in a device table of this process's own.
    char folder[] = "/tmp/trelm-clock-XXXXXX";
    // mkdtemp fills in the X's in place, so the folder name has to be a writable array. The
    // variables below must be set before the first simulator starts.
    ASSERT_NE(::mkdtemp(folder), nullptr);
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) ::setenv(name, folder, 1);
    ::unsetenv("TRELM_DEVICE_TABLE");
    std::filesystem::create_directories(std::string(folder) + "/Trelm_New");
    plat::SetTimeScale(0.25);
  }
  void SetUp() override {
    // The model and identifier must be known to the simulator, because the lookup result is
    // dereferenced at once. The same pair picks the operation's type below, which keeps both ends
    // on one protocol.
    device_ = std::make_unique<sim::SerialPedometer>(*sim::FindSimModel("RX468", "0bd404"), "0bd404");
    ASSERT_TRUE(device_->Start(kCom));
    op_ = CFactoryOperation::CreateInstance(static_cast<GIXTYPE>(sim::FindSimModel("RX468", "0bd404")->gixType));
    ASSERT_NE(op_, nullptr);
  }
  // This runs before the fixture's members are destroyed, so the operation is released while the
  // simulated device still exists.
  void TearDown() override { CFactoryOperation::Release(); }

  static CommHosuInitInfo Current(const char* date, const char* time) {
    CommHosuInitInfo record{};
    std::strcpy(record.initDate, date);
    std::strcpy(record.initTime, time);
    record.weight = 61, record.stepwith = 72, record.goalStepNum = 9000;
    return record;
  }
  // Every entry has the same value, so only the size tells anything: how many 0x32 commands the
  // device logged since the last ClearLog.
  std::vector<int> ClockWrites() {
    std::vector<int> writes;
    for (int command : device_->Commands())
      if (command == 0x32) writes.push_back(command);
    return writes;
  }
  std::vector<int> Clock() {
    return device_->With([](sim::PedometerState& s) { return std::vector<int>(s.clock, s.clock + 6); });
  }

  static constexpr unsigned kCom = 7;
  // Program time runs only while the pedometer has answered: a write that fails does so
  // on the device's silence, not on a loaded machine.
  sim::PacedClock paced_;
  // Declared after paced_, so it is destroyed first and the paced clock outlives the device.
  std::unique_ptr<sim::SerialPedometer> device_;
  IComOperation* op_ = nullptr;
};

// Mode 1 closes the hour, mode 2 closes the hour and then the day, and mode 0 succeeds without
// writing. Clock() shows only the last write: at 02:00 in mode 2 the hour record for 02:59:59 on
// the 5th is overwritten by 01:59:59 on the 6th. An invalid date, time or mode returns 0 before
// anything reaches the device.
TEST_F(PacketCompletion, WritesTheEndOfTheHourAndOfThePedometerDay) {
  struct Case {
    const char* name;
    int mode;
    const char* date;
    const char* time;
    int result;
    size_t writes;
    std::vector<int> clock;  // yy MM dd hh mm ss after the last write
  } cases[] = {
      {"nothing to do", 0, "2024/03/05", "23:10:00", 1, 0, {15, 3, 4, 10, 16, 5}},
      {"hour at 23:10", 1, "2024/03/05", "23:10:00", 1, 1, {24, 3, 5, 23, 59, 59}},
      {"day at 01:30: the same date", 2, "2024/03/05", "01:30:00", 1, 2, {24, 3, 5, 1, 59, 59}},
      {"day at 02:00: the next date", 2, "2024/03/05", "02:00:00", 1, 2, {24, 3, 6, 1, 59, 59}},
      {"day at the month's end", 2, "2024/02/29", "22:00:00", 1, 2, {24, 3, 1, 1, 59, 59}},
      {"month 13", 2, "2024/13/05", "10:00:00", 0, 0, {15, 3, 4, 10, 16, 5}},
      {"hour 24", 1, "2024/03/05", "24:00:00", 0, 0, {15, 3, 4, 10, 16, 5}},
      {"another mode", 3, "2024/03/05", "10:00:00", 0, 0, {15, 3, 4, 10, 16, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the same old clock, so a case that writes nothing is recognised by
    // finding it unchanged, and no earlier case's write can pass for its own.
    device_->With([](sim::PedometerState& s) {
      const int start[6] = {15, 3, 4, 10, 16, 5};
      std::copy(start, start + 6, s.clock);
    });
    device_->ClearLog();
    EXPECT_EQ(AccordingNumSetGix(op_, c.mode, static_cast<int>(kCom), Current(c.date, c.time)), c.result);
    EXPECT_EQ(ClockWrites().size(), c.writes);
    EXPECT_EQ(Clock(), c.clock);
    // The settings travel with the clock.
    if (c.writes) { EXPECT_EQ(device_->With([](sim::PedometerState& s) { return s.weight; }), 61); }
  }
}

TEST_F(PacketCompletion, AFailedHourWriteWritesNoDay) {
  // The pedometer takes the hour record but its answer never comes.
  device_->SetFault({sim::Fault::Silence, 0x32, 0, -1});
  device_->ClearLog();
  EXPECT_EQ(AccordingNumSetGix(op_, 2, static_cast<int>(kCom), Current("2024/03/05", "10:00:00")), 0);
  device_->SetFault({});
  EXPECT_EQ(ClockWrites().size(), 1u) << "no day record after the failed hour";
  // The clock stands at the end of the hour, not at 01:59:59 on the 6th, which is where the day
  // record would have put it.
  EXPECT_EQ(Clock(), (std::vector<int>{24, 3, 5, 10, 59, 59}));
}

}  // namespace
