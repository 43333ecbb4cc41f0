// The HID orders against the RX442 double, in the old and the new protocol: every order
// opens the device itself, sends its frame and parses the reply; faults end in the order's
// failure value and a report that is not the answer is never parsed as one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DataConverter.h"
#include "FactoryOperation.h"
#include "GixType.h"
#include "IComOperation.h"
#include "GixRecords.h"
#include "HidDevicePath.h"
#include "ZolviHidGixPulicOrder.h"
#include "DeviceActivity.h"
#include "platform/win/Clock.h"
#include "Rx442Prescription.h"
#include "testkit/sim/rx442_hid/Rx442HidDouble.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using sim::Rx442Fault;
using sim::Rx442HidDouble;
using sim::Rx442Protocol;

// The order class is the base of every operation object; the HID orders need nothing more.
class HidOrders : public CZolviHidGixPulicOrder {
 public:
  using CZolviHidGixPulicOrder::m_readKind;
  using CZolviHidGixPulicOrder::m_readProgress;
};

// Eight hours in seconds, 8 * 3600: China's fixed offset from UTC, which has no summer time to
// allow for.
constexpr std::int64_t kChina = 28800;

// Turns a China wall-clock time into Unix seconds. timegm reads the fields as UTC, so the offset
// is taken off afterwards: 2024-03-05 00:00 becomes 2024-03-04 16:00 UTC. Neither step looks at
// the machine's own time zone. The year counts from 1900 and the month from 0, hence the two
// subtractions.
std::int64_t ChinaSeconds(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  std::tm t{};
  t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
  return static_cast<std::int64_t>(timegm(&t)) - kChina;
}

// The way back from ChinaSeconds: the offset is added first, and gmtime_r then splits the shifted
// value as if it were UTC. The result is eight digits such as 20240305, which fit the buffer with
// their terminator.
std::string ChinaDate(std::int64_t seconds) {
  std::time_t shown = static_cast<std::time_t>(seconds + kChina);
  std::tm t{};
  gmtime_r(&shown, &t);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d", &t);
  return text;
}

// Fixture run once per protocol. Each test gets its own folder, a started double and an order
// object set to the same protocol as the double, so a test body branches on NewProtocol() just
// where the two differ.
class HidOrdersTest : public ::testing::TestWithParam<Rx442Protocol> {
 protected:
  // The environment is pointed at the temporary folder before the double is built, so that
  // whatever reads these variables while it starts finds the test's folder and not the user's.
  void SetUp() override {
    char pattern[] = "/tmp/hid-orders-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and
    // is copied into folder_ after the call.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", folder_.c_str(), 1);
    ::setenv("HOME", folder_.c_str(), 1);
    ::setenv("TRELM_DEVICE_TABLE", (folder_ + "/table").c_str(), 1);
    // Program time runs only while the device has answered what it was sent, so a reply
    // window closes on the device's own lateness, never on a loaded machine's.
    plat::SetTimeScale(1.0);
    device_ = std::make_unique<Rx442HidDouble>(GetParam());
    ASSERT_TRUE(device_->Start());
    interfacePath_ = device_->InterfacePath();
    path_.hidKind = NewProtocol() ? 2 : 1;
    // devicePath borrows the characters of interfacePath_ and does not own them. A test that
    // assigns interfacePath_ again must set this pointer again too, or it may dangle.
    path_.devicePath = interfacePath_.c_str();
    // Cleared first and then set, the same sequence the factory test uses; the second call decides
    // the protocol.
    orders_.SetNewProtocol(false);
    orders_.SetNewProtocol(NewProtocol());
  }
  void TearDown() override {
    // The double goes before the folder, so that nothing it uses there is removed while it still
    // runs.
    device_.reset();
    fs::remove_all(folder_);
  }

  bool NewProtocol() const { return GetParam() == Rx442Protocol::New; }
  // Copies of the frames the double has received so far, oldest first, so back() is the latest.
  // Being a copy, the list does not grow with later orders.
  std::vector<Bytes> Commands() const {
    std::vector<Bytes> out;
    for (const Bytes& f : device_->Requests()) out.push_back(f);
    return out;
  }
  // The second byte of each frame, which is the command: {0x10, 0x16, 0x03, ...} gives 0x16. It
  // suits tests that care about which exchanges took place and not about their payload.
  std::vector<int> CommandBytes() const {
    std::vector<int> out;
    for (const Bytes& f : device_->Requests()) out.push_back(f[1]);
    return out;
  }

  std::string folder_;
  // Declared ahead of device_, so it is constructed before the double and destroyed after it.
  sim::PacedClock paced_;
  std::unique_ptr<Rx442HidDouble> device_;
  std::wstring interfacePath_;
  HidDevicePath path_;
  HidOrders orders_;
};

TEST_P(HidOrdersTest, IdentityTakesItsExchangesInOrder) {
  // Each serial byte should come out as three decimal digits, so 12 bytes give 36 characters: 9
  // becomes 009 and 255 stays 255. The values cover one, two missing and no missing digits of
  // padding.
  const std::uint8_t serial[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 255};
  device_->SetSerial(serial);
  MachineInfo info{};
  ASSERT_TRUE(orders_.GixHidUsbGetMachineInfo(path_, &info));
  EXPECT_STREQ(info.serialNumber, "000001002003004005006007008009100255");
  EXPECT_STREQ(info.deviceKind, "PEDO");
  EXPECT_STREQ(info.model, "RX442");
  if (NewProtocol()) {
    // The whole list is compared, so an extra, repeated or reordered exchange fails as well as a
    // missing one. The version parts below are in lower-case hex, four in the new protocol and
    // three in the old.
    EXPECT_EQ(CommandBytes(), (std::vector<int>{0x01, 0x02, 0x14}));
    EXPECT_STREQ(info.firmwareVersion, "01.00.02.0b");
  } else {
    EXPECT_EQ(CommandBytes(), (std::vector<int>{0x62, 0x12}));
    EXPECT_STREQ(info.firmwareVersion, "01.02.1a");
  }
}

TEST_P(HidOrdersTest, SettingsReadAndWritten) {
  sim::Rx442Settings s;
  // The device holds the daily goal in thousands and the switch as 0xAA for on; the order hands
  // them out as 12000 steps and 1.
  s.weight = 72, s.stepwith = 68, s.goalThousands = 12, s.displayMode = 3, s.presSwitch = 0xAA;
  s.morningBegin = 5, s.morningEnd = 7, s.morningGoal = 100000, s.eveningBegin = 19, s.eveningEnd = 21;
  s.eveningGoal = 2500;
  device_->SetSettings(s);
  GixConfigInfo c{};
  ASSERT_TRUE(orders_.GixHidUsbGetConfigInfo(path_, &c));
  EXPECT_EQ(c.weight, 72);
  EXPECT_EQ(c.stepwith, 68);
  EXPECT_EQ(c.goalStepNum, 12000);
  EXPECT_EQ(c.displayMode, 3);
  EXPECT_EQ(c.presSwitch, 1);
  EXPECT_STREQ(c.morningBegin, "5");
  EXPECT_STREQ(c.morningEnd, "7");
  // 100000 does not fit in 16 bits, so a goal cut to two bytes on its way would show here. The
  // 70000 written further down does the same for the evening goal.
  EXPECT_EQ(c.morningStepNum, 100000);
  EXPECT_STREQ(c.eveningEnd, "21");
  EXPECT_EQ(c.eveningStepNum, 2500);

  // The write starts from the configuration just read, with a few fields changed. Those left alone
  // have to survive the round trip, which the morning goal checks below.
  c.weight = 80, c.goalStepNum = 8000, c.presSwitch = 0;
  std::strcpy(c.eveningBegin, "17");
  ASSERT_TRUE(orders_.GixHidUsbSetConfigInfo(path_, c));
  // Read from the double itself and not through the read order, so a mistake made alike in writing
  // and reading cannot cancel out. The goal of 8000 steps must arrive as 8.
  sim::Rx442Settings now = device_->Settings();
  EXPECT_EQ(now.weight, 80);
  EXPECT_EQ(now.goalThousands, 8);
  EXPECT_EQ(now.eveningBegin, 17);
  EXPECT_EQ(now.morningGoal, 100000);
  // Off is 0x55 in the old frame and the field's low byte (0) in the new one.
  EXPECT_EQ(now.presSwitch, NewProtocol() ? 0x00 : 0x55);

  GixConfigInfo periods{};
  std::strcpy(periods.morningBegin, "6");
  std::strcpy(periods.morningEnd, "9");
  periods.morningStepNum = 4000;
  std::strcpy(periods.eveningBegin, "18");
  std::strcpy(periods.eveningEnd, "22");
  periods.eveningStepNum = 70000;
  ASSERT_TRUE(orders_.GixHidUsbSetDay3Night4(path_, &periods));
  // A second, zeroed record, so the values compared below must have come from the device's reply.
  GixConfigInfo back{};
  ASSERT_TRUE(orders_.GixHidUsbGetDay3Night4(path_, &back));
  EXPECT_STREQ(back.morningEnd, "9");
  EXPECT_EQ(back.morningStepNum, 4000);
  EXPECT_STREQ(back.eveningEnd, "22");
  EXPECT_EQ(back.eveningStepNum, 70000);
}

TEST_P(HidOrdersTest, PrescriptionSwitchFrames) {
  unsigned on = 1;
  ASSERT_TRUE(orders_.GixHidUsbSetPresSwitch(path_, &on));
  on = 0;
  ASSERT_TRUE(orders_.GixHidUsbSetPresSwitch(path_, &on));
  const auto sent = Commands();
  ASSERT_EQ(sent.size(), 2u);
  // Frame layout: 0x10, command, payload length, checksum, payload. The checksum is the sum of the
  // payload bytes: 0x01 + 0x03 + 0xAA = 0xAE, and with 0x55 for off it is 0x59. Both protocols
  // send the same frame here.
  EXPECT_EQ(sent[0], (Bytes{0x10, 0x16, 0x03, 0xAE, 0x01, 0x03, 0xAA}));
  EXPECT_EQ(sent[1], (Bytes{0x10, 0x16, 0x03, 0x59, 0x01, 0x03, 0x55}));
  // Neither 0 nor 1, so the 0 expected below must have been written by the order.
  int state = -1;
  ASSERT_TRUE(orders_.GixHidUsbGetPresSwitch(path_, &state));
  EXPECT_EQ(state, 0);
  on = 1;
  ASSERT_TRUE(orders_.GixHidUsbSetPresSwitch(path_, &on));
  ASSERT_TRUE(orders_.GixHidUsbGetPresSwitch(path_, &state));
  EXPECT_EQ(state, 1);
}

TEST_P(HidOrdersTest, ClockInTheProtocolsForm) {
  device_->SetClock(ChinaSeconds(2024, 3, 5, 10, 20, 30));
  char date[32] = "", time[32] = "";
  ASSERT_TRUE(orders_.GixHidUsbGetDateTime(path_, date, time));
  EXPECT_STREQ(date, "2024/03/05");
  EXPECT_STREQ(time, "10:20:30");

  ASSERT_TRUE(orders_.GixHidUsbSetDateTime(path_, "2025/01/02", "03:04:05"));
  // 03:04:05 in China is 19:04:05 UTC on the day before, so a missed offset would also show as a
  // wrong date.
  EXPECT_EQ(device_->Clock(), ChinaSeconds(2025, 1, 2, 3, 4, 5));
  const Bytes frame = Commands().back();
  if (NewProtocol()) {
    EXPECT_EQ(frame.size(), 9u);
    EXPECT_EQ(device_->TimeZone(), 8);
  } else {
    // The year goes out as 25 for 2025. The checksum 0x28 is 40, the sum of 0 + 25 + 1 + 2 + 3 + 4
    // + 5.
    EXPECT_EQ(frame, (Bytes{0x10, 0xF2, 0x07, 0x28, 0x00, 25, 1, 2, 3, 4, 5}));
  }
  ASSERT_TRUE(orders_.GixHidUsbGetDateTime(path_, date, time));
  EXPECT_STREQ(date, "2025/01/02");
  EXPECT_STREQ(time, "03:04:05");

  // Month 13 must be refused before anything is sent, so the count of requests is taken first and
  // compared after the failed order.
  const std::size_t before = device_->Requests().size();
  EXPECT_FALSE(orders_.GixHidUsbSetDateTime(path_, "2025/13/02", "03:04:05"));
  EXPECT_EQ(device_->Requests().size(), before) << "no frame for an impossible date";
}

TEST_P(HidOrdersTest, PrescriptionWrittenAndReadBack) {
  ASSERT_TRUE(orders_.GixHidUsbSetPrescription(path_, Rx442SamplePrescription()));
  // Checked before the read-back adds its own frames. A prescription takes four frames: the new
  // protocol repeats one command, the old one has a command for each part.
  EXPECT_EQ(CommandBytes(), NewProtocol() ? (std::vector<int>{0x16, 0x16, 0x16, 0x16})
                                          : (std::vector<int>{0x5A, 0x5B, 0x5C, 0x5D}));
  PrescriptionInfo back{};
  ASSERT_TRUE(orders_.GixHidUsbGetPrescription(path_, &back));
  ExpectRx442SamplePrescription(back);
}

TEST_P(HidOrdersTest, SmallOrders) {
  float volts = 0;
  ASSERT_TRUE(orders_.GixHidUsbGetVoltage(path_, &volts));
  // 3.1 has no exact float form, hence the tolerance.
  EXPECT_NEAR(volts, 3.1, 1e-5);
  int first = 0, second = 0;
  ASSERT_TRUE(orders_.GixHidUsbGetVoltageNew(path_, &first, &second));
  EXPECT_EQ(first, 4);
  EXPECT_EQ(second, 3);
  char maker[32] = "";
  device_->SetMaker(2);
  ASSERT_TRUE(orders_.GixHidUsbGetHardWare(path_, maker));
  EXPECT_STREQ(maker, "\xCE\xF7\xCC\xFA\xB3\xC7");

  // Starts as true so that the false expected next has to come from the reply.
  bool bound = true;
  ASSERT_TRUE(orders_.GixHidUsbIsBind(path_, &bound));
  EXPECT_FALSE(bound);
  ASSERT_TRUE(orders_.GixHidUsbBind(path_, true));
  EXPECT_TRUE(device_->Bound());
  ASSERT_TRUE(orders_.GixHidUsbIsBind(path_, &bound));
  EXPECT_TRUE(bound);

  ASSERT_TRUE(orders_.GixHidUsbSaveDay(path_));
  ASSERT_TRUE(orders_.GixHidUsbSavePres(path_));
  ASSERT_TRUE(orders_.GixHidUsbSaveHour(path_));
  // One count in each of the three counters shows that the three save orders reached the device as
  // three different kinds.
  EXPECT_EQ(device_->SaveCount(0), 1);
  EXPECT_EQ(device_->SaveCount(1), 1);
  EXPECT_EQ(device_->SaveCount(2), 1);
  ASSERT_TRUE(orders_.GixHidUsbLinkDevice(path_));
  ASSERT_TRUE(orders_.GixHidUsbUnLinkDevice(path_));
  // Still one, although the orders before it opened the device too: opening it does not send a
  // link command.
  EXPECT_EQ(device_->LinkCount(), 1);
  EXPECT_EQ(device_->UnlinkCount(), 1);
  EXPECT_TRUE(orders_.GixHidUsbCommand0C(path_));
  EXPECT_TRUE(orders_.GixHidUsbCommand0D(path_));
  EXPECT_TRUE(orders_.GixHidUsbCommand10(path_));

  device_->SetPacketCounts(12, 300, 7);
  int days = -1, hours = -1, results = -1;
  // The return value of this order says nothing about success. The counts are the result, and
  // starting them at -1 shows that they were filled.
  EXPECT_FALSE(orders_.GixHidUsbGetPacketCount(path_, &days, &hours, &results)) << "false even when filled";
  EXPECT_EQ(days, 12);
  EXPECT_EQ(hours, 300);
  EXPECT_EQ(results, 7);

  // Boot-ready is sent and not answered.
  EXPECT_TRUE(orders_.GixHidUsbBootReady(path_));
  EXPECT_EQ(device_->BootReadyCount(), 1);
  // An order without payload still carries its length and checksum bytes, both zero.
  EXPECT_EQ(Commands().back(), (Bytes{0x10, 0x13, 0x00, 0x00}));
}

// Hours stored across the ring's end; the read starts at packet 740.
std::vector<sim::Rx442Hour> SampleHours() {
  std::vector<sim::Rx442Hour> hours;
  // Gaps at 742 and at 3 to 8 give the read empty slots to pass over, on both sides of the wrap
  // from 743 to 0.
  const int packets[] = {740, 741, 743, 0, 1, 2, 9};
  int k = 0;
  for (int packet : packets) {
    sim::Rx442Hour h;
    h.packet = packet;
    // Packets map to consecutive hours counted from packet 740 at 14:00. Packet 743 is 17:00,
    // packet 0 carries on at 18:00, and packet 9 is 13 hours on, 03:00 on 5 March, so the samples
    // cross midnight as well as the ring's end.
    h.start = ChinaSeconds(2024, 3, 4, 14) + 3600LL * (packet >= 740 ? packet - 740 : packet + 4);
    // Steps grow by 100 with each added minute, so every sample has exactly 100 steps a minute and
    // the integer rate in the test loses nothing: 3000 / 30 and 3100 / 31 are both 100.
    h.totalMinutes = 30 + k, h.paceAMinutes = 10, h.paceBMinutes = 5 + k, h.steps = 3000 + 100 * k;
    hours.push_back(h);
    ++k;
  }
  return hours;
}

TEST_P(HidOrdersTest, EveryStoredHourIsReadAndConverted) {
  plat::SetTimeScale(1.0);  // 20 ms per packet
  const auto hours = SampleHours();
  for (const auto& h : hours) device_->PutHour(h);
  std::vector<CommhosuInfo> records(744);
  int count = -1, start = 740;
  // Device clock 2024/03/05 10:00, last upload 2024/03/05 00:00: 10 + 12 hours planned, 48 margin.
  ASSERT_EQ(orders_.GixHidUsbGetStepData(path_, records.data(), &count, 0, &start, "2024/03/05", "00:00:00",
                                         "2024/03/05 10:00:00"),
            1);
  ASSERT_EQ(count, static_cast<int>(hours.size()));
  // Records are packed: the seven stored hours come out in reading order and the empty slots leave
  // no gaps between them.
  for (std::size_t i = 0; i < hours.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& h = hours[i];
    const CommhosuInfo& r = records[i];
    EXPECT_EQ(r.walkdate, ChinaDate(h.start));
    char hour[16];
    std::time_t shown = static_cast<std::time_t>(h.start + kChina);
    std::tm t{};
    gmtime_r(&shown, &t);
    std::snprintf(hour, sizeof hour, "%02d:00:00", t.tm_hour);
    EXPECT_STREQ(r.timeOfDay, hour);
    const int rate = h.steps / h.totalMinutes;
    // For the first sample these are 25, 10 and 5 minutes, and at 100 steps a minute the blocks
    // hold 2500, 1000 and 500 steps.
    const int minutes[3] = {h.totalMinutes - h.paceBMinutes, h.paceAMinutes, h.paceBMinutes};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(r.paceBlocks[k].packetNumber, h.packet);
      EXPECT_EQ(r.paceBlocks[k].minutes, minutes[k]);
      EXPECT_EQ(r.paceBlocks[k].steps, rate * minutes[k]);
    }
    EXPECT_EQ(r.paceBlocks[2].totalMinutes, h.totalMinutes);
    EXPECT_EQ(r.paceBlocks[2].totalSteps, h.steps);
  }
  const auto sent = Commands();
  ASSERT_EQ(sent.size(), 10u + 12u + 48u + 1u + 1u);  // P + M + 1 packets, then the unlink
  if (NewProtocol()) {
    // Packet 740 is 0x02E4, sent high byte first, and 0x02 + 0xE4 gives the checksum 0xE6. The old
    // frame puts a zero byte on either side of the number.
    EXPECT_EQ(sent[0], (Bytes{0x10, 0x80, 0x02, 0xE6, 0x02, 0xE4}));
    EXPECT_EQ(sent.back(), (Bytes{0x10, 0x04, 0x00, 0x00}));
  } else {
    EXPECT_EQ(sent[0], (Bytes{0x10, 0x52, 0x04, 0xE6, 0x00, 0x02, 0xE4, 0x00}));
    // The tenth request has passed the ring's end: 740 + 9 = 749, and 749 - 744 is packet 5.
    EXPECT_EQ(sent[9], (Bytes{0x10, 0x52, 0x04, 0x05, 0x00, 0x00, 0x05, 0x00}));
    EXPECT_EQ(sent.back(), (Bytes{0x10, 0x24, 0x01, 0x00, 0x00}));
  }
  EXPECT_EQ(orders_.m_readProgress, 100);
  // The kind passed to the download, 0 for hours; the day test finds 1 here.
  EXPECT_EQ(orders_.m_readKind, 0);
}

TEST_P(HidOrdersTest, EveryStoredDayIsReadAndConverted) {
  plat::SetTimeScale(1.0);
  std::vector<sim::Rx442Day> days;
  for (int i = 0; i < 5; ++i) {
    sim::Rx442Day d;
    // Gives packets 28, 29, 30, 0 and 1, so the five days run across the end of the ring of 31.
    d.packet = (28 + i) % 31;
    d.day = ChinaSeconds(2024, 3, 1 + i);
    d.steps = 9000 + i, d.distance = 6000 + i, d.minutes = 80 + i, d.calories = 1234 + i, d.exercise = 55 + i;
    d.fast = 4000 + i, d.remaining = 1500 + i;
    d.morningGoal = 3000, d.morningBegin = 6, d.morningEnd = 8, d.morningSteps = 2900 + 50 * i;
    d.eveningGoal = 2000, d.eveningBegin = 18, d.eveningEnd = 19, d.eveningSteps = 2100;
    days.push_back(d);
    device_->PutDay(d);
  }
  std::vector<CommhosuInfo> records(31);
  int count = -1, start = 28;
  // The dates are written without separators here and with slashes in the hour test; the order
  // takes both forms.
  ASSERT_EQ(orders_.GixHidUsbGetStepData(path_, records.data(), &count, 1, &start, "20240301", "00:00:00",
                                         "20240305102030"),
            1);
  ASSERT_EQ(count, 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const auto& d = days[i];
    const CommhosuInfo& r = records[i];
    EXPECT_EQ(r.walkdate, ChinaDate(d.day));
    EXPECT_STREQ(r.timeOfDay, "00:00:00");
    EXPECT_EQ(r.packetNumber, d.packet);
    EXPECT_EQ(r.stepNumber, d.steps);
    EXPECT_EQ(r.walkDistance, d.distance);
    EXPECT_EQ(r.walkTime, d.minutes);
    // The device counts calories and exercise in tenths: 1234 becomes 123.4, and 55 becomes 5.5.
    // Fat is worked out from the same calorie value, 1234 / 70.
    EXPECT_DOUBLE_EQ(r.calorieConsumed, d.calories / 10.0);
    EXPECT_DOUBLE_EQ(r.fatConsumed, d.calories / 70.0);
    EXPECT_DOUBLE_EQ(r.exerciseAmount, d.exercise / 10.0);
    EXPECT_EQ(r.faststepnum, d.fast);
    EXPECT_EQ(r.remaineffectiveSteps, d.remaining);
    EXPECT_EQ(r.periods.morningSteps, d.morningSteps);
    EXPECT_EQ(r.periods.eveningGoal, 2000);
    // Each period lists its hours with both ends included, then its goal after the #: 6 to 8
    // becomes 6,7,8 and 18 to 19 becomes 18,19.
    EXPECT_STREQ(r.periods.zmrule, "6,7,8#3000;18,19#2000");
    // Morning digit first, then evening. Morning steps are 2900, 2950, 3000 and up against a goal
    // of 3000, so the third day meets it exactly and that counts as reached. The evening's 2100
    // steps are over 2000 on each day.
    EXPECT_STREQ(r.periods.zmstatus, i >= 2 ? "11" : "01");
  }
  // From packet 28 round the ring of 31 until a packet comes up again.
  EXPECT_EQ(Commands().size(), 31u);
  // The 31 requests above are all packets, so a day download sends no closing unlink as the hour
  // download does.
  EXPECT_EQ(orders_.m_readKind, 1);
}

TEST_P(HidOrdersTest, PrescriptionResultsReadAndConverted) {
  plat::SetTimeScale(1.0);
  for (int i = 0; i < 3; ++i) {
    sim::Rx442Result r;
    r.packet = 4 + i;
    r.recipe = 40 + i;
    // Moves two set bits along: 0x05, 0x0A, 0x14. Bit 0 belongs to taskState[0], so the second
    // result has states 1 and 3 set.
    r.taskBits = 0x05 << i;
    r.day = ChinaSeconds(2024, 3, 2 + i);
    r.taskCount = 3 + i;
    device_->PutResult(r);
  }
  std::vector<PresEveryData> results(31);
  int count = -1;
  ASSERT_EQ(orders_.GixHidUsbGetPresEveryData(path_, results.data(), &count), 1);
  ASSERT_EQ(count, 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i].packetNumber, 4 + i);
    EXPECT_EQ(results[i].recipenumber, 40 + i);
    EXPECT_EQ(results[i].taskBits, 0x05 << i);
    EXPECT_EQ(results[i].taskCount, 3 + i);
    EXPECT_EQ(results[i].walkdate, ChinaDate(ChinaSeconds(2024, 3, 2 + i)));
    for (int bit = 0; bit < 8; ++bit) EXPECT_EQ(results[i].taskState[bit], ((0x05 << i) >> bit) & 1);
  }
  // Packets 0 to 30, then packet 0 again ends the read.
  EXPECT_EQ(Commands().size(), 31u);
}

TEST_P(HidOrdersTest, PrescriptionResultsOfAnEmptyDevice) {
  plat::SetTimeScale(1.0);
  std::vector<PresEveryData> results(31);
  int count = -1;
  // A device with nothing stored is a successful read with a count of 0, not a failure.
  ASSERT_EQ(orders_.GixHidUsbGetPresEveryData(path_, results.data(), &count), 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Commands().size(), 32u) << "every reply rejected: 32 requests and no more";
}

// A device that leaves the packet number out of an empty slot: the slot is skipped and the
// read goes on, for results, days and hours alike.
TEST_P(HidOrdersTest, EmptySlotsWithoutTheirPacketNumberAreSkipped) {
  plat::SetTimeScale(1.0);
  device_->SetEchoInEmptySlots(false);
  for (int i = 0; i < 3; ++i) {
    sim::Rx442Result r;
    r.packet = 4 + i, r.recipe = 40 + i, r.taskBits = 1, r.day = ChinaSeconds(2024, 3, 2 + i), r.taskCount = 2;
    device_->PutResult(r);
  }
  std::vector<PresEveryData> results(31);
  int count = -1;
  ASSERT_EQ(orders_.GixHidUsbGetPresEveryData(path_, results.data(), &count), 1);
  ASSERT_EQ(count, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(results[i].recipenumber, 40 + i);

  for (int i = 0; i < 2; ++i) {
    sim::Rx442Day d;
    d.packet = 10 + i, d.day = ChinaSeconds(2024, 3, 4 + i), d.steps = 5000 + i;
    device_->PutDay(d);
  }
  std::vector<CommhosuInfo> days(31);
  // Slot 9 is empty, so the day read meets a slot to skip before its first stored day.
  int start = 9;
  ASSERT_EQ(orders_.GixHidUsbGetStepData(path_, days.data(), &count, 1, &start, "20240301", "00:00:00",
                                         "20240305102030"),
            1);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(days[1].stepNumber, 5001);

  const auto hours = SampleHours();
  for (const auto& h : hours) device_->PutHour(h);
  std::vector<CommhosuInfo> records(744);
  // start is passed by pointer and was last used for the days, so it is set again for the hour
  // ring.
  start = 740;
  ASSERT_EQ(orders_.GixHidUsbGetStepData(path_, records.data(), &count, 0, &start, "2024/03/05", "00:00:00",
                                         "2024/03/05 10:00:00"),
            1);
  EXPECT_EQ(count, static_cast<int>(hours.size()));
}

TEST_P(HidOrdersTest, UnopenableDeviceSendsNothing) {
  // Has the form of a HID interface path but names a device that does not exist. The double keeps
  // running beside it, which lets the last check show that no order fell back to it.
  const std::wstring missing = L"\\\\?\\hid#vid_2f0e&pid_0442#/nonexistent/device";
  HidDevicePath gone;
  gone.devicePath = missing.c_str();
  MachineInfo info{};
  GixConfigInfo config{};
  float volts = 0;
  std::vector<CommhosuInfo> records(31);
  // A leftover count of 5 must be cleared to 0 by the failed download, so a caller cannot take old
  // records for new ones.
  int count = 5, start = 0;
  EXPECT_FALSE(orders_.GixHidUsbGetMachineInfo(gone, &info));
  EXPECT_FALSE(orders_.GixHidUsbGetConfigInfo(gone, &config));
  EXPECT_FALSE(orders_.GixHidUsbGetVoltage(gone, &volts));
  EXPECT_FALSE(orders_.GixHidUsbBootReady(gone));
  EXPECT_EQ(orders_.GixHidUsbGetStepData(gone, records.data(), &count, 1, &start, "20240301", "00:00:00",
                                         "20240305102030"),
            0);
  EXPECT_EQ(count, 0);
  HidDevicePath none;
  EXPECT_FALSE(orders_.GixHidUsbLinkDevice(none));
  EXPECT_TRUE(device_->Requests().empty());
}

TEST_P(HidOrdersTest, BadDatesEndTheDownloadQuietly) {
  std::vector<CommhosuInfo> records(31);
  int count = 5, start = 0;
  // Cut short here; the next call has a complete date whose month and day are impossible. Both
  // must fail before the first request.
  EXPECT_EQ(orders_.GixHidUsbGetStepData(path_, records.data(), &count, 1, &start, "2024/03", "00:00:00",
                                         "2024/03/05 10:00:00"),
            0);
  EXPECT_EQ(orders_.GixHidUsbGetStepData(path_, records.data(), &count, 1, &start, "2024/13/40", "00:00:00",
                                         "2024/03/05 10:00:00"),
            0);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(device_->Requests().empty());
}

// ---- faults

struct FaultCase {
  const char* name;
  Rx442Fault fault;
  bool answered;  // the order still gets its reply
};

// A stale report in front of the reply is passed over and a late reply is still waited for, so
// those two orders succeed. In the other five cases no valid reply arrives.
const FaultCase kFaults[] = {
    {"stale report before the reply", Rx442Fault::StaleFirst, true},
    {"stale report instead of the reply", Rx442Fault::StaleOnly, false},
    {"wrong command", Rx442Fault::WrongCommand, false},
    {"short report", Rx442Fault::ShortReport, false},
    {"silence", Rx442Fault::Silence, false},
    {"device gone", Rx442Fault::Gone, false},
    {"late reply", Rx442Fault::Late, true},
};

TEST_P(HidOrdersTest, FaultsInASingleOrder) {
  for (const FaultCase& c : kFaults) {
    SCOPED_TRACE(c.name);
    // A fresh device each time; the earlier order leaves its reply to be replayed.
    device_ = std::make_unique<Rx442HidDouble>(GetParam());
    // The assignment builds the new double before it destroys the old one, and Start runs once the
    // old one is gone. The path has to be fetched again and its pointer renewed, as both belonged
    // to the earlier double.
    ASSERT_TRUE(device_->Start());
    interfacePath_ = device_->InterfacePath();
    path_.devicePath = interfacePath_.c_str();
    sim::Rx442Settings s;
    s.weight = 77;
    device_->SetSettings(s);
    unsigned on = 1;
    ASSERT_TRUE(orders_.GixHidUsbSetPresSwitch(path_, &on));  // reply 0x16 01 03
    // Injected after the switch order, so the fault falls on the configuration read that follows.
    device_->InjectFault(c.fault);
    GixConfigInfo config{};
    EXPECT_EQ(orders_.GixHidUsbGetConfigInfo(path_, &config), c.answered);
    // After a failure the record keeps the zero it started with: nothing from a rejected report
    // reaches the caller.
    EXPECT_EQ(config.weight, c.answered ? 77 : 0);
  }
}

TEST_P(HidOrdersTest, ReplyOfAnEarlierReadWithTheSameCommandIsRefused) {
  // Both reads answer with 0x15; only the selector tells them apart.
  int state = 0;
  ASSERT_TRUE(orders_.GixHidUsbGetPresSwitch(path_, &state));
  // The double now replays the switch reply in answer to the periods request. The command byte
  // matches, so a check of that byte alone would let it through.
  device_->InjectFault(Rx442Fault::StaleOnly);
  GixConfigInfo periods{};
  EXPECT_FALSE(orders_.GixHidUsbGetDay3Night4(path_, &periods));
  EXPECT_STREQ(periods.morningBegin, "");
}

TEST_P(HidOrdersTest, FaultsDuringADownload) {
  plat::SetTimeScale(1.0);
  for (const FaultCase& c : kFaults) {
    SCOPED_TRACE(c.name);
    device_ = std::make_unique<Rx442HidDouble>(GetParam());
    ASSERT_TRUE(device_->Start());
    interfacePath_ = device_->InterfacePath();
    path_.devicePath = interfacePath_.c_str();
    for (int i = 0; i < 4; ++i) {
      sim::Rx442Result r;
      r.packet = i, r.recipe = 10 + i, r.taskBits = 1, r.day = ChinaSeconds(2024, 3, 1 + i), r.taskCount = 2;
      device_->PutResult(r);
    }
    // The 2 is the number of requests that pass before the fault, so packets 0 and 1 arrive in
    // good order.
    device_->InjectFault(c.fault, 2);  // the third packet
    std::vector<PresEveryData> results(31);
    int count = -1;
    const int done = orders_.GixHidUsbGetPresEveryData(path_, results.data(), &count);
    EXPECT_EQ(done, c.answered ? 1 : 0);
    if (c.answered) {
      ASSERT_EQ(count, 4);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(results[i].recipenumber, 10 + i) << "each packet once, in order";
    } else {
      // A broken download returns 0 but keeps its complete records: a caller sees the failure and
      // the two results read before it. The third slot stays zero.
      EXPECT_EQ(count, 2) << "what came before the fault, nothing parsed from it";
      EXPECT_EQ(results[1].recipenumber, 11);
      EXPECT_EQ(results[2].recipenumber, 0);
    }
  }
}

TEST_P(HidOrdersTest, TheFactorysRx442ObjectDrivesTheDevice) {
  // The client's road: create the RX442 object, choose the protocol from hidKind, identify.
  IComOperation* op = CFactoryOperation::CreateInstance(GIX_RX442);
  ASSERT_NE(op, nullptr);
  // The protocol is chosen before the first order, since it decides which frames are sent.
  op->SetNewProtocol(false);
  if (path_.hidKind == 2) op->SetNewProtocol(true);
  MachineInfo info{};
  ASSERT_TRUE(op->GixHidUsbGetMachineInfo(path_, &info));
  EXPECT_STREQ(info.model, "RX442");
  char date[32] = "", time[32] = "";
  ASSERT_TRUE(op->GixHidUsbGetDateTime(path_, date, time));
  // This test sets no clock, so the date is the one the double starts with.
  EXPECT_STREQ(date, "2024/03/05");
  EXPECT_EQ(CommandBytes().front(), NewProtocol() ? 0x01 : 0x62);
  CFactoryOperation::Release();
}

// Runs each test above for both protocols. The lambda's word ends the test's name, as in
// SmallOrders/New; GoogleTest requires these endings to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(BothProtocols, HidOrdersTest, ::testing::Values(Rx442Protocol::Old, Rx442Protocol::New),
                         [](const auto& info) { return info.param == Rx442Protocol::New ? "New" : "Old"; });

}  // namespace
