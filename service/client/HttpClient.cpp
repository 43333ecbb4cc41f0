/*
 * Sends a form-encoded POST through a session opened for that one call and reduces the outcome to
 * the Result codes. The time-out is read when Post starts, so SetTimeOut has to come before it.
 * Clients are handed out from a process-wide list that keeps them alive, and two small helpers
 * convert between the code pages used around the requests.
 */
#include "HttpClient.h"

#include <memory>
#include <mutex>
#include <vector>

#include "platform/net/AfxInet.h"
#include "platform/win/CodePage.h"
#include "platform/win/Lock.h"

namespace {

constexpr wchar_t kAgent[] = L"GIX_CTRL";
constexpr wchar_t kFormHeader[] = L"Content-Type: application/x-www-form-urlencoded;charset=utf-8";
// One less than the read buffer, leaving room for the terminator added after each read.
constexpr unsigned kChunk = 1023;

// lastError is written only for errors without a Result of their own; for the other two it keeps
// the caller's value.
int MapInternetError(DWORD error, unsigned short& lastError) {
  if (error == ERROR_INTERNET_TIMEOUT) return CHttpClient::kTimeout;
  if (error == ERROR_INTERNET_CANNOT_CONNECT) return CHttpClient::kCannotConnect;
  lastError = static_cast<unsigned short>(error & 0xFFFF);
  return CHttpClient::kOtherError;
}

}  // namespace

int CHttpClient::Post(HttpTarget target, std::string body, int* status, std::string& reply,
                      unsigned short& lastError) {
  // Set before anything can fail, so every early return leaves 0.
  if (status) *status = 0;
  CInternetSession session(kAgent, 1, PRE_CONFIG_INTERNET_ACCESS, nullptr, nullptr, 0);
  // The limit applies to connecting, sending and receiving separately, so a whole call can take
  // longer than m_timeout.
  session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, static_cast<DWORD>(m_timeout));
  session.SetOption(INTERNET_OPTION_DATA_SEND_TIMEOUT, static_cast<DWORD>(m_timeout));
  session.SetOption(INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, static_cast<DWORD>(m_timeout));
  session.SetOption(INTERNET_OPTION_CONNECT_RETRIES, 1);

  // Declared after the session and in this order so that an early return destroys the request
  // first, then the connection, then the session.
  std::unique_ptr<CHttpConnection> connection;
  std::unique_ptr<CHttpFile> file;
  int result = kCompleted;
  try {
    const std::wstring host = plat::GbkToWide(target.host);
    connection.reset(session.GetHttpConnection(host.c_str(), static_cast<INTERNET_PORT>(target.port)));
    if (!connection) return kNoConnection;
    const std::wstring path = plat::GbkToWide(target.path);
    file.reset(connection->OpenRequest(HTTP_VERB_POST, path.c_str(), nullptr, 1, nullptr, nullptr,
                                       INTERNET_FLAG_EXISTING_CONNECT));
    if (!file) return kCannotConnect;
    file->SendRequest(kFormHeader, static_cast<DWORD>(wcslen(kFormHeader)), body.data(),
                      static_cast<DWORD>(body.size()));
    if (status) {
      DWORD code = 0;
      if (file->QueryInfoStatusCode(code)) *status = static_cast<int>(code);
    }
    char chunk[kChunk + 1];
    // Data goes to reply as it arrives. If a later read throws, the part already received stays
    // there, so callers must check the result before using it.
    for (UINT n; (n = file->Read(chunk, kChunk)) > 0;) {
      chunk[n] = '\0';
      reply.append(chunk);  // as text: a NUL ends what the chunk contributes
    }
  } catch (CInternetException* failure) {
    result = MapInternetError(failure->m_dwError, lastError);
    // MFC throws this exception as a pointer, and the handler has to release it through Delete.
    failure->Delete();
  }
  // Reached after a caught error as well, when either object may not have been created yet.
  if (file) file->Close();
  if (connection) connection->Close();
  session.Close();
  return result;
}

CHttpClient* NewProcessHttpClient() {
  // Kept reachable, never destroyed: a worker that is not joined may still post during exit.
  static plat::Lock lock;
  static auto* clients = new std::vector<CHttpClient*>();
  // Held through the return as well, so that back() yields the client just added and not one from
  // another thread.
  std::lock_guard<plat::Lock> guard(lock);
  clients->push_back(new CHttpClient());
  return clients->back();
}

std::wstring NarrowToWideChs(const std::string& text) { return plat::GbkToWide(text); }

void Utf8ToAnsiInPlace(std::string& text) { text = plat::Utf8ToGbk(text); }
