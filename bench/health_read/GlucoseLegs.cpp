/*
 * Builds the timed glucose reads over serial, HID and the Bluetooth adapter, each pairing a floor
 * of fixed pauses with a function that reads the full record set and returns its count. MakeLegs
 * loads the simulated records and starts the HID double and the adapter up front, while a serial
 * leg starts its own meter. The legs run one after another once MakeLegs has returned and write
 * into one shared buffer, so the objects they use directly are static.
 */
#include <memory>
#include <vector>

#include "BtAdapterSim.h"
#include "GloComOperationBase.h"
#include "GlucoseMeterSim.h"
#include "HealthBtDevice.h"
#include "HealthHidDouble.h"
#include "HealthReadBench.h"
#include "HealthRecordSets.h"

namespace {
constexpr int kSerialCom = 31, kAdapterCom = 32;
// Fixed pauses: serial record request 1,000 ms (867: 3,000 ms); HID link 300 ms, record
// order 6,000 ms, unlink 300 ms and the closing 300 ms; adapter link 100 ms and the record
// wait 10,000 ms.
constexpr double kSerial807Ms = 1000, kSerial867Ms = 3000, kHidMs = 300 + 6000 + 300 + 300, kBlueMs = 100 + 10000;
}  // namespace

std::vector<ReadLeg> MakeLegs() {
  static std::vector<GloData> out(kGloRecordCapacity);
  static sim::GlucoseMeterSim meter807(sim::GlucoseMeterSim::Model::M807);
  static sim::GlucoseMeterSim meter867(sim::GlucoseMeterSim::Model::M867);
  static sim::HealthHidDouble hid(sim::HealthKind::Glucose);
  static sim::BtAdapterSim adapter;
  static std::wstring hidPath;
  meter807.SetReadings(sim::GlucoseMeterSim::Series(kGloRecordCapacity, sim::GlucoseMeterSim::Model::M807));
  meter867.SetReadings(sim::GlucoseMeterSim::Series(1000, sim::GlucoseMeterSim::Model::M867));
  sim::InstallGlucoseRecords(hid.Device(), sim::GlucoseSeries(kGloRecordCapacity));
  auto blue = std::make_shared<sim::HealthBtDevice>(sim::HealthKind::Glucose);
  sim::InstallGlucoseRecords(blue->Device(), sim::GlucoseSeries(kGloRecordCapacity));
  adapter.Connect(blue, 0);
  hid.Start();
  hidPath = hid.InterfacePath();
  adapter.Start(kAdapterCom);

  // Both serial legs use the same port number, so each meter holds it just for its own read, and
  // its start and stop count in the measured time. The reference capture stays valid because the
  // meters are static.
  const auto serial = [](sim::GlucoseMeterSim& meter, unsigned model) {
    return [&meter, model]() {
      meter.Start(kSerialCom);
      int port = kSerialCom, count = -1;
      const bool ok = DynamicCreateGloInstance(model)->GetGloData(&port, out.data(), &count);
      meter.Stop();
      return ok ? count : -1;
    };
  };
  return {
      {"glucose 807 serial", kSerial807Ms, kGloRecordCapacity, serial(meter807, 0)},
      {"glucose 867 serial", kSerial867Ms, 1000, serial(meter867, 1)},
      {"glucose HID", kHidMs, kGloRecordCapacity,
       [] {
         HidDevicePath path;
         path.devicePath = hidPath.c_str();
         int count = -1;
         return DynamicCreateGloInstance(0)->GloHidGetAllData(path, out.data(), &count) ? count : -1;
       }},
      {"glucose adapter", kBlueMs, kGloRecordCapacity,
       [] {
         int port = kAdapterCom, count = -1;
         // Success is exactly 1 here: another nonzero result also becomes -1, which never equals
         // the expected count.
         return DynamicCreateGloInstance(0)->GloHBlueGetAllData(&port, out.data(), &count) == 1 ? count : -1;
       }},
  };
}
