// health-serial-sim: a glucose meter or a blood-pressure monitor on a pseudo-terminal,
// listed in the device table under a COM number on the cable the client finds a health
// device on, until interrupted.
//   health-serial-sim <glucose-807|glucose-867|blood-dle|blood-8x6|blood-85x> [COM number] [readings]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "BloodPressureSim.h"
#include "GlucoseMeterSim.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <glucose-807|glucose-867|blood-dle|blood-8x6|blood-85x> [COM] [readings]\n", argv[0]);
    return 2;
  }
  const std::string kind = argv[1];
  const unsigned com = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 5;
  const int readings = argc > 3 ? std::atoi(argv[3]) : 100;
  std::unique_ptr<sim::HealthSerialDevice> device;
  if (kind == "glucose-807" || kind == "glucose-867") {
    const auto model = kind == "glucose-807" ? sim::GlucoseMeterSim::Model::M807 : sim::GlucoseMeterSim::Model::M867;
    auto meter = std::make_unique<sim::GlucoseMeterSim>(model);
    sim::FillGlucoseMeter(*meter, readings);
    device = std::move(meter);
  } else if (kind == "blood-dle" || kind == "blood-8x6" || kind == "blood-85x") {
    const auto model = kind == "blood-dle"   ? sim::BloodPressureSim::Model::kDle
                       : kind == "blood-8x6" ? sim::BloodPressureSim::Model::kDle8X6
                                             : sim::BloodPressureSim::Model::kShort85X;
    auto monitor = std::make_unique<sim::BloodPressureSim>(model);
    sim::FillBloodPressureMonitor(*monitor, readings);
    device = std::move(monitor);
  } else {
    std::fprintf(stderr, "unknown device: %s\n", kind.c_str());
    return 2;
  }
  if (!device->Start(com)) {
    std::fprintf(stderr, "no pseudo-terminal\n");
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("%s on COM%u\n", kind.c_str(), com);
  std::fflush(stdout);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  device->Stop();
  return 0;
}
