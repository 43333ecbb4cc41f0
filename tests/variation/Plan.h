#pragma once
// A seed's world: which devices a user plugs in, one after another, and what the world
// does to each road (a device pulled, another plugged at once or into the same port, a
// service answer that fails or comes late, a clock that steps, a signal that comes and
// goes, a page closed in the middle of a write, the user's "断开设备"). The same seed
// always draws the same plan.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace variation {

// The routes a device takes to the client: the pedometers (serial, HID in both protocols,
// behind the Bluetooth adapter) and the health devices.
enum class Route { Serial, HidOld, HidNew, Adapter, GlucoseSerial, GlucoseHid, ScaleHid, Blood8X6 };
const char* RouteName(Route route);
bool IsPedometer(Route route);
bool IsHid(Route route);

// How a service answer fails: an error, a dropped connection, a refusal, no answer in
// time (stored or not), or a 200 whose body no client can use.
enum class Failure {
  None,
  Html500,
  Dropped,
  SoapFault,
  TooSlow,
  LateSuccess,   // the service stores what the call carried, and answers after the client stopped waiting
  EmptyBody,
  Garbled,
  WrongBody,     // another command's answer
  OtherAccount,  // a bind answer that names another account (another body for other calls)
};
const char* FailureName(Failure failure);
// How a portal call (a page's address, the firmware check) fails: refused (a code the
// call does not know), no answer, or one the client cannot use (WrongBody: another
// portal call's answer).
inline constexpr Failure kPortalFailures[] = {Failure::Html500,   Failure::Dropped, Failure::SoapFault, Failure::TooSlow,
                                              Failure::EmptyBody, Failure::Garbled, Failure::WrongBody};

// Where the world pulls a device: never, at its n-th order from its plug (identifying or
// reading it), the moment the service takes its bind query or its upload, at its n-th
// order after the service took its upload (the steps after it), the moment the service
// takes a log upload while it is plugged in, while a notice of its road stands open, or
// at the n-th order of its new prescription's write (counted as the write goes).
enum class PullAt { Never, Reading, BindQuery, Upload, AfterUpload, LogUpload, Notice, PageWrite };

// A step of a clock at the device's n-th order: the PC's program clock (the machine
// stalled for a while) or the device's own clock.
enum class ClockKind { None, Pc, Device };

// What a plan varies, for the table of fixed seeds to cover each at least once.
enum class Variation {
  Pull,
  PullThenPlugAtOnce,
  PullAfterUpload,
  PullAtLogUpload,
  PullWithNoticeOpen,
  TwoDevicesAtOnce,
  UploadPressedMidRoad,
  LastLogUploadFails,
  UnboundDevice,
  UserAnswersNo,
  LogOutMidRoad,
  QuitMidRoad,
  ClosedToTray,
  SamePort,
  ServiceFailure,
  FailuresInARow,
  LateSuccess,
  UselessBody,
  OtherAccount,
  PcClockStep,
  DeviceClockStep,
  PcDateSet,
  ZoneChange,
  Strengths,
  UserDisconnect,
  PageClosedMidWrite,
  HidArrival,
  HealthDevice,
  TwoOfOneModel,
  FailedLogin,
  PageCallFails,
  QuitInLoginDialog,
  FailedLoginMidRoad,
  FirmwarePull,
  FirmwareCheckFails,
};
const char* VariationName(Variation v);

// What the world plans to do, one kind each, for the check that it happened and the count
// of what fired.
enum class Planned {
  PullReading,
  PullBindQuery,
  PullUpload,
  PullAfterUpload,
  PullLogUpload,
  PullNotice,
  PullPageWrite,  // the device pulled in its new prescription's write
  PlugAlongside,
  UploadPressed,
  LogOut,    // the user's "退出" (the login link) in the middle of the road
  AnswerNo,  // the user answers a question of the road with its other button
  Quit,      // the user ends the client through its tray menu in the middle of the road
  TrayClose, // the user closes the main window (to the tray) in the middle of the road
  ClockStep,
  PrescriptionPage,  // the page of the service's new prescription opens after the upload
  PageClose,
  Disconnect,
  CallFails,
  DateSet,     // the PC's date and time set back or forward
  ZoneChange,  // the PC's time zone changed
  LoginFails,  // a portal call of the user's QR login fails
  PageFails,   // the portal's answer to a page button the user clicks in the middle of the road fails
  QuitInLogin, // the user ends the client while the QR login dialog stands
  ReLoginFails,  // a portal call of the user's QR login in the middle of the road fails
  FirmwarePull,  // the device pulled during its firmware update (FirmwarePull.h)
  FirmwareCheckFails,  // the portal fails the firmware check after an upload (FirmwareCheck.h)
};
inline constexpr Planned kPlannedKinds[] = {
    Planned::PullReading,   Planned::PullBindQuery, Planned::PullUpload, Planned::PullAfterUpload,
    Planned::PullLogUpload, Planned::PullNotice,    Planned::PullPageWrite, Planned::PlugAlongside, Planned::UploadPressed,
    Planned::LogOut,        Planned::AnswerNo,      Planned::Quit,          Planned::TrayClose,
    Planned::ClockStep,     Planned::PrescriptionPage, Planned::PageClose, Planned::Disconnect,
    Planned::CallFails,     Planned::DateSet,       Planned::ZoneChange,    Planned::LoginFails,
    Planned::PageFails,     Planned::QuitInLogin,   Planned::ReLoginFails,
    Planned::FirmwarePull,  Planned::FirmwareCheckFails};
const char* PlannedName(Planned kind);

// The QR login's two portal calls: the ticket the code shows, and the poll for the phone's
// confirmation.
enum class PortalCall { QrSid, QrPoll };
const char* PortalCallName(PortalCall call);

// The user logs in through the client's QR login as the run begins, and the portal fails
// the first call of its kind so: a failed ticket leaves the expired picture, and the user
// closes the dialog and logs in again; a failed poll is followed by one that confirms.
struct LoginFailure {
  PortalCall call = PortalCall::QrSid;
  Failure failure = Failure::None;
};

struct Visit {
  Route route = Route::Serial;
  PullAt pull = PullAt::Never;
  // Reading: from its plug; AfterUpload: from the service's taking its upload; PageWrite:
  // the write's orders, from its first.
  int pullOrder = 0;
  bool nextAtOnce = false;  // pulled: the next visit's device is plugged the same moment
  // The next visit's device is plugged in at this order of this one's road (counted from
  // its plug), while this one stays: two devices of ours at once. -1: not.
  int alongsideOrder = -1;
  // The user presses the upload button at this order of the road (from its plug). -1: not.
  int uploadPressOrder = -1;
  // The user clicks the login link ("退出") at this order of the road. -1: not.
  int logOutOrder = -1;
  // The user ends the client (its tray menu's "退出") at this order of the road and starts
  // it again. -1: not.
  int quitOrder = -1;
  // The user closes the main window at this order of the road (it hides in the tray, and
  // the notices and pages it shows close), and brings it back from the tray `trayBackAfter`
  // orders later, or once the road has come to rest. -1: not.
  int trayCloseOrder = -1;
  int trayBackAfter = 0;
  // The service knows nobody the device is bound to until the user binds it (it asks).
  bool unbound = false;
  // The user answers the first question of the road (a notice with two buttons) with its
  // other button: no, or cancel.
  bool answersNo = false;
  // Plugged into the port the last device had (the same COM number, the same HID node),
  // where the routes share one.
  bool samePort = false;
  ClockKind clock = ClockKind::None;
  int clockOrder = 0;
  std::int64_t clockStepMs = 0;  // program milliseconds (Pc) or device clock milliseconds
  // The PC's date and time set `dateStepMs` further (back where negative) at this order of
  // the road, and its time zone changed to `zone` (a TZ text) at `zoneOrder`; both stay so.
  // -1: not.
  int dateOrder = -1;
  std::int64_t dateStepMs = 0;
  int zoneOrder = -1;
  std::string zone;
  std::vector<int> strengths;    // behind the adapter: its strength scan by scan, over and over
  bool disconnect = false;       // behind the adapter: the user's "断开设备" once the road ended
  // Behind the adapter: another pedometer of its model in reach for its first road (the
  // user's later plugs find it gone), listed first in the scan or second, with its own
  // strength scan by scan; the client links the one it chooses of the two.
  bool twin = false;
  bool twinFirst = false;
  std::vector<int> twinStrengths;
  // The service has a new prescription: the client opens its page after the upload and
  // the user presses its update; -1: nobody closes the page, n: the user closes it the
  // moment the device takes the write's n-th order. Without one: no new prescription.
  bool newPrescription = false;
  int pageCloseOrder = -1;
  // The user clicks a page button of the main window (kHealthDataButton and the others)
  // at this order of the road, and the portal fails the address of that page so; once the
  // road rests the user clicks it again, and the portal answers. -1: not.
  int pageButtonOrder = -1;
  int pageButton = 0;
  Failure pageFailure = Failure::None;
  // The user clicks the login link at this order of the road (or once the client lets it,
  // before the road rests) and logs in again through the QR login dialog, whose portal
  // call fails so (as the run's first login may). -1: not.
  int reLoginOrder = -1;
  LoginFailure reLogin;
};

// The main window's page buttons whose address the portal gives a logged-in user.
inline constexpr int kHealthDataButton = 1281;
inline constexpr int kAssessmentButton = 1008;
inline constexpr int kActivityButton = 1282;
const char* PageButtonName(int button);

// The number of the other pedometer of a visit's model in the adapter's reach, by the
// visit's device number.
inline constexpr int kTwinOffset = 5;

struct CallFailure {
  int call = 0;  // the service's calls counted from 0, every operation and command
  Failure failure = Failure::None;
};

// Before anything else the user opens the QR login dialog and ends the client while it
// stands: its poll held by the portal (whose confirmation comes once the client ended), or
// between two polls. The client is started again, nobody logged in.
enum class LoginQuit { None, PollHeld, BetweenPolls };

struct Plan {
  std::uint64_t seed = 0;
  std::vector<Visit> visits;
  // The service's calls that fail, each its own way; the others succeed.
  std::vector<CallFailure> failures;
  // The log upload at the run's end fails so first (the user's next road sends it again).
  Failure lastLogFailure = Failure::None;
  // Without one the user is logged in as the run begins.
  std::optional<LoginFailure> login;
  LoginQuit loginQuit = LoginQuit::None;
  Failure FailureOf(int call) const;
};

// What the world planned for a visit, kind by kind (CallFails is the plan's, not a visit's).
std::vector<Planned> PlannedFor(const Visit& visit);

// The orders a route's prescription write takes (0: the route has none).
int PrescriptionOrders(Route route);

Plan DrawPlan(std::uint64_t seed);
// The plan as lines a person reads (printed with a failing seed).
std::string Describe(const Plan& plan);
std::set<Variation> VariationsOf(const Plan& plan);

}  // namespace variation
