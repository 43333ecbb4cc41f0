#pragma once
// The device kinds and routes of the road besides the serial pedometer: a simulated
// device of each kind made ready to plug in, and what the service must have received of
// it once it is read and uploaded.
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AfterRoadSupport.h"
#include "PedometerUploadCheck.h"
#include "RoadFixture.h"
#include "testkit/sim/boot_loader/FlashablePedometer.h"
#include "testkit/sim/common/OrderTap.h"

namespace roadtest {

// What a pedometer holds of what the steps after an upload write: its walking periods
// and settings, its prescription switch and prescription.
struct HeldWalking : WalkingSettings {
  std::optional<bool> prescriptionOn;  // none: the model's switch is always on
  std::vector<std::uint8_t> prescription;  // as the device keeps it: 46 bytes, 60 behind the adapter
  // How often it was told to close its current hour and day record (-1: not counted).
  int hourCloses = -1, dayCloses = -1;
};

// A simulated device, ready to plug in, and what its upload must hold.
class PluggedDevice {
 public:
  virtual ~PluggedDevice() = default;
  // Plugs it in: registered in the device table, it answers.
  virtual bool Start() = 0;
  // Before Start: every reply to the record reads stops mid-frame.
  virtual void BreakRecordReads() { ADD_FAILURE() << "no broken reads for this device"; }
  // From now on orders of this command get no reply.
  virtual void Silence(int command) { ADD_FAILURE() << "no silence for this device, command " << command; }
  virtual void Unplug() = 0;
  // Checks what the service received of the device's records, and nothing else.
  virtual void ExpectUploaded(Environment& env) = 0;

  // The device's clock, seconds since 1970 shown as China time; it stands still.
  virtual void SetClock(std::int64_t seconds) = 0;
  virtual std::int64_t Clock() = 0;
  // A pedometer's walking settings and prescription; nothing for other kinds.
  virtual std::optional<HeldWalking> Walking() { return std::nullopt; }
  // Makes it another device of its kind: its serial number ends in `n`. Pedometers only.
  virtual void SetIdentity(int n) { ADD_FAILURE() << "no identity for this device, " << n; }
  // The orders it has received that change what it holds (settings, clock, prescription,
  // its switch and flags, the closing of its running records), in order. Pedometers only.
  virtual std::vector<int> WritesReceived() {
    ADD_FAILURE() << "no record of writes for this device";
    return {};
  }
  // Called with each order the device takes, on its thread. Serial pedometers and
  // monitors only.
  virtual void SetOrderTap(sim::OrderTap::Tap) { ADD_FAILURE() << "no order tap for this device"; }
  // Before Start: plugged into the HID node `folder`/device, which a device plugged in
  // there before had. HID pedometers only.
  virtual void PlugInto(const std::string& folder) { ADD_FAILURE() << "no HID node for this device " << folder; }
  // The RX442 on HID as its firmware update meets it (its boot orders, its boot loader);
  // none for other devices.
  virtual sim::FlashablePedometer* Flashable() { return nullptr; }
};

// One route of the road: how the service is set up and the device plugged in, and the
// client's path through it.
struct DeviceRoute {
  const char* name;
  // Scripts the service's answers and makes the device.
  std::function<std::unique_ptr<PluggedDevice>(Environment&)> plug;
  int deviceType;                  // m_iDeviceType at the end
  std::vector<int> states;         // CTRL_STATE at each code of the trace
  std::vector<std::string> calls;  // the service's commands and operations, in order
  // The clock's scale (RoadTest paces it by the simulated devices).
  double timeScale;
  // The read is long enough that the progress thread shows how far it got.
  bool progressWhileReading;
};
void PrintTo(const DeviceRoute& route, std::ostream* os);

// The routes: serial prescription pedometer, HID pedometer in both protocols, glucose
// meter on serial and HID, scale on HID, blood-pressure monitor on serial (8X6, 85X).
const std::vector<DeviceRoute>& DeviceRoutes();
// The routes whose devices can break their record reads (one per device and protocol).
std::vector<DeviceRoute> BreakableRoutes();
// The route of this name.
const DeviceRoute& RouteNamed(const std::string& name);
// Runs the test's program clock at the route's scale.
void UseRouteClock(const DeviceRoute& route);

// The texts the main window puts into its progress popup, in order, recorded on the UI
// thread as the popup receives them. One at a time.
class ProgressRecorder {
 public:
  explicit ProgressRecorder(ClientWindows& client);
  ~ProgressRecorder();
  std::vector<std::wstring> Texts() const;
  // The percentages among them.
  std::vector<int> Percentages() const;

 private:
  static LRESULT Hook(int code, WPARAM wp, LPARAM lp);
  ClientWindows& client_;
  HWND popup_ = nullptr;
  HHOOK hook_ = nullptr;
  mutable std::mutex lock_;
  std::vector<std::wstring> texts_;
};

// The service's commands (JSON) and operations (SOAP) in arrival order, the version check
// and page requests left out.
std::vector<std::string> ServiceCalls(Environment& env);

}  // namespace roadtest
