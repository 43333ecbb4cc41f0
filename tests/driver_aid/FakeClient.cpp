// The client's main window in a process of its own, for the driver helper's messages
// across processes: prints "ready", then one line for each event, until ended.
#include <cstdio>
#include <mutex>

#include "tests/driver_aid/ClientStandIn.h"

int main() {
  static std::mutex lock;
  driveraid_test::ClientStandIn client([](const std::string& event) {
    std::lock_guard g(lock);
    std::printf("%s\n", event.c_str());
    std::fflush(stdout);
  });
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) Sleep(1000);
}
