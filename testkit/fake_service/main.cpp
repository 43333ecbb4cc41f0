// fake-service --port N [--domain D] [--user ID] [--point-client]: the fake service as a
// command, for demos and manual runs; --point-client writes its address into the client's
// settings of the user running it. Prints one line per request (method, path, SOAP
// operation or JSON command) until it is interrupted. It answers as the demo's service
// does (WalkerAccount.h): the QR code's login is confirmed at the first poll, as the
// account that owns every device (user ID, 1001 by default), so the road of a device that
// a simulator command plugs in passes through it as a user's would.
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ClientSettings.h"
#include "FakeService.h"
#include "FirmwareFiles.h"
#include "JsonCommands.h"
#include "PortalPages.h"
#include "WalkerAccount.h"
#include "testkit/CommandLine.h"

namespace {
constexpr std::size_t kKeptRequests = 256;
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

constexpr char kUsage[] =
    "usage: fake-service --port N [--domain D] [--user ID] [--point-client]\n"
    "Serves the client's service on 127.0.0.1:N (0: a free port) until interrupted, confirming the QR\n"
    "login as user ID (default 1001), and prints each request it gets. --domain sets the namespaces'\n"
    "domain; --point-client writes the service's address into the client's settings.\n";
}  // namespace

int main(int argc, char** argv) {
  const testkit::CommandLine command("fake-service", kUsage);
  if (command.AskedForHelp(argc, argv)) return 0;
  long port = 0, user = fake::kWalkerUser;
  bool pointClient = false;
  std::string domain, why;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--point-client") {
      pointClient = true;
      continue;
    }
    if (arg != "--port" && arg != "--domain" && arg != "--user") return command.Refuse("unknown option \"" + arg + "\"");
    if (i + 1 >= argc) return command.Refuse(arg + " needs a value");
    const char* value = argv[++i];
    if (arg == "--domain") {
      domain = value;
    } else if (arg == "--port") {
      if (!testkit::CommandLine::Number("--port", value, 0, 65535, port, why)) return command.Refuse(why);
    } else if (!testkit::CommandLine::Number("--user", value, 1, INT_MAX, user, why)) {
      return command.Refuse(why);
    }
  }
  fake::FakeService service;
  fake::JsonCommands json(service);
  fake::PortalPages portal(service);
  fake::FirmwareFiles firmware(service);
  firmware.Put("RX442.bin", fake::FirmwareFiles::SampleImage());
  fake::ServeWalker(service, json, portal, static_cast<int>(user));
  if (!domain.empty()) service.SetNamespaceDomain(domain);
  // A demo may run for hours: keep only the latest requests.
  service.SetRecordLimit(kKeptRequests);
  json.SetRecordLimit(kKeptRequests);
  portal.SetRecordLimit(kKeptRequests);
  if (!service.Start(static_cast<int>(port))) {
    std::fprintf(stderr, "fake-service: cannot listen on 127.0.0.1:%ld\n", port);
    return 1;
  }
  if (pointClient && !fake::PointClientAt(service.Port())) {
    std::fprintf(stderr, "fake-service: cannot write the client's settings\n");
    return 1;
  }
  // The firmware offer points at the image this service holds.
  Json::Value offer = fake::PortalPages::DefaultAnswer(fake::PortalPage::Firmware);
  offer["data"][0]["url"] = fake::FirmwareFiles::Url(service.Port(), "RX442.bin");
  portal.Script(fake::PortalPage::Firmware, {fake::JsonCommands::Plain(offer)});
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("fake-service: listening on 127.0.0.1:%d; the QR login is confirmed as user %ld\n", service.Port(), user);
  std::fflush(stdout);
  std::uint64_t shown = 0;
  while (!gStop) {
    service.WaitForRequests(shown + 1, std::chrono::milliseconds(200));
    // Only what came since the last look; requests dropped from the record before that
    // are counted, not printed. Each with its SOAP operation or JSON command.
    for (const auto& r : service.RequestsSince(shown, &shown))
      std::printf("%s %s %s\n", r.method.c_str(), r.path.c_str(),
                  (r.soap ? r.operation : fake::JsonCommands::FormCommand(r.body)).c_str());
    std::fflush(stdout);
  }
  service.Stop();
  return 0;
}
