/*
 * Carries the SOAP engine's messages over internet-API handles by putting its own functions into
 * the context's hooks. wininet_create fills a record and installs the hooks, which find that
 * record again by the plug-in id. A call runs in order: Open makes the connection, PostHeader
 * creates the request and then adds headers, Send gathers the body and posts it in one piece, and
 * Receive hands back the head and then the body. The status callback just marks a lost connection;
 * HaveConnection, run by PostHeader, Send, Poll and Close, acts on the mark.
 */
#include "WinInetTransport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "platform/win/Clock.h"
#include "platform/win/Folders.h"
#include "platform/win/Lock.h"
#include "platform/win/WallClock.h"
#include "platform/win/Windows.h"

namespace {

constexpr std::size_t kBufferStep = 4096;
// Counts the whole line: name, colon, blank, value and the closing CR LF.
constexpr std::size_t kMaxHeaderLine = 4096;
constexpr std::size_t kMaxUserAgent = 200;
// Stands for "no time-out": one hour, passed on as it is, without the time scale.
constexpr DWORD kNoTimeoutMs = 3600u * 1000u;

// One registration's private record.
struct WinInetData {
  // The three handles nest: the session lasts as long as the record, a connection from one Open to
  // the next close, a request for one message.
  HINTERNET session = nullptr;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;
  // Set when the connection is to be dropped; HaveConnection closes the handles and clears it.
  bool disconnect = false;
  // Joined to the flags of each new request. Open sets or clears the secure bit in here by the
  // endpoint's scheme.
  DWORD extraFlags = 0;
  std::string object;  // path of the current endpoint
  // Its size is the room available, not the message's length; `buffered` counts the bytes in use.
  std::vector<char> sendBuffer;
  long long expected = -1;  // length of the message being sent; -1 while unknown
  std::size_t buffered = 0;
  bool chunked = false;
  bool responseStarted = false;  // the head of the current response has been delivered
  FILE* log = nullptr;
  // The engine wants a socket for an open connection; the internet API has none to give,
  // so it gets a descriptor of the null device that nothing reads or writes.
  int placeholderSocket = -1;
};

// A descriptor of the null device for one engine: a duplicate of one opened once, as a
// path lookup costs more than the rest of setting a transport up.
int NewPlaceholderSocket() {
  // Opened on the first call and kept for the life of the process. Close-on-exec on both
  // descriptors keeps them out of programs started later.
  static const int nullDevice = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  return nullDevice < 0 ? -1 : ::fcntl(nullDevice, F_DUPFD_CLOEXEC, 0);
}

// Null when the plug-in is not registered on this context, so the hooks test the result before
// they use it.
WinInetData* Data(soap* s) { return static_cast<WinInetData*>(soap_lookup_plugin(s, WININET_PLUGIN_ID)); }

// One trace line: local time, the record's address, the message. Message contents
// never go here.
void Trace(const WinInetData* d, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Trace(const WinInetData* d, const char* format, ...) {
  // A null record is accepted because Open traces before it knows that it has one.
  if (!d || !d->log) return;
  const timespec now = plat::WallClockNow();
  tm local{};
  localtime_r(&now.tv_sec, &local);
  std::fprintf(d->log, "%02u/%02u %02u:%02u:%02u.%03u %p ", local.tm_mon + 1, local.tm_mday, local.tm_hour,
               local.tm_min, local.tm_sec, static_cast<unsigned>(now.tv_nsec / 1'000'000), static_cast<const void*>(d));
  va_list args;
  va_start(args, format);
  std::vfprintf(d->log, format, args);
  va_end(args);
  std::fputc('\n', d->log);
  // Flushed line by line, so that the file is complete up to the last event even if the process
  // dies.
  std::fflush(d->log);
}

const char* ErrorText(DWORD error) {
  const char* text = plat::net::InternetErrorText(error);
  // The result goes to a %s, which must not get a null pointer.
  return text ? text : "(unknown)";
}

bool EqualsNoCase(const std::string& a, const char* b) {
  std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    // tolower is undefined for negative values, which a plain char above 127 can be; hence the
    // casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool StartsWithNoCase(const std::string& line, const char* prefix) {
  std::size_t n = std::strlen(prefix);
  return line.size() >= n && EqualsNoCase(line.substr(0, n), prefix);
}

// Header lines whose values are secrets.
bool SecretHeader(const std::string& name) {
  return EqualsNoCase(name, "Cookie") || EqualsNoCase(name, "Authorization") ||
         EqualsNoCase(name, "Proxy-Authorization");
}

bool Grow(WinInetData* d, std::size_t size) {
  if (d->sendBuffer.size() >= size) return true;
  // Rounds up to whole steps: 5000 bytes give (5000 + 4095) / 4096 = 2 steps, 8192 bytes, while
  // exactly 4096 stay at one step.
  std::size_t capacity = (size + kBufferStep - 1) / kBufferStep * kBufferStep;
  try {
    // resize keeps the bytes already gathered, so Send can grow the buffer in the middle of a
    // message.
    d->sendBuffer.resize(capacity);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void CloseRequest(WinInetData* d) {
  if (!d->request) return;
  Trace(d, "closing request handle");
  InternetCloseHandle(d->request);
  // Clearing the handle makes a second close do nothing and lets Send and Receive see that there
  // is no request.
  d->request = nullptr;
}

void CloseConnection(WinInetData* d) {
  // The request was opened on this connection, so it goes first.
  CloseRequest(d);
  if (!d->connection) return;
  Trace(d, "closing connection handle");
  InternetCloseHandle(d->connection);
  d->connection = nullptr;
}

// Closes what a lost connection left behind; true while a connection exists.
bool HaveConnection(soap* s, WinInetData* d) {
  // The mark may have been set by the callback in the middle of an API call; the handles are
  // closed here instead, before a hook uses them again.
  if (d->disconnect || !d->connection) {
    CloseConnection(d);
    // The engine must not go on believing that it holds an open connection.
    s->socket = SOAP_INVALID_SOCKET;
    d->disconnect = false;
  }
  if (!d->connection) Trace(d, "have_connection: false");
  return d->connection != nullptr;
}

// The engine's time-outs are real time (positive seconds, negative microseconds, 0 for
// none); the internet API takes program time and scales it itself.
DWORD TimeoutMs(int timeout) {
  if (timeout == 0) return kNoTimeoutMs;
  // 5 means 5 s, so 5000 ms; -500000 means 500000 microseconds, so 500 ms. At a time scale of 0.1
  // the 5000 real ms become 50000 ms of program time.
  double realMs = timeout > 0 ? timeout * 1000.0 : -static_cast<double>(timeout) / 1000.0;
  double programMs = realMs / plat::TimeScale();
  // The lower bound keeps a tiny time-out from being cut to 0; the upper one is the largest DWORD,
  // beyond which the conversion from double is undefined.
  return static_cast<DWORD>(std::clamp(programMs, 1.0, 4294967295.0));
}

void SetTimeout(WinInetData* d, DWORD option, const char* name, int timeout) {
  DWORD ms = TimeoutMs(timeout);
  Trace(d, "set_timeout: %s = %d seconds (%lu ms)", name, timeout, static_cast<unsigned long>(ms));
  // Set on the session, so it has to come before InternetConnectA: a new connection takes its
  // options over from its session.
  InternetSetOptionA(d->session, option, &ms, sizeof ms);
}

void CALLBACK StatusCallback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  // The context is the soap pointer that Open and CreateRequest pass along with their handles; an
  // event with context 0 is ignored.
  soap* s = reinterpret_cast<soap*>(context);
  WinInetData* d = s ? Data(s) : nullptr;
  if (!d) return;
  switch (status) {
    case INTERNET_STATUS_RESOLVING_NAME:
      Trace(d, "callback: INTERNET_STATUS_RESOLVING_NAME: %.*s", static_cast<int>(length),
            static_cast<const char*>(info ? info : ""));
      break;
    case INTERNET_STATUS_REQUEST_SENT:
      Trace(d, "callback: INTERNET_STATUS_REQUEST_SENT, bytes sent = %lu",
            static_cast<unsigned long>(info && length >= sizeof(DWORD) ? *static_cast<DWORD*>(info) : 0));
      break;
    case INTERNET_STATUS_CONNECTION_CLOSED:
      Trace(d, "callback: marking connection for disconnect");
      // Nothing is closed here, since the API may be in the middle of a call on these very
      // handles.
      d->disconnect = true;
      break;
    default:
      Trace(d, "callback: dwInternetStatus %lu is unknown", static_cast<unsigned long>(status));
      break;
  }
}

// ---- hooks --------------------------------------------------------------------

SOAP_SOCKET Open(soap* s, const char* endpoint, const char*, int) {
  // Failures come back as SOAP_INVALID_SOCKET with the cause in `error` and, for API calls, the
  // system's code in `errnum`.
  WinInetData* d = Data(s);
  s->error = SOAP_OK;
  s->errnum = 0;
  if (!d || !d->session) {
    Trace(d, "fopen: not initialized");
    s->error = -1;
    return SOAP_INVALID_SOCKET;
  }
  Trace(d, "fopen: endpoint = '%s'", endpoint);
  if (d->request) Trace(d, "fopen: closing existing request handle");
  if (d->connection) Trace(d, "fopen: closing existing connection handle");
  // Opening again gives up the handles of the previous endpoint, which would otherwise be
  // overwritten and leak.
  CloseConnection(d);

  char scheme[16] = {};
  char host[260] = {};
  char path[260] = {};
  URL_COMPONENTSA parts{};
  // The API wants the structure's size filled in first, and for each wanted part a buffer with its
  // length. Parts left at null and 0 are not returned.
  parts.dwStructSize = sizeof parts;
  parts.lpszScheme = scheme;
  parts.dwSchemeLength = sizeof scheme;
  parts.lpszHostName = host;
  parts.dwHostNameLength = sizeof host;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = sizeof path;
  if (!InternetCrackUrlA(endpoint, 0, 0, &parts)) {
    s->errnum = static_cast<int>(GetLastError());
    Trace(d, "fopen: error %d (%s) in InternetCrackUrl", s->errnum, ErrorText(s->errnum));
    s->error = SOAP_TCP_ERROR;
    return SOAP_INVALID_SOCKET;
  }
  d->object = path[0] ? path : "/";
  if (parts.nScheme == INTERNET_SCHEME_HTTPS) {
    d->extraFlags |= INTERNET_FLAG_SECURE;
  } else {
    // The flags outlive the endpoint: after a change from https to http the secure bit has to go.
    d->extraFlags &= ~INTERNET_FLAG_SECURE;
  }

  SetTimeout(d, INTERNET_OPTION_CONNECT_TIMEOUT, "connect", s->connect_timeout);
  SetTimeout(d, INTERNET_OPTION_CONTROL_SEND_TIMEOUT, "send", s->send_timeout);
  SetTimeout(d, INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT, "recv", s->recv_timeout);

  // The endpoint's own host and port: the internet API applies the system's proxy.
  d->connection = InternetConnectA(d->session, host, parts.nPort, "", "", INTERNET_SERVICE_HTTP, 0,
                                   reinterpret_cast<DWORD_PTR>(s));
  if (!d->connection) {
    s->errnum = static_cast<int>(GetLastError());
    Trace(d, "fopen: error %d (%s) in InternetConnect", s->errnum, ErrorText(s->errnum));
    s->error = SOAP_TCP_ERROR;
    return SOAP_INVALID_SOCKET;
  }
  // A mark left over from the previous connection would make the next HaveConnection close this
  // new one.
  d->disconnect = false;
  Trace(d, "fopen: connected");
  // The record keeps ownership of this descriptor: every successful Open returns the same one, and
  // Delete closes it.
  return d->placeholderSocket;
}

int CreateRequest(soap* s, WinInetData* d) {
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE | d->extraFlags;
  // Keep-alive in either direction is enough to ask for a lasting connection.
  if ((s->imode | s->omode) & SOAP_IO_KEEPALIVE) flags |= INTERNET_FLAG_KEEP_CONNECTION;
  // The names serve the trace alone, so the string is not built without a log.
  if (d->log) {
    struct Named {
      DWORD flag;
      const char* name;
    } static const kNames[] = {
        {INTERNET_FLAG_RELOAD, "INTERNET_FLAG_RELOAD"},
        {INTERNET_FLAG_NO_CACHE_WRITE, "INTERNET_FLAG_NO_CACHE_WRITE"},
        {INTERNET_FLAG_PRAGMA_NOCACHE, "INTERNET_FLAG_PRAGMA_NOCACHE"},
        {INTERNET_FLAG_KEEP_CONNECTION, "INTERNET_FLAG_KEEP_CONNECTION"},
        {INTERNET_FLAG_SECURE, "INTERNET_FLAG_SECURE"},
    };
    std::string names;
    for (const Named& n : kNames) {
      if (flags & n.flag) names += std::string(", ") + n.name;
    }
    Trace(d, "create_request: using INTERNET_FLAG_xxx = %s", names.c_str());
  }
  d->request = HttpOpenRequestA(d->connection, "POST", d->object.c_str(), "HTTP/1.1", nullptr, nullptr, flags,
                                reinterpret_cast<DWORD_PTR>(s));
  if (!d->request) {
    s->errnum = static_cast<int>(GetLastError());
    Trace(d, "create_request: error %d (%s) in HttpOpenRequest", s->errnum, ErrorText(s->errnum));
    // The request handle stays null here, which makes a later Send fail as well.
    return -1;
  }
  return SOAP_OK;
}

// " [<pid><random><counter>]", so the lines of one request can be found in the server's
// logs as well.
std::string RequestIdentifier() {
  // Starting at the tick count makes runs differ; fetch_add returns the old value, hence the + 1
  // below.
  static std::atomic<unsigned long> counter{static_cast<unsigned long>(GetTickCount())};
  // One generator per thread, seeded on its first use, needs no lock.
  static thread_local std::minstd_rand random{std::random_device{}()};
  char id[64];
  std::snprintf(id, sizeof id, "%lX%lX%lX", static_cast<unsigned long>(getpid()),
                static_cast<unsigned long>(random()), counter.fetch_add(1) + 1);
  return id;
}

int PostHeader(soap* s, const char* key, const char* value) {
  WinInetData* d = Data(s);
  if (!d || !HaveConnection(s, d)) return -1;
  // The engine calls this hook in three forms: a key without a value starts the request, key and
  // value add one header, and no key ends the headers.
  if (key && !value) {
    Trace(d, "fposthdr: initialize request");
    // Tells Send how to find the end of the body: by the zero-size chunk rather than by a
    // Content-Length.
    d->chunked = (s->mode & SOAP_IO) == SOAP_IO_CHUNK;
    d->buffered = 0;
    d->expected = -1;
    d->responseStarted = false;
    // Each message gets a request handle of its own, while the connection stays open for the next
    // one.
    CloseRequest(d);
    return CreateRequest(s, d);
  }
  if (!key) {
    Trace(d, "fposthdr: complete headers");
    return SOAP_OK;
  }
  std::string name = key;
  std::string text = value;
  // The identifier is added just when there is a log to match it with. The text with it may have
  // at most 199 characters.
  if (d->log && EqualsNoCase(name, "User-Agent")) {
    text += " [" + RequestIdentifier() + "]";
    if (text.size() >= kMaxUserAgent) return SOAP_EOM;
  }
  if (EqualsNoCase(name, "Content-Length")) {
    // The length tells Send when the message is complete. Making the room now spares it from
    // growing the buffer piece by piece; a negative length is refused.
    d->expected = std::strtoll(value, nullptr, 10);
    if (d->expected < 0 || !Grow(d, static_cast<std::size_t>(d->expected))) {
      Trace(d, "fposthdr: realloc failed");
      return SOAP_EOM;
    }
  }
  std::string line = name + ": " + text + "\r\n";
  if (line.size() > kMaxHeaderLine) return SOAP_EOM;
  Trace(d, "fposthdr: adding '%s: %s'", name.c_str(), SecretHeader(name) ? "..." : text.c_str());
  // Both flags together replace a header of the same name or add it when there is none. A header
  // the API turns down is traced, and the message goes on without it.
  if (!HttpAddRequestHeadersA(d->request, line.c_str(), static_cast<DWORD>(line.size()),
                              HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE)) {
    DWORD error = GetLastError();
    Trace(d, "fposthdr: error %lu (%s) in HttpAddRequestHeaders", static_cast<unsigned long>(error),
          ErrorText(error));
  }
  return SOAP_OK;
}

// The internet API has no dialog here: nothing is resolved, and certificate errors never
// are.
bool ResolveSendError(WinInetData* d, DWORD error) {
  Trace(d, "resolve_send_error: code = %lu (%s)", static_cast<unsigned long>(error), ErrorText(error));
  // Returns before the dialog is asked, so no answer from it can let a bad certificate pass.
  if (error == ERROR_INTERNET_SEC_CERT_DATE_INVALID || error == ERROR_INTERNET_SEC_CERT_CN_INVALID ||
      error == ERROR_INTERNET_INVALID_CA)
    return false;
  DWORD answer = InternetErrorDlg(nullptr, d->request, error,
                                  FLAGS_ERROR_UI_FILTER_FOR_ERRORS | FLAGS_ERROR_UI_FLAGS_GENERATE_DATA |
                                      FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS,
                                  nullptr);
  // After a wrong password the dialog reports "try again" with a code of its own; for the other
  // errors success means the same.
  return error == ERROR_INTERNET_INCORRECT_PASSWORD ? answer == ERROR_INTERNET_FORCE_RETRY : answer == ERROR_SUCCESS;
}

// Errors after which sending again can make sense. The certificate errors that ResolveSendError
// turns down are not among them, so SendMessage fails on those at once.
bool Resolvable(DWORD error) {
  return error == ERROR_INTERNET_INCORRECT_PASSWORD || error == ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR ||
         error == ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR || error == ERROR_INTERNET_POST_IS_NON_SECURE ||
         error == ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED;
}

void TraceRequestHeaders(WinInetData* d) {
  if (!d->log) return;
  char buffer[8192];
  // One byte is held back for the terminator written below.
  DWORD size = sizeof buffer - 1;
  if (!HttpQueryInfoA(d->request, HTTP_QUERY_RAW_HEADERS_CRLF | HTTP_QUERY_FLAG_REQUEST_HEADERS, buffer, &size,
                      nullptr))
    return;
  buffer[std::min<DWORD>(size, sizeof buffer - 1)] = '\0';
  std::string head = buffer;
  std::size_t start = 0;
  while (start < head.size()) {
    std::size_t end = head.find("\r\n", start);
    // A last line without CR LF ends with the text; start then lies past the end and the loop
    // stops.
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(start, end - start);
    if (!line.empty()) {
      std::string name = line.substr(0, line.find(':'));
      // The joined string is a temporary that lives until Trace has returned, so its pointer is
      // good for the call.
      Trace(d, "fsend: actual header '%s'", SecretHeader(name) ? (name + ": ...").c_str() : line.c_str());
    }
    start = end + 2;
  }
}

int SendMessage(soap* s, WinInetData* d, const char* data, std::size_t length) {
  Trace(d, "fsend: sending message %lu bytes", static_cast<unsigned long>(length));
  // Attempts 1 to 3 may be followed by another; the outcome of the fourth stands. Each attempt
  // sends the same data again, so the caller must leave the buffer untouched until this returns.
  for (int attempt = 1;; ++attempt) {
    Trace(d, "fsend: sending message, attempt %d", attempt);
    if (!HttpSendRequestA(d->request, nullptr, 0, const_cast<char*>(data), static_cast<DWORD>(length))) {
      DWORD error = GetLastError();
      s->errnum = static_cast<int>(error);
      if (attempt < 4 && Resolvable(error) && ResolveSendError(d, error)) {
        Trace(d, "fsend: error %lu has been resolved (retrying)", static_cast<unsigned long>(error));
        continue;
      }
      Trace(d, "fsend: error %lu (%s) in HttpSendRequest", static_cast<unsigned long>(error), ErrorText(error));
      return SOAP_HTTP_ERROR;
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    // The status is read just to find a demand for a login. Other codes, such as the 500 that
    // comes with a SOAP fault, still count as sent, and the engine reads them from the response.
    if (!HttpQueryInfoA(d->request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
      DWORD error = GetLastError();
      s->errnum = static_cast<int>(error);
      Trace(d, "fsend: error %lu (%s) in HttpQueryInfo", static_cast<unsigned long>(error), ErrorText(error));
      return SOAP_HTTP_ERROR;
    }
    if ((status == HTTP_STATUS_DENIED || status == HTTP_STATUS_PROXY_AUTH_REQ) && attempt < 4) {
      Trace(d, "fsend: user authentication required");
      if (ResolveSendError(d, ERROR_INTERNET_INCORRECT_PASSWORD)) {
        // The refused attempt may have marked the connection as closed; the mark must not end the
        // retry.
        d->disconnect = false;
        continue;
      }
    }
    break;
  }
  TraceRequestHeaders(d);
  Trace(d, "fsend: complete");
  return SOAP_OK;
}

int Send(soap* s, const char* data, std::size_t length) {
  WinInetData* d = Data(s);
  if (!d || !HaveConnection(s, d) || !d->request) return -1;
  // An empty first piece with no length announced is a message without a body: the length becomes
  // 0 and the branch below sends it.
  if (d->buffered == 0 && d->expected < 0) {
    if (length == 0) d->expected = 0;
  }
  int result = SOAP_OK;
  // The whole message in one piece goes out from the engine's own memory, without a copy.
  if (d->buffered == 0 && d->expected >= 0 && static_cast<long long>(length) == d->expected) {
    Trace(d, "fsend: using gsoap supplied data buffer");
    result = SendMessage(s, d, data, length);
  } else {
    if (!Grow(d, d->buffered + length)) {
      Trace(d, "fsend: realloc failed");
      return SOAP_EOM;
    }
    // The bytes are copied because the engine may reuse its buffer once this hook returns.
    std::memcpy(d->sendBuffer.data() + d->buffered, data, length);
    d->buffered += length;
    // A chunked message ends with its zero-size chunk.
    if (d->chunked && length >= 5 && std::memcmp(data + length - 5, "0\r\n\r\n", 5) == 0) {
      d->expected = static_cast<long long>(d->buffered);
    }
    // The engine hears success although nothing has gone out yet. With a length of 10000 and
    // pieces of 6000 and 4000 bytes, the first call returns here and the second sends all 10000.
    if (d->expected < 0 || static_cast<long long>(d->buffered) < d->expected) return SOAP_OK;
    Trace(d, "fsend: using %d%% (%lu bytes) of %lu byte internal buffer",
          static_cast<int>(d->sendBuffer.empty() ? 0 : d->buffered * 100 / d->sendBuffer.size()),
          static_cast<unsigned long>(d->buffered), static_cast<unsigned long>(d->sendBuffer.size()));
    result = SendMessage(s, d, d->sendBuffer.data(), d->buffered);
  }
  // Reset after a failure too, so that the next message does not start behind the remains of this
  // one.
  d->buffered = 0;
  d->expected = -1;
  return result;
}

// The response head without the lines the engine must not act on: the internet API has
// already removed the chunked coding, and authentication is its business.
std::string ResponseHead(WinInetData* d) {
  std::vector<char> buffer(4096);
  DWORD size = static_cast<DWORD>(buffer.size());
  while (!HttpQueryInfoA(d->request, HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &size, nullptr)) {
    // A buffer that is too small leaves the needed size in `size`. If that asks for no more than
    // there is, trying again would not end, so the result is empty.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= buffer.size()) return {};
    buffer.resize(size + 1);
    size = static_cast<DWORD>(buffer.size());
  }
  std::string raw(buffer.data(), std::min<std::size_t>(size, buffer.size()));
  std::string head;
  std::size_t start = 0;
  while (start < raw.size()) {
    std::size_t end = raw.find("\r\n", start);
    if (end == std::string::npos) end = raw.size();
    std::string line = raw.substr(start, end - start);
    // "HTTP/1.1 200 OK", "Transfer-Encoding: chunked", "Content-Type: text/xml" becomes the first
    // and third line. With the coding line left in, the engine would look for chunk sizes in a
    // plain body.
    if (!line.empty() && !StartsWithNoCase(line, "Transfer-Encoding:") &&
        !StartsWithNoCase(line, "WWW-Authenticate:"))
      head += line + "\r\n";
    start = end + 2;
  }
  // The empty line tells the engine where the body begins.
  return head + "\r\n";
}

std::size_t Receive(soap* s, char* buffer, std::size_t capacity) {
  WinInetData* d = Data(s);
  if (!d || !d->request) {
    s->errnum = -1;
    return 0;
  }
  std::size_t delivered = 0;
  if (!d->responseStarted) {
    // Set before the head is fetched: the head is offered once, and later calls go straight to the
    // body.
    d->responseStarted = true;
    std::string head = ResponseHead(d);
    // The head has to fit in one piece, as nothing keeps a rest for the next call.
    if (capacity < 2 || head.size() > capacity) {
      Trace(d, "frecv: buffer too small for headers");
      s->errnum = SOAP_EOM;
      return 0;
    }
    std::memcpy(buffer, head.data(), head.size());
    delivered = head.size();
  }
  // Gathers short reads until the buffer is full or the body ends. With room for 65536 bytes and a
  // head of 300, the first read asks for 65236.
  while (delivered < capacity) {
    DWORD got = 0;
    if (!InternetReadFile(d->request, buffer + delivered, static_cast<DWORD>(capacity - delivered), &got)) {
      s->errnum = static_cast<int>(GetLastError());
      Trace(d, "frecv: error %d (%s) in InternetReadFile", s->errnum, ErrorText(s->errnum));
      // Bytes that arrived before the error are still returned, with the error in `errnum`.
      break;
    }
    // A successful read of 0 bytes is the API's sign for the end of the body.
    if (got == 0) break;
    delivered += got;
  }
  Trace(d, "frecv: received %lu bytes", static_cast<unsigned long>(delivered));
  return delivered;
}

int Close(soap* s) {
  WinInetData* d = Data(s);
  s->errnum = 0;
  if (!d) return SOAP_OK;
  Trace(d, "fclose: setting disconnect to true");
  d->disconnect = true;
  // Acts on the mark at once: both handles are closed and the engine's socket is reset, while the
  // placeholder descriptor stays open for the next Open.
  HaveConnection(s, d);
  return SOAP_OK;
}

int Poll(soap* s) {
  WinInetData* d = Data(s);
  if (!d) return -1;
  Trace(d, "fpoll");
  return HaveConnection(s, d) ? SOAP_OK : -1;
}

int Copy(soap* s, soap_plugin*, soap_plugin* source) {
  // The record owns its handles, log and descriptor, and Delete releases them; two contexts
  // sharing one record would release them twice.
  Trace(static_cast<WinInetData*>(source->data), "copy: not supported");
  return s->error = SOAP_FATAL_ERROR;
}

void Delete(soap*, soap_plugin* plugin) {
  WinInetData* d = static_cast<WinInetData*>(plugin->data);
  // Also used by wininet_create to undo a half-finished setup, so each part is released just if it
  // exists.
  if (!d) return;
  Trace(d, "delete: delete private data");
  d->disconnect = true;
  // The handles go before the log, because closing them still writes trace lines.
  CloseConnection(d);
  if (d->session) InternetCloseHandle(d->session);
  if (d->log) std::fclose(d->log);
  if (d->placeholderSocket >= 0) ::close(d->placeholderSocket);
  delete d;
  plugin->data = nullptr;
}

}  // namespace

int wininet_create(struct soap* s, struct soap_plugin* plugin, void* arg) {
  WinInetData* d = new (std::nothrow) WinInetData;
  if (!d) return SOAP_EOM;
  if (const char* logPath = static_cast<const char*>(arg)) {
    d->log = std::fopen(plat::NativePathA(logPath).c_str(), "a");
    if (!d->log) {
      // The record holds nothing else yet, so deleting it is enough here.
      delete d;
      return -1;
    }
    std::fprintf(d->log, "%s\n", std::string(70, '-').c_str());
    std::fflush(d->log);
  }
  Trace(d, "init");
  if ((s->omode & SOAP_IO) == SOAP_IO_STORE) Trace(d, "use of SOAP_IO_STORE is not recommended");
  d->placeholderSocket = NewPlaceholderSocket();
  if (!Grow(d, kBufferStep) || d->placeholderSocket < 0) {
    Trace(d, "init: out of memory");
    soap_plugin cleanup{};
    cleanup.data = d;
    Delete(s, &cleanup);
    return SOAP_EOM;
  }
  d->session = InternetOpenA("gsoap/wininet-2.1", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  // Leaves before a hook or the plug-in's id is set, so Data finds no record afterwards although
  // the result is SOAP_OK.
  if (!d->session) {
    s->errnum = static_cast<int>(GetLastError());
    Trace(d, "init: error %d (%s) in InternetOpen", s->errnum, ErrorText(s->errnum));
    s->error = s->errnum;
    soap_plugin cleanup{};
    cleanup.data = d;
    Delete(s, &cleanup);
    return SOAP_OK;
  }
  // Set before any connection is made, so that connections and requests take the callback over
  // from the session.
  InternetSetStatusCallbackA(d->session, &StatusCallback);

  // The hooks are replaced last, when nothing can fail any more; an earlier exit leaves the
  // context's transport as it was.
  s->fopen = &Open;
  s->fposthdr = &PostHeader;
  s->fsend = &Send;
  s->frecv = &Receive;
  s->fclose = &Close;
  s->fpoll = &Poll;
  plugin->id = WININET_PLUGIN_ID;
  plugin->data = d;
  plugin->fcopy = &Copy;
  plugin->fdelete = &Delete;
  return SOAP_OK;
}

int wininet_setflags(struct soap* s, DWORD flags) {
  WinInetData* d = Data(s);
  if (!d) return -1;
  // Replaces the whole set, the secure bit included, which the next Open sets again by its
  // endpoint.
  d->extraFlags = flags;
  Trace(d, "wininet_setflags: new flags = %lu", static_cast<unsigned long>(flags));
  return 0;
}

namespace {

// Whether the log's folder exists, looked at once a second of program time at most: the
// answer is nearly always "no", and asking the file system on every call cost a good
// share of a call. Someone who makes the folder for a trace gets it a second later.
bool LogFolderExists(const std::string& folder) {
  constexpr std::int64_t kRecheckMs = 1000;
  static plat::Lock lock;
  static std::string checked;
  // The deadline need not pass for the first look: `checked` starts empty and differs from any
  // folder the caller passes.
  static plat::ProgramDeadline recheck = plat::ProgramDeadline::Never();
  static bool exists = false;
  // The remembered answer is shared by all threads.
  std::lock_guard<plat::Lock> hold(lock);
  if (folder != checked || recheck.Passed()) {
    struct stat info {};
    exists = ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    checked = folder;
    recheck = plat::ProgramDeadline::After(kRecheckMs);
  }
  return exists;
}

}  // namespace

namespace svc {

void RegisterInternetTransport(struct soap* s, const char* logPath) {
  // The engine keeps the first registration of an id, so register once: with the log
  // when its folder exists and the file opens, else without it.
  if (logPath) {
    const std::string native = plat::NativePathA(logPath);
    const std::size_t slash = native.find_last_of('/');
    // "logs/a.txt" gives "logs", "/a.txt" gives "/", and "a.txt" gives ".", so the folder is never
    // empty.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    // SOAP_OK alone does not prove a registration, as wininet_create also returns it when the
    // session does not open; Data(s) settles it. The path goes on unconverted, because
    // wininet_create converts it itself.
    if (LogFolderExists(folder) && soap_register_plugin_arg(s, &wininet_create, const_cast<char*>(logPath)) == SOAP_OK &&
        Data(s))
      return;
  }
  soap_register_plugin_arg(s, &wininet_create, nullptr);
}

}  // namespace svc
