#include "Plan.h"

#include <sstream>

namespace variation {
namespace {

// SplitMix64: the same numbers from a seed on every machine and library.
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1.
  int Below(int n) { return n <= 1 ? 0 : static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  bool Percent(int p) { return Below(100) < p; }
  template <class T, std::size_t N>
  const T& Of(const T (&table)[N]) {
    return table[Below(static_cast<int>(N))];
  }

 private:
  std::uint64_t state_;
};

struct RouteShape {
  Route route;
  const char* name;
  // How many orders the device takes in a whole road, its steps after the upload and a
  // prescription page's write included (as a plain road measured them), and how many
  // before its upload: identifying and reading it.
  int roadOrders;
  int beforeUpload;
  // About how many calls the service gets in its road (the log upload included).
  int serviceCalls;
};

constexpr RouteShape kRoutes[] = {
    {Route::Serial, "serial RX484", 218, 197, 9},
    {Route::HidOld, "HID RX442 (old protocol)", 244, 226, 9},
    {Route::HidNew, "HID RX442 (new protocol)", 249, 228, 9},
    {Route::Adapter, "RX868 behind the Bluetooth adapter", 766, 753, 9},
};

const RouteShape& ShapeOf(Route route) {
  for (const RouteShape& s : kRoutes)
    if (s.route == route) return s;
  return kRoutes[0];
}

constexpr Failure kFailures[] = {Failure::Html500, Failure::Dropped, Failure::SoapFault, Failure::TooSlow};
constexpr std::int64_t kPcSteps[] = {300, 3000, 40000, 3600000};
constexpr std::int64_t kDeviceSteps[] = {-3 * 86400000LL, -2 * 3600000LL, 10 * 60000LL, 86400000LL, 400 * 86400000LL};

}  // namespace

const char* RouteName(Route route) { return ShapeOf(route).name; }

const char* FailureName(Failure failure) {
  switch (failure) {
    case Failure::None: return "none";
    case Failure::Html500: return "an HTTP 500 page";
    case Failure::Dropped: return "a dropped connection";
    case Failure::SoapFault: return "a SOAP fault (a JSON command: code 9999)";
    case Failure::TooSlow: return "an answer slower than the client's time-out";
  }
  return "?";
}

const char* VariationName(Variation v) {
  switch (v) {
    case Variation::Pull: return "a device pulled";
    case Variation::PullThenPlugAtOnce: return "a device pulled and another plugged at once";
    case Variation::ServiceFailure: return "a service answer failing";
    case Variation::PcClockStep: return "a step of the PC's clock";
    case Variation::DeviceClockStep: return "a step of the device's clock";
    case Variation::Strengths: return "the signal strength on each scan";
    case Variation::UserDisconnect: return "the user's 断开设备";
    case Variation::PageClosedMidWrite: return "a settings page closed in a write";
    case Variation::HidArrival: return "a HID device arriving";
  }
  return "?";
}

Plan DrawPlan(std::uint64_t seed) {
  Draw d(seed);
  Plan plan;
  plan.seed = seed;
  const int visits = d.Percent(35) ? 1 : d.Percent(70) ? 2 : 3;
  int calls = 0;
  for (int i = 0; i < visits; ++i) {
    Visit v;
    const RouteShape& shape = d.Of(kRoutes);
    v.route = shape.route;
    calls += shape.serviceCalls;
    if (d.Percent(55)) {
      // Identifying or reading it, at its bind query, at its upload, or in a step after it.
      const int where = d.Below(20);
      v.pull = where < 7 ? PullAt::Order : where < 10 ? PullAt::BindQuery : where < 14 ? PullAt::Upload : PullAt::Order;
      v.pullOrder = where < 7 ? d.Below(shape.beforeUpload)
                              : shape.beforeUpload + d.Below(shape.roadOrders - shape.beforeUpload);
      v.nextAtOnce = i + 1 < visits && d.Percent(60);
    }
    if (d.Percent(30)) {
      v.clock = d.Percent(50) ? ClockKind::Pc : ClockKind::Device;
      v.clockOrder = d.Below(shape.roadOrders);
      v.clockStepMs = v.clock == ClockKind::Pc ? d.Of(kPcSteps) : d.Of(kDeviceSteps);
    }
    if (v.route == Route::Adapter) {
      const int scans = 6 + d.Below(6);
      for (int s = 0; s < scans; ++s) v.strengths.push_back(1 + d.Below(80));
      v.disconnect = d.Percent(60);
    }
    if (d.Percent(45)) {
      v.newPrescription = true;
      v.pageCloseOrder = d.Percent(35) ? -1 : d.Below(4);
    }
    plan.visits.push_back(v);
  }
  // One Bluetooth adapter at a time: it is plugged in for its device's visit.
  for (std::size_t i = 0; i + 1 < plan.visits.size(); ++i)
    if (plan.visits[i].route == Route::Adapter && plan.visits[i + 1].route == Route::Adapter)
      plan.visits[i].nextAtOnce = false;
  if (d.Percent(55)) {
    plan.failure = d.Of(kFailures);
    plan.failCall = d.Below(calls);
  }
  return plan;
}

std::string Describe(const Plan& plan) {
  std::ostringstream out;
  out << "seed " << plan.seed << ":\n";
  for (std::size_t i = 0; i < plan.visits.size(); ++i) {
    const Visit& v = plan.visits[i];
    out << "  device " << i + 1 << ": " << RouteName(v.route) << "\n";
    if (!v.strengths.empty()) {
      out << "    signal strength on each scan:";
      for (int s : v.strengths) out << " " << s;
      out << " (the last stays)\n";
    }
    switch (v.pull) {
      case PullAt::Never: break;
      case PullAt::Order:
        out << "    pulled at its order " << v.pullOrder
            << (v.pullOrder < ShapeOf(v.route).beforeUpload ? " (before its upload)" : " (after its upload)");
        break;
      case PullAt::BindQuery: out << "    pulled when the service takes its bind query"; break;
      case PullAt::Upload: out << "    pulled when the service takes its upload"; break;
    }
    if (v.pull != PullAt::Never)
      out << (v.nextAtOnce ? ", and device " + std::to_string(i + 2) + " plugged the same moment\n" : "\n");
    if (v.clock != ClockKind::None)
      out << "    at its order " << v.clockOrder << " the " << (v.clock == ClockKind::Pc ? "PC's" : "device's")
          << " clock steps " << v.clockStepMs << " ms\n";
    if (v.newPrescription) {
      out << "    the service has a new prescription; the user presses its update";
      if (v.pageCloseOrder >= 0) out << " and closes the page at the write's order " << v.pageCloseOrder;
      out << "\n";
    }
    if (v.disconnect) out << "    the user presses 断开设备 once the road has ended\n";
  }
  if (plan.failure != Failure::None)
    out << "  the service's call " << plan.failCall << " fails with " << FailureName(plan.failure)
        << ", the later ones succeed\n";
  return out.str();
}

std::set<Variation> VariationsOf(const Plan& plan) {
  std::set<Variation> kinds;
  for (const Visit& v : plan.visits) {
    if (v.pull != PullAt::Never) kinds.insert(v.nextAtOnce ? Variation::PullThenPlugAtOnce : Variation::Pull);
    if (v.clock == ClockKind::Pc) kinds.insert(Variation::PcClockStep);
    if (v.clock == ClockKind::Device) kinds.insert(Variation::DeviceClockStep);
    if (!v.strengths.empty()) kinds.insert(Variation::Strengths);
    if (v.disconnect) kinds.insert(Variation::UserDisconnect);
    if (v.newPrescription && v.pageCloseOrder >= 0) kinds.insert(Variation::PageClosedMidWrite);
    if (v.route == Route::HidOld || v.route == Route::HidNew) kinds.insert(Variation::HidArrival);
  }
  if (plan.failure != Failure::None) kinds.insert(Variation::ServiceFailure);
  return kinds;
}

}  // namespace variation
