#include "Plan.h"

#include <algorithm>
#include <sstream>

#include "Draw.h"
#include "FirmwareCheck.h"
#include "FirmwarePull.h"

namespace variation {
namespace {

struct RouteShape {
  Route route;
  const char* name;
  // As plain roads measure them: the orders the device takes from its plug until the
  // service takes its upload (identifying and reading it: a little less than the fewest
  // measured, as the hours a pedometer is read for grow through the day), and after that
  // until the road rests (the steps after the upload), with the orders a new
  // prescription's page adds. The plan draws its moments within them, and a planned
  // moment that never came fails the seed.
  int beforeUpload;
  int afterUpload;
  int afterPrescription;
  // The orders of a prescription write (0: none on this route).
  int prescriptionOrders;
  // The calls the service gets in its road, the log upload at its end included.
  int serviceCalls;
  // How often a plan draws it, out of the table's sum.
  int weight;
};

constexpr RouteShape kRoutes[] = {
    {Route::Serial, "serial RX484", 176, 18, 3, 1, 7, 3},
    {Route::HidOld, "HID RX442 (old protocol)", 205, 14, 4, 4, 7, 2},
    {Route::HidNew, "HID RX442 (new protocol)", 207, 17, 4, 4, 7, 2},
    {Route::Adapter, "RX868 behind the Bluetooth adapter", 745, 9, 4, 4, 7, 2},
    {Route::GlucoseSerial, "serial glucose meter 807", 4, 1, 0, 0, 5, 1},
    {Route::GlucoseHid, "HID glucose meter", 13, 3, 0, 0, 5, 1},
    {Route::ScaleHid, "HID scale", 18, 15, 0, 0, 5, 1},
    {Route::Blood8X6, "serial blood-pressure monitor 8X6", 14, 3, 0, 0, 5, 1},
};

const RouteShape& ShapeOf(Route route) {
  for (const RouteShape& s : kRoutes)
    if (s.route == route) return s;
  return kRoutes[0];
}

// The kind of a health device's route (a glucose meter on serial or HID is one kind).
int HealthKind(Route route) { return route == Route::GlucoseHid ? static_cast<int>(Route::GlucoseSerial) : static_cast<int>(route); }

const RouteShape& DrawRoute(Draw& d) {
  int total = 0;
  for (const RouteShape& s : kRoutes) total += s.weight;
  int at = d.Below(total);
  for (const RouteShape& s : kRoutes) {
    if (at < s.weight) return s;
    at -= s.weight;
  }
  return kRoutes[0];
}

constexpr Failure kFailures[] = {Failure::Html500,     Failure::Dropped,   Failure::SoapFault,
                                 Failure::TooSlow,     Failure::LateSuccess, Failure::EmptyBody,
                                 Failure::Garbled,     Failure::WrongBody, Failure::OtherAccount};
constexpr std::int64_t kPcSteps[] = {300, 3000, 40000, 3600000};
// The PC's date set by its owner or a time server: back, forward, by hours or days.
constexpr std::int64_t kDateSteps[] = {-2 * 86400000LL, -86400000LL, -5 * 3600000LL, -3600000LL, 3 * 3600000LL,
                                       3 * 86400000LL};
// Zones a PC is set to: either side of the date line from China, one with half hours, and
// one with the same offset (its date read as before).
constexpr const char* kZones[] = {"UTC", "Asia/Tokyo", "America/New_York", "Asia/Kolkata", "Pacific/Auckland",
                                  "Australia/Perth"};
constexpr std::int64_t kDeviceSteps[] = {-3 * 86400000LL, -2 * 3600000LL, 10 * 60000LL, 86400000LL, 400 * 86400000LL};

// Refused, no answer, or an answer the client cannot use (WrongBody: the other call's
// answer to the ticket, a confirmation naming nobody to the poll).
LoginFailure DrawLoginFailure(Draw& d) {
  constexpr Failure kLoginFailures[] = {Failure::Html500,   Failure::Dropped, Failure::TooSlow,
                                        Failure::EmptyBody, Failure::Garbled, Failure::WrongBody};
  const PortalCall call = d.Percent(50) ? PortalCall::QrSid : PortalCall::QrPoll;
  return LoginFailure{call, d.Of(kLoginFailures)};
}

// The share of the draws that stand in the way of a rarer moment that are moved out of it.
constexpr int kOutOfTheWayPercent = 85;
// A pedometer road's service calls before its new prescription's page opens (its bind
// query, the upload, the walking periods, the prescriptions, the service's time), those
// that a device the service knows no owner of adds (a bind, a bind query again), and the
// ones after the page (the prescription's report, the version check, the log): where the
// plan moves a failing call out of a road's way, it counts the calls as roads make them now.
constexpr int kCallsBeforeThePage = 5;
constexpr int kUnboundCalls = 2;
constexpr int kCallsAfterThePage = 3;
// Any road's first calls, up to its upload (the bind query, the upload), and its last ones
// (the version check, the log).
constexpr int kCallsToTheUpload = 2;
constexpr int kLastCalls = 2;

// What the streams above drew stands; from streams of their own (so a seed keeps the rest),
// a few draws are moved out of the way of moments that would seldom come otherwise.
void KeepOutOfTheWay(Plan& plan) {
  Draw around(plan.seed ^ 0x61726F756E64ull);
  Draw noes(plan.seed ^ 0x6E6F6573ull);
  int start = 0;  // the visit's first service call, as plain roads make them
  for (Visit& v : plan.visits) {
    const RouteShape& shape = ShapeOf(v.route);
    if (v.newPrescription) {
      // The page of a new prescription opens at the road's very end (the log upload starts
      // as it opens): a pull before it, or a call failed before it, ends the road first. Most
      // such pulls come in the page's write instead, as it goes (the adapter's pedometer,
      // and one whose page is closed in its write, stays), and most such calls fail after
      // it.
      const bool pullBefore = v.pull != PullAt::Never && v.pull != PullAt::PageWrite &&
                              !(v.pull == PullAt::AfterUpload && v.pullOrder >= shape.afterUpload);
      if (pullBefore && around.Percent(kOutOfTheWayPercent)) {
        if (v.pageCloseOrder < 0 && v.route != Route::Adapter) {
          v.pull = PullAt::PageWrite;
          v.pullOrder = around.Below(shape.prescriptionOrders);
        } else {
          v.pull = PullAt::Never;
          v.pullOrder = 0;
          v.nextAtOnce = false;
        }
      }
      const int before = kCallsBeforeThePage + (v.unbound ? kUnboundCalls : 0);
      for (CallFailure& f : plan.failures)
        if (f.call >= start && f.call < start + before && around.Percent(kOutOfTheWayPercent))
          f.call = start + before + (f.call - start) % kCallsAfterThePage;
    } else if (v.pull == PullAt::AfterUpload) {
      // A pull in the steps after the upload comes only once the upload was taken: most
      // calls failed before that (the bind query, the upload) fail at the road's end instead.
      const int before = kCallsToTheUpload + (v.unbound ? kUnboundCalls : 0);
      const int calls = shape.serviceCalls + (v.unbound ? kUnboundCalls : 0);
      for (CallFailure& f : plan.failures)
        if (f.call >= start && f.call < start + before && around.Percent(kOutOfTheWayPercent))
          f.call = start + calls - kLastCalls + (f.call - start) % kLastCalls;
    } else if (IsPedometer(v.route) && v.answersNo && !v.unbound && noes.Percent(70)) {
      // The user's no answers the question of a device the service knows no owner of
      // (whether to bind it), which the visit's own draws seldom bring together.
      v.unbound = true;
    }
    start += shape.serviceCalls + (v.unbound ? kUnboundCalls : 0) + (v.newPrescription ? 1 : 0);
  }
  std::stable_sort(plan.failures.begin(), plan.failures.end(),
                   [](const CallFailure& a, const CallFailure& b) { return a.call < b.call; });
  plan.failures.erase(std::unique(plan.failures.begin(), plan.failures.end(),
                                  [](const CallFailure& a, const CallFailure& b) { return a.call == b.call; }),
                      plan.failures.end());
}

}  // namespace

const char* RouteName(Route route) { return ShapeOf(route).name; }

bool IsPedometer(Route route) {
  return route == Route::Serial || route == Route::HidOld || route == Route::HidNew || route == Route::Adapter;
}

bool IsHid(Route route) {
  return route == Route::HidOld || route == Route::HidNew || route == Route::GlucoseHid || route == Route::ScaleHid;
}

int PrescriptionOrders(Route route) { return ShapeOf(route).prescriptionOrders; }

const char* FailureName(Failure failure) {
  switch (failure) {
    case Failure::None: return "none";
    case Failure::Html500: return "an HTTP 500 page";
    case Failure::Dropped: return "a dropped connection";
    case Failure::SoapFault: return "a SOAP fault (a JSON command: code 9999)";
    case Failure::TooSlow: return "an answer slower than the client's time-out";
    case Failure::LateSuccess: return "a success stored at once and answered after the client's time-out";
    case Failure::EmptyBody: return "a 200 with an empty body";
    case Failure::Garbled: return "a 200 with a garbled body";
    case Failure::WrongBody: return "a 200 with another command's answer";
    case Failure::OtherAccount: return "a bind answer for another account (another answer for other calls)";
  }
  return "?";
}

const char* VariationName(Variation v) {
  switch (v) {
    case Variation::Pull: return "a device pulled";
    case Variation::PullThenPlugAtOnce: return "a device pulled and another plugged at once";
    case Variation::PullAfterUpload: return "a device pulled in the steps after its upload";
    case Variation::PullAtLogUpload: return "a device pulled as the service takes a log upload";
    case Variation::PullWithNoticeOpen: return "a device pulled while a notice stands open";
    case Variation::TwoDevicesAtOnce: return "two devices of ours plugged in at once";
    case Variation::UploadPressedMidRoad: return "the upload button pressed in the middle of a road";
    case Variation::LastLogUploadFails: return "the last log upload failing";
    case Variation::UnboundDevice: return "a device the service knows no owner of";
    case Variation::UserAnswersNo: return "the user answering no";
    case Variation::LogOutMidRoad: return "the user logging out in the middle of a road";
    case Variation::QuitMidRoad: return "the user ending the client in the middle of a road";
    case Variation::ClosedToTray: return "the main window closed to the tray in the middle of a road";
    case Variation::SamePort: return "the next device plugged into the port the last one had";
    case Variation::ServiceFailure: return "a service answer failing";
    case Variation::FailuresInARow: return "more than one service answer failing, in a row or apart";
    case Variation::LateSuccess: return "a success answered after the client's time-out";
    case Variation::UselessBody: return "a 200 whose body no client can use";
    case Variation::OtherAccount: return "a bind answer for another account";
    case Variation::PcClockStep: return "a step of the PC's clock";
    case Variation::DeviceClockStep: return "a step of the device's clock";
    case Variation::PcDateSet: return "the PC's date set back or forward";
    case Variation::ZoneChange: return "the PC's time zone changed";
    case Variation::Strengths: return "the signal strength on each scan";
    case Variation::UserDisconnect: return "the user's 断开设备";
    case Variation::PageClosedMidWrite: return "a settings page closed in a write";
    case Variation::HidArrival: return "a HID device arriving";
    case Variation::HealthDevice: return "a health device's road";
    case Variation::TwoOfOneModel: return "two pedometers of one model in the adapter's reach";
    case Variation::FailedLogin: return "a portal call of the user's QR login failing";
    case Variation::PageCallFails: return "the portal failing the address of a page the user opens";
    case Variation::QuitInLoginDialog: return "the user ending the client while the login dialog stands";
    case Variation::FailedLoginMidRoad: return "a portal call of a login in the middle of a road failing";
    case Variation::FirmwarePull: return "a pedometer pulled during its firmware update";
    case Variation::FirmwareCheckFails: return "the firmware check after an upload failed by the portal";
    case Variation::FirmwareSwap: return "an RX442 pulled during its firmware check or download, another plugged at once";
    case Variation::FlashEnded: return "the client ended by its user during a flash";
    case Variation::FlashKilled: return "the client killed during a flash and started again";
  }
  return "?";
}

const char* PlannedName(Planned kind) {
  switch (kind) {
    case Planned::PullReading: return "pull-while-read";
    case Planned::PullBindQuery: return "pull-at-bind-query";
    case Planned::PullUpload: return "pull-at-upload";
    case Planned::PullAfterUpload: return "pull-after-upload";
    case Planned::PullLogUpload: return "pull-at-log-upload";
    case Planned::PullNotice: return "pull-with-notice-open";
    case Planned::PullPageWrite: return "pull-in-page-write";
    case Planned::PlugAlongside: return "plug-alongside";
    case Planned::UploadPressed: return "upload-pressed";
    case Planned::LogOut: return "log-out";
    case Planned::AnswerNo: return "answer-no";
    case Planned::Quit: return "quit";
    case Planned::TrayClose: return "close-to-tray";
    case Planned::ClockStep: return "clock-step";
    case Planned::PrescriptionPage: return "prescription-page";
    case Planned::PageClose: return "page-close";
    case Planned::Disconnect: return "disconnect";
    case Planned::CallFails: return "call-fails";
    case Planned::DateSet: return "pc-date-set";
    case Planned::ZoneChange: return "zone-change";
    case Planned::LoginFails: return "login-fails";
    case Planned::PageFails: return "page-call-fails";
    case Planned::QuitInLogin: return "quit-in-login";
    case Planned::ReLoginFails: return "login-again-fails";
    case Planned::FirmwarePull: return "pull-mid-firmware";
    case Planned::FirmwareCheckFails: return "firmware-check-fails";
    case Planned::FirmwareSwap: return "swap-mid-firmware";
    case Planned::EndMidFlash: return "end-mid-flash";
    case Planned::KillMidFlash: return "kill-mid-flash";
  }
  return "?";
}

const char* PageButtonName(int button) {
  switch (button) {
    case kHealthDataButton: return "the health data button";
    case kAssessmentButton: return "the assessment button";
    case kActivityButton: return "the activities button";
  }
  return "?";
}

const char* PortalCallName(PortalCall call) {
  return call == PortalCall::QrSid ? "the QR login's ticket" : "the QR login's poll";
}

Failure Plan::FailureOf(int call) const {
  for (const CallFailure& f : failures)
    if (f.call == call) return f.failure;
  return Failure::None;
}

std::vector<Planned> PlannedFor(const Visit& v) {
  std::vector<Planned> planned;
  switch (v.pull) {
    case PullAt::Never: break;
    case PullAt::Reading: planned.push_back(Planned::PullReading); break;
    case PullAt::BindQuery: planned.push_back(Planned::PullBindQuery); break;
    case PullAt::Upload: planned.push_back(Planned::PullUpload); break;
    case PullAt::AfterUpload: planned.push_back(Planned::PullAfterUpload); break;
    case PullAt::LogUpload: planned.push_back(Planned::PullLogUpload); break;
    case PullAt::Notice: planned.push_back(Planned::PullNotice); break;
    case PullAt::PageWrite: planned.push_back(Planned::PullPageWrite); break;
  }
  if (v.alongsideOrder >= 0) planned.push_back(Planned::PlugAlongside);
  if (v.uploadPressOrder >= 0) planned.push_back(Planned::UploadPressed);
  if (v.logOutOrder >= 0) planned.push_back(Planned::LogOut);
  if (v.answersNo && v.unbound) planned.push_back(Planned::AnswerNo);
  if (v.quitOrder >= 0) planned.push_back(Planned::Quit);
  if (v.trayCloseOrder >= 0) planned.push_back(Planned::TrayClose);
  if (v.clock != ClockKind::None) planned.push_back(Planned::ClockStep);
  if (v.dateOrder >= 0) planned.push_back(Planned::DateSet);
  if (v.zoneOrder >= 0) planned.push_back(Planned::ZoneChange);
  if (v.newPrescription) planned.push_back(Planned::PrescriptionPage);
  if (v.newPrescription && v.pageCloseOrder >= 0) planned.push_back(Planned::PageClose);
  if (v.disconnect) planned.push_back(Planned::Disconnect);
  if (v.pageButtonOrder >= 0) planned.push_back(Planned::PageFails);
  if (v.reLoginOrder >= 0) planned.push_back(Planned::ReLoginFails);
  if (v.firmwareSwap == SwapAt::Check || v.firmwareSwap == SwapAt::Download) planned.push_back(Planned::FirmwareSwap);
  if (v.flashEnd == FlashEnd::Exit) planned.push_back(Planned::EndMidFlash);
  if (v.flashEnd == FlashEnd::Kill) planned.push_back(Planned::KillMidFlash);
  return planned;
}

Plan DrawPlan(std::uint64_t seed) {
  Draw d(seed);
  // What was varied later is drawn from a stream of its own, so a seed keeps the rest of
  // the plan it always drew.
  Draw later(seed ^ 0x6C61746572ull);
  Draw dates(seed ^ 0x6461746573ull);
  Draw twins(seed ^ 0x7477696E73ull);
  Draw logins(seed ^ 0x6C6F67696Eull);
  Draw pages(seed ^ 0x7061676573ull);
  Draw loginQuits(seed ^ 0x6C71756974ull);
  Draw reLogins(seed ^ 0x72656C6F67ull);
  Plan plan;
  plan.seed = seed;
  const int visits = d.Percent(35) ? 1 : d.Percent(70) ? 2 : 3;
  int calls = 0;
  std::set<int> healthKinds;
  for (int i = 0; i < visits; ++i) {
    Visit v;
    const RouteShape* drawn = &DrawRoute(d);
    // One health device of a kind a seed: the service tells them apart by their kind.
    if (!IsPedometer(drawn->route) && !healthKinds.insert(HealthKind(drawn->route)).second) drawn = &ShapeOf(Route::Serial);
    const RouteShape& shape = *drawn;
    v.route = shape.route;
    calls += shape.serviceCalls;
    if (shape.prescriptionOrders > 0 && d.Percent(45)) {
      v.newPrescription = true;
      v.pageCloseOrder = d.Percent(35) ? -1 : d.Below(shape.prescriptionOrders);
    }
    const int after = shape.afterUpload + (v.newPrescription ? shape.afterPrescription : 0);
    if (d.Percent(55)) {
      // Identifying or reading it, at its bind query, at its upload, in a step after it, at
      // the log upload that ends its road, or while a notice of its road is open.
      constexpr PullAt kWhere[] = {PullAt::Reading,   PullAt::Reading,     PullAt::Reading,     PullAt::Reading,
                                   PullAt::Reading,   PullAt::Reading,     PullAt::BindQuery,   PullAt::BindQuery,
                                   PullAt::BindQuery, PullAt::Upload,      PullAt::Upload,      PullAt::Upload,
                                   PullAt::AfterUpload, PullAt::AfterUpload, PullAt::AfterUpload, PullAt::AfterUpload,
                                   PullAt::AfterUpload, PullAt::LogUpload, PullAt::LogUpload,   PullAt::Notice};
      v.pull = d.Of(kWhere);
      v.pullOrder = v.pull == PullAt::Reading ? d.Below(shape.beforeUpload) : d.Below(after);
      v.nextAtOnce = i + 1 < visits && d.Percent(60);
    }
    // The next device plugged in beside this one while it is read or after.
    if (i + 1 < visits && !v.nextAtOnce && d.Percent(15)) v.alongsideOrder = d.Below(shape.beforeUpload + after);
    if (d.Percent(10)) v.uploadPressOrder = d.Below(shape.beforeUpload + after);
    if (d.Percent(8)) v.logOutOrder = d.Below(shape.beforeUpload + after);
    if (IsPedometer(v.route) && d.Percent(12)) v.unbound = true;
    v.answersNo = d.Percent(15);
    if (d.Percent(8)) v.quitOrder = d.Below(shape.beforeUpload + after);
    if (i > 0) v.samePort = d.Percent(40);
    if (later.Percent(10)) {
      v.trayCloseOrder = later.Below(shape.beforeUpload + after);
      v.trayBackAfter = later.Below(60);
    }
    if (d.Percent(30)) {
      v.clock = d.Percent(50) ? ClockKind::Pc : ClockKind::Device;
      v.clockOrder = d.Below(shape.beforeUpload + after);
      v.clockStepMs = v.clock == ClockKind::Pc ? d.Of(kPcSteps) : d.Of(kDeviceSteps);
    }
    if (dates.Percent(12)) {
      v.dateOrder = dates.Below(shape.beforeUpload + after);
      v.dateStepMs = dates.Of(kDateSteps);
    }
    if (dates.Percent(10)) {
      v.zoneOrder = dates.Below(shape.beforeUpload + after);
      v.zone = dates.Of(kZones);
    }
    if (v.route == Route::Adapter) {
      const int scans = 6 + d.Below(6);
      // A strength of 0 is what a device at the edge of reach gives.
      for (int s = 0; s < scans; ++s) v.strengths.push_back(d.Percent(10) ? 0 : 1 + d.Below(80));
      v.disconnect = d.Percent(60);
      if (twins.Percent(35)) {
        v.twin = true;
        v.twinFirst = twins.Percent(50);
        const int twinScans = 1 + twins.Below(4);
        for (int s = 0; s < twinScans; ++s) v.twinStrengths.push_back(twins.Percent(10) ? 0 : 1 + twins.Below(80));
      }
    }
    if (reLogins.Percent(10)) {
      v.reLoginOrder = reLogins.Below(shape.beforeUpload + after);
      v.reLogin = DrawLoginFailure(reLogins);
    }
    if (pages.Percent(22)) {
      // The portal's failures (WrongBody: the firmware check's answer).
      constexpr int kButtons[] = {kHealthDataButton, kAssessmentButton, kActivityButton};
      v.pageButtonOrder = pages.Below(shape.beforeUpload + after);
      v.pageButton = pages.Of(kButtons);
      v.pageFailure = pages.Of(kPortalFailures);
    }
    plan.visits.push_back(v);
  }
  for (std::size_t i = 0; i + 1 < plan.visits.size(); ++i) {
    Visit& v = plan.visits[i];
    const Visit& next = plan.visits[i + 1];
    // One Bluetooth adapter at a time: it is plugged in for its device's visit.
    if (v.route == Route::Adapter && next.route == Route::Adapter) v.nextAtOnce = false;
  }
  // A port is shared by routes of one kind: a COM number (serial cables and the adapter)
  // or a HID node; not the adapter's while it stays plugged in for its device's return,
  // nor one whose device stays beside the next.
  for (std::size_t i = 1; i < plan.visits.size(); ++i)
    if (IsHid(plan.visits[i].route) != IsHid(plan.visits[i - 1].route) ||
        (plan.visits[i - 1].route == Route::Adapter && plan.visits[i - 1].nextAtOnce) ||
        plan.visits[i - 1].alongsideOrder >= 0)
      plan.visits[i].samePort = false;
  if (d.Percent(55)) {
    // One call, or a few in a row (the client's retries meet them too).
    const int count = d.Percent(75) ? 1 : 2 + d.Below(3);
    const int first = d.Below(calls);
    const Failure failure = d.Of(kFailures);
    for (int k = 0; k < count; ++k)
      plan.failures.push_back({first + k, k == 0 || d.Percent(50) ? failure : d.Of(kFailures)});
    // And another one elsewhere.
    if (d.Percent(25)) {
      const int other = d.Below(calls);
      if (other < first || other >= first + count) plan.failures.push_back({other, d.Of(kFailures)});
    }
    std::sort(plan.failures.begin(), plan.failures.end(),
              [](const CallFailure& a, const CallFailure& b) { return a.call < b.call; });
  }
  // The log upload at the run's end: refused, failed or lost as any call.
  if (d.Percent(15)) {
    constexpr Failure kLogFailures[] = {Failure::Html500, Failure::Dropped, Failure::SoapFault, Failure::TooSlow,
                                        Failure::EmptyBody, Failure::Garbled};
    plan.lastLogFailure = d.Of(kLogFailures);
  }
  if (logins.Percent(30)) plan.login = DrawLoginFailure(logins);
  if (loginQuits.Percent(15)) plan.loginQuit = loginQuits.Percent(60) ? LoginQuit::PollHeld : LoginQuit::BetweenPolls;
  KeepOutOfTheWay(plan);
  // On the plan as the world plays it: moving a pull out of a page's way may leave an RX442
  // that reaches the firmware offer, and its pull during the update comes first.
  DrawFirmwareVisits(plan);
  return plan;
}

std::string Describe(const Plan& plan) {
  std::ostringstream out;
  out << "seed " << plan.seed << ":\n";
  const std::optional<FirmwarePull> firmware = DrawFirmwarePull(plan);
  const std::optional<FirmwareCheckFailure> check = DrawFirmwareCheckFailure(plan);
  for (std::size_t i = 0; i < plan.visits.size(); ++i) {
    const Visit& v = plan.visits[i];
    out << "  device " << i + 1 << ": " << RouteName(v.route);
    if (v.samePort) out << ", plugged into the port device " << i << " had";
    out << "\n";
    if (!v.strengths.empty()) {
      out << "    signal strength on each scan:";
      for (int s : v.strengths) out << " " << s;
      out << " (over and over)\n";
    }
    if (v.twin) {
      out << "    another RX868 (device " << i + 1 + kTwinOffset << ") in reach for its first road, "
          << (v.twinFirst ? "first" : "second") << " in the scan, its strength on each scan:";
      for (int s : v.twinStrengths) out << " " << s;
      out << " (over and over)\n";
    }
    switch (v.pull) {
      case PullAt::Never: break;
      case PullAt::Reading: out << "    pulled at its order " << v.pullOrder << " (before its upload)"; break;
      case PullAt::BindQuery: out << "    pulled when the service takes its bind query"; break;
      case PullAt::Upload: out << "    pulled when the service takes its upload"; break;
      case PullAt::AfterUpload:
        out << "    pulled at its order " << v.pullOrder << " after the service took its upload";
        break;
      case PullAt::LogUpload: out << "    pulled when the service takes a log upload while it is plugged in"; break;
      case PullAt::Notice: out << "    pulled while a notice of its road stands open"; break;
      case PullAt::PageWrite: out << "    pulled at its new prescription's write's order " << v.pullOrder; break;
    }
    if (v.pull != PullAt::Never)
      out << (v.nextAtOnce ? ", and device " + std::to_string(i + 2) + " plugged the same moment\n" : "\n");
    if (v.clock != ClockKind::None)
      out << "    at its order " << v.clockOrder << " the " << (v.clock == ClockKind::Pc ? "PC's" : "device's")
          << " clock steps " << v.clockStepMs << " ms\n";
    if (v.dateOrder >= 0) out << "    at its order " << v.dateOrder << " the PC's date is set " << v.dateStepMs << " ms\n";
    if (v.zoneOrder >= 0) out << "    at its order " << v.zoneOrder << " the PC's time zone becomes " << v.zone << "\n";
    if (v.newPrescription) {
      out << "    the service has a new prescription; the user presses its update";
      if (v.pageCloseOrder >= 0) out << " and closes the page at the write's order " << v.pageCloseOrder;
      out << "\n";
    }
    if (v.alongsideOrder >= 0)
      out << "    at its order " << v.alongsideOrder << " device " << i + 2 << " is plugged in beside it\n";
    if (v.uploadPressOrder >= 0) out << "    at its order " << v.uploadPressOrder << " the user presses the upload button\n";
    if (v.logOutOrder >= 0) out << "    at its order " << v.logOutOrder << " the user clicks 退出 (logging out)\n";
    if (v.quitOrder >= 0)
      out << "    at its order " << v.quitOrder << " the user ends the client (its tray menu) and starts it again\n";
    if (v.trayCloseOrder >= 0)
      out << "    at its order " << v.trayCloseOrder << " the user closes the main window to the tray, and brings it back "
          << v.trayBackAfter << " orders later (or once the road rests)\n";
    if (v.unbound) out << "    the service knows no owner of it until the user binds it\n";
    if (v.answersNo) out << "    the user answers the first question of its road with no (or cancel)\n";
    if (v.disconnect) out << "    the user presses 断开设备 once the road has ended\n";
    if (v.reLoginOrder >= 0)
      out << "    at its order " << v.reLoginOrder << " (or once the client lets it) the user logs in again by the QR code, and "
          << PortalCallName(v.reLogin.call) << " fails with " << FailureName(v.reLogin.failure) << "\n";
    if (v.pageButtonOrder >= 0)
      out << "    at its order " << v.pageButtonOrder << " the user clicks " << PageButtonName(v.pageButton)
          << ", and the portal answers the page's address with " << FailureName(v.pageFailure)
          << "; the user clicks it again once the road rests\n";
    if (firmware && firmware->visit == static_cast<int>(i)) out << "    " << DescribeFirmwarePull(*firmware) << "\n";
    if (check && check->visit == static_cast<int>(i)) out << "    " << DescribeFirmwareCheck(*check) << "\n";
    if (v.firmwareSwap == SwapAt::Check || v.firmwareSwap == SwapAt::Download || v.flashEnd != FlashEnd::None)
      out << "    " << DescribeFirmwareVisit(v) << "\n";
  }
  for (const CallFailure& f : plan.failures)
    out << "  the service's call " << f.call << " fails with " << FailureName(f.failure) << "\n";
  if (!plan.failures.empty()) out << "  the other calls succeed\n";
  if (plan.lastLogFailure != Failure::None)
    out << "  the log upload at the end fails with " << FailureName(plan.lastLogFailure) << " and is made again\n";
  if (plan.loginQuit != LoginQuit::None)
    out << "  the user opens the QR login dialog first and ends the client while it stands, "
        << (plan.loginQuit == LoginQuit::PollHeld ? "its poll held by the portal (confirmed once the client ended)"
                                                  : "between two polls")
        << "; started again, nobody is logged in\n";
  if (plan.login)
    out << "  the user logs in by the QR code first, and " << PortalCallName(plan.login->call) << " fails with "
        << FailureName(plan.login->failure) << "\n";
  return out.str();
}

std::set<Variation> VariationsOf(const Plan& plan) {
  std::set<Variation> kinds;
  for (const Visit& v : plan.visits) {
    if (v.pull != PullAt::Never) kinds.insert(v.nextAtOnce ? Variation::PullThenPlugAtOnce : Variation::Pull);
    if (v.pull == PullAt::AfterUpload || v.pull == PullAt::PageWrite) kinds.insert(Variation::PullAfterUpload);
    if (v.pull == PullAt::LogUpload) kinds.insert(Variation::PullAtLogUpload);
    if (v.pull == PullAt::Notice) kinds.insert(Variation::PullWithNoticeOpen);
    if (v.alongsideOrder >= 0) kinds.insert(Variation::TwoDevicesAtOnce);
    if (v.uploadPressOrder >= 0) kinds.insert(Variation::UploadPressedMidRoad);
    if (v.logOutOrder >= 0) kinds.insert(Variation::LogOutMidRoad);
    if (v.quitOrder >= 0) kinds.insert(Variation::QuitMidRoad);
    if (v.trayCloseOrder >= 0) kinds.insert(Variation::ClosedToTray);
    if (v.unbound) kinds.insert(Variation::UnboundDevice);
    if (v.answersNo && v.unbound) kinds.insert(Variation::UserAnswersNo);
    if (v.samePort) kinds.insert(Variation::SamePort);
    if (v.clock == ClockKind::Pc) kinds.insert(Variation::PcClockStep);
    if (v.clock == ClockKind::Device) kinds.insert(Variation::DeviceClockStep);
    if (v.dateOrder >= 0) kinds.insert(Variation::PcDateSet);
    if (v.zoneOrder >= 0) kinds.insert(Variation::ZoneChange);
    if (!v.strengths.empty()) kinds.insert(Variation::Strengths);
    if (v.disconnect) kinds.insert(Variation::UserDisconnect);
    if (v.newPrescription && v.pageCloseOrder >= 0) kinds.insert(Variation::PageClosedMidWrite);
    if (IsHid(v.route)) kinds.insert(Variation::HidArrival);
    if (!IsPedometer(v.route)) kinds.insert(Variation::HealthDevice);
    if (v.twin) kinds.insert(Variation::TwoOfOneModel);
    if (v.pageButtonOrder >= 0) kinds.insert(Variation::PageCallFails);
    if (v.reLoginOrder >= 0) kinds.insert(Variation::FailedLoginMidRoad);
    if (v.firmwareSwap == SwapAt::Check || v.firmwareSwap == SwapAt::Download) kinds.insert(Variation::FirmwareSwap);
    if (v.flashEnd == FlashEnd::Exit) kinds.insert(Variation::FlashEnded);
    if (v.flashEnd == FlashEnd::Kill) kinds.insert(Variation::FlashKilled);
  }
  if (!plan.failures.empty()) kinds.insert(Variation::ServiceFailure);
  if (plan.failures.size() > 1) kinds.insert(Variation::FailuresInARow);
  if (plan.lastLogFailure != Failure::None) kinds.insert(Variation::LastLogUploadFails);
  if (plan.login) kinds.insert(Variation::FailedLogin);
  if (plan.loginQuit != LoginQuit::None) kinds.insert(Variation::QuitInLoginDialog);
  if (DrawFirmwarePull(plan)) kinds.insert(Variation::FirmwarePull);
  if (DrawFirmwareCheckFailure(plan)) kinds.insert(Variation::FirmwareCheckFails);
  for (const CallFailure& f : plan.failures) {
    if (f.failure == Failure::LateSuccess) kinds.insert(Variation::LateSuccess);
    if (f.failure == Failure::EmptyBody || f.failure == Failure::Garbled || f.failure == Failure::WrongBody)
      kinds.insert(Variation::UselessBody);
    if (f.failure == Failure::OtherAccount) kinds.insert(Variation::OtherAccount);
  }
  return kinds;
}

}  // namespace variation
