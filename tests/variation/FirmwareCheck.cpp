#include "FirmwareCheck.h"

#include <map>

#include "Draw.h"
#include "FirmwarePull.h"

namespace variation {
namespace {

// The share of seeds whose plan fails a firmware check, where an RX442 reaches one: most,
// since few plans have one reach it, and some 600 seeds are to see a check fail 30 times.
constexpr int kCheckPercent = 85;
// Of those, the share whose next check is answered with an offer (the new protocol's RX442s).
constexpr int kOfferAfterPercent = 70;

std::string CheckDevice(int n) { return "device " + std::to_string(n); }
std::string CheckMs(const Event& e) { return " (program ms " + std::to_string(e.programMs) + ")"; }

// What a device's last check was answered.
struct Asked {
  const Event* answer = nullptr;  // null: never asked
  bool offered = false;           // an offer of that answer shown since
};

std::string AnswerText(const Asked& a) {
  if (!a.answer) return "no firmware check";
  if (a.answer->text == kCheckFailed)
    return std::string("its check failed with ") + FailureName(static_cast<Failure>(a.answer->value));
  if (a.answer->text == kCheckNothing) return "its check answered no newer firmware";
  return "its check offered newer firmware";
}

bool Offers(const Asked& a) { return a.answer && a.answer->text == kCheckOffers; }

}  // namespace

std::optional<FirmwareCheckFailure> DrawFirmwareCheckFailure(const Plan& plan) {
  Draw d(plan.seed ^ 0x6677636865636Bull);
  if (!d.Percent(kCheckPercent) || DrawFirmwarePull(plan)) return std::nullopt;
  std::vector<int> fit;
  for (std::size_t i = 0; i < plan.visits.size(); ++i)
    // A login again in its road may take the steps after its upload with it.
    if (ReachesTheFirmwareCheck(plan.visits[i]) && plan.visits[i].reLoginOrder < 0) fit.push_back(static_cast<int>(i));
  if (fit.empty()) return std::nullopt;
  FirmwareCheckFailure check;
  check.visit = fit[static_cast<std::size_t>(d.Below(static_cast<int>(fit.size())))];
  check.failure = d.Of(kPortalFailures);
  if (plan.visits[static_cast<std::size_t>(check.visit)].route == Route::HidNew && d.Percent(kOfferAfterPercent))
    check.offerVisit = check.visit;
  std::vector<int> later;
  for (int i : fit)
    if (i > check.visit && plan.visits[static_cast<std::size_t>(i)].route == Route::HidNew) later.push_back(i);
  if (check.offerVisit < 0 && !later.empty() && d.Percent(kOfferAfterPercent))
    check.offerVisit = later[static_cast<std::size_t>(d.Below(static_cast<int>(later.size())))];
  return check;
}

std::string DescribeFirmwareCheck(const FirmwareCheckFailure& check) {
  return std::string("its first firmware check after an upload fails with ") + FailureName(check.failure) +
         (check.offerVisit == check.visit
              ? "; once its road rests the client checks again, is offered newer firmware, and the user accepts it"
          : check.offerVisit >= 0 ? "; device " + std::to_string(check.offerVisit + 1) +
                                        "'s first check after it is offered newer firmware, and the user accepts it"
                                  : std::string());
}

std::vector<std::string> FirmwareChecksTrue(const RunRecord& run) {
  std::vector<std::string> found;
  std::map<int, Asked> devices;
  const Event* started = nullptr;  // the update under way: its code 1793
  int acceptedBy = 0;              // the device whose accepted offer no update has begun from yet
  const auto isRx442 = [&](int n) {
    return run.plan && n >= 1 && n <= static_cast<int>(run.plan->visits.size()) &&
           IsRx442(run.plan->visits[static_cast<std::size_t>(n - 1)].route);
  };
  for (const Event& e : run.events) {
    if (e.kind != Event::Firmware) continue;
    Asked& a = devices[e.device];
    if (e.text == kCheckFailed || e.text == kCheckNothing || e.text == kCheckOffers) {
      a = {&e, false};
    } else if (e.text == kFirmwareOffered) {
      if (!isRx442(e.device))
        found.push_back(CheckDevice(e.device) + ": a firmware offer shown for a device that is no RX442" + CheckMs(e));
      else if (!Offers(a))
        found.push_back(CheckDevice(e.device) + ": a firmware offer shown after " + AnswerText(a) + CheckMs(e));
      a.offered = Offers(a);
    } else if (e.text == kFirmwareAccepted) {
      acceptedBy = e.device;
    } else if (e.text == kBootOrderTaken) {
      // The user's click is told once the offer has gone: the order may come before.
      if (!a.offered)
        found.push_back(CheckDevice(e.device) + ": took the boot order with no offer shown after " + AnswerText(a) +
                        CheckMs(e));
    } else if (e.text == kUpdateCode && e.value == kUpdateStartedCode) {
      if (!acceptedBy)
        found.push_back("an update started with no offer accepted" + CheckMs(e));
      started = &e;
      acceptedBy = 0;
    } else if (e.text == kUpdateCode) {
      if (!started)
        found.push_back(std::string("the client shows the firmware ") +
                        (e.value == kUpdateWrittenCode ? "written" : "update failed") + " for an update that never began" +
                        CheckMs(e));
      started = nullptr;
    }
  }
  // A good answer after the failed check is still offered, taken, and written.
  const std::optional<FirmwareCheckFailure> check = run.plan ? DrawFirmwareCheckFailure(*run.plan) : std::nullopt;
  if (!check || check->offerVisit < 0) return found;
  const int n = check->offerVisit + 1;
  bool failed = false, good = false, offered = false, accepted = false, written = false;
  for (const Event& e : run.events) {
    if (e.kind != Event::Firmware) continue;
    failed = failed || (e.device == check->visit + 1 && e.text == kCheckFailed);
    if (!failed || e.device != n) continue;
    good = good || e.text == kCheckOffers;
    if (!good) continue;
    offered = offered || e.text == kFirmwareOffered;
    accepted = accepted || (offered && e.text == kFirmwareAccepted);
    written = written || (accepted && e.text == kFirmwareWrittenShown);
  }
  if (good && !written)
    found.push_back(CheckDevice(n) + ": the good answer after the failed firmware check was " +
                    (!offered ? "never offered" : !accepted ? "offered but never accepted" : "accepted but never written"));
  return found;
}

}  // namespace variation
