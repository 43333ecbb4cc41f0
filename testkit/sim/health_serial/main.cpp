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
#include "testkit/CommandLine.h"

namespace {
// A signal handler may portably write a volatile sig_atomic_t, so it just raises this flag and
// main does the closing down.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

constexpr char kUsage[] =
    "usage: health-serial-sim <glucose-807|glucose-867|blood-dle|blood-8x6|blood-85x> [COM] [readings]\n"
    "Plugs in a glucose meter or a blood-pressure monitor on COM<COM> (1 to 255, default 5) holding\n"
    "0 to 255 readings (default 100), until interrupted.\n";
}  // namespace

int main(int argc, char** argv) {
  const testkit::CommandLine command("health-serial-sim", kUsage);
  if (command.AskedForHelp(argc, argv)) return 0;
  if (argc < 2) return command.Refuse("the device is missing");
  if (argc > 4) return command.Refuse("too many arguments");
  const std::string kind = argv[1];
  // These stand when the arguments are left out.
  long com = 5, readings = 100;
  std::string why;
  // argc is tested before each argv entry is read, and a bad COM number ends the check before the
  // readings are parsed.
  if ((argc > 2 && !testkit::CommandLine::Number("the COM number", argv[2], 1, 255, com, why)) ||
      (argc > 3 && !testkit::CommandLine::Number("the readings", argv[3], 0, 255, readings, why)))
    return command.Refuse(why);
  std::unique_ptr<sim::HealthSerialDevice> device;
  if (kind == "glucose-807" || kind == "glucose-867") {
    const auto model = kind == "glucose-807" ? sim::GlucoseMeterSim::Model::M807 : sim::GlucoseMeterSim::Model::M867;
    auto meter = std::make_unique<sim::GlucoseMeterSim>(model);
    // The readings go in before Start, so the first request already meets a filled device.
    sim::FillGlucoseMeter(*meter, static_cast<int>(readings));
    device = std::move(meter);
  } else if (kind == "blood-dle" || kind == "blood-8x6" || kind == "blood-85x") {
    const auto model = kind == "blood-dle"   ? sim::BloodPressureSim::Model::kDle
                       : kind == "blood-8x6" ? sim::BloodPressureSim::Model::kDle8X6
                                             : sim::BloodPressureSim::Model::kShort85X;
    auto monitor = std::make_unique<sim::BloodPressureSim>(model);
    sim::FillBloodPressureMonitor(*monitor, static_cast<int>(readings));
    device = std::move(monitor);
  } else {
    return command.Refuse("unknown device \"" + kind + "\"");
  }
  if (!device->Start(static_cast<unsigned>(com))) {
    std::fprintf(stderr, "no pseudo-terminal\n");
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("%s on COM%ld\n", kind.c_str(), com);
  // Output to a pipe or file is buffered in blocks, and the program now waits for a signal;
  // without the flush a script watching for this line would not see it.
  std::fflush(stdout);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The line is stopped while the meter or monitor is still a whole object, because an incoming
  // request calls the derived class's Answer.
  device->Stop();
  return 0;
}
