#pragma once
// The world the demo's client runs in: private settings, log and device folders, the
// fake service on 127.0.0.1 (JSON commands, SOAP and the portal pages) with every host
// setting of the client pointed at it, and a serial pedometer simulator that the demo
// plugs in through the device table.
#include <cstdio>
#include <memory>
#include <string>

#include "FakeService.h"
#include "JsonCommands.h"
#include "PortalPages.h"
#include "SerialPedometer.h"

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
  // Starts the fake service and makes the simulator, unplugged; its clock is the PC's.
  // The service answers that the device belongs to the user who logs in by the QR code,
  // and that it last uploaded three days ago; the portal confirms the QR login.
  bool Start(const std::string& model, const std::string& firmware, std::FILE* out, std::string& error);
  // Plugs the simulator in on a free COM number.
  bool Plug(std::FILE* out, std::string& error);
  void Stop();
  void KeepHome() { keepHome_ = true; }

  const std::string& Home() const { return home_; }
  // The client's log, as it stands (GBK).
  std::string ClientLog() const;
  fake::FakeService& Service() { return service_; }
  fake::JsonCommands& Json() { return json_; }
  sim::SerialPedometer& Device() { return *device_; }

 private:
  bool PointClientAtService(std::string& error);
  void ScriptAnswers(const sim::SimModel& model);

  std::string home_;
  bool keepHome_ = false;
  fake::FakeService service_;
  fake::JsonCommands json_{service_};
  fake::PortalPages portal_{service_};
  std::unique_ptr<sim::SerialPedometer> device_;
};

}  // namespace demo
