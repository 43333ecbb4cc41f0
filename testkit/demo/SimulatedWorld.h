#pragma once
// The world the demo's client runs in: private settings, log and device folders, the
// fake service on 127.0.0.1 (JSON commands, SOAP and the portal pages) with every host
// setting of the client pointed at it. The devices (DemoDevices.h) plug in through the
// device table.
#include <cstdio>
#include <memory>
#include <string>

#include "FakeService.h"
#include "FirmwareFiles.h"
#include "JsonCommands.h"
#include "PortalPages.h"
#include "SigningKey.h"

namespace demo {

class SimulatedWorld {
 public:
  SimulatedWorld() = default;
  ~SimulatedWorld();
  SimulatedWorld(const SimulatedWorld&) = delete;
  SimulatedWorld& operator=(const SimulatedWorld&) = delete;

  // Makes the private folders and points the environment (and so the client started
  // from here) at them.
  bool MakeHome(std::string& error);
  // Starts the fake service, answering as the fake-service command does for the account
  // of the devices' walker (WalkerAccount.h), and the portal offers an RX442 firmware image,
  // signed with the demo's own publisher key, which the client's settings hold.
  bool Start(std::FILE* out, std::string& error);
  void Stop();
  void KeepHome() { keepHome_ = true; }

  const std::string& Home() const { return home_; }
  // The client's whole log, as it stands (GBK).
  std::string ClientLog() const;
  fake::FakeService& Service() { return service_; }
  fake::JsonCommands& Json() { return json_; }
  // Requests the service received of a JSON command or a SOAP operation so far.
  int Received(const std::string& commandOrOperation) const;

 private:
  bool PointClientAtService(std::string& error);

  std::string home_;
  bool keepHome_ = false;
  testing_support::SigningKey publisher_;
  fake::FakeService service_;
  fake::JsonCommands json_{service_};
  fake::PortalPages portal_{service_};
  fake::FirmwareFiles firmware_{service_};
};

}  // namespace demo
