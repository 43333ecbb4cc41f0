/*
 * Answers the JSON commands that clients post to one path of the fake service. A request is read
 * into a record, logged, and then given an answer from the first source that has one: the
 * interceptor, the command's script, its responder, or a built-in default. The mutex guards the
 * log and these sources but is never held while a callback runs or a delay passes, so callbacks
 * may block or call back into the object. The default answers come from a small table that says
 * which data a command returns and which parts are Base64.
 */
#include "JsonCommands.h"

#include <httplib.h>

#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

namespace fake {
namespace {

constexpr char kFormHead[] = "commond=";
constexpr char kBodyKey[] = "&ReqMessageBody=";

// Takes "commond=BindQuery&ReqMessageBody={...}" apart by position: the key is found at 17, has 16
// characters, and the JSON is all that follows from 33. It is taken as sent, without
// percent-decoding, so an "&" inside the JSON does not end it. A body of another form can still
// name its command as a request parameter.
void ReadForm(const httplib::Request& req, JsonRequest& record) {
  const std::string& body = req.body;
  if (body.rfind(kFormHead, 0) == 0) {
    record.command = JsonCommands::FormCommand(body);
    const auto amp = body.find(kBodyKey);
    if (amp != std::string::npos) record.jsonText = body.substr(amp + sizeof kBodyKey - 1);
  } else if (req.has_param("commond")) {
    record.command = req.get_param_value("commond");
  }
  // Without JSON text the parser is not run, and the record's parsed flag keeps its initial value.
  if (record.jsonText.empty()) return;
  Json::CharReaderBuilder builder;
  // Stricter than the parser's defaults: text after the JSON value or a repeated key makes the
  // parse fail, so a test sees such a request as not parsed.
  builder["failIfExtra"] = true;
  builder["rejectDupKeys"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  record.parsed = reader->parse(record.jsonText.data(), record.jsonText.data() + record.jsonText.size(),
                                &record.json, &errors);
}

Json::Value Base64Text(const char* text) { return JsonCommands::Base64(text); }

// Default answers with their data; a non-zero code answers without data.
Json::Value BindQueryData() {
  Json::Value item;
  item["userid"] = 1001;
  item["nickname"] = Base64Text("walker");
  item["accessToken"] = "token-1001";
  item["lastuploadTime"] = "20200110";
  item["servertime"] = "2020-01-12 08:00:00";
  item["timezone"] = "8";
  item["lastdayid"] = 5;
  item["lasthourid"] = 100;
  item["clientrecipeStatus"] = "1";
  item["existhealthserve"] = 1;
  return item;
}

Json::Value PedDataSyncData() {
  Json::Value item;
  item["wsgInfo"]["goalStepNum"] = 8000;
  item["wsgInfo"]["stepwith"] = 70;
  item["wsgInfo"]["weight"] = 60;
  item["zmrule"]["morningBegin"] = "6";
  item["zmrule"]["morningEnd"] = "8";
  // A string here, while eveningStepNum below is a number: a client reading this answer meets both
  // forms.
  item["zmrule"]["morningStepNum"] = "3000";
  item["zmrule"]["eveningBegin"] = "18";
  item["zmrule"]["eveningEnd"] = "20";
  item["zmrule"]["eveningStepNum"] = 4000;
  return item;
}

Json::Value RecipeData() {
  Json::Value task;
  task["executedtime"] = "30";
  task["maxstrength"] = "120";
  task["minstrength"] = "80";
  task["scopetime"] = "6,8";
  task["tasknumber"] = "1";
  Json::Value recipe;
  recipe["intervaltime"] = "60";
  recipe["maxspeed"] = "140";
  recipe["makedtime"] = "20200101";
  recipe["recipecyle"] = "7";
  recipe["recipename"] = "walk";
  recipe["recipenumber"] = "12";
  recipe["starttime"] = "2020-01-01";
  recipe["state"] = "1";
  // Appending to a value not yet set turns it into an array, so the single task and the single
  // recipe are each sent as a list of one.
  recipe["listtask"].append(task);
  Json::Value item;
  item["recipeurl"] = "http://portal.invalid/recipe/12";
  item["currentRecipeStatus"] = "1";
  item["listrecipe"].append(recipe);
  return item;
}

// The province and city list ("?commond=address").
Json::Value AddressData() {
  Json::Value south;
  south["province"] = "广东";
  south["citys"].append("广州");
  south["citys"].append("深圳");
  return south;
}

// How the default answer of one command is made. The data is a function, so every answer gets a
// newly built value.
struct CommandDefault {
  const char* command;
  Json::Value (*data)();  // null: the answer has no data
  bool encoded;           // the whole answer is Base64
  bool base64Message;     // "respMsg" is Base64
};

// With both flags set, the message of BindQuery is encoded twice, first alone and then within the
// whole answer. A command missing from this table is answered as unknown unless a test supplies
// its answer.
const CommandDefault kDefaults[] = {
    {"BindQuery", BindQueryData, true, true},
    {"pcUploadData", nullptr, false, true},
    {"PedDataSync", PedDataSyncData, false, false},
    {"recipeDownLoad", RecipeData, false, false},
    {"address", AddressData, false, false},
};

const CommandDefault* FindDefault(const std::string& command) {
  for (const CommandDefault& d : kDefaults) {
    if (command == d.command) return &d;
  }
  return nullptr;
}

}  // namespace

JsonCommands::JsonCommands(FakeService& service) : service_(service) {
  service_.Handle("POST", kUploadFlowsPath, [this](const httplib::Request& req, httplib::Response& res) {
    JsonRequest record;
    record.body = req.body;
    ReadForm(req, record);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Logged before the answer is chosen, so a test can see a request that is still held or
      // delayed. The lock must end with this block, because Next takes the same mutex.
      requests_.Add(record);
    }
    const JsonAnswer answer = Next(record);
    if (answer.delay.count() > 0) std::this_thread::sleep_for(answer.delay);
    // Runs after the delay and without the lock. The answer is already chosen by then, so a script
    // set from here affects later requests only.
    if (answer.before) answer.before();
    res.status = answer.status;
    if (answer.drop) {
      // The body is copied into the provider because that runs after this handler has returned.
      // Half of it is sent, rounded down: 4 bytes of 9.
      res.set_chunked_content_provider(answer.contentType, [body = answer.body](size_t, httplib::DataSink& sink) {
        sink.write(body.data(), body.size() / 2);
        return false;  // closes the connection in the middle of the answer
      });
      return;
    }
    res.set_content(answer.body, answer.contentType);
  });
}

void JsonCommands::Script(const std::string& command, std::vector<JsonAnswer> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Next prefers a script to a responder, but an empty script is passed over; with the responder
  // gone too, scripting an empty list brings back the default answer.
  responders_.erase(command);
  scripts_[command] = std::move(answers);
}

void JsonCommands::Append(const std::string& command, std::vector<JsonAnswer> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<JsonAnswer>& script = scripts_[command];
  // The last answer of a script stays in the list after it is played. Appending B to a script
  // whose A has already been given therefore yields A once more, then B.
  script.insert(script.end(), std::make_move_iterator(answers.begin()), std::make_move_iterator(answers.end()));
}

void JsonCommands::Respond(const std::string& command, Responder responder) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A script left in place would win over the new responder in Next.
  scripts_.erase(command);
  responders_[command] = std::move(responder);
}

std::vector<JsonRequest> JsonCommands::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.All();
}

void JsonCommands::SetRecordLimit(std::size_t limit) {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.SetLimit(limit);
}

std::vector<JsonRequest> JsonCommands::Requests(const std::string& command) const {
  std::vector<JsonRequest> matching;
  // Works on the copy that the other overload makes under the lock, so entries can be moved out
  // and no lock is taken here.
  for (JsonRequest& r : Requests()) {
    if (r.command == command) matching.push_back(std::move(r));
  }
  return matching;
}

void JsonCommands::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.Clear();
}

void JsonCommands::Intercept(Interceptor interceptor) {
  std::lock_guard<std::mutex> lock(mutex_);
  interceptor_ = std::move(interceptor);
}

JsonAnswer JsonCommands::Next(const JsonRequest& request) {
  Interceptor interceptor;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied so that it can be called without the mutex. A request that already has its copy still
    // uses it when another interceptor is set meanwhile.
    interceptor = interceptor_;
  }
  if (interceptor) {
    // An answer given here leaves the script where it was; an empty result passes the request on.
    if (std::optional<JsonAnswer> answer = interceptor(request)) return *answer;
  }
  Responder responder;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = scripts_.find(request.command);
    if (it != scripts_.end() && !it->second.empty()) {
      JsonAnswer answer = it->second.front();
      // The last answer is never removed: a script of A, B, C plays A, B, C, C and so on.
      if (it->second.size() > 1) it->second.erase(it->second.begin());
      return answer;
    }
    if (auto made = responders_.find(request.command); made != responders_.end()) responder = made->second;
  }
  return responder ? responder(request) : Coded(request.command, "0000");
}

std::string JsonCommands::FormCommand(const std::string& body) {
  if (body.rfind(kFormHead, 0) != 0) return {};
  const auto amp = body.find(kBodyKey);
  // The body key marks the end where present, otherwise the first "&", otherwise the end of the
  // body. In "commond=address&x=1" the "&" is at 15, and 15 less the 8 characters of the head
  // leaves the 7 of "address".
  const std::size_t end = amp == std::string::npos ? body.find('&') : amp;
  return body.substr(sizeof kFormHead - 1, end == std::string::npos ? std::string::npos : end - (sizeof kFormHead - 1));
}

std::string JsonCommands::Base64(const std::string& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 rather than size() - 2, which would wrap round for inputs shorter than two
  // bytes. The casts keep bytes above 127 from being sign-extended into the other bits.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  // One or two bytes are left over and padded to four characters: "ok" gives the 24 bits 6F6B00,
  // the indexes 27, 54 and 44, and so "b2s=".
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string JsonCommands::Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

JsonAnswer JsonCommands::Plain(const Json::Value& answer) {
  JsonAnswer a;
  a.body = Compact(answer);
  return a;
}

JsonAnswer JsonCommands::Encoded(const Json::Value& answer) {
  JsonAnswer a;
  a.body = Base64(Compact(answer));
  return a;
}

JsonAnswer JsonCommands::ErrorPage(int status) {
  JsonAnswer a;
  a.status = status;
  a.contentType = "text/html";
  a.body = "<html><body><h1>" + std::to_string(status) + " Server Error</h1></body></html>";
  return a;
}

Json::Value JsonCommands::DefaultAnswer(const std::string& command, const std::string& resultCode) {
  const CommandDefault* d = FindDefault(command);
  Json::Value answer(Json::objectValue);
  // An unknown command gets 9999 whatever code was asked for, and its message is Base64.
  answer["resultCode"] = d ? resultCode : "9999";
  const std::string message = d ? "ok" : "unknown command";
  answer["respMsg"] = d && !d->base64Message ? message : Base64(message);
  if (d && command == "pcUploadData" && resultCode == "0000") {
    answer["url"] = "http://portal.invalid/result/1";
    answer["hmsurl"] = "http://portal.invalid/hms/1";
  }
  // The data is sent as an array with one item, and only with the code "0000".
  if (d && d->data && resultCode == "0000") answer["data"].append(d->data());
  return answer;
}

JsonAnswer JsonCommands::Coded(const std::string& command, const std::string& resultCode) {
  const CommandDefault* d = FindDefault(command);
  const Json::Value answer = DefaultAnswer(command, resultCode);
  // Encoding the whole answer comes last, over the finished JSON; an unknown command is answered
  // in plain JSON.
  return d && d->encoded ? Encoded(answer) : Plain(answer);
}

}  // namespace fake
