#include "platform/net/WinInet.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/net/HttpTransfer.h"
#include "platform/net/InternetErrors.h"
#include "platform/net/InternetProxy.h"
#include "platform/net/InternetUrl.h"
#include "platform/win/CodePage.h"
#include "platform/win/Lock.h"

namespace {

using plat::net::Failure;
using plat::net::HttpTransfer;

constexpr DWORD kDefaultTimeoutMs = 60000;

enum class HandleKind { Session, Connection, Request };

// Settings a handle passes on to the handles made from it, as the internet API does.
struct Inherited {
  std::string agent;
  std::string proxy;
  DWORD connectTimeout = kDefaultTimeoutMs;
  DWORD sendTimeout = kDefaultTimeoutMs;
  DWORD receiveTimeout = kDefaultTimeoutMs;
  DWORD connectRetries = 5;
  INTERNET_STATUS_CALLBACK callback = nullptr;
};

struct InternetHandle {
  HandleKind kind;
  Inherited settings;
  DWORD_PTR context = 0;
  // Connection and request.
  std::string host;
  INTERNET_PORT port = 0;
  // Request.
  std::string verb;
  std::string object;
  DWORD flags = 0;
  std::vector<std::string> headers;
  std::unique_ptr<HttpTransfer> transfer;
};

plat::Lock g_handlesLock;
std::unordered_set<InternetHandle*> g_handles;

HINTERNET Register(std::unique_ptr<InternetHandle> handle) {
  std::lock_guard<plat::Lock> lock(g_handlesLock);
  InternetHandle* raw = handle.release();
  g_handles.insert(raw);
  return raw;
}

// The handle behind `h` when it is open and of the kind asked for; else sets the error.
InternetHandle* Lookup(HINTERNET h, std::initializer_list<HandleKind> kinds) {
  InternetHandle* handle = static_cast<InternetHandle*>(h);
  {
    std::lock_guard<plat::Lock> lock(g_handlesLock);
    if (!h || !g_handles.count(handle)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  }
  for (HandleKind k : kinds)
    if (handle->kind == k) return handle;
  SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  return nullptr;
}

std::string Narrow(LPCSTR text) { return text ? std::string(text) : std::string(); }
std::string Narrow(LPCWSTR text) { return text ? plat::WideToUtf8(text) : std::string(); }

// Splits a block of "Name: value" lines (CR LF or LF separated).
void AppendHeaderLines(std::vector<std::string>& out, const std::string& block) {
  std::size_t start = 0;
  while (start < block.size()) {
    std::size_t end = block.find('\n', start);
    std::string line = block.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (!line.empty()) out.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

std::string HeaderBlock(LPCSTR headers, DWORD length) {
  if (!headers) return {};
  return length == static_cast<DWORD>(-1) ? std::string(headers) : std::string(headers, length);
}

std::string HeaderBlock(LPCWSTR headers, DWORD length) {
  if (!headers) return {};
  return plat::WideToUtf8(length == static_cast<DWORD>(-1) ? std::wstring_view(headers) : std::wstring_view(headers, length));
}

void Notify(InternetHandle* handle, DWORD status, LPVOID info, DWORD length) {
  if (handle->settings.callback) handle->settings.callback(handle, handle->context, status, info, length);
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

HINTERNET OpenSession(const std::string& agent, DWORD accessType, const std::string& proxy) {
  auto handle = std::make_unique<InternetHandle>();
  handle->kind = HandleKind::Session;
  handle->settings.agent = agent;
  switch (accessType) {
    case INTERNET_OPEN_TYPE_PRECONFIG: handle->settings.proxy = plat::net::PreconfiguredProxy(); break;
    case INTERNET_OPEN_TYPE_DIRECT: break;
    case INTERNET_OPEN_TYPE_PROXY:
      handle->settings.proxy = plat::net::NormalizeProxy(proxy, {});
      if (handle->settings.proxy.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
  return Register(std::move(handle));
}

HINTERNET Connect(HINTERNET session, const std::string& server, INTERNET_PORT port, DWORD service, DWORD_PTR context) {
  InternetHandle* parent = Lookup(session, {HandleKind::Session});
  if (!parent) return nullptr;
  if (service != INTERNET_SERVICE_HTTP) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (server.empty()) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return nullptr;
  }
  auto handle = std::make_unique<InternetHandle>();
  handle->kind = HandleKind::Connection;
  handle->settings = parent->settings;
  handle->context = context;
  handle->host = server;
  handle->port = port;
  return Register(std::move(handle));
}

HINTERNET OpenRequest(HINTERNET connection, const std::string& verb, const std::string& object, DWORD flags,
                      DWORD_PTR context) {
  InternetHandle* parent = Lookup(connection, {HandleKind::Connection});
  if (!parent) return nullptr;
  auto handle = std::make_unique<InternetHandle>();
  handle->kind = HandleKind::Request;
  handle->settings = parent->settings;
  handle->context = context;
  handle->host = parent->host;
  handle->port = parent->port;
  handle->verb = verb.empty() ? "GET" : verb;
  handle->object = object.empty() ? "/" : object;
  handle->flags = flags;
  return Register(std::move(handle));
}

BOOL SendRequest(HINTERNET request, const std::string& headers, LPVOID optional, DWORD optionalLength) {
  InternetHandle* handle = Lookup(request, {HandleKind::Request});
  if (!handle) return FALSE;
  if (optionalLength > 0 && !optional) return Fail(ERROR_INVALID_PARAMETER);

  plat::net::TransferRequest tr;
  tr.method = handle->verb;
  tr.secure = (handle->flags & INTERNET_FLAG_SECURE) != 0;
  tr.host = handle->host;
  tr.port = handle->port != INTERNET_INVALID_PORT_NUMBER ? handle->port
                                                           : (tr.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  tr.object = handle->object;
  tr.headers = handle->headers;
  AppendHeaderLines(tr.headers, headers);
  if (optionalLength > 0) tr.body.assign(static_cast<const char*>(optional), optionalLength);
  tr.userAgent = handle->settings.agent;
  tr.proxy = handle->settings.proxy;
  tr.followRedirects = (handle->flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0;
  tr.timeouts.connect = std::chrono::milliseconds(handle->settings.connectTimeout);
  tr.timeouts.send = std::chrono::milliseconds(handle->settings.sendTimeout);
  tr.timeouts.receive = std::chrono::milliseconds(handle->settings.receiveTimeout);

  handle->transfer = std::make_unique<HttpTransfer>();
  handle->transfer->SetEventSink([handle](plat::net::TransferEvent event, const std::string& text, std::uint64_t bytes) {
    switch (event) {
      case plat::net::TransferEvent::ResolvingName:
        Notify(handle, INTERNET_STATUS_RESOLVING_NAME, const_cast<char*>(text.c_str()), static_cast<DWORD>(text.size() + 1));
        break;
      case plat::net::TransferEvent::RequestSent: {
        DWORD sent = static_cast<DWORD>(bytes);
        Notify(handle, INTERNET_STATUS_REQUEST_SENT, &sent, sizeof sent);
        break;
      }
      case plat::net::TransferEvent::ConnectionClosed:
        Notify(handle, INTERNET_STATUS_CONNECTION_CLOSED, nullptr, 0);
        break;
    }
  });
  Failure failure = handle->transfer->Start(tr);
  if (failure != Failure::None) {
    handle->transfer.reset();
    return Fail(plat::net::ErrorNumber(failure));
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

bool QueryText(InternetHandle* handle, DWORD level, std::string& text) {
  const HttpTransfer& t = *handle->transfer;
  DWORD header = level & HTTP_QUERY_HEADER_MASK;
  if (level & HTTP_QUERY_FLAG_REQUEST_HEADERS) {
    if (header != HTTP_QUERY_RAW_HEADERS_CRLF) {
      SetLastError(ERROR_HTTP_INVALID_QUERY_REQUEST);
      return false;
    }
    text = t.RawRequestHead();
    return true;
  }
  static const struct {
    DWORD level;
    const char* name;
  } kNamedHeaders[] = {{HTTP_QUERY_CONTENT_TYPE, "Content-Type"},
                       {HTTP_QUERY_CONTENT_LENGTH, "Content-Length"},
                       {HTTP_QUERY_CONNECTION, "Connection"},
                       {HTTP_QUERY_LOCATION, "Location"},
                       {HTTP_QUERY_TRANSFER_ENCODING, "Transfer-Encoding"}};
  switch (header) {
    case HTTP_QUERY_STATUS_CODE: text = std::to_string(t.Status()); return true;
    case HTTP_QUERY_STATUS_TEXT: text = t.StatusText(); return true;
    case HTTP_QUERY_VERSION: text = t.HttpVersion(); return true;
    case HTTP_QUERY_RAW_HEADERS_CRLF: text = t.RawResponseHead(); return true;
    default: break;
  }
  for (const auto& named : kNamedHeaders) {
    if (named.level != header) continue;
    if (t.ResponseHeader(named.name, text)) return true;
    SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
    return false;
  }
  SetLastError(ERROR_HTTP_INVALID_QUERY_REQUEST);
  return false;
}

template <typename Ch>
BOOL QueryInfo(HINTERNET request, DWORD level, LPVOID buffer, LPDWORD length, LPDWORD index) {
  InternetHandle* handle = Lookup(request, {HandleKind::Request});
  if (!handle) return FALSE;
  if (!length) return Fail(ERROR_INVALID_PARAMETER);
  if (!handle->transfer) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  // Every header is taken once, from its first occurrence.
  if (index && *index > 0) return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
  std::string text;
  if (!QueryText(handle, level, text)) return FALSE;
  if (level & HTTP_QUERY_FLAG_NUMBER) {
    if (*length < sizeof(DWORD) || !buffer) {
      *length = sizeof(DWORD);
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    DWORD value = static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 10));
    std::memcpy(buffer, &value, sizeof value);
    *length = sizeof value;
  } else {
    std::basic_string<Ch> out;
    if constexpr (sizeof(Ch) == 1) out = text;
    else out = plat::Utf8ToWide(text);
    DWORD need = static_cast<DWORD>((out.size() + 1) * sizeof(Ch));
    if (*length < need || !buffer) {
      *length = need;
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, out.c_str(), need);
    *length = static_cast<DWORD>(out.size() * sizeof(Ch));
  }
  if (index) *index = 1;
  return TRUE;
}

BOOL SetOption(HINTERNET h, DWORD option, LPVOID buffer, DWORD length) {
  InternetHandle* handle = Lookup(h, {HandleKind::Session, HandleKind::Connection, HandleKind::Request});
  if (!handle) return FALSE;
  if (!buffer || length < sizeof(DWORD)) return Fail(ERROR_INVALID_PARAMETER);
  DWORD value;
  std::memcpy(&value, buffer, sizeof value);
  Inherited& s = handle->settings;
  switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT: s.connectTimeout = value; break;
    case INTERNET_OPTION_CONNECT_RETRIES: s.connectRetries = value; break;
    case INTERNET_OPTION_SEND_TIMEOUT:
    case INTERNET_OPTION_DATA_SEND_TIMEOUT: s.sendTimeout = value; break;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
    case INTERNET_OPTION_DATA_RECEIVE_TIMEOUT: s.receiveTimeout = value; break;
    default: return Fail(ERROR_INTERNET_INVALID_OPTION);
  }
  return TRUE;
}

HINTERNET OpenUrl(HINTERNET session, const std::string& url, const std::string& headers, DWORD flags, DWORD_PTR context) {
  if (!Lookup(session, {HandleKind::Session})) return nullptr;
  plat::net::ParsedUrl parsed;
  switch (plat::net::ParseUrl(url, parsed)) {
    case plat::net::UrlError::None: break;
    case plat::net::UrlError::UnknownScheme: SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME); return nullptr;
    case plat::net::UrlError::Invalid: SetLastError(ERROR_INTERNET_INVALID_URL); return nullptr;
  }
  HINTERNET connection = Connect(session, parsed.host, parsed.port, INTERNET_SERVICE_HTTP, context);
  if (!connection) return nullptr;
  if (parsed.secure) flags |= INTERNET_FLAG_SECURE;
  HINTERNET request = OpenRequest(connection, "GET", parsed.path + parsed.extra, flags, context);
  InternetCloseHandle(connection);  // the request keeps what it needs of it
  if (!request) return nullptr;
  if (!SendRequest(request, headers, nullptr, 0)) {
    DWORD error = GetLastError();
    InternetCloseHandle(request);
    SetLastError(error);
    return nullptr;
  }
  return request;
}

BOOL CopyPart(const std::string& part, LPSTR& target, DWORD& length) {
  if (target && length > 0) {
    if (part.size() + 1 > length) {
      length = static_cast<DWORD>(part.size() + 1);
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(target, part.c_str(), part.size() + 1);
  }
  if (target || length > 0) length = static_cast<DWORD>(part.size());
  return TRUE;
}

}  // namespace

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR, DWORD) {
  return OpenSession(Narrow(agent), accessType, Narrow(proxy));
}

HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR, DWORD) {
  return OpenSession(Narrow(agent), accessType, Narrow(proxy));
}

HINTERNET InternetConnectA(HINTERNET session, LPCSTR server, INTERNET_PORT port, LPCSTR, LPCSTR, DWORD service,
                           DWORD, DWORD_PTR context) {
  return Connect(session, Narrow(server), port, service, context);
}

HINTERNET InternetConnectW(HINTERNET session, LPCWSTR server, INTERNET_PORT port, LPCWSTR, LPCWSTR, DWORD service,
                           DWORD, DWORD_PTR context) {
  return Connect(session, Narrow(server), port, service, context);
}

HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR object, LPCSTR, LPCSTR, LPCSTR*, DWORD flags,
                           DWORD_PTR context) {
  return OpenRequest(connection, Narrow(verb), Narrow(object), flags, context);
}

HINTERNET HttpOpenRequestW(HINTERNET connection, LPCWSTR verb, LPCWSTR object, LPCWSTR, LPCWSTR, LPCWSTR*, DWORD flags,
                           DWORD_PTR context) {
  return OpenRequest(connection, Narrow(verb), Narrow(object), flags, context);
}

BOOL HttpAddRequestHeadersA(HINTERNET request, LPCSTR headers, DWORD length, DWORD) {
  InternetHandle* handle = Lookup(request, {HandleKind::Request});
  if (!handle) return FALSE;
  if (!headers) return Fail(ERROR_INVALID_PARAMETER);
  AppendHeaderLines(handle->headers, HeaderBlock(headers, length));
  return TRUE;
}

BOOL HttpAddRequestHeadersW(HINTERNET request, LPCWSTR headers, DWORD length, DWORD modifiers) {
  if (!headers) return Fail(ERROR_INVALID_PARAMETER);
  std::string block = HeaderBlock(headers, length);
  return HttpAddRequestHeadersA(request, block.c_str(), static_cast<DWORD>(block.size()), modifiers);
}

BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD length, LPVOID optional, DWORD optionalLength) {
  return SendRequest(request, HeaderBlock(headers, length), optional, optionalLength);
}

BOOL HttpSendRequestW(HINTERNET request, LPCWSTR headers, DWORD length, LPVOID optional, DWORD optionalLength) {
  return SendRequest(request, HeaderBlock(headers, length), optional, optionalLength);
}

BOOL HttpQueryInfoA(HINTERNET request, DWORD level, LPVOID buffer, LPDWORD length, LPDWORD index) {
  return QueryInfo<char>(request, level, buffer, length, index);
}

BOOL HttpQueryInfoW(HINTERNET request, DWORD level, LPVOID buffer, LPDWORD length, LPDWORD index) {
  return QueryInfo<wchar_t>(request, level, buffer, length, index);
}

BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, LPDWORD read) {
  if (!read) return Fail(ERROR_INVALID_PARAMETER);
  *read = 0;
  InternetHandle* handle = Lookup(file, {HandleKind::Request});
  if (!handle) return FALSE;
  if (!handle->transfer) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  if (toRead > 0 && !buffer) return Fail(ERROR_INVALID_PARAMETER);
  std::size_t got = 0;
  Failure failure = handle->transfer->Read(buffer, toRead, got);
  if (failure != Failure::None) return Fail(plat::net::ErrorNumber(failure));
  *read = static_cast<DWORD>(got);
  return TRUE;
}

BOOL InternetSetOptionA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length) {
  return SetOption(handle, option, buffer, length);
}

BOOL InternetSetOptionW(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length) {
  return SetOption(handle, option, buffer, length);
}

BOOL InternetCrackUrlA(LPCSTR url, DWORD urlLength, DWORD, LPURL_COMPONENTSA c) {
  if (!url || !c || c->dwStructSize < sizeof(URL_COMPONENTSA)) return Fail(ERROR_INVALID_PARAMETER);
  std::string text = urlLength == 0 ? std::string(url) : std::string(url, urlLength);
  plat::net::ParsedUrl parsed;
  switch (plat::net::ParseUrl(text, parsed)) {
    case plat::net::UrlError::None: break;
    case plat::net::UrlError::UnknownScheme: return Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    case plat::net::UrlError::Invalid: return Fail(ERROR_INTERNET_INVALID_URL);
  }
  c->nScheme = parsed.secure ? INTERNET_SCHEME_HTTPS : INTERNET_SCHEME_HTTP;
  c->nPort = parsed.port;
  // Without a place for the extra part, it stays on the path.
  bool wantExtra = c->lpszExtraInfo || c->dwExtraInfoLength > 0;
  std::string path = wantExtra ? parsed.path : parsed.path + parsed.extra;
  return CopyPart(parsed.scheme, c->lpszScheme, c->dwSchemeLength) &&
         CopyPart(parsed.host, c->lpszHostName, c->dwHostNameLength) &&
         CopyPart(parsed.user, c->lpszUserName, c->dwUserNameLength) &&
         CopyPart(parsed.password, c->lpszPassword, c->dwPasswordLength) &&
         CopyPart(path, c->lpszUrlPath, c->dwUrlPathLength) &&
         CopyPart(parsed.extra, c->lpszExtraInfo, c->dwExtraInfoLength);
}

HINTERNET InternetOpenUrlA(HINTERNET session, LPCSTR url, LPCSTR headers, DWORD length, DWORD flags, DWORD_PTR context) {
  return OpenUrl(session, Narrow(url), HeaderBlock(headers, length), flags, context);
}

HINTERNET InternetOpenUrlW(HINTERNET session, LPCWSTR url, LPCWSTR headers, DWORD length, DWORD flags, DWORD_PTR context) {
  return OpenUrl(session, Narrow(url), HeaderBlock(headers, length), flags, context);
}

INTERNET_STATUS_CALLBACK InternetSetStatusCallbackA(HINTERNET h, INTERNET_STATUS_CALLBACK callback) {
  InternetHandle* handle = Lookup(h, {HandleKind::Session, HandleKind::Connection, HandleKind::Request});
  if (!handle) return INTERNET_INVALID_STATUS_CALLBACK;
  INTERNET_STATUS_CALLBACK previous = handle->settings.callback;
  handle->settings.callback = callback;
  return previous;
}

DWORD InternetErrorDlg(HWND, HINTERNET, DWORD, DWORD, LPVOID*) { return ERROR_CANCELLED; }

BOOL InternetCloseHandle(HINTERNET h) {
  InternetHandle* handle = static_cast<InternetHandle*>(h);
  {
    std::lock_guard<plat::Lock> lock(g_handlesLock);
    if (!h || !g_handles.erase(handle)) return Fail(ERROR_INVALID_HANDLE);
  }
  delete handle;
  return TRUE;
}
