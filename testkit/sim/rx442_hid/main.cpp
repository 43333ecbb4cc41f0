// Runs one RX442 HID double, walked up to now, until interrupted:
//   rx442-hid-sim [old|new] [--clock-file PATH]
// --clock-file publishes its program clock, paced by the device, for a client that
// follows it (TRELM_CLOCK_FILE).
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "PublishedClock.h"
#include "testkit/sim/rx442_hid/Rx442HidDouble.h"
#include "testkit/sim/rx442_hid/Rx442RecordSets.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  bool neu = false;
  std::string clockFile;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--clock-file") == 0 && i + 1 < argc) {
      clockFile = argv[++i];
    } else if (std::strcmp(argv[i], "new") == 0 || std::strcmp(argv[i], "old") == 0) {
      neu = std::strcmp(argv[i], "new") == 0;
    } else {
      std::fprintf(stderr, "usage: rx442-hid-sim [old|new] [--clock-file PATH]\n");
      return 2;
    }
  }
  sim::PublishedClock clock;
  std::string error;
  if (!clockFile.empty() && !clock.Start(clockFile, error)) {
    std::fprintf(stderr, "rx442-hid-sim: %s\n", error.c_str());
    return 1;
  }
  sim::Rx442HidDouble device(neu ? sim::Rx442Protocol::New : sim::Rx442Protocol::Old);
  sim::WalkRx442UpToNow(device);
  if (!device.Start()) {
    std::fprintf(stderr, "rx442-hid-sim: cannot create the device socket\n");
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("RX442 (%s protocol) at %s\n", neu ? "new" : "old", device.SocketPath().c_str());
  std::fflush(stdout);
  while (!g_stop) ::pause();
  return 0;
}
