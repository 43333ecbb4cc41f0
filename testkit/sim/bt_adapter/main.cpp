// Runs a Bluetooth adapter with one device in its reach until interrupted:
//   bt-adapter-sim <com-number> [rx868-old|rx868|rx862|rx988|rx442|glucose|scale] [link]
// The adapter's bridge shows as the pedometer cables' does. An RX868 or RX862 is bound,
// its clock at now, with the days since its last upload walked; the RX988 and the RX442
// hold records of 2024-03-03 to 03-05.
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BluePedometers.h"
#include "BlueWalks.h"
#include "BtAdapterSim.h"
#include "CableNames.h"
#include "HealthBtDevice.h"
#include "WalkingHistory.h"
#include "testkit/CommandLine.h"

namespace {
// The signal handlers write it and main's loop polls it; volatile sig_atomic_t is a type a handler
// may portably write.
volatile std::sig_atomic_t g_stop = 0;

constexpr char kUsage[] =
    "usage: bt-adapter-sim <com-number> [rx868-old|rx868|rx862|rx988|rx442|glucose|scale] [link]\n"
    "Plugs in the USB Bluetooth adapter on COM<com-number> (1 to 255) with one device in its reach\n"
    "(default rx868) on link 1 to 255 (default 1), until interrupted.\n";
// Names main accepts. One added here without its own branch below would run as the newer RX868,
// since the last else takes whatever is left.
constexpr const char* kModels[] = {"rx868-old", "rx868", "rx862", "rx988", "rx442", "glucose", "scale"};
}  // namespace

int main(int argc, char** argv) {
  const testkit::CommandLine command("bt-adapter-sim", kUsage);
  if (command.AskedForHelp(argc, argv)) return 0;
  if (argc < 2) return command.Refuse("the COM number is missing");
  if (argc > 4) return command.Refuse("too many arguments");
  long com = 0, link = 1;
  std::string why;
  // The link is parsed only when a third argument is given; otherwise it stays 1.
  if (!testkit::CommandLine::Number("the COM number", argv[1], 1, 255, com, why) ||
      (argc > 3 && !testkit::CommandLine::Number("the link", argv[3], 1, 255, link, why)))
    return command.Refuse(why);
  const char* model = argc > 2 ? argv[2] : "rx868";
  if (std::find_if(std::begin(kModels), std::end(kModels), [&](const char* m) { return !std::strcmp(m, model); }) ==
      std::end(kModels))
    return command.Refuse(std::string("unknown device \"") + model + "\"");
  std::shared_ptr<sim::BtDevice> device;
  std::string reach = model;  // the name a scan finds it by
  // The cast to unsigned char matters because toupper is undefined for negative char values.
  for (char& c : reach) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!std::strcmp(model, "glucose") || !std::strcmp(model, "scale")) {
    device = std::make_shared<sim::HealthBtDevice>(!std::strcmp(model, "scale") ? sim::HealthKind::Scale
                                                                                : sim::HealthKind::Glucose);
  } else if (!std::strcmp(model, "rx988")) {
    auto d = std::make_shared<sim::Rx988Device>();
    std::vector<sim::Rx988Day> days;
    std::vector<sim::Rx988Hour> hours;
    // Index 0, 1, 2 gives March 3, 4, 5 with 6000, 6001, 6002 after the date.
    for (int i = 0; i < 3; ++i) days.push_back({i, 2024, 3, 3 + i, 6000 + i, 1750, 3840, 123, 0, 0, 0, 0, 0, 0});
    for (int i = 0; i < 24; ++i) hours.push_back({i, 2024, 3, 4, i, 30, 10, 5, 1500});
    // 2 and 23 equal the last indices filled above, so they change together with the loop bounds.
    d->SetRecords(days, hours, 2, 23);
    device = d;
  } else if (!std::strcmp(model, "rx442")) {
    auto d = std::make_shared<sim::Rx442BtDevice>();
    // One record for each hour of March 4, indexed 0 to 23.
    for (int i = 0; i < 24; ++i) d->PutHour({i, sim::Rx442Device::ChinaSeconds(2024, 3, 4, i), 30, 10, 5, 1500});
    d->PutDay({0, sim::Rx442Device::ChinaSeconds(2024, 3, 4), 36000, 0, 720});
    // The 1 and 24 match the one day and 24 hours put above.
    d->SetPacketCounts(1, 24, 0);
    device = d;
  } else {
    const sim::Rx868Kind kind = !std::strcmp(model, "rx862")       ? sim::Rx868Kind::Rx862
                                : !std::strcmp(model, "rx868-old") ? sim::Rx868Kind::Rx868Older
                                                                   : sim::Rx868Kind::Rx868Newer;
    // Replaces the upper-cased argument, so rx868-old is found as RX868 and not as RX868-OLD.
    reach = kind == sim::Rx868Kind::Rx862 ? "RX862" : "RX868";
    device = sim::Rx868WalkingNow(kind, sim::kDaysSinceUpload);
  }
  sim::BtAdapterSim adapter;
  // The scan list and the connected device are set before Start, so both are in place when a
  // client can first open the port.
  adapter.Orders().SetInReach({{reach, 30}});
  adapter.Connect(device, static_cast<int>(link));
  // Passes the bridge name in place of Start's default, because the client's port search knows
  // that one.
  if (!adapter.Start(static_cast<unsigned>(com), sim::kCp210xCable)) {
    std::fprintf(stderr, "cannot open a pseudo-terminal\n");
    return 1;
  }
  // The handlers only set the flag, as little else is allowed inside a signal handler; the
  // shutdown itself runs on the main thread.
  std::signal(SIGINT, [](int) { g_stop = 1; });
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  std::printf("Bluetooth adapter with %s on COM%ld, link %ld\n", model, com, link);
  // Output to a pipe is buffered, so without the flush a script waiting for this line would not
  // see it while the loop runs.
  std::fflush(stdout);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Reached up to about 100 ms after the signal, when the loop next looks at the flag.
  adapter.Stop();
  return 0;
}
