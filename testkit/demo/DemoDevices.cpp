/*
 * Wraps each simulator as a device the demo can plug in, and joins the kinds in one table. A
 * constructor gives the simulator its records, Plug starts it and either prints a line or returns
 * false with a message, and Unplug stops it. Serial simulators and the adapter get a free COM
 * number at plug time, while HID ones need none. Callers reach a kind through the table, whose
 * maker returns the device not yet plugged in, or null with a message.
 */
#include "DemoDevices.h"

#include "BloodPressureSim.h"
#include "BluePedometers.h"
#include "BlueWalks.h"
#include "BtAdapterSim.h"
#include "GlucoseMeterSim.h"
#include "HealthHidDouble.h"
#include "HealthRecordSets.h"
#include "SerialPedometer.h"
#include "WalkingHistory.h"
#include "platform/dev/SerialPorts.h"
#include "testkit/sim/rx442_hid/Rx442HidDouble.h"
#include "testkit/sim/rx442_hid/Rx442RecordSets.h"

namespace demo {
namespace {

// A COM number that no present port uses.
unsigned FreeComNumber() {
  // Counts up from 7 until a number has no port path: with COM7 and COM8 present the result is 9.
  // Nothing is reserved, so each Plug asks just before it starts its simulator.
  unsigned com = 7;
  while (!plat::dev::ComPortPath(com).empty()) ++com;
  return com;
}

// The caller has already run Start and passes its result as started; this only turns that result
// into the message or the printed line, so the serial kinds report alike. error is written on
// failure only.
bool PlugSerial(const char* what, bool started, unsigned com, std::FILE* out, std::string& error) {
  if (!started) {
    error = std::string("the ") + what + " simulator cannot open a pseudo-terminal";
    return false;
  }
  std::fprintf(out, "    %s simulator plugged in on COM%u\n", what, com);
  return true;
}

// The HID counterpart of PlugSerial, without a COM number because these devices are not opened
// through a port.
bool PlugHid(const char* what, bool started, std::FILE* out, std::string& error) {
  if (!started) {
    error = std::string("the ") + what + " simulator cannot register its HID device";
    return false;
  }
  std::fprintf(out, "    %s simulator plugged in on USB HID\n", what);
  return true;
}

class HidPedometerDevice : public DemoDevice {
 public:
  // The walking data is made here and not in Plug, so "now" is the moment the device is made.
  HidPedometerDevice() : device_(sim::Rx442Protocol::New) { sim::WalkRx442UpToNow(device_); }
  bool Plug(std::FILE* out, std::string& error) override { return PlugHid("RX442 pedometer", device_.Start(), out, error); }
  void Unplug() override { device_.Unplug(); }

 private:
  sim::Rx442HidDouble device_;
};

// An RX868 (newer firmware) in reach of the USB Bluetooth adapter: its clock at now,
// walking every hour since the last upload the service knows of. The adapter's serial
// bridge names itself as the pedometer cables do.
class AdapterPedometerDevice : public DemoDevice {
 public:
  AdapterPedometerDevice() : pedometer_(sim::Rx868WalkingNow(sim::Rx868Kind::Rx868Newer, sim::kDaysSinceUpload)) {
    adapter_.Orders().SetInReach({{"RX868", 30}});
    // The reach list and the link to the pedometer are both set before Plug can start the adapter,
    // so the client never meets it without its pedometer.
    adapter_.Connect(pedometer_, 1);
  }
  bool Plug(std::FILE* out, std::string& error) override {
    const unsigned com = FreeComNumber();
    // PlugSerial does not fit here: Start also takes a cable kind, and the printed line names the
    // pedometer as well as the port.
    if (!adapter_.Start(com, sim::kCp210xCable)) {
      error = "the Bluetooth adapter simulator cannot open a pseudo-terminal";
      return false;
    }
    std::fprintf(out, "    Bluetooth adapter simulator plugged in on COM%u, an RX868 pedometer in reach\n", com);
    return true;
  }
  void Unplug() override { adapter_.Stop(); }

 private:
  // Declared before adapter_, so it is built before the constructor body connects it and released
  // only after the adapter is destroyed.
  std::shared_ptr<sim::Rx868Device> pedometer_;
  sim::BtAdapterSim adapter_;
};

class GlucoseMeterDevice : public DemoDevice {
 public:
  GlucoseMeterDevice() : device_(sim::GlucoseMeterSim::Model::M807) { sim::FillGlucoseMeter(device_, 40); }
  bool Plug(std::FILE* out, std::string& error) override {
    // Kept in a variable because Start and the printed line must use the same number; a second
    // search after Start could give another one.
    const unsigned com = FreeComNumber();
    return PlugSerial("glucose meter", device_.Start(com), com, out, error);
  }
  void Unplug() override { device_.Stop(); }

 private:
  sim::GlucoseMeterSim device_;
};

class ScaleDevice : public DemoDevice {
 public:
  ScaleDevice() : device_(sim::HealthKind::Scale) { sim::FillScale(device_.Device()); }
  bool Plug(std::FILE* out, std::string& error) override { return PlugHid("scale", device_.Start(), out, error); }
  void Unplug() override { device_.Unplug(); }

 private:
  sim::HealthHidDouble device_;
};

class BloodPressureDevice : public DemoDevice {
 public:
  BloodPressureDevice() : device_(sim::BloodPressureSim::Model::kShort85X) { sim::FillBloodPressureMonitor(device_, 9); }
  bool Plug(std::FILE* out, std::string& error) override {
    const unsigned com = FreeComNumber();
    return PlugSerial("blood-pressure monitor", device_.Start(com), com, out, error);
  }
  void Unplug() override { device_.Stop(); }

 private:
  sim::BloodPressureSim device_;
};

// Maker for the kinds that no option changes: it ignores both parameters, which are there only to
// match DeviceKind::make, and never reports an error.
template <class Device>
std::unique_ptr<DemoDevice> Make(const DemoOptions&, std::string&) {
  return std::make_unique<Device>();
}

}  // namespace

SerialPedometerDevice::SerialPedometerDevice(const sim::SimModel& model, const std::string& firmware)
    : device_(model, firmware) {
  device_.WalkUpToNow(5);
}

bool SerialPedometerDevice::Plug(std::FILE* out, std::string& error) {
  const unsigned com = FreeComNumber();
  return PlugSerial("pedometer", device_.Start(com), com, out, error);
}

void SerialPedometerDevice::Unplug() { device_.Stop(); }

const std::vector<DeviceKind>& DeviceKinds() {
  // Built on the first call and never changed, so pointers to its entries stay good until the
  // program ends. The first three kinds share one upload command, so an upload name alone does not
  // tell the kind.
  static const std::vector<DeviceKind> kinds{
      {"serial", "pedometer on USB serial", "pcUploadData",
       [](const DemoOptions& options, std::string& error) -> std::unique_ptr<DemoDevice> {
         // The only maker that can fail: the model and firmware come from the options, and a pair
         // without a simulator gives null and a message.
         const sim::SimModel* model = sim::FindSimModel(options.model, options.firmware);
         if (!model) {
           error = "the simulator has no serial pedometer \"" + options.model + "\" (firmware " + options.firmware + ")";
           return nullptr;
         }
         return std::make_unique<SerialPedometerDevice>(*model, options.firmware);
       }},
      {"hid", "pedometer on USB HID", "pcUploadData", Make<HidPedometerDevice>, L"软件更新",
       "the service's firmware offer"},
      {"adapter", "pedometer behind the USB Bluetooth adapter", "pcUploadData", Make<AdapterPedometerDevice>},
      {"glucose", "glucose meter on USB serial", "GlucoseUploadData", Make<GlucoseMeterDevice>},
      {"scale", "scale on USB HID", "WeightUploadData_service", Make<ScaleDevice>},
      {"blood", "blood-pressure monitor on USB serial", "UploadBloodData_service", Make<BloodPressureDevice>},
  };
  return kinds;
}

// Compares the whole name, case included, so "HID" finds nothing; an unknown name gives null.
const DeviceKind* FindDeviceKind(const std::string& name) {
  for (const DeviceKind& kind : DeviceKinds())
    if (name == kind.name) return &kind;
  return nullptr;
}

}  // namespace demo
