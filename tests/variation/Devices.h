#pragma once
// The pedometers of a seed's world, one shape for every route: plugged in, pulled out,
// their orders tapped, their clocks stepped, and what they hold read back for the
// invariants. Device n reports its serial as the bytes 1, 2 (the validity code the client
// looks for) and then n in every other byte, so the service tells the devices of a seed
// apart.
#include <json/json.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AfterRoadSupport.h"
#include "OrderTap.h"
#include "Plan.h"
#include "testkit/sim/bt_adapter/AdapterOrders.h"

namespace shelltest {
class Environment;
}

namespace variation {

// The serial bytes of device n, `count` of them.
std::vector<std::uint8_t> SerialOf(int identity, std::size_t count);

// Where a device is plugged in: the COM number its cable (or adapter) takes, and the
// folder of its HID node. A device plugged into the port another had gets its number and
// node, as a PC gives them.
struct Port {
  unsigned com = 0;
  std::string hidFolder;
};

class VariedDevice {
 public:
  static std::unique_ptr<VariedDevice> Make(Route route, int identity, const Visit& visit, const Port& port);
  virtual ~VariedDevice() = default;

  int Identity() const { return identity_; }
  Route RouteOf() const { return route_; }

  // The answer to its bind query: bound to the test's account, which last uploaded some
  // days ago, with the last records the service holds where it reads from them.
  virtual Json::Value BindAnswer() = 0;
  // Plugged in (again); false when it could not be.
  virtual bool Plug() = 0;
  // Whether its next Plug brings a node the PC announces (a device back in reach of an
  // adapter that stayed plugged brings none).
  virtual bool ArrivesOnPlug() { return true; }
  // Gone, as the user takes it off, or as the world pulls it: from any thread, the order
  // tap's included.
  virtual void Pull() = 0;
  // The user takes it off once its road has ended (behind the adapter: the adapter too).
  virtual void TakeOff() { Pull(); }
  // The world's pulls leave through the simulator's own fault (ArmSelfPull), seen gone
  // only when the run looks; else the run pulls it from its order tap.
  virtual bool PullsItself() { return false; }
  // Leaves at its n-th order counted from now (the order reaches it, its answer does not).
  virtual void ArmSelfPull(int n) { (void)n; }
  virtual void SetTap(sim::OrderTap::Tap tap) = 0;
  // Its own clock: the moment it shows (China time), in seconds since 1970.
  virtual std::int64_t ClockSeconds() = 0;
  virtual void SetClockSeconds(std::int64_t seconds) = 0;
  // Its own clock moves by `ms`.
  void StepClock(std::int64_t ms) { SetClockSeconds(ClockSeconds() + ms / 1000); }

  // What it holds.
  virtual roadtest::WalkingSettings Settings() = 0;
  virtual std::vector<std::uint8_t> Prescription() = 0;
  // Its prescription was written whole (no write left between its parts).
  virtual bool PrescriptionWhole() { return true; }
  // The number of the prescription it holds (0: the route's bytes do not say it here).
  virtual int PrescriptionNumber() { return 0; }
  // An order that writes a part of the prescription.
  virtual bool PrescriptionPart(int command, const std::vector<std::uint8_t>& data) = 0;
  // The records the service must have of it once a user is done (as the service's world
  // names them: "day yyyymmdd", a health reading's fields); empty where the route's
  // records are only checked for doubles.
  virtual std::set<std::string> RecordsToUpload() { return {}; }
  // Where the records are told apart only by their count: how many the service must have.
  virtual std::size_t RecordCount() { return 0; }
  // Orders it has received since it was made.
  virtual std::size_t Orders() = 0;
  // Behind the adapter: it has left reach by its own fault; the adapter's scans so far.
  virtual bool LeftByItself() { return false; }
  virtual int Scans() { return 0; }
  virtual bool Linked() { return false; }
  // Behind the adapter: each pedometer that was in its reach (by its place in the scan of
  // its first road) with the orders it took, and every link the adapter made.
  struct InReach {
    int identity;
    std::size_t orders;
  };
  virtual std::vector<InReach> InReachDevices() { return {}; }
  virtual std::vector<sim::AdapterOrders::Link> AdapterLinks() { return {}; }
  // The settings and prescription it held when made.
  const roadtest::WalkingSettings& SettingsBefore() const { return settingsBefore_; }
  const std::vector<std::uint8_t>& PrescriptionBefore() const { return prescriptionBefore_; }

 protected:
  VariedDevice(Route route, int identity) : route_(route), identity_(identity) {}
  // Called by each route once it is made.
  void KeepBefore() {
    settingsBefore_ = Settings();
    prescriptionBefore_ = Prescription();
  }

 private:
  const Route route_;
  const int identity_;
  roadtest::WalkingSettings settingsBefore_;
  std::vector<std::uint8_t> prescriptionBefore_;
};

}  // namespace variation
