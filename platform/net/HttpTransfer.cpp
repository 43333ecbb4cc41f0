#include "platform/net/HttpTransfer.h"

#include "platform/net/CurlLibrary.h"
#include "platform/net/TransferAbort.h"


#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/win/Clock.h"
#include "platform/win/UiThreadRule.h"

namespace plat::net {
namespace {

// Body bytes held before the transfer is paused until the caller reads them.
constexpr std::size_t kMaxBuffered = 256 * 1024;
constexpr long kMaxRedirects = 10;
constexpr std::chrono::milliseconds kPollSlice{50};

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string HeaderName(const std::string& line) {
  auto colon = line.find(':');
  std::string name = line.substr(0, colon == std::string::npos ? line.size() : colon);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  return name;
}

std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool IsFollowedRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The object goes into the request line as it is: a blank or control character would
// change the request that the caller named.
bool ObjectIsSafe(const std::string& object) {
  return std::none_of(object.begin(), object.end(),
                      [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; });
}

// A body the caller framed in chunks itself (its head says "Transfer-Encoding: chunked"),
// as the internet API would send it unchanged. libcurl frames such a body again, so it goes
// out unframed with its length instead; false when the framing is broken.
bool Unchunk(const std::string& framed, std::string& body) {
  body.clear();
  std::size_t pos = 0;
  for (;;) {
    std::size_t lineEnd = framed.find("\r\n", pos);
    if (lineEnd == std::string::npos) return false;
    std::string sizeText = framed.substr(pos, framed.find_first_of(";\r", pos) - pos);
    if (sizeText.empty() || sizeText.size() > 8 || sizeText.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return false;
    std::size_t size = std::stoul(sizeText, nullptr, 16);
    pos = lineEnd + 2;
    if (size == 0) return true;  // trailers, if any, are dropped
    if (framed.size() < pos + size + 2 || framed.compare(pos + size, 2, "\r\n") != 0) return false;
    body.append(framed, pos, size);
    pos += size + 2;
  }
}

}  // namespace

struct HttpTransfer::Impl {
  const CurlCalls* curl = nullptr;  // set before a handle exists
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::string body;
  bool followRedirects = true;
  TransferTimeouts timeouts;
  EventSink sink;
  char errorText[CURL_ERROR_SIZE] = {};

  // Response head of the response being received.
  std::vector<std::string> headLines;
  std::string statusLine;
  int status = 0;
  std::string statusText;
  std::string version;
  bool headComplete = false;

  // What the request's head is made of, for RawRequestHead().
  std::vector<std::string> headers;  // as handed to libcurl
  std::string userAgent;
  bool sendsBody = false;
  bool viaProxy = false;

  std::string buffered;
  std::size_t readPos = 0;
  bool paused = false;

  bool connected = false;
  bool requestSent = false;
  curl_off_t lastUp = -1;
  curl_off_t lastDown = -1;
  curl_off_t upTotal = 0;
  std::uint64_t lastActivity = plat::ProgramMilliseconds();  // program time
  // A connection being made, for the request or a redirect's, and when that began.
  bool connecting = false;
  std::uint64_t connectBegan = 0;  // program time

  bool done = false;
  CURLcode result = CURLE_OK;
  Failure failure = Failure::None;  // sticky once the transfer has failed

  ~Impl() {
    if (multi && easy) curl->multi_remove_handle(multi, easy);
    if (easy) curl->easy_cleanup(easy);
    if (multi) curl->multi_cleanup(multi);
    if (curl) curl->slist_free_all(headerList);
  }

  void BeginConnect() {
    connecting = true;
    connectBegan = plat::ProgramMilliseconds();
  }

  void Emit(TransferEvent e, const std::string& text, std::uint64_t bytes) {
    if (sink) sink(e, text, bytes);
  }

  std::size_t Pending() const { return buffered.size() - readPos; }

  void OnHeader(const std::string& raw) {
    lastActivity = plat::ProgramMilliseconds();
    std::string line = raw;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
      headLines.clear();
      statusLine = line;
      auto sp1 = line.find(' ');
      version = line.substr(0, sp1);
      status = 0;
      statusText.clear();
      if (sp1 != std::string::npos) {
        status = std::atoi(line.c_str() + sp1 + 1);
        auto sp2 = line.find(' ', sp1 + 1);
        if (sp2 != std::string::npos) statusText = line.substr(sp2 + 1);
      }
      return;
    }
    if (!line.empty()) {
      headLines.push_back(line);
      return;
    }
    // End of a head: interim answers and redirects that libcurl follows are not the
    // response the caller asked for.
    if (status / 100 == 1) return;
    std::string location;
    if (followRedirects && IsFollowedRedirect(status) && FindHeader("Location", location)) {
      // libcurl goes on to the new address: its connection has the connect time-out again.
      BeginConnect();
      return;
    }
    headComplete = true;
  }

  bool FindHeader(const std::string& name, std::string& value) const {
    for (const auto& line : headLines) {
      if (EqualNoCase(HeaderName(line), name)) {
        auto colon = line.find(':');
        value = colon == std::string::npos ? std::string() : Trim(line.substr(colon + 1));
        return true;
      }
    }
    return false;
  }

  std::size_t OnBody(const char* data, std::size_t size) {
    lastActivity = plat::ProgramMilliseconds();
    headComplete = true;
    if (Pending() >= kMaxBuffered) {
      paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    if (readPos > 0 && readPos == buffered.size()) {
      buffered.clear();
      readPos = 0;
    }
    buffered.append(data, size);
    return size;
  }

  void OnProgress(curl_off_t upTotalNow, curl_off_t upNow, curl_off_t downNow) {
    if (upNow != lastUp || downNow != lastDown) {
      lastUp = upNow;
      lastDown = downNow;
      lastActivity = plat::ProgramMilliseconds();
    }
    upTotal = upTotalNow;
    if (connected && !requestSent && upNow >= upTotal) {
      requestSent = true;
      curl_off_t headSize = 0;
      long requestSize = 0;
      if (curl->easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestSize) == CURLE_OK) headSize = requestSize;
      Emit(TransferEvent::RequestSent, {}, static_cast<std::uint64_t>(std::max<curl_off_t>(headSize, upNow)));
    }
  }

  Failure MapResult(CURLcode code) const {
    switch (code) {
      case CURLE_OK: return Failure::None;
      case CURLE_OPERATION_TIMEDOUT: return Failure::Timeout;
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY: return Failure::NameNotResolved;
      case CURLE_COULDNT_CONNECT: return Failure::CannotConnect;
      case CURLE_SEND_ERROR:
      case CURLE_RECV_ERROR:
      case CURLE_PARTIAL_FILE: return Failure::ConnectionReset;
      case CURLE_GOT_NOTHING:
      case CURLE_WEIRD_SERVER_REPLY:
      case CURLE_BAD_CONTENT_ENCODING: return Failure::InvalidResponse;
      case CURLE_TOO_MANY_REDIRECTS: return Failure::RedirectFailed;
      case CURLE_URL_MALFORMAT: return Failure::InvalidUrl;
      case CURLE_UNSUPPORTED_PROTOCOL: {
        std::string location;
        if (IsFollowedRedirect(status) && FindHeader("Location", location)) {
          if (location.rfind("https:", 0) == 0) return Failure::RedirectToSecure;
          if (location.rfind("http:", 0) == 0) return Failure::RedirectToPlain;
          return Failure::RedirectFailed;
        }
        // After the connection: an answer that is no HTTP (libcurl refuses HTTP/0.9).
        return connected ? Failure::InvalidResponse : Failure::InvalidUrl;
      }
      case CURLE_PEER_FAILED_VERIFICATION: {
        std::string text = errorText;
        if (text.find("expired") != std::string::npos || text.find("not yet valid") != std::string::npos)
          return Failure::CertDateInvalid;
        if (text.find("match") != std::string::npos || text.find("subject name") != std::string::npos)
          return Failure::CertNameInvalid;
        return Failure::CertAuthorityInvalid;
      }
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_SSL_CERTPROBLEM:
      case CURLE_SSL_CIPHER:
      case CURLE_SSL_CACERT_BADFILE: return Failure::SecureFailure;
      case CURLE_OUT_OF_MEMORY: return Failure::OutOfMemory;
      default: return Failure::Internal;
    }
  }

  void Finish(CURLcode code) {
    done = true;
    result = code;
    std::string connection;
    bool closes = (FindHeader("Connection", connection) && EqualNoCase(connection, "close")) ||
                  (version == "HTTP/1.0" && !(FindHeader("Connection", connection) && EqualNoCase(connection, "keep-alive")));
    if (code != CURLE_OK || closes) Emit(TransferEvent::ConnectionClosed, {}, 0);
  }

  // The head of the last request sent, made as libcurl makes it from what this transfer
  // set: its verbose output, the only way to read the head back, costs every transfer
  // a good share of its time. The method and URL are libcurl's own, after any redirect.
  std::string RequestHead() const {
    char* method = nullptr;
    char* url = nullptr;
    if (!connected || curl->easy_getinfo(easy, CURLINFO_EFFECTIVE_METHOD, &method) != CURLE_OK || !method ||
        curl->easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url)
      return {};
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parts(curl->url(), curl->url_cleanup);
    if (!parts || curl->url_set(parts.get(), CURLUPART_URL, url, 0) != CURLUE_OK) return {};
    const auto part = [&](CURLUPart which, unsigned flags) {
      char* text = nullptr;
      std::string value;
      if (curl->url_get(parts.get(), which, &text, flags) == CURLUE_OK && text) value = text;
      curl->free(text);
      return value;
    };
    const std::string scheme = part(CURLUPART_SCHEME, 0), host = part(CURLUPART_HOST, 0);
    const std::string port = part(CURLUPART_PORT, CURLU_NO_DEFAULT_PORT), query = part(CURLUPART_QUERY, 0);
    const std::string origin = host + (port.empty() ? "" : ":" + port);
    std::string target = part(CURLUPART_PATH, 0) + (query.empty() ? "" : "?" + query);
    // A plain page through a proxy is asked for by its whole address; a secure one goes
    // through a tunnel, as to the server itself.
    const bool forwarded = viaProxy && scheme == "http";
    if (forwarded) target = scheme + "://" + origin + target;

    const auto custom = [&](const char* name) -> const std::string* {
      for (const auto& line : headers)
        if (EqualNoCase(HeaderName(line), name)) return &line;
      return nullptr;
    };
    std::string head = std::string(method) + " " + target + " HTTP/1.1\r\n";
    const std::string* hostLine = custom("Host");
    if (!hostLine) {
      head += "Host: " + origin + "\r\n";
    } else if (!Trim(hostLine->substr(hostLine->find(':') + 1)).empty()) {
      head += *hostLine + "\r\n";
    }
    if (!userAgent.empty() && !custom("User-Agent")) head += "User-Agent: " + userAgent + "\r\n";
    if (!custom("Accept")) head += "Accept: */*\r\n";
    if (forwarded && !custom("Proxy-Connection")) head += "Proxy-Connection: Keep-Alive\r\n";
    // The caller's lines as given, but those that only take one of libcurl's away.
    for (const auto& line : headers) {
      if (EqualNoCase(HeaderName(line), "Host") || Trim(line.substr(line.find(':') + 1)).empty()) continue;
      head += line + "\r\n";
    }
    const std::string verb = method;
    if (sendsBody && verb != "GET" && verb != "HEAD") {
      if (!custom("Content-Length")) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
      if (!custom("Content-Type")) head += "Content-Type: application/x-www-form-urlencoded\r\n";
    }
    return head + "\r\n";
  }

  // Runs the transfer until `ready` holds, the transfer ends, or a phase stays idle
  // longer than its time-out.
  template <typename Ready>
  Failure Pump(Ready ready) {
    while (!ready() && !done) {
      if (TransferAborted()) {
        failure = Failure::Aborted;
        Emit(TransferEvent::ConnectionClosed, {}, 0);
        return failure;
      }
      int running = 0;
      if (curl->multi_perform(multi, &running) != CURLM_OK) {
        failure = Failure::Internal;
        return failure;
      }
      int queued = 0;
      while (CURLMsg* msg = curl->multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) Finish(msg->data.result);
      }
      if (ready() || done) break;
      if (paused) break;  // nothing more can arrive until the caller reads
      // Until a connection is made (the name looked up, any proxy's tunnel and secure
      // handshake done) the connect time-out counts from its start; then each phase's idle limit.
      const auto limit = connecting ? timeouts.connect : requestSent ? timeouts.receive : timeouts.send;
      const std::uint64_t since = connecting ? connectBegan : lastActivity;
      if (plat::ProgramMilliseconds() - since >= static_cast<std::uint64_t>(std::max<std::int64_t>(limit.count(), 0))) {
        failure = Failure::Timeout;
        Emit(TransferEvent::ConnectionClosed, {}, 0);
        return failure;
      }
      curl->multi_poll(multi, nullptr, 0, static_cast<int>(kPollSlice.count()), nullptr);
    }
    return Failure::None;
  }
};

namespace {

std::size_t HeaderCallback(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<HttpTransfer::Impl*>(user)->OnHeader(std::string(data, size * count));
  return size * count;
}

std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* user) {
  return static_cast<HttpTransfer::Impl*>(user)->OnBody(data, size * count);
}

int ProgressCallback(void* user, curl_off_t, curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow) {
  static_cast<HttpTransfer::Impl*>(user)->OnProgress(upTotal, upNow, downNow);
  return 0;
}

int PrereqCallback(void* user, char*, char*, int, int) {
  auto* impl = static_cast<HttpTransfer::Impl*>(user);
  impl->connected = true;
  impl->connecting = false;
  impl->lastActivity = plat::ProgramMilliseconds();
  return CURL_PREREQFUNC_OK;
}

bool HasHeader(const std::vector<std::string>& headers, const std::string& name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const std::string& line) { return EqualNoCase(HeaderName(line), name); });
}

}  // namespace

HttpTransfer::HttpTransfer() : impl_(std::make_unique<Impl>()) {}
HttpTransfer::~HttpTransfer() = default;

void HttpTransfer::SetEventSink(EventSink sink) { impl_->sink = std::move(sink); }

Failure HttpTransfer::Start(const TransferRequest& request) {
  Impl& s = *impl_;
  if (s.easy) return Failure::Internal;  // one exchange per object
  s.curl = Curl();
  if (!s.curl) return Failure::Internal;
  const CurlCalls* curl = s.curl;
  std::string object = request.object.empty() ? "/" : request.object;
  if (object.front() != '/') object.insert(object.begin(), '/');
  if (request.host.empty() || !ObjectIsSafe(object) || !ObjectIsSafe(request.host)) return Failure::InvalidUrl;

  s.multi = curl->multi_init();
  s.easy = curl->easy_init();
  if (!s.multi || !s.easy) return Failure::OutOfMemory;
  s.followRedirects = request.followRedirects;
  s.timeouts = request.timeouts;
  s.body = request.body;
  std::vector<std::string> headers = request.headers;
  auto te = std::find_if(headers.begin(), headers.end(), [](const std::string& line) {
    return EqualNoCase(HeaderName(line), "Transfer-Encoding");
  });
  if (te != headers.end()) {
    if (Trim(te->substr(te->find(':') + 1)) != "chunked" || !Unchunk(request.body, s.body)) return Failure::InvalidRequest;
    headers.erase(std::remove_if(headers.begin(), headers.end(), [](const std::string& line) {
                    std::string name = HeaderName(line);
                    return EqualNoCase(name, "Transfer-Encoding") || EqualNoCase(name, "Content-Length");
                  }),
                  headers.end());
  }

  std::string host = request.host.find(':') != std::string::npos ? "[" + request.host + "]" : request.host;
  std::string url = std::string(request.secure ? "https://" : "http://") + host;
  if (request.port != 0) url += ":" + std::to_string(request.port);
  url += object;
  // The answer is the server's to give, however long it takes: never the UI thread's wait.
  if (rules::WaitBreaksRule(-1)) rules::ReportUiThreadWait("a service call: " + request.method + " " + url);

  CURL* e = s.easy;
  curl->easy_setopt(e, CURLOPT_URL, url.c_str());
  curl->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect may not switch between plain and secure pages on its own.
  curl->easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, request.secure ? "https" : "http");
  curl->easy_setopt(e, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  curl->easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl->easy_setopt(e, CURLOPT_ERRORBUFFER, s.errorText);
  // The connect time-out is the pump's, on the program clock: libcurl's own would count
  // real time (and ends an attempt after 300 s when given none).
  curl->easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::numeric_limits<int>::max()));
  // Proxy settings come from the caller only, never from the environment.
  curl->easy_setopt(e, CURLOPT_PROXY, request.proxy.empty() ? "" : ("http://" + request.proxy).c_str());
  curl->easy_setopt(e, CURLOPT_NOPROXY, "");
  curl->easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (!request.userAgent.empty()) curl->easy_setopt(e, CURLOPT_USERAGENT, request.userAgent.c_str());

  if (request.method == "GET") {
    curl->easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl->easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    s.sendsBody = true;
    if (request.method != "POST") curl->easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl->easy_setopt(e, CURLOPT_POST, 1L);
    curl->easy_setopt(e, CURLOPT_POSTFIELDS, s.body.data());
    curl->easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s.body.size()));
  }

  // A line without a name is no header; libcurl would drop it on its own.
  headers.erase(std::remove_if(headers.begin(), headers.end(),
                               [](const std::string& line) { return line.find(':') == 0 || line.find(':') == std::string::npos; }),
                headers.end());
  // The internet API sends neither "Expect: 100-continue" nor headers the caller did not ask for.
  const bool accept = HasHeader(headers, "Accept"), contentType = HasHeader(headers, "Content-Type");
  headers.emplace_back("Expect:");
  if (!accept) headers.emplace_back("Accept:");
  if (!contentType) headers.emplace_back("Content-Type:");
  for (const auto& line : headers) s.headerList = curl->slist_append(s.headerList, line.c_str());
  curl->easy_setopt(e, CURLOPT_HTTPHEADER, s.headerList);
  s.headers = std::move(headers);
  s.userAgent = request.userAgent;
  s.viaProxy = !request.proxy.empty();

  curl->easy_setopt(e, CURLOPT_HEADERFUNCTION, HeaderCallback);
  curl->easy_setopt(e, CURLOPT_HEADERDATA, &s);
  curl->easy_setopt(e, CURLOPT_WRITEFUNCTION, WriteCallback);
  curl->easy_setopt(e, CURLOPT_WRITEDATA, &s);
  curl->easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl->easy_setopt(e, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
  curl->easy_setopt(e, CURLOPT_XFERINFODATA, &s);
  curl->easy_setopt(e, CURLOPT_PREREQFUNCTION, PrereqCallback);
  curl->easy_setopt(e, CURLOPT_PREREQDATA, &s);

  s.BeginConnect();
  s.lastActivity = s.connectBegan;
  s.Emit(TransferEvent::ResolvingName, request.host, 0);
  if (curl->multi_add_handle(s.multi, e) != CURLM_OK) return Failure::Internal;
  Failure f = s.Pump([&] { return s.headComplete; });
  if (f != Failure::None) return f;
  if (!s.headComplete) {
    s.failure = s.MapResult(s.result);
    if (s.failure == Failure::None) s.failure = Failure::InvalidResponse;
    return s.failure;
  }
  return Failure::None;
}

int HttpTransfer::Status() const { return impl_->status; }
const std::string& HttpTransfer::StatusText() const { return impl_->statusText; }
const std::string& HttpTransfer::HttpVersion() const { return impl_->version; }
std::string HttpTransfer::RawRequestHead() const { return impl_->RequestHead(); }

std::string HttpTransfer::RawResponseHead() const {
  std::string head = impl_->statusLine + "\r\n";
  for (const auto& line : impl_->headLines) head += line + "\r\n";
  return head + "\r\n";
}

bool HttpTransfer::ResponseHeader(const std::string& name, std::string& value) const {
  return impl_->FindHeader(name, value);
}

Failure HttpTransfer::Read(void* buffer, std::size_t capacity, std::size_t& got) {
  Impl& s = *impl_;
  got = 0;
  if (!s.easy) return Failure::Internal;
  if (s.failure != Failure::None) return s.failure;
  if (capacity == 0) return Failure::None;
  if (s.Pending() == 0 && !s.done) {
    if (s.paused) {
      s.paused = false;
      s.lastActivity = plat::ProgramMilliseconds();
      s.curl->easy_pause(s.easy, CURLPAUSE_CONT);
    }
    Failure f = s.Pump([&] { return s.Pending() > 0; });
    if (f != Failure::None) return f;
  }
  if (s.Pending() > 0) {
    got = std::min(capacity, s.Pending());
    std::memcpy(buffer, s.buffered.data() + s.readPos, got);
    s.readPos += got;
    return Failure::None;
  }
  s.failure = s.MapResult(s.result);
  return s.failure;
}

}  // namespace plat::net
