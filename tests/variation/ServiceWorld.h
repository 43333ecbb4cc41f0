#pragma once
// The fake service as a seed's world sees it: it answers every device by the serial its
// requests carry (each device of a seed its own walking settings and prescriptions, so a
// device holding another's shows), fails the calls the plan names, each its own way, and
// keeps what it accepted: uploads, prescriptions it was told of, log texts. Accepted means
// stored: a call that failed stored nothing, except a late success, which stored what it
// carried and answered only after the client had stopped waiting.
#include <json/json.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AfterRoadSupport.h"
#include "Plan.h"
#include "ShellTestSupport.h"
#include "Timeline.h"

namespace variation {

// The device number a serial text names: the libraries write each serial byte as three
// digits, and a device of a seed ends its serial with its number (1 to 9); 0 for another
// text.
int IdentityOfSerial(const std::string& text);

// The records of a pedometer's upload, one text each ("day 20240101", "hours of 20240101").
std::vector<std::string> PedometerRecords(const Json::Value& upload);

class ServiceWorld {
 public:
  ServiceWorld(shelltest::Environment& env, Timeline& timeline, std::vector<CallFailure> failures);
  ~ServiceWorld();
  ServiceWorld(const ServiceWorld&) = delete;
  ServiceWorld& operator=(const ServiceWorld&) = delete;

  // A pedometer the service knows: the answer to its bind query, and whether the service
  // has a new prescription for it (the client then opens its page after the upload).
  // Unbound, its bind query says so until a bind call names its serial.
  void AddDevice(int identity, Json::Value bindAnswer, bool newPrescription, bool bound = true);
  // A health device of the seed: its uploads are its own (one of each kind a seed).
  void AddHealthDevice(int identity, Route route);
  // Runs on the server's thread as a device's bind query or upload arrives (or a log
  // upload, which names no device: identity 0), before it is answered (where the plan
  // pulls a device).
  void OnDeviceCall(std::function<void(int identity, PullAt call)> hook);

  // What the service gives a device.
  static roadtest::WalkingSettings PeriodsFor(int identity);
  static int CurrentRecipe(int identity) { return 20 + identity; }
  static int NextRecipe(int identity) { return 40 + identity; }
  // The account a bind answer names that is not the user's.
  static constexpr int kOtherAccount = 5151;

  struct Upload {
    int identity;
    std::vector<std::string> records;
    std::string token{};  // the access token a pedometer's upload carried
  };
  std::vector<Upload> AcceptedUploads() const;
  // The log texts of the accepted log uploads, decoded, in order; late: taken by a late
  // success (the client, told nothing in time, sends its lines again).
  struct Log {
    std::string text;
    bool late = false;
  };
  std::vector<Log> AcceptedLogs() const;
  // The prescriptions the service accepted as written to a device: identity, number.
  std::vector<std::pair<int, int>> PrescriptionsTold() const;
  // The devices the user bound to the account, a bind call each.
  std::vector<int> Binds() const;
  // Calls so far, failed ones included, and their names in order.
  int Calls() const;
  std::vector<std::string> CallNames() const;
  // From now on no call fails.
  void Disarm();
  // The next call of `name` fails so (counted among the calls the plan names).
  void FailNextOf(const std::string& name, Failure failure);
  // The QR login's portal calls: the first of the planned kind fails so, and the poll
  // otherwise confirms the login of `token` ("token&id&name"); `confirming` runs as the
  // confirmation goes.
  // The failure fires `kind` for `device` (0: the run's first login).
  void ScriptLogin(const LoginFailure& login, const std::string& token, std::function<void()> confirming,
                   int device = 0, Planned kind = Planned::LoginFails);
  // The QR login's ticket answers and its polls say "not yet"; with `held`, the first poll
  // is held (`arrived` runs as it comes) until `released` says so, and then confirms the
  // login of `token`.
  void HoldLoginPoll(bool held, const std::string& token, std::function<void()> arrived,
                     std::function<bool()> released);
  // The address of a page button's page that the portal gives the logged-in user.
  static std::string PageAddressOf(int button);
  // The portal's next answer for the address of `button`'s page (clicked in device's
  // road) fails so, and the ones after it give the address; without a failure, they all do.
  void ScriptPage(int device, int button, Failure failure);
  // The portal's answers to the firmware check asked for `device`: where `offerUrl` is set,
  // newer firmware there, else none newer; failing so first (refused, it names an image
  // all the same; WrongBody: the page address's answer), then as without the failure.
  // `held` runs on the portal's thread as the answer is about to go (the world acting
  // while the check waits on the portal).
  void ScriptFirmwareCheck(int device, Failure failure, const std::string& offerUrl,
                           std::function<void()> held = nullptr);

 private:
  struct Known {
    Json::Value bind;
    bool newPrescription = false;
    bool bound = true;
    // Told the device runs the next prescription: from then on it is the current one.
    bool nextRunning = false;
  };
  // The failure of this call, if it is one the plan names; counts it.
  Failure Fails(const std::string& name);
  void WaitBeyondPatience(std::int64_t programMs) const;
  // A portal answer failing so, which tells the timeline the plan's `kind` fired.
  fake::JsonAnswer PortalFailure(Failure failure, const Json::Value& refused, const Json::Value& wrong, int device,
                                 Planned kind, const std::string& what);
  // A late success: the world's own answer runs (and stores) now, and goes once the
  // client has stopped waiting for it.
  template <class Responder, class Request>
  auto StoreThenWait(const std::map<std::string, Responder>& own, const std::string& name, const Request& request,
                     std::int64_t patienceMs) -> std::optional<decltype(std::declval<Responder>()(request))>;
  void Hook(int identity, PullAt call);
  Json::Value RecipeAnswer(int identity);
  // An upload taken: stored, and told to the timeline.
  void Accept(int identity, std::vector<std::string> records, std::string token = {});
  // The world's own answers, which store what they accept; a late success runs them
  // before it waits.
  void OwnJson(const std::string& command, fake::JsonCommands::Responder responder);
  void OwnSoap(const std::string& operation, fake::FakeService::Responder responder);

  shelltest::Environment& env_;
  Timeline& timeline_;
  mutable std::mutex lock_;
  std::vector<CallFailure> failures_;
  std::map<std::string, Failure> failNext_;
  int calls_ = 0;
  std::vector<std::string> callNames_;
  std::map<int, Known> devices_;
  std::map<Route, int> health_;
  std::function<void(int, PullAt)> hook_;
  std::vector<Upload> uploads_;
  std::vector<Log> logs_;
  std::vector<std::pair<int, int>> told_;
  std::vector<int> binds_;
  std::map<std::string, fake::JsonCommands::Responder> json_;
  std::map<std::string, fake::FakeService::Responder> soap_;
};

}  // namespace variation
