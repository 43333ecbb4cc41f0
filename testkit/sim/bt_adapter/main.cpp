// Runs a Bluetooth adapter with one pedometer behind it until interrupted:
//   bt-adapter-sim <com-number> [rx868-old|rx868|rx862|rx988|rx442|glucose|scale] [link]
// The pedometer holds three days of walking up to its clock (2024-03-05 14:37; the
// RX862 reports 2016).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "BluePedometers.h"
#include "BtAdapterSim.h"
#include "HealthBtDevice.h"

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
    const int year = kind == sim::Rx868Kind::Rx862 ? 2016 : 2024;
    auto d = std::make_shared<sim::Rx868Device>(kind);
    sim::BlueCommon c = d->Common();
    c.year = year;
    d->SetCommon(c);
    const long long first = sim::HourIndex(year, 3, 3, 2), now = sim::HourIndex(year, 3, 5, 14);
    std::vector<sim::BlueHour> hours;
    for (long long h = first; h <= now; ++h)
      if (sim::HourAt(h).hour % 4 == 0) hours.push_back({h, 400, 200, 3600, 40, 100, 200, 0, 0});
    d->SetHours(hours, first, 0);
    device = d;
  }
  sim::BtAdapterSim adapter;
  adapter.Connect(device, link);
  if (!adapter.Start(com)) {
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
