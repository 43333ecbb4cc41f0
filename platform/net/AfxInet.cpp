/*
 * Wraps internet handles in objects that close them: a session opens connections, a connection
 * opens requests, and a request is sent, then queried and read. Failing to open a session or
 * connection, to send or to read throws, while the other calls report failure by their return
 * value. No object keeps a pointer to its parent, so the caller must see to it that session and
 * connection outlive the requests made from them.
 */
#include "platform/net/AfxInet.h"

#include <errno.h>

#include <cstring>

#include "platform/net/InternetUrl.h"
#include "platform/win/CodePage.h"

namespace {

// Call this straight after the failing call, before anything else can change the last error. It
// throws a pointer, so handlers must catch CInternetException*.
[[noreturn]] void ThrowLastError(DWORD_PTR context) {
  auto* e = new CInternetException(GetLastError());
  e->m_dwContext = context;
  throw e;
}

std::wstring ProgramName() { return plat::Utf8ToWide(program_invocation_short_name); }

}  // namespace

// Cuts the text to size - 1 characters and always terminates it: with size 8, at most 7 characters
// are copied. The early return for size 0 also keeps size - 1 from wrapping round. A code without
// a text still succeeds, with its number in the message.
BOOL CInternetException::GetErrorMessage(LPTSTR text, UINT size, PUINT helpContext) const {
  if (helpContext) *helpContext = 0;
  if (!text || size == 0) return FALSE;
  const char* message = plat::net::InternetErrorText(m_dwError);
  std::wstring wide = message ? plat::Utf8ToWide(message) : L"Unknown internet error " + std::to_wstring(m_dwError);
  std::size_t n = std::min<std::size_t>(wide.size(), size - 1);
  std::wmemcpy(text, wide.c_str(), n);
  text[n] = L'\0';
  return TRUE;
}

CInternetSession::CInternetSession(LPCTSTR agent, DWORD_PTR context, DWORD accessType, LPCTSTR proxyName,
                                   LPCTSTR proxyBypass, DWORD flags)
    : m_dwContext(context) {
  std::wstring name = agent ? std::wstring(agent) : ProgramName();
  m_hSession = InternetOpenW(name.c_str(), accessType, proxyName, proxyBypass, flags);
  // A throw here means the destructor will not run, but there is no handle to close yet.
  if (!m_hSession) ThrowLastError(context);
}

// Within a destructor the virtual call reaches this class's Close, not an override, so a derived
// class must clean up in its own destructor.
CInternetSession::~CInternetSession() { Close(); }

void CInternetSession::Close() {
  if (m_hSession) InternetCloseHandle(m_hSession);
  // Clearing the handle makes a second Close harmless, such as the destructor's after an explicit
  // one.
  m_hSession = nullptr;
}

// The value is passed as a DWORD by address, so this suits only options of that type. The last
// parameter is ignored.
BOOL CInternetSession::SetOption(DWORD option, DWORD value, DWORD) {
  return InternetSetOptionW(m_hSession, option, &value, sizeof value);
}

CHttpConnection* CInternetSession::GetHttpConnection(LPCTSTR server, INTERNET_PORT port, LPCTSTR user,
                                                     LPCTSTR password) {
  return GetHttpConnection(server, 0, port, user, password);
}

CHttpConnection* CInternetSession::GetHttpConnection(LPCTSTR server, DWORD flags, INTERNET_PORT port, LPCTSTR user,
                                                     LPCTSTR password) {
  HINTERNET connection =
      InternetConnectW(m_hSession, server, port, user, password, INTERNET_SERVICE_HTTP, flags, m_dwContext);
  if (!connection) ThrowLastError(m_dwContext);
  // The flags given here stay with the connection, and OpenRequest adds them to those of every
  // request. A request can add flags but not take these away.
  return new CHttpConnection(this, connection, flags, m_dwContext);
}

CHttpConnection::CHttpConnection(CInternetSession*, HINTERNET connection, DWORD flags, DWORD_PTR context)
    : m_hConnection(connection), m_dwFlags(flags), m_dwContext(context) {}

CHttpConnection::~CHttpConnection() { Close(); }

void CHttpConnection::Close() {
  if (m_hConnection) InternetCloseHandle(m_hConnection);
  m_hConnection = nullptr;
}

CHttpFile* CHttpConnection::OpenRequest(LPCTSTR verb, LPCTSTR object, LPCTSTR referrer, DWORD_PTR context,
                                        LPCTSTR* acceptTypes, LPCTSTR version, DWORD flags) {
  HINTERNET request =
      HttpOpenRequestW(m_hConnection, verb, object, version, referrer, acceptTypes, flags | m_dwFlags, context);
  return request ? new CHttpFile(request, context) : nullptr;
}

// The verb number indexes the table, so its order must match the HTTP_VERB_ values: 1 gives GET.
// The range check guards the index and sets the last error that callers look up after a null
// result.
CHttpFile* CHttpConnection::OpenRequest(int verb, LPCTSTR object, LPCTSTR referrer, DWORD_PTR context,
                                        LPCTSTR* acceptTypes, LPCTSTR version, DWORD flags) {
  static const wchar_t* const kVerbs[] = {L"POST", L"GET", L"HEAD"};
  if (verb < HTTP_VERB_POST || verb > HTTP_VERB_HEAD) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return OpenRequest(kVerbs[verb], object, referrer, context, acceptTypes, version, flags);
}

CHttpFile::CHttpFile(HINTERNET request, DWORD_PTR context) : m_hFile(request), m_dwContext(context) {}

CHttpFile::~CHttpFile() { Close(); }

void CHttpFile::Close() {
  if (m_hFile) InternetCloseHandle(m_hFile);
  m_hFile = nullptr;
}

BOOL CHttpFile::AddRequestHeaders(LPCTSTR headers, DWORD modifiers, int length) {
  return HttpAddRequestHeadersW(m_hFile, headers, length < 0 ? static_cast<DWORD>(-1) : static_cast<DWORD>(length),
                                modifiers);
}

BOOL CHttpFile::SendRequest(LPCTSTR headers, DWORD headersLength, LPVOID optional, DWORD optionalLength) {
  // Headers given without a length are counted up to their terminator, which -1 asks for.
  if (headers && headersLength == 0) headersLength = static_cast<DWORD>(-1);
  if (!HttpSendRequestW(m_hFile, headers, headersLength, optional, optionalLength)) ThrowLastError(m_dwContext);
  return TRUE;
}

BOOL CHttpFile::SendRequest(const CString& headers, LPVOID optional, DWORD optionalLength) {
  return SendRequest(headers.GetString(), static_cast<DWORD>(headers.GetLength()), optional, optionalLength);
}

BOOL CHttpFile::QueryInfoStatusCode(DWORD& status) const {
  DWORD length = sizeof status;
  return HttpQueryInfoW(m_hFile, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr);
}

BOOL CHttpFile::QueryInfo(DWORD level, DWORD& value, LPDWORD index) const {
  DWORD length = sizeof value;
  return HttpQueryInfoW(m_hFile, level | HTTP_QUERY_FLAG_NUMBER, &value, &length, index);
}

// Asks twice: first without a buffer, where ERROR_INSUFFICIENT_BUFFER is the expected answer and
// `length` becomes the size needed, then for the text. Lengths are in bytes: with a four-byte
// wchar_t, 40 bytes make 10 characters, and one more is kept spare.
BOOL CHttpFile::QueryInfo(DWORD level, CString& text, LPDWORD index) const {
  DWORD length = 0;
  if (HttpQueryInfoW(m_hFile, level, nullptr, &length, index)) return TRUE;
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return FALSE;
  std::wstring buffer(length / sizeof(wchar_t) + 1, L'\0');
  if (!HttpQueryInfoW(m_hFile, level, buffer.data(), &length, index)) return FALSE;
  buffer.resize(length / sizeof(wchar_t));
  text = buffer.c_str();
  return TRUE;
}

UINT CHttpFile::Read(void* buffer, UINT count) {
  DWORD read = 0;
  if (!InternetReadFile(m_hFile, buffer, count, &read)) ThrowLastError(m_dwContext);
  return read;
}

// On failure the service type is AFX_INET_SERVICE_UNK and the other outputs keep their old values.
BOOL AfxParseURL(LPCTSTR url, DWORD& serviceType, CString& server, CString& object, INTERNET_PORT& port) {
  serviceType = AFX_INET_SERVICE_UNK;
  if (!url) return FALSE;
  plat::net::ParsedUrl parsed;
  if (plat::net::ParseUrl(plat::WideToUtf8(url), parsed) != plat::net::UrlError::None) return FALSE;
  serviceType = parsed.secure ? AFX_INET_SERVICE_HTTPS : AFX_INET_SERVICE_HTTP;
  server = plat::Utf8ToWide(parsed.host).c_str();
  object = plat::Utf8ToWide(parsed.path + parsed.extra).c_str();
  port = parsed.port;
  return TRUE;
}
