/*
 * Plays the remote service and its web portal towards the client under test, and fails chosen
 * calls in chosen ways. The constructor puts an interceptor on the JSON and on the SOAP fake; both
 * ask Fails, which numbers the calls in one common sequence and picks the failure, and a call that
 * is to succeed is left to the responder registered for its name. Responders keep what the service
 * took under lock_ and run the test's hook with the lock released, so a hook may call back into
 * this object. Portal pages stand outside that numbering: their answers are scripted beforehand,
 * failing one first.
 */
#include "ServiceWorld.h"

#include <chrono>
#include <thread>

#include "Base64.h"
#include "HealthAnswers.h"
#include "platform/win/Clock.h"

namespace variation {
namespace {

// Longer than the client waits for any answer (program time): its SOAP calls wait 30 s,
// its JSON commands at most 10 s.
constexpr std::int64_t kSoapPatienceMs = 31000;
// Each patience is one second above the wait it has to outlast. If a client time-out grows beyond
// it, a late answer would arrive in time and the slow failures would turn into plain successes or
// drops.
constexpr std::int64_t kJsonPatienceMs = 11000;

// Set on the server's thread while a late success stores what its call carried.
thread_local bool t_late = false;

// A body no client can read: cut JSON, then bytes of no text.
constexpr char kGarbled[] = "{\"resultCode\":\"00\xff\xfe\x01";

// Serials may arrive encoded or plain. Where decoding gives nothing the text is used as it came,
// and an empty text stays empty.
std::string Decoded(const std::string& text) {
  const std::string plain = Base64Decode(text);
  return plain.empty() ? text : plain;
}

// A payload that does not parse gives 0, the same value as a serial that names no device of this
// world.
int SoapIdentity(const fake::RecordedRequest& request) {
  const fake::SentPayload payload = fake::ReadPayload(request);
  return payload.parsed ? IdentityOfSerial(Decoded(payload.Get("deviceserial"))) : 0;
}

// A missing field reads as an empty string in jsoncpp, which is too short for a serial and so ends
// as 0 too.
int JsonIdentity(const fake::JsonRequest& request) {
  return IdentityOfSerial(Decoded(request.json["deviceserial"].asString()));
}

// Numbers go out as strings, and the two ends of the time scope share one field: 7 and 8 become
// "7,8". The upper strength is always 20 above the lower one.
Json::Value Task(int number, int minutes, int strength, int from, int to) {
  Json::Value task;
  task["tasknumber"] = std::to_string(number);
  task["executedtime"] = std::to_string(minutes);
  task["minstrength"] = std::to_string(strength);
  task["maxstrength"] = std::to_string(strength + 20);
  task["scopetime"] = std::to_string(from) + "," + std::to_string(to);
  return task;
}

// A prescription of `tasks` tasks whose every field differs with its number, so that one
// cut in the middle of its write holds neither it nor the one before.
Json::Value Recipe(int number, int state, int tasks) {
  // Starts from the default answer's first recipe, so fields not set below keep their default
  // values.
  Json::Value recipe = fake::JsonCommands::DefaultAnswer("recipeDownLoad")["data"][0]["listrecipe"][0];
  recipe["recipenumber"] = std::to_string(number);
  recipe["state"] = std::to_string(state);
  recipe["intervaltime"] = std::to_string(30 + number);
  recipe["maxspeed"] = std::to_string(100 + number);
  recipe["listtask"] = Json::Value(Json::arrayValue);
  // For number 5 and t = 1 this is task 2 with 16 minutes, strength 66 to 86 and scope "10,11"; an
  // even number would start that scope at 9. Each task's scope lies 3 later than the one before,
  // so scopes of one recipe do not overlap.
  for (int t = 0; t < tasks; ++t)
    recipe["listtask"].append(Task(t + 1, 10 + number + t, 60 + number + t, 6 + 3 * t + number % 2, 8 + 3 * t));
  return recipe;
}

// A health device's calls: its bind query with the service's answer, its upload, the list
// its readings come in and the fields that tell one reading from another.
struct HealthCalls {
  // The routes that share these calls. Their order matters: the first one that has a device
  // decides whose call it is.
  std::vector<Route> routes;
  const char* bindQuery;
  std::string bindAnswer;
  const char* upload;
  const char* list;
  // Joined in this order into one line for each reading, so that lines can be compared as plain
  // text.
  std::vector<std::string> fields;
};

// Built once, on first use, and returned by reference. The constructor's callbacks hold references
// to the elements, so the vector has to live for the whole program and must not be copied or
// changed.
const std::vector<HealthCalls>& HealthKinds() {
  static const std::vector<HealthCalls> kinds = [] {
    const fake::BindUser one = fake::HealthUser(1), two = fake::HealthUser(2);
    return std::vector<HealthCalls>{
        {{Route::GlucoseSerial, Route::GlucoseHid}, "GlucoseBindQuery", fake::GlucoseBindQueryAnswer("0000", "", &one),
         "GlucoseUploadData", "listGlucoseDatas", {"recordTime", "glucoseData"}},
        {{Route::ScaleHid}, "WeightBindQuery_service", fake::ListBindQueryAnswer("weightQueryList", "0000", "", {one, two}),
         "WeightUploadData_service", "listWeightData", {"usernum", "recordtime", "weight"}},
        {{Route::Blood8X6}, "BloodBindQuery_service", fake::ListBindQueryAnswer("bloodQueryList", "0000", "", {one, two}),
         "UploadBloodData_service", "listbood", {"usernum", "bloodPackage", "highblood", "lowblood", "pulserate", "recordtime"}},
    };
  }();
  return kinds;
}

}  // namespace

// Reads the last three characters as a number and accepts 001 to 009: "AB007" gives 7, while
// "AB010", "AB000" and "07" give 0.
int IdentityOfSerial(const std::string& text) {
  if (text.size() < 3) return 0;
  const std::string last = text.substr(text.size() - 3);
  for (char c : last)
    if (c < '0' || c > '9') return 0;
  // The digit check above comes first because stoi throws on text that does not start with a
  // number; three digits cannot overflow an int.
  const int n = std::stoi(last);
  return n >= 1 && n <= 9 ? n : 0;
}

// The prefix keeps a day's totals and the hours of that same day apart, so an upload carrying both
// does not look like one record sent twice. A list that is absent adds no record.
std::vector<std::string> PedometerRecords(const Json::Value& upload) {
  std::vector<std::string> records;
  for (const Json::Value& day : upload["listday"]) records.push_back("day " + day["walkdate"].asString());
  for (const Json::Value& hours : upload["listhour"]) records.push_back("hours of " + hours["walkdate"].asString());
  return records;
}

// Interceptors are set before the responders. Health devices are not known yet at this point,
// which is why their identity is looked up when a call comes in and not here.
ServiceWorld::ServiceWorld(shelltest::Environment& env, Timeline& timeline, std::vector<CallFailure> failures)
    : env_(env), timeline_(timeline), failures_(std::move(failures)) {
  fake::JsonCommands& json = env_.Json();
  fake::FakeService& service = env_.Service();

  json.Intercept([this](const fake::JsonRequest& request) -> std::optional<fake::JsonAnswer> {
    // Fails counts the call, so it has to run exactly once for each request. Returning nullopt
    // below leaves the request to its normal responder.
    const Failure failure = Fails(request.command);
    fake::JsonAnswer answer;
    switch (failure) {
      case Failure::None: return std::nullopt;
      case Failure::Html500: return fake::JsonCommands::ErrorPage(500);
      // The JSON commands have no SOAP fault, so this failure becomes an answer with a refusing
      // code.
      case Failure::SoapFault: return fake::JsonCommands::Coded(request.command, "9999");
      // Waits and then drops the connection without storing anything. LateSuccess waits as long
      // but runs the responder first, so there the service has taken what the client believes
      // lost.
      case Failure::TooSlow: WaitBeyondPatience(kJsonPatienceMs); [[fallthrough]];
      case Failure::Dropped: answer.drop = true; return answer;
      case Failure::LateSuccess: return StoreThenWait(json_, request.command, request, kJsonPatienceMs);
      case Failure::EmptyBody: answer.body.clear(); return answer;
      case Failure::Garbled: answer.body = kGarbled; return answer;
      case Failure::OtherAccount:
        if (request.command == "BindQuery") {
          Json::Value bind = roadtest::BindAnswer(-1, -1, true);
          bind["data"][0]["userid"] = kOtherAccount;
          return fake::JsonCommands::Encoded(bind);
        }
        // Only the bind query's answer is given another account here; for other commands this
        // failure is the same as a wrong body.
        [[fallthrough]];
      case Failure::WrongBody:
        // A bind query gets the answer of another command and every other command gets a bind
        // answer, so the body never belongs to the command that was asked.
        return request.command == "BindQuery" ? fake::JsonCommands::Plain(fake::JsonCommands::DefaultAnswer("PedDataSync"))
                                              : fake::JsonCommands::Encoded(roadtest::BindAnswer(-1, -1, true));
    }
    return std::nullopt;
  });
  // The same failures in SOAP terms. Cases that break share the return at the end, and another
  // account's answer becomes a nil one, since no account is swapped here.
  service.Intercept([this](const fake::RecordedRequest& request) -> std::optional<fake::Answer> {
    const Failure failure = Fails(request.operation);
    fake::Answer answer;
    switch (failure) {
      case Failure::None: return std::nullopt;
      case Failure::Html500: answer.kind = fake::AnswerKind::Html500; break;
      case Failure::SoapFault: answer.kind = fake::AnswerKind::Fault; break;
      case Failure::TooSlow: WaitBeyondPatience(kSoapPatienceMs); [[fallthrough]];
      case Failure::Dropped: answer.kind = fake::AnswerKind::Drop; break;
      case Failure::LateSuccess: return StoreThenWait(soap_, request.operation, request, kSoapPatienceMs);
      case Failure::EmptyBody: answer.kind = fake::AnswerKind::EmptyOut; break;
      case Failure::Garbled:
        answer.text = kGarbled;
        answer.echo = false;
        break;
      case Failure::OtherAccount: answer.kind = fake::AnswerKind::NilOut; break;
      case Failure::WrongBody: answer.kind = fake::AnswerKind::WrongElement; break;
    }
    return answer;
  });

  OwnJson("BindQuery", [this](const fake::JsonRequest& request) {
    const int identity = JsonIdentity(request);
    // Runs before the guard because Hook takes lock_ itself. The device is looked up only
    // afterwards, so a change the hook makes to it already shows in this answer.
    Hook(identity, PullAt::BindQuery);
    std::lock_guard guard(lock_);
    const auto known = devices_.find(identity);
    // A device that was never added and one that nobody has bound get the same code;
    // strBindDing_service below is what turns the second into a bound one.
    if (known == devices_.end() || !known->second.bound) return fake::JsonCommands::Coded("BindQuery", "2001");
    return fake::JsonCommands::Encoded(known->second.bind);
  });
  OwnJson("pcUploadData", [this](const fake::JsonRequest& request) {
    const int identity = JsonIdentity(request);
    // Taken as it arrives (what the hook does meanwhile does not fail its answer).
    Accept(identity, PedometerRecords(request.json), request.json["accessToken"].asString());
    Hook(identity, PullAt::Upload);
    return fake::JsonCommands::Coded("pcUploadData", "0000");
  });
  OwnJson("PedDataSync", [](const fake::JsonRequest& request) {
    const roadtest::WalkingSettings s = PeriodsFor(JsonIdentity(request));
    Json::Value answer = roadtest::ServicePeriodsAnswer();
    Json::Value& item = answer["data"][0];
    // The settings hold the goal in thousands while the service sends steps: 12 goes out as 12000.
    item["wsgInfo"]["goalStepNum"] = s.goalThousands * 1000;
    item["wsgInfo"]["stepwith"] = s.stride;
    item["wsgInfo"]["weight"] = s.weight;
    item["zmrule"]["morningBegin"] = std::to_string(s.morningBegin);
    item["zmrule"]["morningEnd"] = std::to_string(s.morningEnd);
    item["zmrule"]["morningStepNum"] = std::to_string(s.morningGoal);
    item["zmrule"]["eveningBegin"] = std::to_string(s.eveningBegin);
    item["zmrule"]["eveningEnd"] = std::to_string(s.eveningEnd);
    item["zmrule"]["eveningStepNum"] = s.eveningGoal;
    return fake::JsonCommands::Plain(answer);
  });
  OwnJson("recipeDownLoad",
          [this](const fake::JsonRequest& request) { return fake::JsonCommands::Plain(RecipeAnswer(JsonIdentity(request))); });

  const fake::Answer ok = roadtest::SoapXml("<r><resultCode>0000</resultCode></r>");
  OwnSoap("RecipeSync", [this, ok](const fake::RecordedRequest& request) {
    const int identity = SoapIdentity(request);
    const int number = std::atoi(fake::ReadPayload(request).Get("recipenumber").c_str());
    std::lock_guard guard(lock_);
    // Noted for every call, also for an unknown device or an unexpected number, so a test can see
    // what the client really told the service.
    told_.emplace_back(identity, number);
    // The service's next prescription is the current one from now on.
    if (number == NextRecipe(identity) && devices_.count(identity)) {
      // Both flags change together under the lock. From then on RecipeAnswer lists the next
      // prescription alone and as the running one, instead of beside the current one.
      devices_[identity].newPrescription = false;
      devices_[identity].nextRunning = true;
    }
    return ok;
  });
  OwnSoap("strBindDing_service", [this, ok](const fake::RecordedRequest& request) {
    const int identity = SoapIdentity(request);
    std::lock_guard guard(lock_);
    // The count test keeps operator[] from creating an entry for an unknown device; the bind
    // itself is recorded either way.
    if (devices_.count(identity)) devices_[identity].bound = true;
    binds_.push_back(identity);
    return ok;
  });
  OwnSoap("strLogCommit_service", [this, ok](const fake::RecordedRequest& request) {
    const fake::SentPayload payload = fake::ReadPayload(request);
    {
      // The guard has a block of its own so that the lock is free again before Hook, which takes
      // it too.
      std::lock_guard guard(lock_);
      // A payload that does not parse is kept as an empty log, so the number of entries still
      // matches the commits handled. t_late marks a log whose answer comes only after the client
      // has given up.
      logs_.push_back({payload.parsed ? Base64Decode(payload.Get("logData")) : std::string(), t_late});
    }
    // Whichever device is plugged in then.
    Hook(0, PullAt::LogUpload);
    return ok;
  });
  const std::string page = "http://127.0.0.1/NewZolvi/App/Home/";
  const fake::Answer uploaded = fake::OutText(fake::UploadAnswer("0000", "上传成功", page, page));
  for (const HealthCalls& kind : HealthKinds()) {
    // Health calls are matched to a device by its route and not by a serial. With devices on both
    // glucose routes the serial one wins, and 0 is returned where no route of the kind has a
    // device.
    const auto identity = [this, &kind] {
      std::lock_guard guard(lock_);
      for (Route route : kind.routes)
        if (health_.count(route)) return health_[route];
      return 0;
    };
    OwnSoap(kind.bindQuery, [this, identity, &kind](const fake::RecordedRequest&) {
      Hook(identity(), PullAt::BindQuery);
      return fake::OutText(kind.bindAnswer);
    });
    OwnSoap(kind.upload, [this, identity, &kind, uploaded](const fake::RecordedRequest& request) {
      std::vector<std::string> records;
      for (const auto& entry : fake::ReadPayload(request).List(kind.list)) {
        std::string line;
        // With the fields usernum, recordtime and weight, a reading becomes "1|T|60|". A field the
        // client left out shows as "<missing>", so the gap is visible in the comparison instead of
        // shifting the others.
        for (const std::string& f : kind.fields) line += (entry.count(f) ? entry.at(f) : "<missing>") + "|";
        records.push_back(line);
      }
      // Looked up once, so that the accepted upload and the hook name the same device even if the
      // route changes hands in between.
      const int device = identity();
      Accept(device, std::move(records));
      Hook(device, PullAt::Upload);
      return uploaded;
    });
  }
  // The service's clock is the PC's: a device clock that stepped is set without a question.
  roadtest::ScriptServiceClock(env_, 0, "off", 60, 3000);
}

// The interceptors hold `this`, while env_ is only referenced and can outlive this object, so they
// are taken off here.
ServiceWorld::~ServiceWorld() {
  env_.Json().Intercept(nullptr);
  env_.Service().Intercept(nullptr);
}

// Registers the responder twice: with the fake for normal calls, and in json_ for StoreThenWait,
// which answers from inside the interceptor and has to find it by name. The copy is made first
// because the second use moves it away.
void ServiceWorld::OwnJson(const std::string& command, fake::JsonCommands::Responder responder) {
  {
    std::lock_guard guard(lock_);
    json_[command] = responder;
  }
  env_.Json().Respond(command, std::move(responder));
}

void ServiceWorld::OwnSoap(const std::string& operation, fake::FakeService::Responder responder) {
  {
    std::lock_guard guard(lock_);
    soap_[operation] = responder;
  }
  env_.Service().Respond(operation, std::move(responder));
}

// A late success passes through here too, so an upload that the client counts as failed is still
// listed as taken. The timeline is told after the lock is released.
void ServiceWorld::Accept(int identity, std::vector<std::string> records, std::string token) {
  {
    std::lock_guard guard(lock_);
    uploads_.push_back({identity, std::move(records), std::move(token)});
  }
  timeline_.Add({Event::UploadAccepted, identity});
}

// Adding an identity again replaces its whole record; nothing of the earlier state is merged in.
void ServiceWorld::AddDevice(int identity, Json::Value bindAnswer, bool newPrescription, bool bound) {
  std::lock_guard guard(lock_);
  devices_[identity] = {std::move(bindAnswer), newPrescription, bound};
}

// A route holds one device at a time: a later one takes the place of the earlier, and calls on
// that route are its own from then on.
void ServiceWorld::AddHealthDevice(int identity, Route route) {
  std::lock_guard guard(lock_);
  health_[route] = identity;
}

void ServiceWorld::OnDeviceCall(std::function<void(int identity, PullAt call)> hook) {
  std::lock_guard guard(lock_);
  hook_ = std::move(hook);
}

// Copies the hook under the lock and calls the copy without it, so the hook may add devices or
// even replace itself. It runs on the calling thread, so the service's answer waits until it
// returns.
void ServiceWorld::Hook(int identity, PullAt call) {
  std::function<void(int, PullAt)> hook;
  {
    std::lock_guard guard(lock_);
    hook = hook_;
  }
  if (hook) hook(identity, call);
}

// For identity 2 the values are 52, 42, 12, 3200 and 4200, with the hours 7 to 9 and 19 to 21
// shared by all devices.
roadtest::WalkingSettings ServiceWorld::PeriodsFor(int identity) {
  // Unlike every simulator's own settings, and unlike every other device's.
  return {50 + identity, 40 + identity, 10 + identity, 7, 9, 3000 + 100 * identity, 19, 21, 4000 + 100 * identity};
}

// A device has one of three lists: the current prescription alone, running with 2 tasks; the
// current one plus a waiting next one with state 2 and 4 tasks; or, once the client has reported
// the next one, that one alone and running.
Json::Value ServiceWorld::RecipeAnswer(int identity) {
  bool next = false;
  bool nextRunning = false;
  {
    std::lock_guard guard(lock_);
    const auto known = devices_.find(identity);
    next = known != devices_.end() && known->second.newPrescription;
    nextRunning = known != devices_.end() && known->second.nextRunning;
  }
  Json::Value answer = fake::JsonCommands::DefaultAnswer("recipeDownLoad");
  Json::Value& item = answer["data"][0];
  item["currentRecipeStatus"] = "1";
  item["listrecipe"] = Json::Value(Json::arrayValue);
  if (nextRunning)
    item["listrecipe"].append(Recipe(NextRecipe(identity), 1, 4));
  else
    item["listrecipe"].append(Recipe(CurrentRecipe(identity), 1, 2));
  if (next) item["listrecipe"].append(Recipe(NextRecipe(identity), 2, 4));
  return answer;
}

// Gives the call its number, counted from 0 over JSON and SOAP together, and the failure planned
// for it. Number and name are stored under one lock, so callNames_[n] is the name of call n.
Failure ServiceWorld::Fails(const std::string& name) {
  int call = 0;
  Failure failure = Failure::None;
  {
    std::lock_guard guard(lock_);
    call = calls_++;
    callNames_.push_back(name);
    for (const CallFailure& f : failures_)
      if (f.call == call) failure = f.failure;
    // A failure ordered by name overrides one planned by number and is erased as it is used, so it
    // strikes a single call.
    if (const auto next = failNext_.find(name); next != failNext_.end()) {
      failure = next->second;
      failNext_.erase(next);
    }
  }
  if (failure == Failure::None) return Failure::None;
  timeline_.Add({Event::CallFailed, 0, name + " (call " + std::to_string(call) + "): " + FailureName(failure), 0, call});
  return failure;
}

template <class Responder, class Request>
auto ServiceWorld::StoreThenWait(const std::map<std::string, Responder>& own, const std::string& name,
                                 const Request& request, std::int64_t patienceMs)
    -> std::optional<decltype(std::declval<Responder>()(request))> {
  // The responder is copied out under the lock and called after it, because the responders take
  // lock_ themselves.
  Responder responder;
  {
    std::lock_guard guard(lock_);
    const auto found = own.find(name);
    if (found != own.end()) responder = found->second;
  }
  // Stored now (where the world stores what the call carries); the answer comes when the
  // client has given up on it, the service's own where the world has none.
  std::optional<decltype(responder(request))> late;
  // Set only around the responder, which runs on this same thread; being thread-local, it does not
  // mark calls that other threads handle meanwhile.
  t_late = true;
  if (responder) late = responder(request);
  t_late = false;
  WaitBeyondPatience(patienceMs);
  return late;
}

void ServiceWorld::WaitBeyondPatience(std::int64_t programMs) const {
  // Program time: the answer comes once the client has stopped waiting for it, however
  // fast or slow the machine runs the test.
  const std::uint64_t until = plat::ProgramMilliseconds() + static_cast<std::uint64_t>(programMs);
  // A limit in real time, so that a program clock that stands still cannot hold the server's
  // thread for ever.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (plat::ProgramMilliseconds() < until && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Returns a copy made under the lock, as the getters below do, so the caller can walk through it
// while calls still come in.
std::vector<ServiceWorld::Upload> ServiceWorld::AcceptedUploads() const {
  std::lock_guard guard(lock_);
  return uploads_;
}

std::vector<ServiceWorld::Log> ServiceWorld::AcceptedLogs() const {
  std::lock_guard guard(lock_);
  return logs_;
}

std::vector<int> ServiceWorld::Binds() const {
  std::lock_guard guard(lock_);
  return binds_;
}

std::vector<std::pair<int, int>> ServiceWorld::PrescriptionsTold() const {
  std::lock_guard guard(lock_);
  return told_;
}

// Drops the failures still pending for service calls. The call numbers go on counting, and answers
// already scripted for the portal stay.
void ServiceWorld::Disarm() {
  std::lock_guard guard(lock_);
  failures_.clear();
  failNext_.clear();
}

// A portal answer that fails so: `refused` where the portal refuses (a code the client does
// not take), `wrong` where it answers as another call would.
fake::JsonAnswer ServiceWorld::PortalFailure(Failure failure, const Json::Value& refused, const Json::Value& wrong,
                                             int device, Planned kind, const std::string& what) {
  using fake::JsonCommands;
  // The refused answer is the starting point, and failures without a portal form of their own keep
  // it unchanged.
  fake::JsonAnswer failed = JsonCommands::Plain(refused);
  switch (failure) {
    case Failure::Html500: failed = JsonCommands::ErrorPage(500); break;
    case Failure::TooSlow: [[fallthrough]];
    case Failure::Dropped: failed.drop = true; break;
    case Failure::EmptyBody: failed.body.clear(); break;
    case Failure::Garbled: failed.body = kGarbled; break;
    case Failure::WrongBody: failed = JsonCommands::Plain(wrong); break;
    case Failure::None:
    case Failure::SoapFault:
    case Failure::LateSuccess:
    case Failure::OtherAccount: break;
  }
  // Set after the switch because some cases replace the whole answer and would lose it. It notes
  // that the planned failure has really struck, and for TooSlow it waits before the connection is
  // dropped.
  failed.before = [this, device, kind, what, slow = failure == Failure::TooSlow] {
    timeline_.Add({Event::Fired, device, what, 0, static_cast<long long>(kind)});
    if (slow) WaitBeyondPatience(kJsonPatienceMs);
  };
  return failed;
}

void ServiceWorld::ScriptLogin(const LoginFailure& login, const std::string& token, std::function<void()> confirming,
                               int device, Planned kind) {
  using fake::JsonCommands;
  using fake::PortalPage;
  using fake::PortalPages;
  // Either the ticket or the poll fails first. A failed ticket is followed by a good one and a
  // poll that confirms; a failed poll is followed by the confirmation, and the ticket's script is
  // left alone.
  const bool ticket = login.call == PortalCall::QrSid;
  const PortalPage page = ticket ? PortalPage::QrSid : PortalPage::QrPoll;
  // The ticket gets the poll's answer; the poll a confirmation that names nobody.
  Json::Value nobody;
  // A confirmed status without a name or token, used as the poll's wrong body: the client must not
  // take it for a login.
  nobody["status"] = 2;
  const fake::JsonAnswer failed =
      PortalFailure(login.failure, PortalPages::DefaultAnswer(page), ticket ? PortalPages::DefaultAnswer(PortalPage::QrPoll) : nobody,
                    device, kind, std::string(PortalCallName(login.call)) + " fails with " + FailureName(login.failure));
  fake::JsonAnswer confirm = JsonCommands::Plain(PortalPages::LoggedInAnswer(token, "13900000000"));
  confirm.before = std::move(confirming);
  if (ticket) {
    env_.Portal().Script(PortalPage::QrSid, {failed, JsonCommands::Plain(PortalPages::DefaultAnswer(PortalPage::QrSid))});
    env_.Portal().Script(PortalPage::QrPoll, {confirm});
  } else {
    env_.Portal().Script(PortalPage::QrPoll, {failed, confirm});
  }
}

void ServiceWorld::HoldLoginPoll(bool held, const std::string& token, std::function<void()> arrived,
                                 std::function<bool()> released) {
  using fake::JsonCommands;
  using fake::PortalPage;
  using fake::PortalPages;
  const fake::JsonAnswer notYet = JsonCommands::Plain(PortalPages::DefaultAnswer(PortalPage::QrPoll));
  env_.Portal().Script(PortalPage::QrSid, {JsonCommands::Plain(PortalPages::DefaultAnswer(PortalPage::QrSid))});
  // Without holding, the poll is only ever told that nobody has confirmed yet, so no login comes
  // from this script.
  if (!held) {
    env_.Portal().Script(PortalPage::QrPoll, {notYet});
    return;
  }
  fake::JsonAnswer confirm = JsonCommands::Plain(PortalPages::LoggedInAnswer(token, "13900000001"));
  // Keeps the poll's answer back on the server's thread: it reports the arrival, then asks
  // `released` every 5 ms. After three minutes it confirms anyway, so a test that never releases
  // it still ends.
  confirm.before = [arrived = std::move(arrived), released = std::move(released)] {
    arrived();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!released() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  env_.Portal().Script(PortalPage::QrPoll, {confirm, notYet});
}

// One address for each button, so an opened page can be traced to its click by comparing the whole
// text.
std::string ServiceWorld::PageAddressOf(int button) { return "http://127.0.0.1/logged-in/" + std::to_string(button); }

// Without a failure the one scripted answer is good; with one, the good answer stands second, for
// a client that asks again.
void ServiceWorld::ScriptPage(int device, int button, Failure failure) {
  using fake::JsonCommands;
  using fake::PortalPage;
  Json::Value answer;
  answer["resultCode"] = "0000";
  answer["respMsg"] = "ok";
  answer["url"] = PageAddressOf(button);
  if (failure == Failure::None) {
    env_.Portal().Script(PortalPage::PageAddress, {JsonCommands::Plain(answer)});
    return;
  }
  Json::Value refused = answer;
  // The address stays in the refused answer, so a client that ignores the code would open it and
  // be noticed.
  refused["resultCode"] = "9999";
  env_.Portal().Script(PortalPage::PageAddress,
                       {PortalFailure(failure, refused, fake::PortalPages::DefaultAnswer(PortalPage::Firmware), device,
                                      Planned::PageFails,
                                      std::string("the address of ") + PageButtonName(button) + "'s page fails with " +
                                          FailureName(failure)),
                        JsonCommands::Plain(answer)});
}

void ServiceWorld::ScriptFirmwareCheck(int device, Failure failure, const std::string& offerUrl,
                                       std::function<void()> held) {
  using fake::JsonCommands;
  using fake::PortalPage;
  using fake::PortalPages;
  // An empty offerUrl leaves an empty data list, which offers nothing; otherwise the default offer
  // stays and only its address is replaced.
  Json::Value answer = PortalPages::DefaultAnswer(PortalPage::Firmware);
  if (offerUrl.empty())
    answer["data"] = Json::Value(Json::arrayValue);
  else
    answer["data"][0]["url"] = offerUrl;
  if (failure == Failure::None) {
    fake::JsonAnswer plain = JsonCommands::Plain(answer);
    plain.before = std::move(held);
    env_.Portal().Script(PortalPage::Firmware, {plain});
    return;
  }
  // Refused, it still names an image: only its code says not to take it.
  Json::Value refused = PortalPages::DefaultAnswer(PortalPage::Firmware);
  // Built from the default answer and not from `answer`, whose data list may just have been
  // emptied.
  refused["resultCode"] = "9999";
  env_.Portal().Script(PortalPage::Firmware,
                       {PortalFailure(failure, refused, PortalPages::DefaultAnswer(PortalPage::PageAddress), device,
                                      Planned::FirmwareCheckFails,
                                      std::string("the firmware check fails with ") + FailureName(failure)),
                        JsonCommands::Plain(answer)});
}

// The name is a JSON command or a SOAP operation. A second order for the same name replaces the
// first if no call has used it up yet.
void ServiceWorld::FailNextOf(const std::string& name, Failure failure) {
  std::lock_guard guard(lock_);
  failNext_[name] = failure;
}

std::vector<std::string> ServiceWorld::CallNames() const {
  std::lock_guard guard(lock_);
  return callNames_;
}

// Also the number the next call will get, since counting starts at 0: after three calls, 0 to 2,
// this is 3.
int ServiceWorld::Calls() const {
  std::lock_guard guard(lock_);
  return calls_;
}

}  // namespace variation
