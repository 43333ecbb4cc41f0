/*
 * Stores a run's events behind one lock, as several threads add them while the run polls their
 * count, and gives each kind the wording that the printed timeline shows. Order of arrival is the
 * order kept.
 */
#include "Timeline.h"

#include "platform/win/Clock.h"

namespace variation {

const char* EventName(Event::Kind kind) {
  switch (kind) {
    case Event::Plugged: return "plugged";
    case Event::Pulled: return "gone";
    case Event::LetGo: return "let go by the user's 断开设备";
    case Event::Arrival: return "road asked by a device change";
    case Event::NoticeShown: return "notice shown";
    case Event::NoticeGone: return "notice gone";
    case Event::UploadAccepted: return "upload accepted";
    case Event::CallFailed: return "call failed";
    case Event::ProbeLate: return "UI thread late";
    case Event::WorldStep: return "the world:";
    case Event::Fired: return "planned and done:";
    case Event::Rest: return "its road rested";
    case Event::ClientEnded: return "the client ended when asked to, having waited (program ms)";
    case Event::LoginShown: return "the login dialog went, the main window showing";
    case Event::PageClicked: return "the user clicked a page button (click number)";
    case Event::PageOpened: return "the browser got";
    case Event::Firmware: return "firmware update:";
    case Event::LoginTaken: return "a login dialog ended with a login";
    case Event::ClockLeftOut: return "the clock step left its clock unwritten, offering the time page";
  }
  // The switch has no default, so a compiler that warns of unhandled enum values can point at a
  // newly added kind.
  return "?";
}

void Timeline::Add(Event event) {
  std::lock_guard guard(lock_);
  // Stamped under the lock, so two threads cannot read the clock in one order and be stored in the
  // other; a programMs the caller set is overwritten.
  event.programMs = plat::ProgramMilliseconds();
  events_.push_back(std::move(event));
}

std::vector<Event> Timeline::All() const {
  std::lock_guard guard(lock_);
  return events_;
}

}  // namespace variation
