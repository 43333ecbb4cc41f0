#include "Invariants.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <tuple>

#include "FirmwareCheck.h"
#include "FirmwarePull.h"
#include "Twins.h"

namespace variation {
namespace {

std::string Device(int n) { return "device " + std::to_string(n); }

std::string Ms(const Event& e) { return " (program ms " + std::to_string(e.programMs) + ")"; }

const char kUploaded[] = "数据上传成功！";
const char kIdentifyError[] = "请您检查以下问题后";

bool PulledByWorld(const Event& e) { return e.kind == Event::Pulled && (e.text == kPulled || e.text == kCutByItsGoing); }

// The parts of the walking settings that a device takes in orders of their own: what the
// user is (weight, stride, goal) and the walking periods.
auto PersonalPart(const roadtest::WalkingSettings& s) { return std::make_tuple(s.weight, s.stride, s.goalThousands); }
auto PeriodsPart(const roadtest::WalkingSettings& s) {
  return std::make_tuple(s.morningBegin, s.morningEnd, s.morningGoal, s.eveningBegin, s.eveningEnd, s.eveningGoal);
}

// Whose settings `held` are, for a breach's line.
std::string WhoseSettings(const RunRecord& run, const VariedDevice* d, const roadtest::WalkingSettings& held) {
  for (const VariedDevice* other : run.devices)
    if (other != d && held == ServiceWorld::PeriodsFor(other->Identity())) return Device(other->Identity()) + "'s";
  return "neither its own nor the service's";
}

// The span of a device's first road: from its first plug to its first rest (the end of the
// events where it never rested).
struct FirstRoad {
  std::size_t from = 0, to = 0;
  long long orders = -1;  // at its rest
  bool plugged = false;
};

FirstRoad FirstRoadOf(const RunRecord& run, int n) {
  FirstRoad road;
  road.to = run.events.size();
  for (std::size_t i = 0; i < run.events.size(); ++i) {
    const Event& e = run.events[i];
    if (e.device != n) continue;
    if (e.kind == Event::Plugged && !road.plugged) {
      road.plugged = true;
      road.from = i;
    }
    if (e.kind == Event::Rest && road.plugged) {
      road.to = i;
      road.orders = e.value;
      break;
    }
  }
  return road;
}

// The order of its road (from its plug) the plan drew `kind`'s moment at; -1 where the
// kind has no such moment.
int PlannedOrder(const Visit& v, Planned kind) {
  switch (kind) {
    case Planned::PlugAlongside: return v.alongsideOrder;
    case Planned::UploadPressed: return v.uploadPressOrder;
    case Planned::LogOut: return v.logOutOrder;
    case Planned::Quit: return v.quitOrder;
    case Planned::TrayClose: return v.trayCloseOrder;
    case Planned::ClockStep: return v.clockOrder;
    case Planned::DateSet: return v.dateOrder;
    case Planned::ZoneChange: return v.zoneOrder;
    default: return -1;
  }
}

// What cut a device's first road short before `kind`'s moment (at `plannedOrder` of the
// road, or -1): a call that failed in it, or the world's pulling it (for another kind than
// that pull). Empty when nothing did.
std::string CutShortBy(const RunRecord& run, const FirstRoad& road, int n, Planned kind, int plannedOrder) {
  // Plugged while another device's road held the client (a HID device beside the adapter
  // is left alone), it was not talked to until the user plugged it in again.
  if (road.orders == 0) return "its road never began";
  const bool isPull = kind == Planned::PullReading || kind == Planned::PullBindQuery || kind == Planned::PullUpload ||
                      kind == Planned::PullAfterUpload || kind == Planned::PullPageWrite || kind == Planned::FirmwareSwap;
  for (std::size_t i = road.from; i < road.to && i < run.events.size(); ++i) {
    const Event& e = run.events[i];
    if (e.kind == Event::CallFailed) return "the service's " + e.text;
    if (!isPull && e.device == n && PulledByWorld(e)) return "its pull";
    if (kind != Planned::AnswerNo && e.device == n && e.kind == Event::Fired &&
        e.value == static_cast<long long>(Planned::AnswerNo))
      return "the user's no";
    // The client started again begins a road of its own, behind the adapter perhaps with
    // another pedometer in reach: the first road's later moments may never come.
    if (kind != Planned::Quit && e.device == n && e.kind == Event::Fired &&
        e.value == static_cast<long long>(Planned::Quit))
      return "the user's quit";
    // Closing the main window closes the notices and pages it shows: what the user was to
    // do in one of them may never come.
    const bool inAPopup = kind == Planned::AnswerNo || kind == Planned::PullNotice || kind == Planned::PrescriptionPage ||
                          kind == Planned::PageClose || kind == Planned::PullPageWrite;
    if (inAPopup && e.device == n && e.kind == Event::Fired && e.value == static_cast<long long>(Planned::TrayClose))
      return "the window closed to the tray";
    // A page click that found nobody logged in, or a client ending, asked the portal nothing.
    if (kind == Planned::PageFails && e.device == n &&
        ((e.kind == Event::WorldStep && e.text == kPageNotAsked) ||
         (e.kind == Event::Fired && e.value == static_cast<long long>(Planned::Quit))))
      return "its page click reached no logged-in client";
    // The time page took the settings window the prescription's page was to open in.
    const bool onThePage =
        kind == Planned::PrescriptionPage || kind == Planned::PageClose || kind == Planned::PullPageWrite;
    if (onThePage && e.device == n && e.kind == Event::WorldStep && e.text == kTimePageClosed)
      return "the time page shown in its place";
    // The time page offered in place of the clock's write (whether it opened or not): the
    // road after the upload is an order shorter than the plan drew its pull from.
    if (kind == Planned::PullAfterUpload && e.device == n && e.kind == Event::ClockLeftOut)
      return "its clock write left out for the PC's zone";
    // An accepted firmware update ends the steps after the upload, the page's among them.
    if (onThePage && e.device == n && FirmwareAccepted(e)) return "its firmware update";
    // The prescription's page closed before its write left the write's orders out, and an
    // accepted firmware update the steps after it: a moment planned past the road's end
    // that those orders would have reached never came.
    const bool pastTheEnd = plannedOrder >= 0 && road.orders >= 0 && plannedOrder >= road.orders;
    if (pastTheEnd && e.device == n && e.kind == Event::Fired && e.value == static_cast<long long>(Planned::PageClose))
      return "the page closed before its write";
    if (pastTheEnd && e.device == n && FirmwareAccepted(e)) return "its firmware update";
  }
  return {};
}

}  // namespace

std::vector<std::string> RecordsOnce(const RunRecord& run) {
  std::vector<std::string> found;
  for (VariedDevice* d : run.devices) {
    const int n = d->Identity();
    // The uploads taken in each of its roads (a plug to its going), in the order taken.
    std::vector<std::vector<const ServiceWorld::Upload*>> roads;
    std::size_t taken = 0;  // the device's accepted uploads seen in the timeline so far
    std::vector<const ServiceWorld::Upload*> mine;
    for (const ServiceWorld::Upload& u : run.uploads)
      if (u.identity == n) mine.push_back(&u);
    bool open = false;
    for (const Event& e : run.events) {
      // A client started again begins a road of its own for the device there.
      if (e.kind == Event::ClientEnded && open && !roads.back().empty()) roads.emplace_back();
      if (e.device != n) continue;
      if (e.kind == Event::Plugged) {
        roads.emplace_back();
        open = true;
      }
      if (e.kind == Event::Pulled) open = false;
      // The user's upload button once the road's upload was taken asks for another.
      if (open && e.kind == Event::Fired && e.value == static_cast<long long>(Planned::UploadPressed) &&
          !roads.back().empty())
        roads.emplace_back();
      if (e.kind == Event::UploadAccepted && taken < mine.size()) {
        if (!open) roads.emplace_back();  // taken for a device that was gone: a road of its own
        roads.back().push_back(mine[taken++]);
      }
    }
    for (; taken < mine.size(); ++taken) {
      roads.emplace_back();
      roads.back().push_back(mine[taken]);
    }
    std::set<std::string> reached;
    int road = 0;
    for (const auto& uploads : roads) {
      ++road;
      if (uploads.size() > 1)
        found.push_back(Device(n) + ": the service took " + std::to_string(uploads.size()) +
                        " uploads of its road " + std::to_string(road));
      for (const ServiceWorld::Upload* u : uploads) {
        std::map<std::string, int> sent;
        for (const std::string& record : u->records) ++sent[record];
        for (const auto& [record, count] : sent) {
          reached.insert(record);
          if (count != 1)
            found.push_back(Device(n) + ": " + record + " came " + std::to_string(count) + " times in one upload");
        }
      }
    }
    if (mine.empty()) {
      found.push_back(Device(n) + ": no upload reached the service, after the retries a user makes");
      continue;
    }
    for (const std::string& record : d->RecordsToUpload())
      if (!reached.count(record)) found.push_back(Device(n) + ": " + record + " never reached the service");
    if (reached.size() < d->RecordCount())
      found.push_back(Device(n) + ": " + std::to_string(reached.size()) + " of its " + std::to_string(d->RecordCount()) +
                      " records reached the service");
  }
  return found;
}

std::vector<std::string> DevicesHoldTheirOwn(const RunRecord& run) {
  std::vector<std::string> found;
  // Orders taken while gone: between a pull and the next plug. A device pulled by its
  // order tap may still count the order it was taking. One the user let go while it stays
  // in reach takes none until it leaves.
  std::map<int, long long> goneAt;
  std::set<int> pulledByWorld, cutByItsGoing;
  for (const Event& e : run.events) {
    if (PulledByWorld(e)) pulledByWorld.insert(e.device);
    if (e.kind == Event::Pulled && e.text == kCutByItsGoing) cutByItsGoing.insert(e.device);
    if (e.kind == Event::LetGo) goneAt[e.device] = e.value + 1;
    if (e.kind == Event::Pulled && goneAt.count(e.device) && e.value > goneAt[e.device] + 1) {
      found.push_back(Device(e.device) + ": took " + std::to_string(e.value - goneAt[e.device] - 1) +
                      " orders after the user's 断开设备, while it stayed in reach");
      goneAt.erase(e.device);
    }
    if (e.kind == Event::Pulled && !goneAt.count(e.device)) goneAt[e.device] = e.value;
    if (e.kind == Event::Plugged && goneAt.count(e.device)) {
      if (e.value > goneAt[e.device] + 1)
        found.push_back(Device(e.device) + ": took " + std::to_string(e.value - goneAt[e.device] - 1) +
                        " orders while it was gone");
      goneAt.erase(e.device);
    }
  }
  for (VariedDevice* d : run.devices) {
    const int n = d->Identity();
    if (goneAt.count(n) && static_cast<long long>(d->Orders()) > goneAt[n] + 1)
      found.push_back(Device(n) + ": took " + std::to_string(d->Orders() - goneAt[n] - 1) + " orders after it left");
    if (!IsPedometer(d->RouteOf())) continue;

    const roadtest::WalkingSettings held = d->Settings(), before = d->SettingsBefore();
    const roadtest::WalkingSettings service = ServiceWorld::PeriodsFor(n);
    if (!pulledByWorld.count(n)) {
      // Written whole, or not at all.
      if (held != before && held != service)
        found.push_back(Device(n) + ": holds walking settings " + WhoseSettings(run, d, held));
    } else {
      // The world's pull may fall between the orders of the write: each part is whole.
      if (PersonalPart(held) != PersonalPart(before) && PersonalPart(held) != PersonalPart(service))
        found.push_back(Device(n) + ": holds a weight, stride and goal " + WhoseSettings(run, d, held));
      if (PeriodsPart(held) != PeriodsPart(before) && PeriodsPart(held) != PeriodsPart(service))
        found.push_back(Device(n) + ": holds walking periods " + WhoseSettings(run, d, held));
    }
    if (!d->PrescriptionWhole() && !cutByItsGoing.count(n))
      found.push_back(Device(n) + ": its prescription was cut between the orders of a write");
    if (d->RouteOf() == Route::Adapter) continue;  // its bytes do not say the number here
    const int number = d->PrescriptionNumber();
    const int was = d->PrescriptionBefore()[0] << 8 | d->PrescriptionBefore()[1];
    if (number != was && number != ServiceWorld::CurrentRecipe(n) && number != ServiceWorld::NextRecipe(n))
      found.push_back(Device(n) + ": holds prescription " + std::to_string(number) + ", not one of its own");
    int lastTold = -1;
    for (const auto& [identity, told] : run.told)
      if (identity == n) lastTold = told;
    if (lastTold >= 0 && (lastTold != number || !d->PrescriptionWhole()))
      found.push_back(Device(n) + ": the service was told it holds prescription " + std::to_string(lastTold) +
                      ", it holds " + std::to_string(number) + (d->PrescriptionWhole() ? "" : " cut"));
  }
  return found;
}

std::vector<std::string> SettingsOnlyTheirOwn(const RunRecord& run) {
  std::vector<std::string> found;
  std::set<std::tuple<int, int, int>> told;  // device, whose, part: each told once
  const auto tell = [&](const Held& h, int whose, int part, const char* what) {
    if (!told.insert({h.device, whose, part}).second) return;
    found.push_back(Device(h.device) + " held " + Device(whose) + "'s " + what +
                    (h.order >= 0 ? " as it took its order " + std::to_string(h.order) : std::string(" at the run's end")) +
                    ": a write of another device's road reached it");
  };
  for (const Held& h : run.held) {
    const VariedDevice* d = h.device >= 1 && h.device <= static_cast<int>(run.devices.size())
                                ? run.devices[static_cast<std::size_t>(h.device - 1)]
                                : nullptr;
    if (!d || !IsPedometer(d->RouteOf())) continue;
    // Every device number a seed's service keeps settings for, the twins in reach included.
    for (int whose = 1; whose <= 9; ++whose) {
      if (whose == h.device) continue;
      const roadtest::WalkingSettings theirs = ServiceWorld::PeriodsFor(whose);
      if (PersonalPart(h.settings) == PersonalPart(theirs)) tell(h, whose, 0, "weight, stride and goal");
      if (PeriodsPart(h.settings) == PeriodsPart(theirs)) tell(h, whose, 1, "walking periods");
    }
  }
  return found;
}

std::vector<std::string> NoticesTrue(const RunRecord& run) {
  std::vector<std::string> found;
  int fresh = 0;  // uploads taken since the last arrival, not yet told
  int stale = 0;  // uploads taken before it, not yet told
  std::map<std::uintptr_t, std::string> open;
  for (const Event& e : run.events) {
    switch (e.kind) {
      case Event::UploadAccepted: ++fresh; break;
      case Event::Arrival:
        stale += fresh;
        fresh = 0;
        break;
      case Event::NoticeShown:
        for (const auto& [window, text] : open)
          if (text == e.text) found.push_back("two notices \"" + e.text + "\" at once" + Ms(e));
        open[e.window] = e.text;
        if (e.text != kUploaded) break;
        if (fresh > 0) {
          --fresh;
        } else if (stale > 0) {
          --stale;
          found.push_back(std::string("the success notice of a device that left shown during another device's road") + Ms(e));
        } else {
          found.push_back(std::string("a success notice with no upload the service took") + Ms(e));
        }
        break;
      case Event::NoticeGone: open.erase(e.window); break;
      case Event::ClientEnded:
        // Its notices went with it (unwatched as it ended), and a client started again
        // tells only of the uploads it made itself.
        open.clear();
        fresh = stale = 0;
        break;
      default: break;
    }
  }
  return found;
}

std::vector<std::string> PrescriptionNoticesTrue(const RunRecord& run) {
  std::vector<std::string> found;
  for (int n : run.prescriptionNotices) {
    VariedDevice* d = run.devices[static_cast<std::size_t>(n - 1)];
    const bool held = d->RouteOf() == Route::Adapter ||
                      (d->PrescriptionNumber() == ServiceWorld::NextRecipe(n) && d->PrescriptionWhole());
    if (!held) found.push_back(Device(n) + ": the page said 处方更新成功 and the device does not hold the new prescription whole");
  }
  return found;
}

std::vector<std::string> IdentifiedWhatIsThere(const RunRecord& run) {
  std::vector<std::string> found;
  int last = 0;            // the device plugged last
  bool itself = false;     // it may pull itself, unseen until the run looks
  bool gone = false;       // it went since
  bool excused = false;    // a device went whose identification may have been under way
  std::set<int> uploaded;  // devices whose upload the service took: identified long ago
  const Event* previous = nullptr;
  for (const Event& e : run.events) {
    switch (e.kind) {
      case Event::Plugged: {
        last = e.device;
        gone = false;
        // Plugged the moment the world pulled another before the service took its records:
        // the error may be the other one's.
        excused = previous && PulledByWorld(*previous) && previous->device != e.device && !uploaded.count(previous->device);
        // One that pulls itself is seen gone only when the run looks: its error may come first.
        const Visit& visit = run.plan->visits[static_cast<std::size_t>(e.device - 1)];
        VariedDevice* device = run.devices[static_cast<std::size_t>(e.device - 1)];
        itself = visit.pull != PullAt::Never && device->PullsItself();
        excused = excused || itself;
        break;
      }
      case Event::Pulled:
        if (e.device == last) excused = gone = true;
        // One plugged beside it the moment before: the error may be the one that went.
        else if (!uploaded.count(e.device) && PulledByWorld(e)) excused = true;
        break;
      case Event::UploadAccepted:
        uploaded.insert(e.device);
        // The one there now was told apart: an error later is not the one that went.
        if (e.device == last && !itself && !gone) excused = false;
        break;
      case Event::ClientEnded:
        // A client started again identifies every device anew: one pulled before the new
        // client took its records may have been the one it was identifying.
        uploaded.clear();
        break;
      case Event::NoticeShown:
        if (last && !excused && e.text.find(kIdentifyError) != std::string::npos)
          found.push_back(Device(last) + ": the client could not identify it while it was plugged in and answering" +
                          Ms(e));
        break;
      default: break;
    }
    previous = &e;
  }
  return found;
}

std::vector<std::string> UiAnswered(const RunRecord& run) {
  std::vector<std::string> found;
  for (const Event& e : run.events)
    if (e.kind == Event::ProbeLate)
      found.push_back("the UI thread did not answer a posted message within 250 ms of program time: " + e.text + Ms(e));
  return found;
}

std::vector<std::string> ClientEndsInTime(const RunRecord& run) {
  std::vector<std::string> found;
  for (const Event& e : run.events)
    if (e.kind == Event::ClientEnded && e.value > 5000)
      found.push_back("the client took " + std::to_string(e.value) + " ms of program time to end when asked to" + Ms(e));
  return found;
}

std::vector<std::string> LogLinesOnce(const RunRecord& run) {
  std::vector<std::string> found;
  std::string onTime, late;
  for (const ServiceWorld::Log& log : run.logs) (log.late ? late : onTime) += log.text + '\n';
  const auto count = [](const std::string& all, const std::string& mark) {
    int n = 0;
    for (std::size_t at = all.find(mark); at != std::string::npos; at = all.find(mark, at + mark.size())) ++n;
    return n;
  };
  for (const std::string& mark : run.marks) {
    const int answered = count(onTime, mark), unanswered = count(late, mark);
    if (answered > 1 || answered + unanswered == 0)
      found.push_back("log line \"" + mark + "\" reached the service " + std::to_string(answered) + " times" +
                      (unanswered ? " and " + std::to_string(unanswered) + " more in late successes" : ""));
  }
  return found;
}

namespace {

// Tallies the plan against what happened; with `breaches`, a line for each planned event
// that did not happen although nothing cut its road short.
Tally TallyPlan(const RunRecord& run, std::vector<std::string>* breaches) {
  Tally tally;
  if (!run.plan) return tally;
  // Each kind of a visit: fired, cut short with its road, or a breach.
  const auto account = [&](int n, const FirstRoad& road, Planned kind) {
    ++tally.planned[kind];
    const bool fired = std::any_of(run.events.begin(), run.events.end(), [&](const Event& e) {
      return e.kind == Event::Fired && e.device == n && e.value == static_cast<long long>(kind);
    });
    if (fired) {
      ++tally.fired[kind];
      return;
    }
    const std::string cut = CutShortBy(run, road, n, kind, PlannedOrder(run.plan->visits[static_cast<std::size_t>(n - 1)], kind));
    if (!cut.empty()) {
      ++tally.cutShort[kind];
      tally.why.push_back(Device(n) + "'s " + PlannedName(kind) + ": " + cut);
      return;
    }
    if (breaches)
      breaches->push_back(Device(n) + ": the plan's " + PlannedName(kind) + " did not happen, and nothing cut its road short" +
                          (road.orders >= 0 ? " (it came to rest after " + std::to_string(road.orders) + " orders)"
                                            : std::string(" (it never came to rest)")));
  };
  for (std::size_t i = 0; i < run.plan->visits.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    const FirstRoad road = FirstRoadOf(run, n);
    for (Planned kind : PlannedFor(run.plan->visits[i])) account(n, road, kind);
  }
  if (const std::optional<FirmwarePull> pull = DrawFirmwarePull(*run.plan))
    account(pull->visit + 1, FirstRoadOf(run, pull->visit + 1), Planned::FirmwarePull);
  if (const std::optional<FirmwareCheckFailure> check = DrawFirmwareCheckFailure(*run.plan))
    account(check->visit + 1, FirstRoadOf(run, check->visit + 1), Planned::FirmwareCheckFails);
  bool anyPull = false;
  std::set<long long> failedCalls;
  for (const Event& e : run.events) {
    // An accepted firmware update leaves out the calls of the steps after it.
    anyPull = anyPull || PulledByWorld(e) || FirmwareAccepted(e);
    if (e.kind == Event::CallFailed) failedCalls.insert(e.value);
  }
  for (const CallFailure& f : run.plan->failures) {
    ++tally.planned[Planned::CallFails];
    if (failedCalls.count(f.call)) {
      ++tally.fired[Planned::CallFails];
    } else if (anyPull || !failedCalls.empty()) {
      // The roads went otherwise than a plain one: fewer calls, or other ones.
      ++tally.cutShort[Planned::CallFails];
      tally.why.push_back("the service's call " + std::to_string(f.call) + ": the roads went otherwise");
    } else if (breaches) {
      breaches->push_back("the service's call " + std::to_string(f.call) + " was to fail; it got " +
                          std::to_string(run.calls) + " calls");
    }
  }
  // What the world does before any device: it always comes.
  const auto before = [&](bool planned, Planned kind, const std::string& missed) {
    if (!planned) return;
    ++tally.planned[kind];
    const bool fired = std::any_of(run.events.begin(), run.events.end(), [kind](const Event& e) {
      return e.kind == Event::Fired && e.device == 0 && e.value == static_cast<long long>(kind);
    });
    if (fired)
      ++tally.fired[kind];
    else if (breaches)
      breaches->push_back(missed);
  };
  before(run.plan->login.has_value(), Planned::LoginFails,
         run.plan->login ? std::string(PortalCallName(run.plan->login->call)) + " was to fail; it did not" : "");
  before(run.plan->loginQuit != LoginQuit::None, Planned::QuitInLogin,
         "the user was to end the client with the login dialog up; the dialog never stood");
  return tally;
}

}  // namespace

std::vector<std::string> PlansHappened(const RunRecord& run) {
  std::vector<std::string> found;
  TallyPlan(run, &found);
  return found;
}

Tally TallyOf(const RunRecord& run) { return TallyPlan(run, nullptr); }

std::string TallyLine(const Tally& tally) {
  std::ostringstream line;
  line << "variation events:";
  for (Planned kind : kPlannedKinds) {
    const auto count = [](const std::map<Planned, int>& m, Planned k) {
      const auto it = m.find(k);
      return it == m.end() ? 0 : it->second;
    };
    line << " " << PlannedName(kind) << "=" << count(tally.fired, kind) << "/" << count(tally.planned, kind);
    if (count(tally.cutShort, kind)) line << "-" << count(tally.cutShort, kind);
  }
  return line.str();
}

std::vector<std::string> Violations(const RunRecord& run) {
  std::vector<std::string> all;
  for (auto check : {RecordsOnce, DevicesHoldTheirOwn, SettingsOnlyTheirOwn, ClocksNeverSetWrong, NoticesTrue, PrescriptionNoticesTrue, IdentifiedWhatIsThere,
                     UiAnswered, ClientEndsInTime, LogLinesOnce, PlansHappened, DeviceClocksTrue,
                     LinkedTheChosen, LoginsTrue, PagesTrue, FirmwareUpdatesTrue, FirmwareChecksTrue}) {
    std::vector<std::string> found = check(run);
    all.insert(all.end(), found.begin(), found.end());
  }
  return all;
}

}  // namespace variation
