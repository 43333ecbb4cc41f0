// What must hold of the pages the user opens from the main window while the portal fails
// their addresses.
#include <algorithm>
#include <string>
#include <vector>

#include "Invariants.h"

namespace variation {

bool IsFixedPageOf(const std::string& address, int button) {
  constexpr std::string_view kScheme = "http://";
  if (address.rfind(kScheme, 0) != 0 || address.size() == kScheme.size()) return false;
  const std::size_t path = address.find('/', kScheme.size());
  const std::string rest = path == std::string::npos ? std::string() : address.substr(path);
  switch (button) {
    case kHealthDataButton: return rest == "/NewZolvi/App/Meter/index.php/Health/detail";
    case kAssessmentButton: return rest == "/NewZolvi/App/Meter/index.php/ExpertPlatform/manage";
    case kActivityButton: return rest.empty();  // the web site's own start
  }
  return false;
}

// Returns one line for each click that broke its rule; empty when all held or the run has no plan.
std::vector<std::string> PagesTrue(const RunRecord& run) {
  std::vector<std::string> found;
  if (!run.plan) return found;
  const std::vector<Event>& events = run.events;
  for (std::size_t i = 0; i < run.plan->visits.size(); ++i) {
    const Visit& v = run.plan->visits[i];
    if (v.pageButtonOrder < 0) continue;
    // Events number devices from 1, so visit 0 is device 1.
    const int n = static_cast<int>(i) + 1;
    const std::string address = ServiceWorld::PageAddressOf(v.pageButton);
    const std::string who = "device " + std::to_string(n) + "'s road: " + PageButtonName(v.pageButton);
    for (long long click : {0LL, 1LL}) {
      const auto is = [&](Event::Kind kind) {
        return [&, kind](const Event& e) { return e.kind == kind && e.device == n && e.value == click; };
      };
      // A click that was never recorded is skipped, not reported.
      const auto clicked = std::find_if(events.begin(), events.end(), is(Event::PageClicked));
      if (clicked == events.end()) continue;
      // The search starts at the click, so a page opened earlier cannot count. With no match it
      // gives end(), and the check below then looks for a client's end in all the rest of the run.
      const auto opened = std::find_if(clicked, events.end(), is(Event::PageOpened));
      // A client ended before the answer came opens nothing for it.
      const bool ended = std::any_of(clicked, opened, [](const Event& e) { return e.kind == Event::ClientEnded; });
      // An opened event with an empty text counts as nothing opened, just like a missing one.
      const std::string got = opened == events.end() ? std::string() : opened->text;
      const char* which = click == 0 ? " (its address failed by the portal)" : " (clicked again, the portal answering)";
      if (got.empty()) {
        if (!ended) found.push_back(who + which + " opened nothing");
      } else if (click == 0 && got == address) {
        found.push_back(who + which + " opened the logged-in page \"" + got + "\" the portal never gave it");
      } else if (click == 0 && !IsFixedPageOf(got, v.pageButton)) {
        found.push_back(who + which + " opened \"" + got + "\", not its fixed page");
      } else if (click == 1 && got != address) {
        found.push_back(who + which + " opened \"" + got + "\", not the address the portal gave: \"" + address + "\"");
      }
    }
  }
  return found;
}

}  // namespace variation
