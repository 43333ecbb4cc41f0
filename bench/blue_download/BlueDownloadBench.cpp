// Full downloads of each Bluetooth-adapter model from the adapter simulator, which
// paces its slots at the serial line's 57600 baud. Each is reported as a ratio to the
// floor: the fixed pauses the protocol prescribes plus every byte on the line (both
// ways) at 57600 baud, ten bits a byte. Goal: at most 1.10 for each model.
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
#include "platform/win/Clock.h"

namespace {

constexpr int kCom = 9;
constexpr int kLink = 3;
constexpr double kMsPerByte = 10.0 * 1000.0 / 57600.0;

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

struct Result {
  bool ok;
  int records;
  double pausesMs;  // the fixed pauses of the requests made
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

Result StepDownload(CBlueStepDownload<CComOperation868DatePath, true>* op868, CBlueStepDownload<CComOperationBase, false>* op862,
                    const MachineInfo& info, const char* last, const char* now) {
  std::vector<GixBaseDataBlue> days(kBlueDayCapacity), hours(kBlueHourCapacity), raw(kBlueRawCapacity);
  int dayCount = 0, hourCount = 0, rawCount = 0, start = 0, current = 0;
  const int r = op868 ? op868->GetDataBlue(kCom, days.data(), &dayCount, hours.data(), &hourCount, raw.data(),
                                           &rawCount, info, &start, last, "03:00:00", now, nullptr, kLink, &current)
                      : op862->GetDataBlue(kCom, days.data(), &dayCount, hours.data(), &hourCount, raw.data(),
                                           &rawCount, info, &start, last, "03:00:00", now, nullptr, kLink, &current);
  return {r == 1, hourCount, 0};
}

}  // namespace

int main() {
  char folder[] = "/tmp/trelm-bench-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) ::setenv(name, folder, 1);
  ::setenv("TRELM_DEVICE_TABLE", (std::string(folder) + "/table").c_str(), 1);
  plat::SetTimeScale(1.0);

  const Model models[] = {
      {"RX868 by date", [] { return Rx868(sim::Rx868Kind::Rx868Older, 2024); },
       [](sim::BtAdapterSim& a) {
         CComOperation868 op;
         Result r = StepDownload(&op, nullptr, Machine("RX868", "01.02.03"), "20240301", "20240331143700");
         r.pausesMs = 15.0 * a.Requests();
         return r;
       }},
      {"RX868 by package", [] { return Rx868(sim::Rx868Kind::Rx868Newer, 2024); },
       [](sim::BtAdapterSim& a) {
         CComOperation868 op;
         Result r = StepDownload(&op, nullptr, Machine("RX868", "01.02.04"), "20240301", "20240331143700");
         r.pausesMs = 20.0 * (a.Requests() - 1) + 15.0;  // the current day waits 15 ms
         return r;
       }},
      {"RX862", [] { return Rx868(sim::Rx868Kind::Rx862, 2016); },
       [](sim::BtAdapterSim& a) {
         CComOperation862 op;
         Result r = StepDownload(nullptr, &op, Machine("RX862", "01.00.01"), "20160301", "20160331143700");
         r.pausesMs = 10.0 * (a.Requests() - 1) + 15.0;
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
         bool ok = op.GetData988(kCom, 0, records.data(), &count, results.data(), &resultCount, 1, &start,
                                 "20240101", "00:00:00", "20240331143700", 0) == 1;
         const int dayRequests = a.Requests();
         int hourCount = 0;
         start = -1;
         ok = ok && op.GetData988(kCom, 0, records.data(), &hourCount, nullptr, &resultCount, 0, &start, "20240101",
                                  "00:00:00", "20240331143700", 0) == 1;
         const int hourRequests = a.Requests() - dayRequests;
         return Result{ok, count + hourCount, 1000.0 + 250.0 * dayRequests + 1000.0 + 20.0 * hourRequests};
       }},
      {"RX442 (bulk)",
       [] {
         auto d = std::make_shared<sim::Rx442BtDevice>();
         for (int p = 0; p < 744; ++p)
           d->PutHour({p, sim::Rx442Device::ChinaSeconds(2024, 3, 1 + p / 24, p % 24), 60, 10, 20, 6000});
         for (int p = 0; p < 31; ++p) d->PutDay({p, sim::Rx442Device::ChinaSeconds(2024, 3, 1 + p), 9000, 0, 90});
         return d;
       },
       [](sim::BtAdapterSim&) {
         CComOperation442 op;
         std::vector<CommhosuInfo> records(kRx442HourRecords);
         int hours = 0, days = 0, start = -1;
         bool ok = op.GetData(kCom, records.data(), &hours, 0, &start, "20240101", "00:00:00", "20240331143700", "");
         ok = ok && op.GetData(kCom, records.data(), &days, 1, &start, "20240101", "00:00:00", "20240331143700", "");
         // The device's preparation time is waited for, not slept: only the 400 ms
         // before each request are fixed.
         return Result{ok, hours + days, 400.0 * 2};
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
    const double lineMs = (adapter.BytesSent() + adapter.BytesReceived()) * kMsPerByte;
    const double floorMs = r.pausesMs + lineMs;
    const double ratio = ms / floorMs;
    allMet = allMet && r.ok && ratio <= 1.10;
    // The line time overlaps the pauses, as on a real line; the ratio to the larger of
    // the two alone shows what the library itself adds.
    std::printf("%-17s %s: %d records, %d requests, %.0f ms, floor %.0f ms (pauses %.0f, line %.0f), ratio %.3f %s"
                " (to the larger part alone %.3f)\n",
                m.name, r.ok ? "ok" : "FAILED", r.records, adapter.Requests(), ms, floorMs, r.pausesMs, lineMs, ratio,
                ratio <= 1.10 ? "met" : "MISSED", ms / std::max(r.pausesMs, lineMs));
    std::fflush(stdout);
    adapter.Stop();
  }
  std::printf("goal <= 1.10 for each model: %s\n", allMet ? "met" : "MISSED");
  return allMet ? 0 : 1;
}
