#pragma once
// The world the demo's client runs in: private settings, log and device folders
// (PrivateHome.h), the fake service on 127.0.0.1 (JSON commands, SOAP and the portal
// pages) with every host setting of the client pointed at it. The devices (DemoDevices.h)
// plug in through the device table.
#include <cstdio>
#include <memory>
#include <string>

#include "FakeService.h"
#include "FirmwareFiles.h"
#include "JsonCommands.h"
#include "PortalPages.h"
#include "PrivateHome.h"
#include "SigningKey.h"

namespace demo {

class SimulatedWorld : public PrivateHome {
 public:
  SimulatedWorld() = default;
  ~SimulatedWorld();

  // Starts the fake service, answering as the fake-service command does for the account
  // of the devices' walker (WalkerAccount.h), and the portal offers an RX442 firmware image,
  // signed with the demo's own publisher key, which the client's settings hold.
  bool Start(std::FILE* out, std::string& error);
  void Stop();

  fake::FakeService& Service() { return service_; }
  fake::JsonCommands& Json() { return json_; }
  fake::PortalPages& Portal() { return portal_; }
  // Requests the service received of a JSON command or a SOAP operation so far.
  int Received(const std::string& commandOrOperation) const;

 private:
  bool PointClientAtService(std::string& error);

  testing_support::SigningKey publisher_;
  fake::FakeService service_;
  fake::JsonCommands json_{service_};
  fake::PortalPages portal_{service_};
  fake::FirmwareFiles firmware_{service_};
};

}  // namespace demo
