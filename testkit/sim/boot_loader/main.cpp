// rx442-boot-sim [--com N] [--fault KIND@BLOCK]
// An RX442 HID double (new protocol, walked up to now) whose boot order makes the boot
// loader appear as COMn (default 9) at 115200 baud; runs until interrupted and then
// prints how many blocks the boot loader took. KIND: bad-status, wrong-echo, silence,
// gone, short-answer.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "testkit/sim/boot_loader/BootLoaderSim.h"
#include "testkit/sim/rx442_hid/Rx442HidDouble.h"
#include "testkit/sim/rx442_hid/Rx442RecordSets.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr, "usage: rx442-boot-sim [--com N] [--fault KIND@BLOCK]\n"
                       "faults: bad-status wrong-echo silence gone short-answer; blocks 385 to 2048\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned com = 9;
  sim::BootFaultPlan fault;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::string value = i + 1 < argc ? argv[i + 1] : "";
    if (arg == "--com") {
      com = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
      ++i;
    } else if (arg == "--fault") {
      const auto at = value.find('@');
      if (at == std::string::npos) return Usage();
      fault = {sim::BootFaultFromName(value.substr(0, at)), std::atoi(value.c_str() + at + 1)};
      if (fault.fault == sim::BootFault::None) return Usage();
      ++i;
    } else {
      return Usage();
    }
  }
  if (com == 0) return Usage();

  sim::Rx442HidDouble device(sim::Rx442Protocol::New);
  sim::WalkRx442UpToNow(device);
  if (!device.Start()) {
    std::fprintf(stderr, "rx442-boot-sim: cannot create the device socket\n");
    return 1;
  }
  sim::BootLoaderSim bootLoader;
  bootLoader.SetFault(fault);
  const int bootOrders = device.BootReadyCount();
  bootLoader.StartAfter([&device, bootOrders] { return device.BootReadyCount() > bootOrders; }, com);

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("RX442 (new protocol) at %s\n", device.SocketPath().c_str());
  std::fflush(stdout);
  bool announced = false;
  while (!g_stop) {
    if (!announced && bootLoader.Appeared()) {
      std::printf("boot loader at COM%u\n", com);
      std::fflush(stdout);
      announced = true;
    }
    ::usleep(20000);
  }
  bootLoader.Stop();
  std::printf("%zu blocks taken\n", bootLoader.Blocks().size());
  return 0;
}
