#pragma once
// What the blood-pressure, scale, glucose and public clients share on top of the payload
// convention: the stricter wrapper, the bind-query decoding, the readers of the answers
// that several services give alike and the reading lists' time texts.
#include <cstddef>
#include <functional>
#include <string>

#include "Payload.h"
#include "ServiceProxies.h"

namespace zolvi {

// The services' 30 s on every phase of the proxy's SOAP context.
struct ServiceTimeouts {
  template <class Proxy>
  void operator()(Proxy& proxy) const {
    const int seconds = svc::EngineTimeout(svc::kServiceTimeoutSeconds);
    proxy.recv_timeout = seconds;
    proxy.send_timeout = seconds;
    proxy.connect_timeout = seconds;
    proxy.accept_timeout = seconds;
  }
};

// One single-text call. No answer text (failed call, null or empty "out") is false;
// otherwise the reader decides, and every reader here answers false for an answer that
// carries no "resultCode": the service did not say it took the request.
template <class Proxy, class Request, class Response, class Build, class Read, class Setup = KeepProxySettings>
bool AnsweredCall(int (Proxy::*operation)(Request*, Response*), Build build, Read read, Setup setup = {}) {
  try {
    const SoapAnswer answer = Exchange(operation, build(), setup);
    if (answer.result != 0 || !answer.hasOut || answer.out.empty()) return false;
    return read(answer.out);
  } catch (const std::exception&) {
    return false;
  }
}

// The bind queries' answers are Base64 of a document in the Chinese code page.
std::wstring DecodeBindQueryAnswer(const std::wstring& answer);

// "resultCode" into code, "respMsg" into message; false without "resultCode".
bool ReadCodeAndMessage(const std::wstring& answer, char* message, int& code);
// The auto-login answers: also "loginurl".
bool ReadLoginAnswer(const std::wstring& answer, char* loginUrl, char* message, int& code);
// The upload answers: also "url" and "hmsurl"; true only for result code 0.
bool ReadUploadAnswer(const std::wstring& answer, char* url, char* hmsUrl, char* message, int& code);

// The children of one list element of a bind-query answer. Each child is looked up
// from the list element's start, so their order does not matter.
class ListEntry {
 public:
  virtual ~ListEntry() = default;
  virtual void Int(const wchar_t* name, std::int32_t& out) const = 0;
  virtual void Text(const wchar_t* name, char* buffer, std::size_t capacity) const = 0;
  virtual void Decoded(const wchar_t* name, char* buffer, std::size_t capacity) const = 0;
};

// Calls `read` for the first `capacity` elements named `listName` under the root, in
// document order, and returns how many it read.
int ForEachListEntry(const std::wstring& document, const wchar_t* listName, int capacity,
                     const std::function<void(int index, const ListEntry& entry)>& read);

// The eight children of a blood or scale bind-query list element.
template <class Info>
int ReadBindEntries(const std::wstring& document, const wchar_t* listName, Info* infos, int capacity) {
  if (!infos) return 0;
  return ForEachListEntry(document, listName, capacity, [infos](int i, const ListEntry& entry) {
    Info& info = infos[i];
    info.Init();
    entry.Text(L"accessToken", info.accessToken, sizeof info.accessToken);
    entry.Int(L"existhealthserve", info.existhealthserve);
    entry.Int(L"lastdataid", info.lastdataid);
    entry.Text(L"lastuploadtime", info.lastuploadtime, sizeof info.lastuploadtime);
    entry.Decoded(L"nickname", info.nickname, sizeof info.nickname);
    entry.Text(L"servertime", info.servertime, sizeof info.servertime);
    entry.Int(L"userid", info.userid);
    entry.Int(L"usernum", info.usernum);
  });
}

// "%s %s" of a reading's date and time fields in a 64-byte text.
std::string RecordTime(const char (&date)[32], const char (&time)[32]);

}  // namespace zolvi
