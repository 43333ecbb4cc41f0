#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AdapterFixture.h"
#include "TestMachine.h"
#include "BluePedometers.h"
#include "ComOperationBlueSteps.h"

namespace {

using sim::HourIndex;

// Two and a half device days of walking, with steps around midnight and in the device
// day's first hour, the clock in the middle of an hour.
struct Walk {
  int year;
  long long first;  // 02:00, the first hour of the first device day
  long long now;    // the hour the clock is in
  std::vector<sim::BlueHour> hours;

  explicit Walk(int y, int nowHour = 14) : year(y), first(HourIndex(y, 3, 3, 2)), now(HourIndex(y, 3, 5, nowHour)) {
    for (long long h = first; h <= now; ++h) {
      const int hourOfDay = sim::HourAt(h).hour;
      static constexpr int kWalking[] = {0, 1, 2, 7, 8, 12, 14, 18, 23};
      if (std::find(std::begin(kWalking), std::end(kWalking), hourOfDay) == std::end(kWalking)) continue;
      const int steps = 100 + static_cast<int>(h % 97);
      hours.push_back({h, steps, steps / 2, steps * 9, steps / 10, steps / 3, steps / 4, 0, 0});
    }
  }
  // The device day (YYYYMMDD of its 02:00) that an hour belongs to.
  static std::string DeviceDay(long long h) {
    const sim::CalendarHour d = sim::HourAt(h - 2);
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", d.year, d.month, d.day);
    return text;
  }
  static std::string Date(long long h) {
    const sim::CalendarHour d = sim::HourAt(h);
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", d.year, d.month, d.day);
    return text;
  }
  // A device day none of whose hours has ended yet has no hour package, so the package
  // download has no day for it to put the current record in: it comes with the first
  // finished hour. The date path asks for the day itself.
  bool Waiting(long long h, bool packages) const {
    return packages && DeviceDay(h) == DeviceDay(now) && (now - 2) % 24 == 0;
  }
  std::map<std::string, int> DayTotals(long long from = 0, bool packages = false) const {
    std::map<std::string, int> days;
    for (const auto& h : hours)
      if (h.start >= from && !Waiting(h.start, packages)) days[DeviceDay(h.start)] += h.steps;
    return days;
  }
  // "date hh" -> steps of every finished hour; the current hour under its clock time.
  std::map<std::string, int> Hours(long long from, const char* clock, bool packages = false) const {
    std::map<std::string, int> out;
    for (const auto& h : hours) {
      if (h.start < from || Waiting(h.start, packages)) continue;
      char key[32];
      if (h.start == now)
        std::snprintf(key, sizeof key, "%s %s", Date(h.start).c_str(), clock);
      else
        std::snprintf(key, sizeof key, "%s %02d:00:00", Date(h.start).c_str(), sim::HourAt(h.start).hour);
      out[key] += h.steps;
    }
    return out;
  }
};

struct Download {
  std::vector<GixBaseDataBlue> days = std::vector<GixBaseDataBlue>(kBlueDayCapacity);
  std::vector<GixBaseDataBlue> hours = std::vector<GixBaseDataBlue>(kBlueHourCapacity);
  std::vector<GixBaseDataBlue> raw = std::vector<GixBaseDataBlue>(kBlueRawCapacity);
  int dayCount = -1, hourCount = -1, rawCount = -1, currentPackage = -1;
  int result = 99;

  template <class Op>
  void Run(Op& op, const MachineInfo& info, int startPackage, const char* last, const char* now, int com, int link) {
    result = op.GetDataBlue(com, days.data(), &dayCount, hours.data(), &hourCount, raw.data(), &rawCount, info,
                            &startPackage, last, "03:00:00", now, nullptr, link, &currentPackage);
  }
  std::map<std::string, int> DayCounts() const {
    std::map<std::string, int> out;
    for (int i = 0; i < dayCount; ++i) {
      EXPECT_EQ(out.count(days[i].date), 0u) << "day twice: " << days[i].date;
      out[days[i].date] = days[i].count;
    }
    return out;
  }
  std::map<std::string, int> HourCounts() const {
    std::map<std::string, int> out;
    for (int i = 0; i < hourCount; ++i) {
      const std::string key = std::string(hours[i].date) + " " + hours[i].time;
      EXPECT_EQ(out.count(key), 0u) << "hour twice: " << key;
      out[key] = hours[i].count;
    }
    return out;
  }
};

void SetClock(sim::BluePedometer& device, int year, int hour = 14, int minute = 37) {
  sim::BlueCommon c = device.Common();
  c.year = year, c.month = 3, c.day = 5, c.hour = hour, c.minute = minute, c.second = 12;
  device.SetCommon(c);
}

class BlueDownload : public AdapterTest {};

// Both RX868 methods and the RX862 give back every hour with its own steps, stamped
// with the hour it starts at, and day totals equal to the hours of each device day.
TEST_F(BlueDownload, EveryModelAndMethodGivesEveryHourOnce) {
  struct Case {
    const char* name;
    sim::Rx868Kind kind;
    const char* model;
    const char* firmware;
    int year;
    bool packages;
  } cases[] = {
      {"RX868 by date", sim::Rx868Kind::Rx868Older, "RX868", "01.02.03", 2024, false},
      {"RX868 by package", sim::Rx868Kind::Rx868Newer, "RX868", "01.02.04", 2024, true},
      {"RX862", sim::Rx868Kind::Rx862, "RX862", "01.00.01", 2016, true},
  };
  // In the afternoon; at 01:30, when the current hour still belongs to yesterday's device
  // day; and at 02:27, in the first hour of today's.
  struct Clock {
    int hour, minute;
    const char* text;
  } clocks[] = {{14, 37, "14:37:12"}, {1, 30, "01:30:12"}, {2, 27, "02:27:12"}};
  for (const Case& c : cases) {
    for (const Clock& clock : clocks) {
      SCOPED_TRACE(std::string(c.name) + " at " + clock.text);
      const Walk walk(c.year, clock.hour);
      auto device = std::make_shared<sim::Rx868Device>(c.kind);
      SetClock(*device, c.year, clock.hour, clock.minute);
      device->SetHours(walk.hours, walk.first, 700);  // the ring wraps after 743
      adapter_.Stop();
      Start(device);

      Download d;
      char last[16], now[32];
      std::snprintf(last, sizeof last, "%04d0303", c.year);
      std::snprintf(now, sizeof now, "%04d0305%02d%02d12", c.year, clock.hour, clock.minute);
      if (std::string(c.model) == "RX862") {
        CComOperation862 op;
        d.Run(op, Machine(c.model, c.firmware), 700, last, now, kCom, kLink);
        int percent = -1, kind = -1;
        op.GetReadProgress(percent, kind);
        EXPECT_EQ(percent, 100);
      } else {
        CComOperation868 op;
        d.Run(op, Machine(c.model, c.firmware), 700, last, now, kCom, kLink);
      }
      ASSERT_EQ(d.result, 1);
      EXPECT_EQ(d.DayCounts(), walk.DayTotals(0, c.packages));
      EXPECT_EQ(d.HourCounts(), walk.Hours(walk.first, clock.text, c.packages));
      // Hour totals per device day (hours before 02:00 belong to the day before) equal the days.
      std::map<std::string, int> hourTotals;
      for (int i = 0; i < d.hourCount; ++i) {
        const int y = std::atoi(std::string(d.hours[i].date, 4).c_str());
        const int m = std::atoi(std::string(d.hours[i].date + 4, 2).c_str());
        const int day = std::atoi(std::string(d.hours[i].date + 6, 2).c_str());
        hourTotals[Walk::DeviceDay(HourIndex(y, m, day, std::atoi(d.hours[i].time)))] += d.hours[i].count;
      }
      EXPECT_EQ(hourTotals, d.DayCounts());
      if (c.packages) {
        EXPECT_EQ(d.currentPackage, device->PackageOf(walk.now));
        EXPECT_EQ(d.rawCount, static_cast<int>(walk.now - walk.first) + 1);  // finished hours and the current day
        // The current day's running totals always come last among the raw records.
        ASSERT_GT(d.rawCount, 0);
        const GixBaseDataBlue& current = d.raw[d.rawCount - 1];
        EXPECT_EQ(current.packetNumber, device->PackageOf(walk.now));
        int running = 0;
        for (const auto& h : walk.hours)
          if (Walk::DeviceDay(h.start) == Walk::DeviceDay(walk.now)) running += h.steps;
        EXPECT_EQ(current.count, running);
      }
    }
  }
}

// A download that starts inside a device day counts its first hour from the latest
// earlier hour with steps, found by walking the ring backwards.
TEST_F(BlueDownload, StartInsideADayCountsFromTheHourBefore) {
  const Walk walk(2024);
  auto device = std::make_shared<sim::Rx868Device>(sim::Rx868Kind::Rx868Newer);
  SetClock(*device, 2024);
  device->SetHours(walk.hours, walk.first, 0);
  Start(device);
  const long long from = HourIndex(2024, 3, 4, 10);  // after the 07:00 and 08:00 walks
  CComOperation868 op;
  Download d;
  d.Run(op, Machine("RX868", "01.02.04"), device->PackageOf(from), "20240304", "20240305143712", kCom, kLink);
  ASSERT_EQ(d.result, 1);
  EXPECT_EQ(d.HourCounts(), walk.Hours(from, "14:37:12"));
  // The day keeps the device's whole total; the hours before were uploaded already.
  EXPECT_EQ(d.DayCounts(), walk.DayTotals(HourIndex(2024, 3, 4, 2)));
}

TEST_F(BlueDownload, FaultsEndTheDownloadOrPassUnnoticed) {
  struct Case {
    sim::BtFault fault;
    int result;
  } cases[] = {
      {sim::BtFault::LinkLost, -1},
      {sim::BtFault::Silence, 0},
      {sim::BtFault::CutSlot, 0},
      {sim::BtFault::WrongChecksum, 1},  // device checksums are not part of the answer check
      {sim::BtFault::OversizedLength, 0},  // a slot announcing more than its 25 bytes
  };
  const Walk walk(2024);
  auto device = std::make_shared<sim::Rx868Device>(sim::Rx868Kind::Rx868Newer);
  SetClock(*device, 2024);
  device->SetHours(walk.hours, walk.first, 0);
  Start(device);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    adapter_.Connect(device, kLink);  // a lost link comes back
    adapter_.InjectFault(c.fault, 10);
    CComOperation868 op;
    Download d;
    d.Run(op, Machine("RX868", "01.02.04"), 0, "20240303", "20240305143712", kCom, kLink);
    EXPECT_EQ(d.result, c.result);
    if (c.result == 1) { EXPECT_EQ(d.DayCounts(), walk.DayTotals()); }
  }
}

TEST_F(BlueDownload, DatePathRejectsATwoPartLastDateBeforeSending) {
  auto device = std::make_shared<sim::Rx868Device>(sim::Rx868Kind::Rx868Older);
  Start(device);
  CComOperation868 op;
  Download d;
  d.Run(op, Machine("RX868", "01.02.03"), 0, "2024/03", "20240305143712", kCom, kLink);
  EXPECT_EQ(d.result, 0);
  EXPECT_TRUE(device->Requests().empty());
}

}  // namespace

namespace {

// A ring where only package 0 reads; every other package answers with a date no
// parser accepts, so nothing ends the backward search but its bound.
class UnreadableRing : public sim::BtDevice {
 public:
  std::vector<sim::Bytes> Answer(const sim::Bytes& frame) override {
    if (frame.size() < 4 || frame[0] != 0x1A) return {};
    sim::Bytes d(30, 0);
    d[11] = 24, d[12] = 3, d[13] = 5, d[14] = 11, d[21] = 0x11;  // 2024-03-05, stamped 11:00
    if (frame[1] == 0x54) return sim::MultiPiece(0x55, d, 2);
    if (frame[1] != 0x50) return {};
    ++packageRequests;
    const int package = frame[frame.size() - 2] << 8 | frame.back();
    if (package == 0) {
      d[2] = 200;  // 200 steps by the end of 11:00
    } else {
      d[0] = 1, d[12] = 13;
    }
    return sim::MultiPiece(0x51, d, 2);
  }
  std::atomic<int> packageRequests{0};
};

TEST_F(BlueDownload, BackwardSearchStopsAfterOneTurnOfTheRing) {
  auto device = std::make_shared<UnreadableRing>();
  Start(device);
  CComOperation868 op;
  Download d;
  d.Run(op, Machine("RX868", "01.02.04"), 0, "20240305", "20240305143712", kCom, kLink);
  ASSERT_EQ(d.result, 1);
  const int walk = (14 - 3 + 12) + 48 + 1;
  EXPECT_EQ(device->packageRequests, walk + 743);  // the ring's other packages, once
  ASSERT_EQ(d.hourCount, 1);
  EXPECT_STREQ(d.hours[0].time, "10:00:00");
  EXPECT_EQ(d.hours[0].count, 200);
}

}  // namespace
