// health-hid-sim glucose|scale: runs one HID double, holding records to upload, until
// interrupted and prints the interface path under which the client finds it.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "HealthHidDouble.h"
#include "HealthRecordSets.h"
#include "platform/win/CodePage.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || (std::strcmp(argv[1], "glucose") != 0 && std::strcmp(argv[1], "scale") != 0)) {
    std::fprintf(stderr, "usage: health-hid-sim glucose|scale\n");
    return 2;
  }
  const bool scale = std::strcmp(argv[1], "scale") == 0;
  sim::HealthHidDouble device(scale ? sim::HealthKind::Scale : sim::HealthKind::Glucose);
  if (scale)
    sim::FillScale(device.Device());
  else
    sim::FillGlucoseMeter(device.Device());
  if (!device.Start()) {
    std::fprintf(stderr, "health-hid-sim: cannot make the device socket\n");
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("%s\n", plat::WideToUtf8(device.InterfacePath()).c_str());
  std::fflush(stdout);
  while (!g_stop) ::pause();
  return 0;
}
