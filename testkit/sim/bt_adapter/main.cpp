// Runs a Bluetooth adapter with one device in its reach until interrupted:
//   bt-adapter-sim <com-number> [rx868-old|rx868|rx862|rx988|rx442|glucose|scale] [link]
// The adapter's bridge shows as the pedometer cables' does. An RX868 or RX862 is bound,
// its clock at now, with the days since its last upload walked; the RX988 and the RX442
// hold records of 2024-03-03 to 03-05.
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BluePedometers.h"
#include "BlueWalks.h"
#include "BtAdapterSim.h"
#include "CableNames.h"
#include "HealthBtDevice.h"
#include "WalkingHistory.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <com-number> [rx868-old|rx868|rx862|rx988|rx442|glucose|scale] [link]\n",
                 argv[0]);
    return 2;
  }
  const unsigned com = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
  const char* model = argc > 2 ? argv[2] : "rx868";
  const int link = argc > 3 ? std::atoi(argv[3]) : 1;
  std::shared_ptr<sim::BtDevice> device;
  std::string reach = model;  // the name a scan finds it by
  for (char& c : reach) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!std::strcmp(model, "glucose") || !std::strcmp(model, "scale")) {
    device = std::make_shared<sim::HealthBtDevice>(!std::strcmp(model, "scale") ? sim::HealthKind::Scale
                                                                                : sim::HealthKind::Glucose);
  } else if (!std::strcmp(model, "rx988")) {
    auto d = std::make_shared<sim::Rx988Device>();
    std::vector<sim::Rx988Day> days;
    std::vector<sim::Rx988Hour> hours;
    for (int i = 0; i < 3; ++i) days.push_back({i, 2024, 3, 3 + i, 6000 + i, 1750, 3840, 123, 0, 0, 0, 0, 0, 0});
    for (int i = 0; i < 24; ++i) hours.push_back({i, 2024, 3, 4, i, 30, 10, 5, 1500});
    d->SetRecords(days, hours, 2, 23);
    device = d;
  } else if (!std::strcmp(model, "rx442")) {
    auto d = std::make_shared<sim::Rx442BtDevice>();
    for (int i = 0; i < 24; ++i) d->PutHour({i, sim::Rx442Device::ChinaSeconds(2024, 3, 4, i), 30, 10, 5, 1500});
    d->PutDay({0, sim::Rx442Device::ChinaSeconds(2024, 3, 4), 36000, 0, 720});
    d->SetPacketCounts(1, 24, 0);
    device = d;
  } else {
    const sim::Rx868Kind kind = !std::strcmp(model, "rx862")       ? sim::Rx868Kind::Rx862
                                : !std::strcmp(model, "rx868-old") ? sim::Rx868Kind::Rx868Older
                                                                   : sim::Rx868Kind::Rx868Newer;
    reach = kind == sim::Rx868Kind::Rx862 ? "RX862" : "RX868";
    device = sim::Rx868WalkingNow(kind, sim::kDaysSinceUpload);
  }
  sim::BtAdapterSim adapter;
  adapter.Orders().SetInReach({{reach, 30}});
  adapter.Connect(device, link);
  if (!adapter.Start(com, sim::kCp210xCable)) {
    std::fprintf(stderr, "cannot open a pseudo-terminal\n");
    return 1;
  }
  std::signal(SIGINT, [](int) { g_stop = 1; });
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  std::printf("Bluetooth adapter with %s on COM%u, link %d\n", model, com, link);
  std::fflush(stdout);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  adapter.Stop();
  return 0;
}
