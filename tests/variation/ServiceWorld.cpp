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
constexpr std::int64_t kJsonPatienceMs = 11000;

std::string Decoded(const std::string& text) {
  const std::string plain = Base64Decode(text);
  return plain.empty() ? text : plain;
}

int SoapIdentity(const fake::RecordedRequest& request) {
  const fake::SentPayload payload = fake::ReadPayload(request);
  return payload.parsed ? IdentityOfSerial(Decoded(payload.Get("deviceserial"))) : 0;
}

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
  Json::Value recipe = fake::JsonCommands::DefaultAnswer("recipeDownLoad")["data"][0]["listrecipe"][0];
  recipe["recipenumber"] = std::to_string(number);
  recipe["state"] = std::to_string(state);
  recipe["intervaltime"] = std::to_string(30 + number);
  recipe["maxspeed"] = std::to_string(100 + number);
  recipe["listtask"] = Json::Value(Json::arrayValue);
  for (int t = 0; t < tasks; ++t)
    recipe["listtask"].append(Task(t + 1, 10 + number + t, 60 + number + t, 6 + 3 * t + number % 2, 8 + 3 * t));
  return recipe;
}

}  // namespace

int IdentityOfSerial(const std::string& text) {
  if (text.size() < 3) return 0;
  const std::string last = text.substr(text.size() - 3);
  for (char c : last)
    if (c < '0' || c > '9') return 0;
  const int n = std::stoi(last);
  return n >= 1 && n <= 9 ? n : 0;
}

ServiceWorld::ServiceWorld(shelltest::Environment& env, Timeline& timeline, Failure failure, int failCall)
    : env_(env), timeline_(timeline), failure_(failure), failCall_(failCall) {
  fake::JsonCommands& json = env_.Json();
  fake::FakeService& service = env_.Service();

  json.Intercept([this](const fake::JsonRequest& request) -> std::optional<fake::JsonAnswer> {
    const Failure failure = Fails(request.command);
    if (failure == Failure::None) return std::nullopt;
    fake::JsonAnswer answer = fake::JsonCommands::Coded(request.command, "0000");
    switch (failure) {
      case Failure::Html500: return fake::JsonCommands::ErrorPage(500);
      case Failure::SoapFault: return fake::JsonCommands::Coded(request.command, "9999");
      case Failure::TooSlow: WaitBeyondPatience(kJsonPatienceMs); [[fallthrough]];
      default: answer.drop = true; return answer;
    }
  });
  service.Intercept([this](const fake::RecordedRequest& request) -> std::optional<fake::Answer> {
    const Failure failure = Fails(request.operation);
    fake::Answer answer;
    switch (failure) {
      case Failure::None: return std::nullopt;
      case Failure::Html500: answer.kind = fake::AnswerKind::Html500; break;
      case Failure::SoapFault: answer.kind = fake::AnswerKind::Fault; break;
      case Failure::TooSlow: WaitBeyondPatience(kSoapPatienceMs); [[fallthrough]];
      case Failure::Dropped: answer.kind = fake::AnswerKind::Drop; break;
    }
    return answer;
  });

  json.Respond("BindQuery", [this](const fake::JsonRequest& request) {
    const int identity = IdentityOfSerial(Decoded(request.json["deviceserial"].asString()));
    Hook(identity, PullAt::BindQuery);
    std::lock_guard guard(lock_);
    const auto known = devices_.find(identity);
    if (known == devices_.end()) return fake::JsonCommands::Coded("BindQuery", "2001");
    return fake::JsonCommands::Encoded(known->second.bind);
  });
  json.Respond("pcUploadData", [this](const fake::JsonRequest& request) {
    const int identity = IdentityOfSerial(Decoded(request.json["deviceserial"].asString()));
    // Taken as it arrives (what the hook does meanwhile does not fail its answer).
    {
      std::lock_guard guard(lock_);
      uploads_.push_back({identity, request.json});
    }
    timeline_.Add({Event::UploadAccepted, identity});
    Hook(identity, PullAt::Upload);
    return fake::JsonCommands::Coded("pcUploadData", "0000");
  });
  json.Respond("PedDataSync", [](const fake::JsonRequest& request) {
    const roadtest::WalkingSettings s = PeriodsFor(IdentityOfSerial(Decoded(request.json["deviceserial"].asString())));
    Json::Value answer = roadtest::ServicePeriodsAnswer();
    Json::Value& item = answer["data"][0];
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
  json.Respond("recipeDownLoad", [this](const fake::JsonRequest& request) {
    return fake::JsonCommands::Plain(RecipeAnswer(IdentityOfSerial(Decoded(request.json["deviceserial"].asString()))));
  });

  const fake::Answer ok = roadtest::SoapXml("<r><resultCode>0000</resultCode></r>");
  service.Respond("RecipeSync", [this, ok](const fake::RecordedRequest& request) {
    const int identity = SoapIdentity(request);
    const int number = std::atoi(fake::ReadPayload(request).Get("recipenumber").c_str());
    std::lock_guard guard(lock_);
    told_.emplace_back(identity, number);
    // The service's next prescription is the current one from now on.
    if (number == NextRecipe(identity) && devices_.count(identity)) devices_[identity].newPrescription = false;
    return ok;
  });
  service.Respond("strLogCommit_service", [this, ok](const fake::RecordedRequest& request) {
    const fake::SentPayload payload = fake::ReadPayload(request);
    std::lock_guard guard(lock_);
    logs_.push_back(payload.parsed ? Base64Decode(payload.Get("logData")) : std::string());
    return ok;
  });
  // The service's clock is the PC's: a device clock that stepped is set without a question.
  roadtest::ScriptServiceClock(env_, 0, "off", 60, 3000);
}

ServiceWorld::~ServiceWorld() {
  env_.Json().Intercept(nullptr);
  env_.Service().Intercept(nullptr);
}

void ServiceWorld::AddDevice(int identity, Json::Value bindAnswer, bool newPrescription) {
  std::lock_guard guard(lock_);
  devices_[identity] = {std::move(bindAnswer), newPrescription};
}

void ServiceWorld::OnDeviceCall(std::function<void(int identity, PullAt call)> hook) {
  std::lock_guard guard(lock_);
  hook_ = std::move(hook);
}

void ServiceWorld::Hook(int identity, PullAt call) {
  std::function<void(int, PullAt)> hook;
  {
    std::lock_guard guard(lock_);
    hook = hook_;
  }
  if (hook) hook(identity, call);
}

roadtest::WalkingSettings ServiceWorld::PeriodsFor(int identity) {
  // Unlike every simulator's own settings, and unlike every other device's.
  return {50 + identity, 40 + identity, 10 + identity, 7, 9, 3000 + 100 * identity, 19, 21, 4000 + 100 * identity};
}

Json::Value ServiceWorld::RecipeAnswer(int identity) {
  bool next = false;
  {
    std::lock_guard guard(lock_);
    const auto known = devices_.find(identity);
    next = known != devices_.end() && known->second.newPrescription;
  }
  Json::Value answer = fake::JsonCommands::DefaultAnswer("recipeDownLoad");
  Json::Value& item = answer["data"][0];
  item["currentRecipeStatus"] = "1";
  item["listrecipe"] = Json::Value(Json::arrayValue);
  item["listrecipe"].append(Recipe(CurrentRecipe(identity), 1, 2));
  if (next) item["listrecipe"].append(Recipe(NextRecipe(identity), 2, 4));
  return answer;
}

Failure ServiceWorld::Fails(const std::string& name) {
  int call = 0;
  Failure failure = Failure::None;
  {
    std::lock_guard guard(lock_);
    call = calls_++;
    callNames_.push_back(name);
    failure = failure_;
  }
  if (failure == Failure::None || call != failCall_) return Failure::None;
  timeline_.Add({Event::CallFailed, 0, name + " (call " + std::to_string(call) + "): " + FailureName(failure)});
  return failure;
}

void ServiceWorld::WaitBeyondPatience(std::int64_t programMs) const {
  // Program time: the answer comes once the client has stopped waiting for it, however
  // fast or slow the machine runs the test.
  const std::uint64_t until = plat::ProgramMilliseconds() + static_cast<std::uint64_t>(programMs);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (plat::ProgramMilliseconds() < until && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

std::vector<ServiceWorld::Upload> ServiceWorld::AcceptedUploads() const {
  std::lock_guard guard(lock_);
  return uploads_;
}

std::vector<std::string> ServiceWorld::AcceptedLogs() const {
  std::lock_guard guard(lock_);
  return logs_;
}

std::vector<std::pair<int, int>> ServiceWorld::PrescriptionsTold() const {
  std::lock_guard guard(lock_);
  return told_;
}

void ServiceWorld::Disarm() {
  std::lock_guard guard(lock_);
  failure_ = Failure::None;
}

std::vector<std::string> ServiceWorld::CallNames() const {
  std::lock_guard guard(lock_);
  return callNames_;
}

int ServiceWorld::Calls() const {
  std::lock_guard guard(lock_);
  return calls_;
}

}  // namespace variation
