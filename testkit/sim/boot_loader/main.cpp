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

#include "testkit/CommandLine.h"
#include "testkit/sim/boot_loader/BootLoaderSim.h"
#include "testkit/sim/rx442_hid/Rx442HidDouble.h"
#include "testkit/sim/rx442_hid/Rx442RecordSets.h"

namespace {

// A signal handler may portably write little more than a volatile sig_atomic_t, so it only sets
// this flag and the main loop does the rest.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

constexpr char kUsage[] =
    "usage: rx442-boot-sim [--com N] [--fault KIND@BLOCK]\n"
    "Plugs in an RX442 on USB HID (new protocol) whose boot loader comes up on COM<N> (1 to 255,\n"
    "default 9) when a firmware update starts, until interrupted.\n"
    "faults: bad-status wrong-echo silence gone short-answer; blocks 385 to 2048\n";

}  // namespace

// Reads the options, plugs in the HID double, lets the boot loader wait for a boot order and then
// polls until a signal comes. A bad option is refused before any device exists.
int main(int argc, char** argv) {
  const testkit::CommandLine command("rx442-boot-sim", kUsage);
  if (command.AskedForHelp(argc, argv)) return 0;
  long com = 9;
  sim::BootFaultPlan fault;
  std::string why;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg != "--com" && arg != "--fault") return command.Refuse("unknown option \"" + arg + "\"");
    if (i + 1 >= argc) return command.Refuse(arg + " needs a value");
    const std::string value = argv[++i];
    if (arg == "--com") {
      if (!testkit::CommandLine::Number("--com", value.c_str(), 1, 255, com, why)) return command.Refuse(why);
      continue;
    }
    const auto at = value.find('@');
    long block = 0;
    // "gone@400" splits into the fault Gone and the block 400. A value without '@' becomes None
    // just like an unknown name, and both are refused below, so at + 1 is a valid position when
    // the block is parsed.
    fault.fault = at == std::string::npos ? sim::BootFault::None : sim::BootFaultFromName(value.substr(0, at));
    if (fault.fault == sim::BootFault::None) return command.Refuse("unknown fault \"" + value + "\"");
    if (!testkit::CommandLine::Number("the fault's block", value.c_str() + at + 1, 385, 2048, block, why))
      return command.Refuse(why);
    fault.block = static_cast<int>(block);
  }

  sim::Rx442HidDouble device(sim::Rx442Protocol::New);
  sim::WalkRx442UpToNow(device);
  if (!device.Start()) {
    std::fprintf(stderr, "rx442-boot-sim: cannot create the device socket\n");
    return 1;
  }
  // Declared after device and so destroyed before it: its waiter thread calls a lambda that holds
  // a reference to device.
  sim::BootLoaderSim bootLoader;
  bootLoader.SetFault(fault);
  // Counted before the wait begins, so only a boot order that comes later makes the boot loader
  // appear.
  const int bootOrders = device.BootReadyCount();
  bootLoader.StartAfter([&device, bootOrders] { return device.BootReadyCount() > bootOrders; },
                        static_cast<unsigned>(com));

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("RX442 (new protocol) at %s\n", device.SocketPath().c_str());
  // Output to a pipe or file is buffered in full; without the flush, a script waiting for this
  // line would not see it while the program runs.
  std::fflush(stdout);
  bool announced = false;
  while (!g_stop) {
    // The port is opened on the waiter thread, so its appearance is polled here, every 20 ms, and
    // announced once.
    if (!announced && bootLoader.Appeared()) {
      std::printf("boot loader at COM%ld\n", com);
      std::fflush(stdout);
      announced = true;
    }
    ::usleep(20000);
  }
  // Stopped before the count is read, so that no more blocks come in; the list of blocks outlives
  // the stop.
  bootLoader.Stop();
  std::printf("%zu blocks taken\n", bootLoader.Blocks().size());
  return 0;
}
