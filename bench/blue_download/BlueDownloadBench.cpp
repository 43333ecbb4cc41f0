// Full downloads of each Bluetooth-adapter model from the adapter simulator, which
// paces its answers at the serial line's 57600 baud. Each is reported as a ratio to its
// floor (Floors.h): for every request, the pause the protocol prescribes after it or the
// time its answer takes on the line, whichever is longer, and any pause before it. Goal:
// at most 1.10 for each model; exits non-zero when a model's read fails, misses the goal
// or falls below its floor.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "BluePedometers.h"
#include "BtAdapterSim.h"
#include "ComOperation442.h"
#include "ComOperation988.h"
#include "ComOperationBlueSteps.h"
#include "Floors.h"
#include "platform/win/Clock.h"

namespace {

constexpr int kCom = 9;
constexpr int kLink = 3;
constexpr double kGoal = 1.10;

MachineInfo Machine(const char* model, const char* firmware) {
  MachineInfo m{};
  std::strcpy(m.model, model);
  std::strcpy(m.firmwareVersion, firmware);
  return m;
}

// Thirty days of walking, eight hours a day, the clock at 2024-03-31 14:37.
std::vector<sim::BlueHour> Month(long long first, long long now) {
  std::vector<sim::BlueHour> hours;
  for (long long h = first; h <= now; ++h) {
    const int hourOfDay = sim::HourAt(h).hour;
    if (hourOfDay % 3 != 0) continue;
    const int steps = 200 + static_cast<int>(h % 300);
    hours.push_back({h, steps, steps / 2, steps * 9, steps / 10, steps / 3, steps / 4, 0, 0});
  }
  return hours;
}

// The fixed pauses of one request: before it is sent, and after it before its answer is
// read.
struct Pauses {
  double before = 0, after = 0;
};
// The pauses of a request of `order`, the `index`-th of its read.
using PausesOf = std::function<Pauses(int order, std::size_t index)>;

struct Floor {
  double ms = 0, pausesMs = 0, lineMs = 0;
  void Add(const Floor& f) {
    ms += f.ms;
    pausesMs += f.pausesMs;
    lineMs += f.lineMs;
  }
};

// The floor of the frames the adapter took from `from` on.
Floor FloorOf(sim::BtAdapterSim& adapter, std::size_t from, const PausesOf& pausesOf) {
  const std::vector<sim::BtAdapterSim::Answered> frames = adapter.AnsweredFrames();
  Floor f;
  for (std::size_t i = from; i < frames.size(); ++i) {
    const Pauses p = pausesOf(frames[i].order, i - from);
    const double line = static_cast<double>(frames[i].answerBytes) * bench::kLineMsPerByte;
    // The simulator waits the line out in whole program milliseconds, carrying the rest
    // to the next slot: an answer may be in up to a millisecond before its exact time.
    f.ms += p.before + bench::ExchangeFloorMs(p.after, std::max(0.0, line - 1.0));
    f.pausesMs += p.before + p.after;
    f.lineMs += line;
  }
  return f;
}

// The same pause after every request but the one of `other` order.
PausesOf AfterEach(double ms, int other = -1, double otherMs = 0) {
  return [=](int order, std::size_t) { return Pauses{0, order == other ? otherMs : ms}; };
}

struct Result {
  bool ok;
  int records;
  Floor floor;
};

struct Model {
  const char* name;
  std::function<std::shared_ptr<sim::BtDevice>()> device;
  std::function<Result(sim::BtAdapterSim&)> run;
};

std::shared_ptr<sim::Rx868Device> Rx868(sim::Rx868Kind kind, int year) {
  auto d = std::make_shared<sim::Rx868Device>(kind);
  sim::BlueCommon c = d->Common();
  c.year = year, c.month = 3, c.day = 31, c.hour = 14, c.minute = 37, c.second = 0;
  d->SetCommon(c);
  const long long first = sim::HourIndex(year, 3, 1, 2), now = sim::HourIndex(year, 3, 31, 14);
  d->SetHours(Month(first, now), first, 0);
  return d;
}

bool StepDownload(CBlueStepDownload<CComOperation868DatePath, true>* op868, CBlueStepDownload<CComOperationBase, false>* op862,
                  const MachineInfo& info, const char* last, const char* now, int& records) {
  std::vector<GixBaseDataBlue> days(kBlueDayCapacity), hours(kBlueHourCapacity), raw(kBlueRawCapacity);
  int dayCount = 0, hourCount = 0, rawCount = 0, start = 0, current = 0;
  const int r = op868 ? op868->GetDataBlue(kCom, days.data(), &dayCount, hours.data(), &hourCount, raw.data(),
                                           &rawCount, info, &start, last, "03:00:00", now, nullptr, kLink, &current)
                      : op862->GetDataBlue(kCom, days.data(), &dayCount, hours.data(), &hourCount, raw.data(),
                                           &rawCount, info, &start, last, "03:00:00", now, nullptr, kLink, &current);
  records = hourCount;
  return r == 1;
}

}  // namespace

int main() {
  char folder[] = "/tmp/trelm-bench-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) ::setenv(name, folder, 1);
  ::setenv("TRELM_DEVICE_TABLE", (std::string(folder) + "/table").c_str(), 1);
  plat::SetTimeScale(1.0);

  // The current day's request (order 0x54) waits 15 ms after it on every path.
  constexpr int kCurrentDay = 0x54;
  const Model models[] = {
      {"RX868 by date", [] { return Rx868(sim::Rx868Kind::Rx868Older, 2024); },
       [](sim::BtAdapterSim& a) {
         CComOperation868 op;
         Result r{};
         r.ok = StepDownload(&op, nullptr, Machine("RX868", "01.02.03"), "20240301", "20240331143700", r.records);
         r.floor = FloorOf(a, 0, AfterEach(15));
         return r;
       }},
      {"RX868 by package", [] { return Rx868(sim::Rx868Kind::Rx868Newer, 2024); },
       [](sim::BtAdapterSim& a) {
         CComOperation868 op;
         Result r{};
         r.ok = StepDownload(&op, nullptr, Machine("RX868", "01.02.04"), "20240301", "20240331143700", r.records);
         r.floor = FloorOf(a, 0, AfterEach(20, kCurrentDay, 15));
         return r;
       }},
      {"RX862", [] { return Rx868(sim::Rx868Kind::Rx862, 2016); },
       [](sim::BtAdapterSim& a) {
         CComOperation862 op;
         Result r{};
         r.ok = StepDownload(nullptr, &op, Machine("RX862", "01.00.01"), "20160301", "20160331143700", r.records);
         r.floor = FloorOf(a, 0, AfterEach(10, kCurrentDay, 15));
         return r;
       }},
      {"RX988",
       [] {
         auto d = std::make_shared<sim::Rx988Device>();
         std::vector<sim::Rx988Day> days;
         for (int p = 0; p < 31; ++p) days.push_back({p, 2024, 3, 1 + p, 5000 + p, 1750, 3840, 123, 0, 0, 0, 0, 0, 0});
         std::vector<sim::Rx988Hour> hours;
         for (int p = 0; p < 744; ++p)
           hours.push_back({p, 2024, 3, 1 + p / 24, p % 24, 60, 10, 20, 6000});
         d->SetRecords(days, hours, 30, 743);
         return d;
       },
       [](sim::BtAdapterSim& a) {
         CComOperation988 op;
         std::vector<CommhosuInfo> records(kRx988RecordCapacity);
         std::vector<PresEveryData> results(kRx988RecordCapacity);
         int count = 0, resultCount = 0, start = -1;
         // Each read's first answer is waited for a second longer.
         const auto firstLonger = [](double ms) {
           return [ms](int, std::size_t index) { return Pauses{0, (index == 0 ? 1000.0 : 0.0) + ms}; };
         };
         Result r{};
         r.ok = op.GetData988(kCom, 0, records.data(), &count, results.data(), &resultCount, 1, &start, "20240101",
                              "00:00:00", "20240331143700", 0) == 1;
         r.floor = FloorOf(a, 0, firstLonger(250));
         const std::size_t dayFrames = a.AnsweredFrames().size();
         int hourCount = 0;
         start = -1;
         r.ok = r.ok && op.GetData988(kCom, 0, records.data(), &hourCount, nullptr, &resultCount, 0, &start,
                                      "20240101", "00:00:00", "20240331143700", 0) == 1;
         r.floor.Add(FloorOf(a, dayFrames, firstLonger(20)));
         r.records = count + hourCount;
         return r;
       }},
      {"RX442 (bulk)",
       [] {
         auto d = std::make_shared<sim::Rx442BtDevice>();
         for (int p = 0; p < 744; ++p)
           d->PutHour({p, sim::Rx442Device::ChinaSeconds(2024, 3, 1 + p / 24, p % 24), 60, 10, 20, 6000});
         for (int p = 0; p < 31; ++p) d->PutDay({p, sim::Rx442Device::ChinaSeconds(2024, 3, 1 + p), 9000, 0, 90});
         return d;
       },
       [](sim::BtAdapterSim& a) {
         CComOperation442 op;
         std::vector<CommhosuInfo> records(kRx442HourRecords);
         int hours = 0, days = 0, start = -1;
         Result r{};
         r.ok = op.GetData(kCom, records.data(), &hours, 0, &start, "20240101", "00:00:00", "20240331143700", "");
         r.ok = r.ok && op.GetData(kCom, records.data(), &days, 1, &start, "20240101", "00:00:00", "20240331143700", "");
         r.records = hours + days;
         // The device's preparation time is waited for, not slept: only the 400 ms
         // before each request are fixed.
         r.floor = FloorOf(a, 0, [](int, std::size_t) { return Pauses{400, 0}; });
         return r;
       }},
  };

  bool allMet = true;
  for (const Model& m : models) {
    sim::BtAdapterSim adapter;
    adapter.Connect(m.device(), kLink);
    if (!adapter.Start(kCom)) {
      std::fprintf(stderr, "bench_blue_download: no pseudo-terminal\n");
      return 1;
    }
    const auto begin = std::chrono::steady_clock::now();
    const Result r = m.run(adapter);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    const bench::Verdict verdict = bench::Judge(ms, r.floor.ms, kGoal);
    allMet = allMet && r.ok && verdict == bench::Verdict::kMet;
    std::printf("%-17s %s: %d records, %d requests, %.0f ms, floor %.0f ms (pauses %.0f, line %.0f), ratio %.3f %s\n",
                m.name, r.ok ? "ok" : "FAILED", r.records, adapter.Requests(), ms, r.floor.ms, r.floor.pausesMs,
                r.floor.lineMs, ms / r.floor.ms, bench::VerdictText(verdict));
    std::fflush(stdout);
    adapter.Stop();
  }
  std::printf("goal <= %.2f for each model: %s\n", kGoal, allMet ? "met" : "MISSED");
  return allMet ? 0 : 1;
}
