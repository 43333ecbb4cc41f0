#pragma once
// What stands in for the world when no real pedometer is plugged in: private settings,
// log and device folders, the fake service on 127.0.0.1 with the client pointed at it,
// and a serial pedometer simulator listed in the device table.
#include <cstdio>
#include <memory>
#include <string>

#include "FakeService.h"
#include "JsonCommands.h"
#include "SerialPedometer.h"

namespace demo {

class SimulatedWorld {
 public:
  SimulatedWorld() = default;
  ~SimulatedWorld();
  SimulatedWorld(const SimulatedWorld&) = delete;
  SimulatedWorld& operator=(const SimulatedWorld&) = delete;

  // Makes the private folders and points the environment at them. Call before any
  // library call, so the libraries' logs and settings land there.
  bool MakeHome(std::string& error);
  // Starts the fake service and the simulator; the device clock is the PC's clock and
  // the service answers that the device is bound to the logged-in user, last uploaded
  // three days ago.
  bool Start(const std::string& model, const std::string& firmware, std::FILE* out, std::string& error);
  void Stop();
  void KeepHome() { keepHome_ = true; }

  const std::string& Home() const { return home_; }
  fake::FakeService& Service() { return service_; }
  fake::JsonCommands& Json() { return json_; }
  sim::SerialPedometer& Device() { return *device_; }

 private:
  bool PointClientAtService(std::string& error);
  void ScriptBindAnswer(const sim::SimModel& model);

  std::string home_;
  bool keepHome_ = false;
  fake::FakeService service_;
  fake::JsonCommands json_{service_};
  std::unique_ptr<sim::SerialPedometer> device_;
};

}  // namespace demo
