#pragma once
// The JSON commands of the data server's upload path ("commond=<command>&ReqMessageBody="
// and a JSON text, or "?commond=<command>" in the path): each command answers from its
// script, else from a default answer (BindQuery, pcUploadData, PedDataSync, recipeDownLoad
// and address have one; others answer "9999"). Every request is kept with its JSON as jsoncpp
// read it, so tests check what the client sent with a parser that is not the client's.
#include <json/json.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "FakeService.h"

namespace fake {

struct JsonRequest {
  std::string command;   // from the form text, else from the path's query
  std::string body;      // as received
  std::string jsonText;  // the text after "&ReqMessageBody=", as received
  bool parsed = false;   // jsonText is one JSON value and nothing else
  Json::Value json;
};

struct JsonAnswer {
  int status = 200;
  std::string body;
  std::string contentType = "text/plain;charset=utf-8";
  std::chrono::milliseconds delay{0};  // real time before the answer
  bool drop = false;  // the connection closes in the middle of the answer
  // Runs on the server's thread before the answer goes: a test may hold the answer there
  // until the client's state suits it.
  std::function<void()> before;
};

class JsonCommands {
 public:
  static constexpr char kUploadFlowsPath[] = "/ZolviDataServer_NEW/PCPedUploadFlowsService";

  // Serves the upload path of `service`; make it before the service starts.
  explicit JsonCommands(FakeService& service);

  // Answers for a command: played in order, the last one stays.
  void Script(const std::string& command, std::vector<JsonAnswer> answers);
  // More answers after those scripted for a command (the last one stays).
  void Append(const std::string& command, std::vector<JsonAnswer> answers);
  // An answer made for each request of a command, in place of a script; a later script of
  // the command replaces it, as it replaces a script.
  using Responder = std::function<JsonAnswer(const JsonRequest& request)>;
  void Respond(const std::string& command, Responder responder);
  // Asked first about every request of every command: an answer it gives goes in place of
  // the script, responder or default (a failure at any call); none: those answer.
  using Interceptor = std::function<std::optional<JsonAnswer>(const JsonRequest& request)>;
  void Intercept(Interceptor interceptor);
  std::vector<JsonRequest> Requests() const;
  // Keeps only the latest `limit` requests (0: all, the default).
  void SetRecordLimit(std::size_t limit);
  // The requests of one command.
  std::vector<JsonRequest> Requests(const std::string& command) const;
  void ClearRequests();

  // The command of a form body ("commond=<command>&..."); empty for another body.
  static std::string FormCommand(const std::string& body);

  // Answer forms.
  static std::string Base64(const std::string& bytes);
  static std::string Compact(const Json::Value& value);  // one line, no spaces
  static JsonAnswer Plain(const Json::Value& answer);    // the JSON text
  static JsonAnswer Encoded(const Json::Value& answer);  // Base64 of the JSON text (bind query)
  static JsonAnswer ErrorPage(int status = 500);

  // The default answer object of a command, with the given result code ("0000": with
  // its data; any other code: without). Commands the fake does not know answer "9999".
  static Json::Value DefaultAnswer(const std::string& command, const std::string& resultCode = "0000");
  // DefaultAnswer in the form its command uses (Base64 for the bind query).
  static JsonAnswer Coded(const std::string& command, const std::string& resultCode);

 private:
  JsonAnswer Next(const JsonRequest& request);

  FakeService& service_;
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<JsonAnswer>> scripts_;
  std::map<std::string, Responder> responders_;
  Interceptor interceptor_;
  RequestLog<JsonRequest> requests_;
};

}  // namespace fake
