/*
 * Builds the timed scale reads over HID and the Bluetooth adapter, each fetching the records of
 * all users in one call. MakeLegs gives both simulated scales the same full set and starts them
 * before it returns. The legs run later, one after another, on static objects and a shared buffer,
 * and report the summed counts or -1.
 */
#include <memory>
#include <vector>

#include "BtAdapterSim.h"
#include "HealthBtDevice.h"
#include "HealthHidDouble.h"
#include "HealthReadBench.h"
#include "HealthRecordSets.h"
#include "WeightComOperationBase.h"

namespace {
constexpr int kAdapterCom = 33;
// Fixed pauses: HID link 300 ms, 2,000 ms per user, unlink 300 ms and the closing 300 ms;
// adapter 100 ms link and 3,500 ms per user.
constexpr double kHidMs = 300 + 4 * 2000 + 300 + 300, kBlueMs = 4 * (100 + 3500);

std::vector<std::vector<sim::WeightRecord>> FullScale() {
  std::vector<std::vector<sim::WeightRecord>> users;
  for (int u = 1; u <= kWeightUsers; ++u) users.push_back(sim::WeightSeries(kWeightRecordsPerUser, u));
  return users;
}

// Adds exactly four counts; the floors' factor 4 and the legs' arrays assume the same, so a change
// of kWeightUsers must reach them all.
int Total(const int counts[4]) { return counts[0] + counts[1] + counts[2] + counts[3]; }
}  // namespace

std::vector<ReadLeg> MakeLegs() {
  static std::vector<WeightData> areas(kWeightUsers * kWeightRecordsPerUser);
  static sim::HealthHidDouble hid(sim::HealthKind::Scale);
  static sim::BtAdapterSim adapter;
  static std::wstring hidPath;
  sim::InstallWeightRecords(hid.Device(), FullScale());
  auto blue = std::make_shared<sim::HealthBtDevice>(sim::HealthKind::Scale);
  sim::InstallWeightRecords(blue->Device(), FullScale());
  adapter.Connect(blue, 0);
  hid.Start();
  hidPath = hid.InterfacePath();
  adapter.Start(kAdapterCom);
  const int all = kWeightUsers * kWeightRecordsPerUser;
  // The floors come to 8,900 ms for HID and 14,400 ms for the adapter, whose link pause recurs for
  // each user; at the 1.10 goal the reads may take 9,790 ms and 15,840 ms.
  return {
      {"scale HID, four users", kHidMs, all,
       [] {
         HidDevicePath path;
         path.devicePath = hidPath.c_str();
         int counts[4] = {0, 0, 0, 0};
         return WeightDynamicCreateInstance(0)->WeightReadDataById(path, areas.data(), counts) ? Total(counts) : -1;
       }},
      {"scale adapter, four users", kBlueMs, all,
       [] {
         int port = kAdapterCom, counts[4] = {0, 0, 0, 0};
         return WeightDynamicCreateInstance(0)->WeightBlueReadDataById(&port, areas.data(), counts) == 1 ? Total(counts)
                                                                                                          : -1;
       }},
  };
}
