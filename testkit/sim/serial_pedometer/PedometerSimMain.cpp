// pedometer-sim --model RX488 [--firmware 0bd404] [--com 7] [--name TEXT] [--empty-every N]
//               [--fault KIND[:COMMAND[:SKIP[:COUNT]]]] [--pace]
// Opens a pseudo-terminal, lists it as COMn in the device table and answers as the
// pedometer until interrupted: its clock at now, its rings full up to today's slots.
// KIND: bad-checksum, stray-byte, silence, half-reply, close, garbage. With
// TRELM_PUBLISH_CLOCK_FILE set it publishes its program clock there (PublishedClock.h).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "PublishedClock.h"
#include "SerialPedometer.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr,
               "usage: pedometer-sim --model MODEL [--firmware CODE] [--com N] [--name TEXT] [--empty-every N]\n"
               "                     [--fault KIND[:COMMAND[:SKIP[:COUNT]]]] [--pace]\n"
               "models:");
  for (const char* const* m = sim::SerialModelNames(); *m; ++m) std::fprintf(stderr, " %s", *m);
  std::fprintf(stderr, "\nfaults: bad-checksum stray-byte silence half-reply close garbage\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string model, firmware = sim::kDefaultFirmware, name = sim::SerialPedometer::kCableName;
  unsigned com = 7;
  int emptyEvery = 5;
  bool pace = false;
  sim::FaultPlan fault;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--model") model = value();
    else if (arg == "--firmware") firmware = value();
    else if (arg == "--com") com = static_cast<unsigned>(std::strtoul(value().c_str(), nullptr, 10));
    else if (arg == "--name") name = value();
    else if (arg == "--empty-every") emptyEvery = std::atoi(value().c_str());
    else if (arg == "--pace") pace = true;
    else if (arg == "--fault") {
      std::string faultText = value();
      char kind[32] = {};
      int command = -1, skip = 0, count = 1;
      std::sscanf(faultText.c_str(), "%31[^:]:%i:%d:%d", kind, &command, &skip, &count);
      fault = {sim::FaultFromName(kind), command, skip, count};
      if (fault.fault == sim::Fault::None) return Usage();
    } else {
      return Usage();
    }
  }
  const sim::SimModel* found = sim::FindSimModel(model, firmware);
  if (!found || com == 0) return Usage();

  sim::PublishedClock clock;
  std::string error;
  if (!clock.StartFromEnvironment(error)) {
    std::fprintf(stderr, "pedometer-sim: %s\n", error.c_str());
    return 1;
  }
  sim::SerialPedometer device(*found, firmware);
  device.WalkUpToNow(emptyEvery);
  device.SetFault(fault);
  device.SetLinePacing(pace);
  if (!device.Start(com, name)) {
    std::fprintf(stderr, "pedometer-sim: cannot open a pseudo-terminal\n");
    return 1;
  }
  std::printf("COM%u %s (%s, firmware %s)\n", com, name.c_str(), found->model, firmware.c_str());
  std::fflush(stdout);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  while (!g_stop) ::pause();
  device.Stop();
  return 0;
}
