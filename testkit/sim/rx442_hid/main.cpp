// Runs one RX442 HID double, walked up to now, until interrupted: rx442-hid-sim [old|new]
// With TRELM_PUBLISH_CLOCK_FILE set it publishes its program clock there (PublishedClock.h).
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "testkit/CommandLine.h"
#include "testkit/sim/common/PublishedClock.h"
#include "testkit/sim/rx442_hid/Rx442HidDouble.h"
#include "testkit/sim/rx442_hid/Rx442RecordSets.h"

namespace {
// The handler does no more than set this flag; the rest is left to the loop in main.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

constexpr char kUsage[] =
    "usage: rx442-hid-sim [old|new]\n"
    "Plugs in an RX442 pedometer on USB HID speaking the old (default) or the new protocol,\n"
    "walked up to now, until interrupted.\n";
}  // namespace

int main(int argc, char** argv) {
  const testkit::CommandLine command("rx442-hid-sim", kUsage);
  if (command.AskedForHelp(argc, argv)) return 0;
  if (argc > 2) return command.Refuse("one protocol at most");
  if (argc == 2 && std::strcmp(argv[1], "old") != 0 && std::strcmp(argv[1], "new") != 0)
    return command.Refuse(std::string("unknown protocol \"") + argv[1] + "\"");
  const bool neu = argc > 1 && std::strcmp(argv[1], "new") == 0;
  // Declared before the device, so it is destroyed after it.
  sim::PublishedClock clock;
  std::string error;
  if (!clock.StartFromEnvironment(error)) {
    std::fprintf(stderr, "rx442-hid-sim: %s\n", error.c_str());
    return 1;
  }
  sim::Rx442HidDouble device(neu ? sim::Rx442Protocol::New : sim::Rx442Protocol::Old);
  // Filled before Start, so that the first request already finds the records.
  sim::WalkRx442UpToNow(device);
  if (!device.Start()) {
    std::fprintf(stderr, "rx442-hid-sim: cannot create the device socket\n");
    return 1;
  }
  // From here Ctrl+C ends the pause and lets main return, so that the device's destructor stops
  // the server; the default action would end the process without it.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("RX442 (%s protocol) at %s\n", neu ? "new" : "old", device.SocketPath().c_str());
  // Output to a pipe is buffered in full, so without the flush a program waiting for the socket
  // path would not see it while this one runs.
  std::fflush(stdout);
  while (!g_stop) ::pause();
  return 0;
}
