#include "Invariants.h"

#include <map>
#include <set>

namespace variation {
namespace {

std::string Device(int n) { return "device " + std::to_string(n); }

std::string Ms(const Event& e) { return " (program ms " + std::to_string(e.programMs) + ")"; }

const char kUploaded[] = "数据上传成功！";
const char kIdentifyError[] = "请您检查以下问题后";

}  // namespace

std::vector<std::string> RecordsOnce(const RunRecord& run) {
  std::vector<std::string> found;
  for (VariedDevice* d : run.devices) {
    const int n = d->Identity();
    std::map<std::string, int> sent;
    int uploads = 0;
    for (const ServiceWorld::Upload& u : run.uploads) {
      if (u.identity != n) continue;
      ++uploads;
      for (const Json::Value& day : u.json["listday"]) ++sent["day " + day["walkdate"].asString()];
      for (const Json::Value& hours : u.json["listhour"]) ++sent["hours of " + hours["walkdate"].asString()];
    }
    if (uploads == 0) {
      found.push_back(Device(n) + ": no upload reached the service, after the retries a user makes");
      continue;
    }
    for (const auto& [record, count] : sent)
      if (count != 1) found.push_back(Device(n) + ": " + record + " reached the service " + std::to_string(count) + " times");
    for (const std::string& date : d->DaysToUpload())
      if (!sent.count("day " + date)) found.push_back(Device(n) + ": day " + date + " never reached the service");
  }
  return found;
}

std::vector<std::string> DevicesHoldTheirOwn(const RunRecord& run) {
  std::vector<std::string> found;
  // Orders taken while gone: between a pull and the next plug. A device pulled by its
  // order tap may still count the order it was taking. One the user let go while it stays
  // in reach takes none until it leaves.
  std::map<int, long long> goneAt;
  for (const Event& e : run.events) {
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

    const roadtest::WalkingSettings held = d->Settings();
    if (held != d->SettingsBefore() && held != ServiceWorld::PeriodsFor(n)) {
      std::string whose = "neither its own nor the service's";
      for (const VariedDevice* other : run.devices)
        if (other != d && held == ServiceWorld::PeriodsFor(other->Identity())) whose = Device(other->Identity()) + "'s";
      found.push_back(Device(n) + ": holds walking settings " + whose);
    }
    bool cutByItsGoing = false;
    for (const Event& e : run.events)
      cutByItsGoing = cutByItsGoing || (e.kind == Event::Pulled && e.device == n && e.text == kCutByItsGoing);
    if (!d->PrescriptionWhole() && !cutByItsGoing)
      found.push_back(Device(n) + ": its prescription was cut between the orders of a write");
    const int number = d->PrescriptionNumber();
    const bool readable = d->RouteOf() != Route::Adapter;
    if (readable) {
      const int before = d->PrescriptionBefore()[0] << 8 | d->PrescriptionBefore()[1];
      if (number != before && number != ServiceWorld::CurrentRecipe(n) && number != ServiceWorld::NextRecipe(n))
        found.push_back(Device(n) + ": holds prescription " + std::to_string(number) + ", not one of its own");
      int lastTold = -1;
      for (const auto& [identity, told] : run.told)
        if (identity == n) lastTold = told;
      if (lastTold >= 0 && (lastTold != number || !d->PrescriptionWhole()))
        found.push_back(Device(n) + ": the service was told it holds prescription " + std::to_string(lastTold) +
                        ", it holds " + std::to_string(number) + (d->PrescriptionWhole() ? "" : " cut"));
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
        // Plugged the moment another went before the service took its records: the error
        // may be the other one's.
        excused = previous && previous->kind == Event::Pulled && !uploaded.count(previous->device);
        // One that pulls itself is seen gone only when the run looks: its error may come first.
        const Visit& visit = run.plan->visits[static_cast<std::size_t>(e.device - 1)];
        VariedDevice* device = run.devices[static_cast<std::size_t>(e.device - 1)];
        itself = visit.pull == PullAt::Order && device->PullsItselfAt(visit.pullOrder);
        excused = excused || itself;
        break;
      }
      case Event::Pulled:
        if (e.device == last) excused = gone = true;
        break;
      case Event::UploadAccepted:
        uploaded.insert(e.device);
        // The one there now was told apart: an error later is not the one that went.
        if (e.device == last && !itself && !gone) excused = false;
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

std::vector<std::string> LogLinesOnce(const RunRecord& run) {
  std::vector<std::string> found;
  std::string all;
  for (const std::string& log : run.logs) all += log + '\n';
  for (const std::string& mark : run.marks) {
    int count = 0;
    for (std::size_t at = all.find(mark); at != std::string::npos; at = all.find(mark, at + mark.size())) ++count;
    if (count != 1) found.push_back("log line \"" + mark + "\" reached the service " + std::to_string(count) + " times");
  }
  return found;
}

std::vector<std::string> Violations(const RunRecord& run) {
  std::vector<std::string> all;
  for (auto check : {RecordsOnce, DevicesHoldTheirOwn, NoticesTrue, PrescriptionNoticesTrue, IdentifiedWhatIsThere,
                     UiAnswered, LogLinesOnce}) {
    std::vector<std::string> found = check(run);
    all.insert(all.end(), found.begin(), found.end());
  }
  return all;
}

}  // namespace variation
