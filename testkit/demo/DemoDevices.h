#pragma once
// The device kinds the demo plugs into the client one after another: how each
// simulator is made and plugged in, and which of the service's commands or operations
// carries its records.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DemoOptions.h"
#include "SerialPedometer.h"

namespace demo {

// A simulated device, made as the simulator commands make it (the account that the fake
// service answers for expects that), not plugged in yet.
class DemoDevice {
 public:
  virtual ~DemoDevice() = default;
  virtual bool Plug(std::FILE* out, std::string& error) = 0;
  virtual void Unplug() = 0;
};

// The pedometer on USB serial; what measures its road reaches the simulator itself.
class SerialPedometerDevice : public DemoDevice {
 public:
  SerialPedometerDevice(const sim::SimModel& model, const std::string& firmware);
  bool Plug(std::FILE* out, std::string& error) override;
  void Unplug() override;
  sim::SerialPedometer& Simulator() { return device_; }

 private:
  sim::SerialPedometer device_;
};

struct DeviceKind {
  const char* name;    // the --device value
  const char* title;   // as the demo prints it
  const char* upload;  // the JSON command or SOAP operation that carries the records
  std::function<std::unique_ptr<DemoDevice>(const DemoOptions&, std::string& error)> make;
  // The window that stands over the main window once the success notice is answered, and
  // what the demo says of it; null: none.
  const wchar_t* over = nullptr;
  const char* overTitle = nullptr;
};

// In the order the demo plugs them in.
const std::vector<DeviceKind>& DeviceKinds();
const DeviceKind* FindDeviceKind(const std::string& name);

}  // namespace demo
