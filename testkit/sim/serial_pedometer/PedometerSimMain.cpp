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
#include "testkit/CommandLine.h"

namespace {

// The handler does no more than set this; the loop in main looks at it each time a signal ends
// pause().
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// The usage with the models the simulator plays.
std::string Usage() {
  std::string text =
      "usage: pedometer-sim --model MODEL [--firmware CODE] [--com N] [--name TEXT] [--empty-every N]\n"
      "                     [--fault KIND[:COMMAND[:SKIP[:COUNT]]]] [--pace]\n"
      "Plugs in a serial pedometer on COM<N> (1 to 255, default 7), walked up to now, until interrupted.\n"
      "models:";
  // The names come from the model list and stop at its closing null, so a model added there shows
  // up in the help.
  for (const char* const* m = sim::SerialModelNames(); *m; ++m) text += std::string(" ") + *m;
  return text + "\nfaults: bad-checksum stray-byte silence half-reply close garbage\n";
}

}  // namespace

int main(int argc, char** argv) {
  // Kept in a variable for all of main, because command is given a pointer into it.
  const std::string usage = Usage();
  const testkit::CommandLine command("pedometer-sim", usage.c_str());
  if (command.AskedForHelp(argc, argv)) return 0;
  // The default firmware code is in no row of the model table, so without --firmware a model gets
  // its general row.
  std::string model, firmware = sim::kDefaultFirmware, name = sim::SerialPedometer::kCableName;
  long com = 7, emptyEvery = 5;
  bool pace = false;
  sim::FaultPlan fault;
  std::string why;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool valued = arg == "--model" || arg == "--firmware" || arg == "--com" || arg == "--name" ||
                        arg == "--empty-every" || arg == "--fault";
    // Tested before ++i below, which would otherwise step onto the null that ends argv. The value
    // is taken as it stands, even if it looks like an option.
    if (valued && i + 1 >= argc) return command.Refuse(arg + " needs a value");
    const char* value = valued ? argv[++i] : nullptr;
    if (arg == "--model") {
      model = value;
    } else if (arg == "--firmware") {
      firmware = value;
    } else if (arg == "--name") {
      name = value;
    } else if (arg == "--pace") {
      pace = true;
    } else if (arg == "--com") {
      if (!testkit::CommandLine::Number("--com", value, 1, 255, com, why)) return command.Refuse(why);
    } else if (arg == "--empty-every") {
      if (!testkit::CommandLine::Number("--empty-every", value, 0, 10000, emptyEvery, why)) return command.Refuse(why);
    } else if (arg == "--fault") {
      char kind[32] = {};
      int order = -1, skip = 0, count = 1;
      // Parts left out keep the defaults above, and %i also reads hex: silence:0x50:2 gives order
      // 80, skip 2 and count 1. The limit of 31 leaves room for the closing zero in kind.
      std::sscanf(value, "%31[^:]:%i:%d:%d", kind, &order, &skip, &count);
      fault = {sim::FaultFromName(kind), order, skip, count};
      if (fault.fault == sim::Fault::None) return command.Refuse(std::string("unknown fault \"") + value + "\"");
    } else {
      return command.Refuse("unknown option \"" + arg + "\"");
    }
  }
  if (model.empty()) return command.Refuse("--model is missing");
  // Each model with firmware rows also has a general one, so only an unknown model name ends here
  // without a result.
  const sim::SimModel* found = sim::FindSimModel(model, firmware);
  if (!found) return command.Refuse("no model \"" + model + "\" with firmware \"" + firmware + "\"");

  sim::PublishedClock clock;
  std::string error;
  if (!clock.StartFromEnvironment(error)) {
    std::fprintf(stderr, "pedometer-sim: %s\n", error.c_str());
    return 1;
  }
  // Filled and given its fault before Start, as a program may send requests as soon as the port is
  // listed.
  sim::SerialPedometer device(*found, firmware);
  device.WalkUpToNow(static_cast<int>(emptyEvery));
  device.SetFault(fault);
  device.SetLinePacing(pace);
  if (!device.Start(static_cast<unsigned>(com), name)) {
    std::fprintf(stderr, "pedometer-sim: cannot open a pseudo-terminal\n");
    return 1;
  }
  std::printf("COM%ld %s (%s, firmware %s)\n", com, name.c_str(), found->model, firmware.c_str());
  std::fflush(stdout);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  while (!g_stop) ::pause();
  device.Stop();
  return 0;
}
