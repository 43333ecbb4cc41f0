#include "FakeService.h"

#include <httplib.h>

#include <pugixml.hpp>
#include <sstream>

#include "SoapCatalog.h"
#include "testkit/http/ListenInBackground.h"

namespace fake {
namespace {

// "soapenv:Body" gives "soapenv"; a name without a prefix gives an empty text, which NamespaceOf
// takes for the default namespace.
std::string Prefix(const std::string& qualified) {
  auto colon = qualified.find(':');
  return colon == std::string::npos ? std::string() : qualified.substr(0, colon);
}

std::string LocalName(const std::string& qualified) {
  auto colon = qualified.find(':');
  return colon == std::string::npos ? qualified : qualified.substr(colon + 1);
}

// The namespace URI bound to the element's prefix, looked up through its ancestors.
std::string NamespaceOf(pugi::xml_node node) {
  // pugixml does not resolve namespaces, so the declarations are searched by hand from the element
  // outwards; the nearest one wins, and an undeclared prefix gives an empty URI.
  std::string prefix = Prefix(node.name());
  std::string attribute = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  for (pugi::xml_node n = node; n; n = n.parent()) {
    if (pugi::xml_attribute a = n.attribute(attribute.c_str())) return a.value();
  }
  return {};
}

// Takes "nil" under whatever prefix the client chose, without resolving it.
bool IsNil(pugi::xml_node node) {
  for (pugi::xml_attribute a : node.attributes()) {
    std::string name = a.name();
    if (LocalName(name) == "nil" && std::string(a.value()) == "true") return true;
  }
  return false;
}

// Skips text, comments and declarations. With no element it gives a null node, which pugixml lets
// callers query further: its children are empty and its name is "".
pugi::xml_node FirstElement(pugi::xml_node parent) {
  for (pugi::xml_node n : parent.children()) {
    if (n.type() == pugi::node_element) return n;
  }
  return {};
}

// Compares the URI and not the prefix, since a client may bind any prefix to the envelope's
// namespace.
pugi::xml_node ChildIn(pugi::xml_node parent, const char* local, const std::string& uri) {
  for (pugi::xml_node n : parent.children()) {
    if (n.type() == pugi::node_element && LocalName(n.name()) == local && NamespaceOf(n) == uri) return n;
  }
  return {};
}

// Fills the SOAP side of a record from the body; false when it is no SOAP envelope.
bool ParseSoap(const std::string& body, RecordedRequest& record) {
  pugi::xml_document doc;
  if (!doc.load_buffer(body.data(), body.size())) return false;
  pugi::xml_node envelope = FirstElement(doc);
  if (!envelope || LocalName(envelope.name()) != "Envelope" || NamespaceOf(envelope) != kSoapEnvelopeUri) return false;
  for (pugi::xml_attribute a : envelope.attributes()) {
    std::string name = a.name();
    if (name == "xmlns" || name.rfind("xmlns:", 0) == 0) ++record.envelopeNamespaceCount;
  }
  pugi::xml_node body_ = ChildIn(envelope, "Body", kSoapEnvelopeUri);
  pugi::xml_node operation = FirstElement(body_);
  if (!operation) return false;
  // Set only once an operation is found, so a record with `soap` true has an operation name.
  record.soap = true;
  record.operation = LocalName(operation.name());
  record.operationNamespace = NamespaceOf(operation);
  for (pugi::xml_node child : operation.children()) {
    if (child.type() != pugi::node_element) continue;
    std::ostringstream inner;
    for (pugi::xml_node c : child.children()) c.print(inner, "", pugi::format_raw);
    // A child holding elements is kept as its raw inner XML, one with text alone as the decoded
    // text: <in0>a&amp;b</in0> gives "a&b", while <in0><x>1</x></in0> gives "<x>1</x>".
    bool textOnly = !FirstElement(child);
    record.children.push_back(
        {LocalName(child.name()), NamespaceOf(child), textOnly ? child.text().get() : inner.str(), IsNil(child)});
  }
  return true;
}

// The response envelope, written with prefixes of its own choosing.
class ResponseWriter {
 public:
  ResponseWriter() {
    pugi::xml_node decl = doc_.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    envelope_ = doc_.append_child("soapenv:Envelope");
    envelope_.append_attribute("xmlns:soapenv") = kSoapEnvelopeUri;
    envelope_.append_attribute("xmlns:xsi") = kSchemaInstanceUri;
    body_ = envelope_.append_child("soapenv:Body");
  }

  void Header(const std::string& xml) {
    pugi::xml_document fragment;
    // The wrapper gives the scripted XML one parent whose children are then copied; it is not sent
    // itself. XML that does not parse leaves the reply without a header.
    std::string wrapped = std::string("<w xmlns:soapenv=\"") + kSoapEnvelopeUri + "\">" + xml + "</w>";
    if (!fragment.load_string(wrapped.c_str())) return;
    // SOAP wants the header ahead of the body, which the constructor has already added.
    pugi::xml_node header = envelope_.insert_child_before("soapenv:Header", body_);
    for (pugi::xml_node n : fragment.first_child().children()) header.append_copy(n);
  }

  // Declares the prefix "r" on the element itself, so the "r:out" child that callers append falls
  // into the same namespace, right or deliberately wrong.
  pugi::xml_node Element(const std::string& local, const std::string& uri) {
    pugi::xml_node element = body_.append_child(("r:" + local).c_str());
    element.append_attribute("xmlns:r") = uri.c_str();
    return element;
  }

  void Fault(const std::string& text) {
    pugi::xml_node fault = body_.append_child("soapenv:Fault");
    fault.append_child("faultcode").text() = "soapenv:Server";
    fault.append_child("faultstring").text() = text.c_str();
  }

  std::string Text() const {
    std::ostringstream out;
    doc_.save(out, "", pugi::format_raw);
    return out.str();
  }

 private:
  pugi::xml_document doc_;
  // Both nodes are handles into doc_'s tree and hold only as long as doc_ does.
  pugi::xml_node envelope_;
  pugi::xml_node body_;
};

std::string EchoText(const RecordedRequest& record) {
  const SoapChild* in0 = record.Child("in0");
  return in0 ? in0->text : std::string();
}

// The out element of a structured answer: scripted XML, or a plain success model whose
// respMsg is the answer's text.
void FillModel(pugi::xml_node out, const Answer& answer, const std::string& domain) {
  // Declared on the out element, so that the plain model and scripted XML can both use the prefix
  // ns4. The URI ends in the domain set for the service.
  std::string modelUri = std::string(kResponseModelUriWords) + domain;
  out.append_attribute("xmlns:ns4") = modelUri.c_str();
  if (!answer.rawXml) {
    out.append_child("ns4:resultCode").text() = "0000";
    out.append_child("ns4:respMsg").text() = answer.text.empty() ? "ok" : answer.text.c_str();
    return;
  }
  pugi::xml_document fragment;
  std::string wrapped = "<w xmlns:ns4=\"" + modelUri + "\">" + answer.text + "</w>";
  // Scripted XML that does not parse leaves the out element without children.
  if (!fragment.load_string(wrapped.c_str())) return;
  for (pugi::xml_node n : fragment.first_child().children()) out.append_copy(n);
}

}  // namespace

// Gives the first child of that name, or null. The pointer goes into `children`, so it must not
// outlive the record.
const SoapChild* RecordedRequest::Child(const std::string& name) const {
  for (const SoapChild& child : children) {
    if (child.name == name) return &child;
  }
  return nullptr;
}

bool RecordedRequest::HasHeader(const std::string& name) const { return headers.find(name) != headers.end(); }

// Every SOAP path gets the same handler; ServeSoap finds the service again from the request's
// path.
FakeService::FakeService() : server_(std::make_unique<httplib::Server>()) {
  for (const SoapService& service : SoapServices()) {
    server_->Post(service.path, [this](const httplib::Request& req, httplib::Response& res) { ServeSoap(req, res); });
  }
}

FakeService::~FakeService() { Stop(); }

bool FakeService::Start(int port) {
  // Port 0 lets the system choose a free port. Both ways of binding report failure as a port_ that
  // is not positive, and the thread starts only after a successful bind, so the port is known when
  // Start returns.
  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else {
    port_ = server_->bind_to_port("127.0.0.1", port) ? port : -1;
  }
  if (port_ <= 0) return false;
  thread_ = testkit::ListenInBackground(*server_);
  return true;
}

void FakeService::Stop() {
  {
    // The flag goes up before the join: a handler held in Pause then returns at once, where the
    // join would otherwise wait out its whole stall. The flag stays up, so later pauses are cut
    // short too. A second Stop finds no thread to join.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void FakeService::SetNamespaceDomain(const std::string& domain) {
  std::lock_guard<std::mutex> lock(mutex_);
  domain_ = domain;
}

void FakeService::Script(const std::string& operation, std::vector<Answer> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An operation has either a script or a responder: setting one drops the other, here and in
  // Respond.
  responders_.erase(operation);
  scripts_[operation] = std::move(answers);
}

void FakeService::Respond(const std::string& operation, Responder responder) {
  std::lock_guard<std::mutex> lock(mutex_);
  scripts_.erase(operation);
  responders_[operation] = std::move(responder);
}

void FakeService::SetDefaultAnswer(Answer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  defaultAnswer_ = std::move(answer);
}

void FakeService::SetStallTime(std::chrono::milliseconds stall) {
  std::lock_guard<std::mutex> lock(mutex_);
  stall_ = stall;
}

void FakeService::Handle(const std::string& method, const std::string& path, Handler handler) {
  // Records the request before the handler runs, so a handler that asks the service what it has
  // received finds its own request there.
  auto recorded = [this, handler](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest record;
    record.method = req.method;
    record.path = req.path;
    record.headers.insert(req.headers.begin(), req.headers.end());
    record.body = req.body;
    Record(std::move(record));
    handler(req, res);
  };
  if (method == "GET") {
    server_->Get(path, recorded);
  } else {
    // Read through a content reader: the server's own reading refuses form bodies over
    // 8 KiB, and an upload's form body is larger.
    server_->Post(path, [recorded](const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader& reader) {
      // With a content reader the body is not yet in `req`, which is const; a copy collects it
      // piece by piece, so the record and the handler see a whole request as they do for GET.
      httplib::Request whole = req;
      reader([&whole](const char* data, std::size_t length) {
        whole.body.append(data, length);
        return true;
      });
      recorded(whole, res);
    });
  }
}

std::vector<RecordedRequest> FakeService::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.All();
}

void FakeService::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.Clear();
}

// Returns at once when `n` requests are already counted, and false when the time runs out first.
bool FakeService::WaitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.Count() >= n; });
}

void FakeService::SetRecordLimit(std::size_t limit) {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.SetLimit(limit);
}

std::uint64_t FakeService::RequestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.Count();
}

std::vector<RecordedRequest> FakeService::RequestsSince(std::uint64_t first, std::uint64_t* next) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The count and the list are taken under one lock, so no request can slip in between them.
  if (next) *next = requests_.Count();
  return requests_.Since(first);
}

void FakeService::Record(RecordedRequest record) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.Add(std::move(record));
  }
  // Notified after the lock is released, so that a woken waiter need not block on it again.
  changed_.notify_all();
}

void FakeService::Intercept(Interceptor interceptor) {
  std::lock_guard<std::mutex> lock(mutex_);
  interceptor_ = std::move(interceptor);
}

// Asks in a fixed order: the interceptor, which may decline by giving no answer, then the
// operation's script, then its responder, then the default answer.
Answer FakeService::NextAnswer(const std::string& operation, const RecordedRequest& request) {
  Interceptor interceptor;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied out so that it runs without the lock and may call the service itself; mutex_ would
    // otherwise be locked twice by one thread.
    interceptor = interceptor_;
  }
  if (interceptor) {
    if (std::optional<Answer> answer = interceptor(request)) return *answer;
  }
  Responder responder;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = scripts_.find(operation);
    if (it != scripts_.end() && !it->second.empty()) {
      Answer answer = it->second.front();
      // The last answer is never used up: a script of A and B answers A, B, B and so on. An empty
      // script falls through to the default answer.
      if (it->second.size() > 1) it->second.erase(it->second.begin());
      return answer;
    }
    auto made = responders_.find(operation);
    if (made == responders_.end()) return defaultAnswer_;
    responder = made->second;
  }
  // Made outside the lock: the responder may ask the service what it has received.
  return responder(request);
}

void FakeService::Pause(std::chrono::milliseconds time) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Waits on changed_ instead of sleeping so that Stop can end it. A recorded request wakes it
  // too, but the condition sends it back to wait for the rest of the time.
  changed_.wait_for(lock, time, [&] { return stopping_; });
}

void FakeService::ServeSoap(const httplib::Request& req, httplib::Response& res) {
  RecordedRequest record;
  record.method = req.method;
  record.path = req.path;
  record.headers.insert(req.headers.begin(), req.headers.end());
  record.body = req.body;
  record.soapActionPresent = req.has_header("SOAPAction");
  record.soapAction = req.get_header_value("SOAPAction");
  // The result is not needed: a body that is no SOAP envelope is still recorded, with `soap`
  // false, and gets the fault below.
  ParseSoap(req.body, record);
  RecordedRequest seen = record;
  // Recorded ahead of the reply, so WaitForRequests may return while the client is still waiting
  // for its answer. `seen` is the copy that the rest of the method works on.
  Record(std::move(record));

  const SoapService* service = FindServiceByPath(req.path);
  const SoapOperation* operation = service && seen.soap ? service->Find(seen.operation) : nullptr;
  std::string domain;
  std::chrono::milliseconds stall;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Read once, so that the check of the request and the reply use the same domain even if it is
    // changed meanwhile.
    domain = domain_;
    stall = stall_;
  }
  ResponseWriter writer;
  // A found operation implies a found service, so `service` is used only when it is not null. A
  // known operation under another domain's URI is refused as well.
  if (!operation || seen.operationNamespace != service->Uri(domain)) {
    writer.Fault("unknown operation " + seen.operation + " in " + seen.operationNamespace);
    res.status = 500;
    res.set_content(writer.Text(), "text/xml; charset=utf-8");
    return;
  }

  Answer answer = NextAnswer(operation->name, seen);
  // Comes before the kind is looked at, so it adds to a stall: a delay of 200 ms and a stall of
  // 1000 ms hold the reply for about 1200 ms.
  if (answer.delay.count() > 0) Pause(answer.delay);
  if (!answer.headerXml.empty()) writer.Header(answer.headerXml);
  const std::string uri = service->Uri(domain);
  const std::string responseName = operation->name + "Response";
  auto fillOut = [&](pugi::xml_node element) {
    if (operation->out == OutKind::None) return;
    pugi::xml_node out = element.append_child("r:out");
    if (operation->out == OutKind::Structured) {
      FillModel(out, answer, domain);
    } else {
      // An answer's own text wins; the request's in0 is sent back only when that text is empty and
      // `echo` is set.
      out.text() = (answer.text.empty() && answer.echo ? EchoText(seen) : answer.text).c_str();
    }
  };

  switch (answer.kind) {
    case AnswerKind::Stall:
      // After the stall the reply is an ordinary success, which reaches a client that is still
      // waiting.
      Pause(stall);
      [[fallthrough]];
    case AnswerKind::Success:
    case AnswerKind::Chunked:
    case AnswerKind::Drop:
      fillOut(writer.Element(responseName, uri));
      break;
    case AnswerKind::Fault:
      writer.Fault(answer.text.empty() ? "scripted fault" : answer.text);
      res.status = 500;
      break;
    case AnswerKind::NilOut:
      writer.Element(responseName, uri).append_child("r:out").append_attribute("xsi:nil") = "true";
      break;
    case AnswerKind::MissingOut:
      writer.Element(responseName, uri);
      break;
    case AnswerKind::EmptyOut:
      writer.Element(responseName, uri).append_child("r:out");
      break;
    case AnswerKind::WrongElement: {
      // Borrows the service's first operation, or its last when the first is the one asked for;
      // the name differs as long as the service has more than one.
      const SoapOperation& other =
          service->operations.front().name == operation->name ? service->operations.back() : service->operations.front();
      fillOut(writer.Element(other.name + "Response", uri));
      break;
    }
    case AnswerKind::WrongNamespace:
      fillOut(writer.Element(responseName, "http://other.invalid/" + service->name));
      break;
    case AnswerKind::Html500:
      // Returns without using the writer: the client gets a page that is no SOAP at all.
      res.status = 500;
      res.set_content("<html><body><h1>500 Internal Server Error</h1></body></html>", "text/html");
      return;
  }

  std::string text = writer.Text();
  if (answer.kind == AnswerKind::Chunked || answer.kind == AnswerKind::Drop) {
    bool drop = answer.kind == AnswerKind::Drop;
    // The server calls this after ServeSoap has returned, so the text and the flag are captured by
    // value.
    res.set_chunked_content_provider("text/xml; charset=utf-8", [text, drop](size_t, httplib::DataSink& sink) {
      // Two writes make at least two chunks of a reply: 301 bytes go out as 150 and 151.
      std::size_t half = text.size() / 2;
      sink.write(text.data(), half);
      if (drop) return false;  // closes the connection in the middle of the answer
      sink.write(text.data() + half, text.size() - half);
      sink.done();
      return true;
    });
    return;
  }
  // A status set above, such as 500 for a fault, goes out with this text.
  res.set_content(text, "text/xml; charset=utf-8");
}

}  // namespace fake
