#pragma once
// A seed's world: which pedometers a user plugs in, one after another, and what the world
// does to each road (a device pulled, another plugged at once, a service answer that fails,
// a clock that steps, a signal that comes and goes, a page closed in the middle of a
// write, the user's "断开设备"). The same seed always draws the same plan.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace variation {

// The routes a pedometer takes to the client.
enum class Route { Serial, HidOld, HidNew, Adapter };
const char* RouteName(Route route);

// How a service answer fails.
enum class Failure { None, Html500, Dropped, SoapFault, TooSlow };
const char* FailureName(Failure failure);

// Where a device leaves: never, at its n-th order (counted from its plug, each order it
// takes), or the moment the service takes its bind query or its upload.
enum class PullAt { Never, Order, BindQuery, Upload };

// A step of a clock: the PC's program clock (the machine stalled for a while) or the
// device's own clock, at the device's n-th order.
enum class ClockKind { None, Pc, Device };

// What a plan varies, for the table of fixed seeds to cover each at least once.
enum class Variation {
  Pull,
  PullThenPlugAtOnce,
  ServiceFailure,
  PcClockStep,
  DeviceClockStep,
  Strengths,
  UserDisconnect,
  PageClosedMidWrite,
  HidArrival,
};
const char* VariationName(Variation v);

struct Visit {
  Route route = Route::Serial;
  PullAt pull = PullAt::Never;
  int pullOrder = 0;
  bool nextAtOnce = false;  // pulled: the next visit's device is plugged the same moment
  ClockKind clock = ClockKind::None;
  int clockOrder = 0;
  std::int64_t clockStepMs = 0;  // program milliseconds (Pc) or device clock milliseconds
  std::vector<int> strengths;    // behind the adapter: its strength scan by scan, over and over
  bool disconnect = false;       // behind the adapter: the user's "断开设备" once the road ended
  // The service has a new prescription: the client opens its page after the upload and
  // the user presses its update; -1: nobody closes the page, n: the user closes it the
  // moment the device takes the write's n-th order. Without one: no new prescription.
  bool newPrescription = false;
  int pageCloseOrder = -1;
};

struct Plan {
  std::uint64_t seed = 0;
  std::vector<Visit> visits;
  // The service's call `failCall` (every operation and command counted, from 0) fails so,
  // the ones after it succeed.
  Failure failure = Failure::None;
  int failCall = 0;
};

Plan DrawPlan(std::uint64_t seed);
// The plan as lines a person reads (printed with a failing seed).
std::string Describe(const Plan& plan);
std::set<Variation> VariationsOf(const Plan& plan);

}  // namespace variation
