#pragma once
// What happened during a seed's run, in the order it was seen, from every thread: the
// engine's plugs and pulls, the UI thread's notices and device arrivals, the service's
// accepted and failed calls. The invariants read it afterwards.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace variation {

struct Event {
  enum Kind {
    Plugged,         // device
    Pulled,          // device, how (left: taken off, pulled out, or out of the adapter's reach)
    LetGo,           // device: the user's 断开设备 has let it go while it stays in reach
    Arrival,         // the UI thread handled a device change that asked for a road
    NoticeShown,     // window, text
    NoticeGone,      // window
    UploadAccepted,  // device: the service took its records
    CallFailed,      // text: the call the service failed on purpose
    ProbeLate,       // text: the UI thread did not answer a posted message in time
    WorldStep,       // device, text: the world stepped a clock or closed a page
    Fired,           // device (0: the service's), value: what the plan had the world do (Planned)
    Rest,            // device: its first road came to rest; value: the orders it had taken
    ClientEnded,     // the client ended when asked to; value: the program milliseconds it waited for
    LoginShown,      // text: what the main window shows of the user once the login dialog went;
                     // value: 1 where the portal had confirmed the login by then
    PageClicked,     // device: the user clicked a page button in its road, logged in; value: the
                     // click (0: the one whose address the portal failed, 1: the one after)
    PageOpened,      // device, text: what the browser got for that click ("" for nothing);
                     // value: the click
    Firmware,        // device, text: what its firmware update did (FirmwarePull.h); value: the block
    LoginTaken,      // a login dialog of the client (the user's or a road's own) ended with a login
    ClockLeftOut,    // device: its road's clock step offered the time page in place of writing its
                     // clock (the PC's zone not the account's): its road is an order shorter
  };
  Kind kind;
  int device = 0;  // the device's number, where the event names one
  std::string text{};
  std::uintptr_t window = 0;
  long long value = 0;  // Plugged, Pulled and Rest: the orders the device had taken by then
  std::uint64_t programMs = 0;
};

// How a device left (the text of its Pulled event): taken off by the user once its road
// had come to rest, or pulled by the world, in the middle of a write or between writes.
inline constexpr char kTakenOff[] = "taken off once its road rested";
inline constexpr char kPulled[] = "pulled by the world";
inline constexpr char kCutByItsGoing[] = "pulled by the world in the middle of a write";
// The user closed the time page the client opened in the settings window because the PC's
// zone is not the account's (a WorldStep of the device whose road showed it).
inline constexpr char kTimePageClosed[] = "the user closes the time page";
// The user logged in without the dialog, as the run begins (a WorldStep).
inline constexpr char kLoggedInByScript[] = "the user logs in";
// The QR login dialog opened, the client logging its user out first (a WorldStep).
inline constexpr char kLoginDialogOpen[] = "the login dialog opens, nobody logged in";
// The user's page click of a device's road met no logged-in client: the portal was not
// asked (a WorldStep of that device).
inline constexpr char kPageNotAsked[] = "the user clicks a page button while nobody is logged in";

const char* EventName(Event::Kind kind);

class Timeline {
 public:
  void Add(Event event);
  std::vector<Event> All() const;

 private:
  mutable std::mutex lock_;
  std::vector<Event> events_;
};

}  // namespace variation
