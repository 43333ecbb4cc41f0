// Runs a Bluetooth adapter with one pedometer behind it until interrupted:
//   bt-adapter-sim <com-number> [rx868-old|rx868|rx862|rx988] [link]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "BluePedometers.h"
#include "BtAdapterSim.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <com-number> [rx868-old|rx868|rx862|rx988] [link]\n", argv[0]);
    return 2;
  }
  const unsigned com = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
  const char* model = argc > 2 ? argv[2] : "rx868";
  const int link = argc > 3 ? std::atoi(argv[3]) : 1;
  std::shared_ptr<sim::BtDevice> device;
  if (!std::strcmp(model, "rx988"))
    device = std::make_shared<sim::Rx988Device>();
  else if (!std::strcmp(model, "rx862"))
    device = std::make_shared<sim::Rx868Device>(sim::Rx868Kind::Rx862);
  else if (!std::strcmp(model, "rx868-old"))
    device = std::make_shared<sim::Rx868Device>(sim::Rx868Kind::Rx868Older);
  else
    device = std::make_shared<sim::Rx868Device>(sim::Rx868Kind::Rx868Newer);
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
