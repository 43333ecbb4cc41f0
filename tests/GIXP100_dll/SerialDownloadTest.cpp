/*
 * Downloads the day, hour and prescription-day rings of a simulated pedometer through the library
 * and compares what comes back with what the simulator holds. A test starts a device, which fills
 * its rings, calls GetData or GetPresEveryData, then looks at the records, the count and the
 * packet numbers the device was asked for. Packets are requested with 0x50 for hours, 0x52 for
 * days and 0x54 for prescription days. The parameterised suites cover the models and the reply
 * faults, while DownloadPlan pins down which packets are asked for from a given start and last
 * date.
 */
#include <map>
#include <set>
#include <vector>

#include "PedometerFixture.h"

namespace {

// What the library must make of a simulator slot, written from the packet layouts.
void ExpectDay(const CommhosuInfo& r, const sim::SimDay& d, int slot, sim::DayLayout layout) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d%02d%02d", d.date.year, d.date.month, d.date.day);
  EXPECT_STREQ(r.walkdate, date);
  EXPECT_STREQ(r.timeOfDay, "00:00:00");
  EXPECT_EQ(r.packetNumber, slot);
  EXPECT_EQ(r.stepNumber, d.steps);
  EXPECT_EQ(r.walkDistance, d.distance);
  EXPECT_EQ(r.walkTime, d.minutes);
  // Calories are held in tenths, and fat comes from the same field over 70: a raw 700 must read as
  // 70.0 and 10.0.
  EXPECT_DOUBLE_EQ(r.calorieConsumed, d.calories / 10.0);
  EXPECT_DOUBLE_EQ(r.fatConsumed, d.calories / 70.0);
  EXPECT_DOUBLE_EQ(r.exerciseAmount, d.exercise / 10.0);
  EXPECT_EQ(r.faststepnum, d.fast);
  EXPECT_EQ(r.remaineffectiveSteps, d.effective);
  // Extra counts are checked for these two layouts only; the periods below are checked for every
  // layout but RX4X0, so General gets both.
  if (layout == sim::DayLayout::RX4X0 || layout == sim::DayLayout::General) {
    EXPECT_EQ(r.extraCount1, d.extra1);
    EXPECT_EQ(r.extraCount2, d.extra2);
  }
  if (layout == sim::DayLayout::RX4X0) return;
  EXPECT_EQ(r.periods.morningGoal, d.morningGoal);
  EXPECT_EQ(r.periods.morningSteps, d.morningSteps[0] + d.morningSteps[1]);
  EXPECT_EQ(r.periods.eveningSteps, d.eveningSteps[0] + d.eveningSteps[1]);
  EXPECT_STREQ(r.periods.zmrule, "6,7,8#3000;18,19#2000");
  // Each half of the day is two step counts added up, and reaching the goal exactly counts: 1000 +
  // 2000 against 3000 gives "1". Morning is the first character of the status.
  const bool morning = d.morningSteps[0] + d.morningSteps[1] >= d.morningGoal;
  const bool evening = d.eveningSteps[0] + d.eveningSteps[1] >= d.eveningGoal;
  EXPECT_EQ(std::string(r.periods.zmstatus), std::string(morning ? "1" : "0") + (evening ? "1" : "0"));
}

void ExpectHour(const CommhosuInfo& r, const sim::SimHour& h, int slot, sim::HourLayout layout) {
  char date[16], time[16];
  std::snprintf(date, sizeof date, "%04d%02d%02d", h.date.year, h.date.month, h.date.day);
  std::snprintf(time, sizeof time, "%02d:00:00", h.hour);
  EXPECT_STREQ(r.walkdate, date);
  EXPECT_STREQ(r.timeOfDay, time);
  EXPECT_EQ(r.paceBlocks[0].packetNumber, slot);
  EXPECT_EQ(r.paceBlocks[1].packetNumber, slot);
  if (layout == sim::HourLayout::General) {
    EXPECT_EQ(r.paceBlocks[0].minutes, h.minutes0);
    EXPECT_EQ(r.paceBlocks[0].steps, h.steps0);
    EXPECT_EQ(r.paceBlocks[1].minutes, h.minutes1);
    EXPECT_EQ(r.paceBlocks[1].steps, h.steps1);
    return;
  }
  // Other layouts carry one step total, shared out by whole steps per minute, with zero minutes
  // giving zero. For 1010 steps in 40 minutes with m2 = 10 the rate is 25, so block 0 has 30
  // minutes and 750 steps and block 2 has 250 steps, while totalSteps keeps the full 1010 that the
  // parts fall short of.
  const int perMinute = h.total ? h.steps / h.total : 0;
  EXPECT_EQ(r.paceBlocks[0].minutes, h.total - h.m2);
  EXPECT_EQ(r.paceBlocks[0].steps, perMinute * (h.total - h.m2));
  EXPECT_EQ(r.paceBlocks[1].minutes, h.m1);
  EXPECT_EQ(r.paceBlocks[2].steps, perMinute * h.m2);
  EXPECT_EQ(r.paceBlocks[2].totalMinutes, h.total);
  EXPECT_EQ(r.paceBlocks[2].totalSteps, h.steps);
}

class SerialDownload : public PedometerTest, public ::testing::WithParamInterface<SerialModelCase> {
 protected:
  // Reads a whole ring from an unknown start packet into an array of exactly the
  // device's ring, as the client sizes its arrays: a record past it is an overflow.
  bool Read(int kind, std::vector<CommhosuInfo>& records, int& count) {
    // Kind 0 reads hours and kind 1 reads days.
    const std::size_t ring = device_->With([kind](sim::PedometerState& s) {
      return kind == 0 ? s.hours.size() : s.days.size();
    });
    records.assign(ring, CommhosuInfo{});
    // -1 stands for the unknown start. The last date lies 62 days before the device clock, further
    // back than a ring of 31 days or 744 hours reaches, so the whole ring is due.
    int start = -1;
    return op_->GetData(kCom, records.data(), &count, kind, &start, "2015/01/01", "00:00:00", kDeviceClock,
                        GetParam().firmware);
  }
};

TEST_P(SerialDownload, EveryDayRecordComesBackOnce) {
  StartDevice(GetParam().model, GetParam().firmware);
  std::vector<CommhosuInfo> records;
  int count = -1;
  ASSERT_TRUE(Read(1, records, count));
  const auto days = device_->With([](sim::PedometerState& s) { return s.days; });
  // The default fill leaves some slots empty; those must be neither returned nor counted.
  int used = 0;
  for (const sim::SimDay& d : days) used += d.used;
  ASSERT_EQ(count, used);
  std::set<int> seen;
  for (int i = 0; i < count; ++i) {
    const int slot = records[i].packetNumber;
    // The record names its own slot, so the comparison needs no order; the range is tested first
    // because the number indexes days.
    ASSERT_TRUE(slot >= 0 && slot < static_cast<int>(days.size()) && days[slot].used) << slot;
    EXPECT_TRUE(seen.insert(slot).second) << "slot " << slot << " twice";
    ExpectDay(records[i], days[slot], slot, device_->Model().day);
  }
  int percent = -1, kind = -1;
  op_->GetReadProgress(percent, kind);
  EXPECT_EQ(percent, 100);
  EXPECT_EQ(kind, 1);
}

TEST_P(SerialDownload, EveryPrescriptionDayComesBackOnce) {
  StartDevice(GetParam().model, GetParam().firmware);
  std::vector<PresEveryData> results(40);
  int count = -1, start = -1;
  ASSERT_TRUE(op_->GetPresEveryData(kCom, results.data(), &count, &start, "2015/01/01", 0, kDeviceClock, 0));
  const auto pres = device_->With([](sim::PedometerState& s) { return s.presDays; });
  // The RX968 keeps 22 days, the others 31, whatever the simulator holds beyond.
  const int ring = std::string(GetParam().model) == "RX968" ? 22 : 31;
  int used = 0;
  for (int i = 0; i < ring && i < static_cast<int>(pres.size()); ++i) used += pres[i].used;
  ASSERT_EQ(count, used);
  for (int i = 0; i < count; ++i) {
    const int slot = results[i].packetNumber;
    ASSERT_TRUE(slot >= 0 && slot < ring && pres[slot].used) << slot;
    EXPECT_EQ(results[i].recipenumber, pres[slot].recipe);
    EXPECT_EQ(results[i].taskBits, pres[slot].taskBits);
    EXPECT_EQ(results[i].taskCount, pres[slot].taskCount);
    // Bit t of taskBits is the state of task t: 5 (binary 101) sets states 0 and 2.
    for (int t = 0; t < 8; ++t) EXPECT_EQ(results[i].taskState[t], (pres[slot].taskBits >> t) & 1);
  }
}

INSTANTIATE_TEST_SUITE_P(AllSerialModels, SerialDownload, ::testing::ValuesIn(kSerialModels),
                         ModelCaseName);

// Whole hour rings for one model of each hour layout and ring size.
const SerialModelCase kHourModels[] = {{"RX488", "0bd101"}, {"RX422", "0bd101"}, {"RX468", "0bd101"}, {"RX968", "fbd603"}};

// A suite of its own, so that its tests run over kHourModels and not over the full model list,
// with Read inherited.
class SerialHourDownload : public SerialDownload {};

TEST_P(SerialHourDownload, EveryHourRecordComesBackOnce) {
  StartDevice(GetParam().model, GetParam().firmware);
  std::vector<CommhosuInfo> records;
  int count = -1;
  ASSERT_TRUE(Read(0, records, count));
  const auto hours = device_->With([](sim::PedometerState& s) { return s.hours; });
  int used = 0;
  for (const sim::SimHour& h : hours) used += h.used;
  ASSERT_EQ(count, used);
  std::set<int> seen;
  for (int i = 0; i < count; ++i) {
    const int slot = records[i].paceBlocks[0].packetNumber;
    ASSERT_TRUE(slot >= 0 && slot < static_cast<int>(hours.size()) && hours[slot].used) << slot;
    EXPECT_TRUE(seen.insert(slot).second);
    ExpectHour(records[i], hours[slot], slot, device_->Model().hour);
  }
  // The ring is walked once: a packet number coming round again ends the read unasked.
  const auto asked = device_->PacketRequests(0x50);
  // Empty slots cost a request as well, so this equals the ring size and not count.
  EXPECT_EQ(asked.size(), hours.size());
}

INSTANTIATE_TEST_SUITE_P(HourLayouts, SerialHourDownload, ::testing::ValuesIn(kHourModels),
                         ModelCaseName);

class DownloadPlan : public PedometerTest {};

TEST_F(DownloadPlan, DayReadAsksForDaysPlusMargin) {
  // With emptyEvery 0 no slot is empty, so count equals the number of requests.
  StartDevice("RX488", "0bd101", 0);
  std::vector<CommhosuInfo> records(31);
  int count = 0, start = 29;
  // The device clock two days after the last record: P = 2, M = 4, seven requests.
  ASSERT_TRUE(op_->GetData(kCom, records.data(), &count, 1, &start, "2015/03/02", "00:00:00", kDeviceClock, ""));
  // P + M + 1 = 7 packets from 29 on, wrapping after 30 because the ring has 31 slots.
  EXPECT_EQ(device_->PacketRequests(0x52), (std::vector<int>{29, 30, 0, 1, 2, 3, 4}));
  EXPECT_EQ(count, 7);
}

TEST_F(DownloadPlan, HourReadWrapsPastTheRingEnd) {
  StartDevice("RX488", "0bd101", 0);
  std::vector<CommhosuInfo> records(744);
  int count = 0, start = 741;
  // Same day, hour 10 against 00:00: P = 10 + 12, M = 48, 71 requests from 741 on.
  ASSERT_TRUE(op_->GetData(kCom, records.data(), &count, 0, &start, "2015/03/04", "00:00:00", kDeviceClock, ""));
  const auto asked = device_->PacketRequests(0x50);
  ASSERT_EQ(asked.size(), 71u);
  EXPECT_EQ(asked[0], 741);
  // 741, 742 and 743 come first, then 0; the last is (741 + 70) mod 744 = 67.
  EXPECT_EQ(asked[3], 0);
  EXPECT_EQ(asked.back(), 67);
  EXPECT_EQ(count, 71);
}

TEST_F(DownloadPlan, FirmwareChoosesTheDayRing) {
  // The firmware text is compared with its case: 0BD404 does not select the 15-day ring and falls
  // to 8.
  struct {
    const char* firmware;
    int ring;
  } cases[] = {{"0bd404", 15}, {"0BD404", 8}, {"0bd101", 8}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.firmware);
    TearDown();
    StartDevice("RX468", c.firmware, 0);
    std::vector<CommhosuInfo> records(31);
    int count = 0, start = -1;
    ASSERT_TRUE(op_->GetData(kCom, records.data(), &count, 1, &start, "2015/01/01", "", kDeviceClock, c.firmware));
    const auto asked = device_->PacketRequests(0x52);
    EXPECT_EQ(*std::max_element(asked.begin(), asked.end()), c.ring - 1);
    EXPECT_EQ(count, c.ring);
  }
}

TEST_F(DownloadPlan, PrescriptionDayRequests) {
  StartDevice("RX488", "0bd101", 1);  // every slot empty
  std::vector<PresEveryData> results(31);
  int count = -1, start = 29;
  ASSERT_TRUE(op_->GetPresEveryData(kCom, results.data(), &count, &start, "2015/03/01", 0, kDeviceClock, 0));
  // Three days since the last date give 3 + 4 + 1 = 8 requests, by the same sum as in the day
  // read. The empty slots are answered, so the read succeeds with no records.
  EXPECT_EQ(device_->PacketRequests(0x54), (std::vector<int>{29, 30, 0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(count, 0);

  device_->ClearLog();
  // 31 is one past the last slot, and it is refused after connect start (0x20) but before any
  // packet request.
  start = 31;
  EXPECT_FALSE(op_->GetPresEveryData(kCom, results.data(), &count, &start, "2015/03/01", 0, kDeviceClock, 0));
  EXPECT_EQ(device_->Commands(), (std::vector<int>{0x20}));
}

TEST_F(DownloadPlan, RX968PrescriptionRing) {
  StartDevice("RX968", "fbd604", 0);
  std::vector<PresEveryData> results(31);
  // 22 is the first number outside this model's ring of 0 to 21, though the other models' rings
  // would take it.
  int count = -1, start = 22;
  EXPECT_FALSE(op_->GetPresEveryData(kCom, results.data(), &count, &start, "2015/03/01", 0, kDeviceClock, 0));
  EXPECT_TRUE(device_->PacketRequests(0x54).empty());
  start = -1;
  ASSERT_TRUE(op_->GetPresEveryData(kCom, results.data(), &count, &start, "2015/03/01", 0, kDeviceClock, 0));
  const auto asked = device_->PacketRequests(0x54);
  EXPECT_EQ(asked.front(), 0);
  EXPECT_EQ(count, 22);
}

TEST_F(DownloadPlan, BadDatesEndTheReadWithoutThrowing) {
  StartDevice("RX488", "0bd101");
  std::vector<CommhosuInfo> records(31);
  int count = -1, start = 0;
  EXPECT_FALSE(op_->GetData(kCom, records.data(), &count, 1, &start, "2015/03", "", kDeviceClock, ""));
  EXPECT_TRUE(device_->Commands().empty()) << "nothing is sent for a broken last date";
  EXPECT_FALSE(op_->GetData(kCom, records.data(), &count, 1, &start, "2015/13/01", "", kDeviceClock, ""));
  // The hour read needs a time with its date; the same empty time is accepted by day reads
  // elsewhere in these tests.
  EXPECT_FALSE(op_->GetData(kCom, records.data(), &count, 0, &start, "2015/03/01", "", kDeviceClock, ""));
  EXPECT_EQ(count, 0);
}

// Faults during a day download, against what the reply checks make of them.
struct FaultCase {
  // Becomes part of the test name, so it must be unique and hold letters, digits and underscores
  // only.
  const char* name;
  sim::Fault fault;
  bool completes;
};

class DownloadFaults : public PedometerTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DownloadFaults, OnTheFourthDayPacket) {
  StartDevice("RX488", "0bd101", 0);
  // Spoils one 0x52 reply after letting three through, which makes it the fourth day packet.
  device_->SetFault({GetParam().fault, 0x52, 3, 1});
  std::vector<CommhosuInfo> records(31);
  int count = -1, start = -1;
  const bool ok =
      op_->GetData(kCom, records.data(), &count, 1, &start, "2015/01/01", "00:00:00", kDeviceClock, "");
  EXPECT_EQ(ok, GetParam().completes);
  const auto days = device_->With([](sim::PedometerState& s) { return s.days; });
  // Nothing invented: whatever came back is what the device holds.
  for (int i = 0; i < count; ++i) ExpectDay(records[i], days[records[i].packetNumber], records[i].packetNumber,
                                            sim::DayLayout::General);
  if (GetParam().completes) {
    EXPECT_EQ(count, 31);
  } else {
    EXPECT_EQ(count, 3) << "the records before the fault stay, counted";
    EXPECT_TRUE(Logged("CComOperation488::GetData通信超时"));
  }
}

// The data replies' check does not test the checksum, and re-aligns one stray byte.
const FaultCase kFaults[] = {{"bad_checksum", sim::Fault::BadChecksum, true},
                             {"stray_byte", sim::Fault::StrayLeadingByte, true},
                             {"silence", sim::Fault::Silence, false},
                             {"half_reply", sim::Fault::HalfReply, false},
                             {"port_closed", sim::Fault::CloseMidReply, false}};

INSTANTIATE_TEST_SUITE_P(Faults, DownloadFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadPlan, DeviceBackAfterThePortClosedMidDownload) {
  StartDevice("RX488", "0bd101", 0);
  // The third day reply is cut off by the port closing. The fault fires once, so the later calls
  // meet a working device and must get the port open again by themselves.
  device_->SetFault({sim::Fault::CloseMidReply, 0x52, 2, 1});
  std::vector<CommhosuInfo> records(31);
  int count = -1, start = -1;
  EXPECT_FALSE(op_->GetData(kCom, records.data(), &count, 1, &start, "2015/01/01", "", kDeviceClock, ""));
  CommHosuInitInfo info{};
  EXPECT_TRUE(op_->GetInitData(kCom, &info));
  EXPECT_TRUE(op_->GetData(kCom, records.data(), &count, 1, &start, "2015/01/01", "", kDeviceClock, ""));
  EXPECT_EQ(count, 31);
}

}  // namespace
