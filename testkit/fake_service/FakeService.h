#pragma once
// A fake of the service's web server on 127.0.0.1 for tests and demos. It answers the
// SOAP operations of the five services with scripted answers and records every request
// it receives. Other request kinds (JSON commands, portal pages) join through Handle().
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RequestLog.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace fake {

// One child of a SOAP request element, as the fake service's own parser saw it.
struct SoapChild {
  std::string name;  // local name
  std::string namespaceUri;
  std::string text;
  bool nil = false;
};

// What a request carried: the HTTP side always, the SOAP side when the body parsed.
struct RecordedRequest {
  std::string method;
  std::string path;
  std::multimap<std::string, std::string> headers;
  std::string body;

  bool soap = false;              // the body was a SOAP envelope with a body element
  bool soapActionPresent = false;
  std::string soapAction;         // header value as sent, quotes included
  std::string operation;          // local name of the body's element
  std::string operationNamespace;
  int envelopeNamespaceCount = 0;  // xmlns declarations on the envelope element
  std::vector<SoapChild> children;

  const SoapChild* Child(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

// A scripted answer to one SOAP operation.
enum class AnswerKind {
  Success,         // the response element with the answer's text (default: echo of in0)
  Fault,           // a SOAP 1.1 fault with the answer's text as faultstring
  NilOut,          // "out" with xsi:nil="true"
  MissingOut,      // the response element without children
  EmptyOut,        // an empty "out"
  WrongElement,    // another operation's response element
  WrongNamespace,  // the right local name in another namespace
  Html500,         // an HTML error page with status 500
  Stall,           // no answer until the stall time has passed or the service stops
  Drop,            // the connection closes in the middle of the answer
  Chunked,         // a success sent with chunked transfer coding
};

struct Answer {
  AnswerKind kind = AnswerKind::Success;
  std::string text{};        // the out text, or the fault string
  bool echo = true;          // Success/Chunked without text: "out" repeats in0
  bool rawXml = false;       // text is the XML content of "out" (prefix ns4 is bound)
  std::chrono::milliseconds delay{0};  // real time to wait before answering
  std::string headerXml{};   // content of a SOAP header before the body (prefix soapenv bound)
};

class FakeService {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  FakeService();
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // Listens on 127.0.0.1 (port 0: any free port). False when it cannot listen.
  bool Start(int port = 0);
  void Stop();
  int Port() const { return port_; }

  // The namespace domain that ends the services' URIs (default "zolvi.com").
  void SetNamespaceDomain(const std::string& domain);

  // Answers for an operation (by local name): the queue is played in order, the last
  // answer stays. Operations without a script get the default answer.
  void Script(const std::string& operation, std::vector<Answer> answers);
  // An answer made for each request of an operation (by local name), in place of a
  // script; a later script of the operation replaces it, as it replaces a script.
  using Responder = std::function<Answer(const RecordedRequest& request)>;
  void Respond(const std::string& operation, Responder responder);
  void SetDefaultAnswer(Answer answer);
  // Asked first about every request of every operation: an answer it gives goes in place
  // of the script, responder or default (a failure at any call); none: those answer.
  using Interceptor = std::function<std::optional<Answer>(const RecordedRequest& request)>;
  void Intercept(Interceptor interceptor);
  // How long a stalled answer waits, in real time.
  void SetStallTime(std::chrono::milliseconds stall);

  // Further routes: JSON commands, portal pages. Add them before Start().
  void Handle(const std::string& method, const std::string& path, Handler handler);

  std::vector<RecordedRequest> Requests() const;
  void ClearRequests();
  // Waits (real time) until at least n requests have come; false on time-out.
  bool WaitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;
  // Keeps only the latest `limit` requests (0: all, the default); the count goes on.
  void SetRecordLimit(std::size_t limit);
  // Requests since the last clear, kept or not.
  std::uint64_t RequestCount() const;
  // The kept requests from number `first` on; `next` gets the number the next one will have.
  std::vector<RecordedRequest> RequestsSince(std::uint64_t first, std::uint64_t* next = nullptr) const;

 private:
  void ServeSoap(const httplib::Request& request, httplib::Response& response);
  Answer NextAnswer(const std::string& operation, const RecordedRequest& request);
  void Record(RecordedRequest record);
  // Waits up to `time` (real) or until the service stops.
  void Pause(std::chrono::milliseconds time);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::string domain_ = "zolvi.com";
  std::map<std::string, std::vector<Answer>> scripts_;
  std::map<std::string, Responder> responders_;
  Interceptor interceptor_;
  Answer defaultAnswer_;
  std::chrono::milliseconds stall_{120000};
  RequestLog<RecordedRequest> requests_;
};

}  // namespace fake
