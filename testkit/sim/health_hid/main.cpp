// health-hid-sim glucose|scale: runs one HID double, holding records to upload, until
// interrupted and prints the interface path under which the client finds it.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "HealthHidDouble.h"
#include "HealthRecordSets.h"
#include "platform/win/CodePage.h"
#include "testkit/CommandLine.h"

namespace {
// The handler does nothing but set this flag, whose type is one that a signal handler may write;
// the loop in main reads it.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

constexpr char kUsage[] =
    "usage: health-hid-sim glucose|scale\n"
    "Plugs in the glucose meter or the scale on USB HID, holding records to upload, until\n"
    "interrupted, and prints the interface path the client finds it under.\n";
}  // namespace

int main(int argc, char** argv) {
  const testkit::CommandLine command("health-hid-sim", kUsage);
  if (command.AskedForHelp(argc, argv)) return 0;
  if (argc != 2) return command.Refuse(argc < 2 ? "the device is missing" : "one device at most");
  if (std::strcmp(argv[1], "glucose") != 0 && std::strcmp(argv[1], "scale") != 0)
    return command.Refuse(std::string("unknown device \"") + argv[1] + "\"");
  const bool scale = std::strcmp(argv[1], "scale") == 0;
  sim::HealthHidDouble device(scale ? sim::HealthKind::Scale : sim::HealthKind::Glucose);
  // Filled before Start, so the first client to connect already finds the records.
  if (scale)
    sim::FillScale(device.Device());
  else
    sim::FillGlucoseMeter(device.Device());
  if (!device.Start()) {
    std::fprintf(stderr, "health-hid-sim: cannot make the device socket\n");
    return 1;
  }
  // Installed before the path is printed: a script may send the signal as soon as it has read the
  // path, and the default action would end the process without running the destructor.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("%s\n", plat::WideToUtf8(device.InterfacePath()).c_str());
  // Output to a pipe is buffered, so without the flush the path would not reach a waiting reader
  // while the process sleeps.
  std::fflush(stdout);
  while (!g_stop) ::pause();
  return 0;
}
