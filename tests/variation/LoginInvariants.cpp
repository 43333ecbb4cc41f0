// What must hold of the user's logins through the QR login dialog.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "Invariants.h"

namespace variation {

namespace {
constexpr char kNobodyCaption[] = "当前无用户";
constexpr char kRunUserCaption[] = "你好，张三";
// The access token every login of the run's user gives.
constexpr char kRunUserToken[] = "tok-road";
// The users the health devices' bind answers name: a health device's road makes the one
// its records belong to current, whatever the login dialog does meanwhile.
constexpr const char* kHealthUserCaptions[] = {"你好，用户一", "你好，用户二"};
// The notice in which a health device's user is chosen (its title first).
constexpr char kUserChoice[] = "选择用户";

// A pedometer's road asks for a login before its upload; a health device uploads under the
// account its bind answer names, logged in or not.
bool UploadNeedsLogin(const RunRecord& run, int device) {
  if (!run.plan || device < 1 || device > static_cast<int>(run.plan->visits.size())) return true;
  return IsPedometer(run.plan->visits[static_cast<std::size_t>(device - 1)].route);
}
}  // namespace

std::vector<std::string> LoginsTrue(const RunRecord& run) {
  std::vector<std::string> found;
  bool tried = false, loggedIn = false, failedOnce = false;
  // A health device's records were taken since the last login shown: its road may have made
  // its user current after the dialog logged its user out, or after the dialog's login.
  bool healthRoad = false;
  // A health device came or went while the dialog stood: the client logs its user out as a
  // health device's road starts and as the device goes, a login the dialog took meanwhile too.
  bool healthCameOrWent = false;
  // A health device's user choice stands: answered, its road makes the chosen user current.
  bool choosing = false;
  for (const Event& e : run.events) {
    if (e.kind == Event::LoginShown) {
      tried = true;
      loggedIn = e.value != 0;
      failedOnce = failedOnce || !loggedIn;
      const bool healthUser = healthRoad && std::find(std::begin(kHealthUserCaptions), std::end(kHealthUserCaptions),
                                                      e.text) != std::end(kHealthUserCaptions);
      const bool healthLogOut = healthCameOrWent && e.text == kNobodyCaption;
      healthRoad = false;
      healthCameOrWent = false;
      if (!loggedIn && e.text != kNobodyCaption && !healthUser)
        found.push_back("a login the portal did not confirm shows \"" + e.text + "\"");
      if (loggedIn && e.text != kRunUserCaption && !healthUser && !healthLogOut)
        found.push_back("a login the portal confirmed shows \"" + e.text + "\", not \"" + kRunUserCaption + "\"");
    } else if ((e.kind == Event::WorldStep && e.text == kLoggedInByScript) || e.kind == Event::LoginTaken) {
      // A road's own login dialog, opened while the user's stood, logs the user in too.
      loggedIn = true;
    } else if (e.kind == Event::WorldStep && e.text == kLoginDialogOpen) {
      tried = true;
      loggedIn = false;
      healthCameOrWent = false;
    } else if ((e.kind == Event::Plugged || e.kind == Event::Pulled) && !UploadNeedsLogin(run, e.device)) {
      healthCameOrWent = true;
    } else if (e.kind == Event::UploadAccepted && !UploadNeedsLogin(run, e.device)) {
      healthRoad = true;
    } else if (e.kind == Event::NoticeShown) {
      choosing = e.text.rfind(kUserChoice, 0) == 0;
    } else if (e.kind == Event::NoticeGone && choosing) {
      choosing = false;
      healthRoad = true;
    } else if (e.kind == Event::UploadAccepted && tried && !loggedIn) {
      found.push_back("device " + std::to_string(e.device) + "'s records were taken while a failed login left nobody logged in");
    }
  }
  for (const ServiceWorld::Upload& u : run.uploads)
    if (!u.token.empty() && u.token != kRunUserToken)
      found.push_back("device " + std::to_string(u.identity) + "'s records went up under the token \"" + u.token +
                      "\", not the run user's");
  if (((run.plan && run.plan->login) || tried) && !loggedIn)
    found.push_back(failedOnce ? "no login worked after the failed one" : "the user never logged in through the dialog");
  return found;
}

}  // namespace variation
