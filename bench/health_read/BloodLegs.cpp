#include <vector>

#include "BloodPressureSim.h"
#include "HealthReadBench.h"
#include "IBloodComOperation.h"

namespace {
constexpr int kCom = 34;
// Fixed pauses of what the client reads: the memory counts, then each user's records.
// DLE models: every exchange inside a connect start (100 ms) and end (25 ms); memory
// counts 1,000 ms, user 1 2,000 ms, user 2 1,000 ms. 85X: memory counts 1,000 ms, each
// user 2,000 ms and the first 1,200 ms poll.
constexpr double kWrap = 100 + 25;
constexpr double kDleMs = (kWrap + 1000) + (kWrap + 2000) + (kWrap + 1000);
constexpr double kShortMs = 1000 + 2 * (2000 + 1200);

ReadLeg Leg(const char* name, sim::BloodPressureSim::Model model, unsigned index, double floorMs) {
  return {name, floorMs, 2 * kBloodRecordsPerUser, [model, index]() {
            sim::BloodPressureSim monitor(model);
            monitor.SetReadings(1, sim::BloodPressureSim::Series(kBloodRecordsPerUser, 1));
            monitor.SetReadings(2, sim::BloodPressureSim::Series(kBloodRecordsPerUser, 130));
            if (!monitor.Start(kCom)) return -1;
            IBloodComOperation* op = DynamicCreateInstance(index);
            static BloodData first[kBloodRecordsPerUser], second[kBloodRecordsPerUser];
            int port = kCom, a = 0, b = 0, c = 0, d = 0, n1 = 0, n2 = 0;
            const bool ok = op->GetMemNumDouble(&port, &a, &b, &c, &d) &&
                            op->GetBloodEveryDataFirst(&port, &a, first, &n1) &&
                            op->GetBloodData(&port, &c, second, &n2);
            DynamicRelease();
            return ok ? n1 + n2 : -1;
          }};
}
}  // namespace

std::vector<ReadLeg> MakeLegs() {
  using Model = sim::BloodPressureSim::Model;
  return {Leg("blood pressure DLE serial", Model::kDle, 0, kDleMs),
          Leg("blood pressure 8X6 serial", Model::kDle8X6, 1, kDleMs),
          Leg("blood pressure 85X serial", Model::kShort85X, 2, kShortMs)};
}
