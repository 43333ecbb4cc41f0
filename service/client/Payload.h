#pragma once
// The single-text SOAP operations: a small XML payload goes out in "in0", an XML answer
// comes back in "out". Builders, the exchange through a fresh proxy per call and the
// answer reader are shared by every service class of the library.
#include <cstddef>
#include <memory>
#include <string>

#include "GixRecords.h"

class XmlDocument;

namespace zolvi {

// Builds one payload document: the root element, then the children in call order. The
// time for "sequenceID" is taken when the builder is made.
class Payload {
 public:
  explicit Payload(const wchar_t* root);
  ~Payload();
  Payload(const Payload&) = delete;
  Payload& operator=(const Payload&) = delete;

  // A narrow text of the ANSI code page; a null, empty or unconvertible text gives an
  // empty element.
  Payload& Text(const wchar_t* name, const char* narrow);
  Payload& Text(const wchar_t* name, const std::string& narrow) { return Text(name, narrow.c_str()); }
  // A wide text written as it is.
  Payload& Wide(const wchar_t* name, const wchar_t* value);
  Payload& Number(const wchar_t* name, int value);
  // An empty child that the following fields go into, until Leave().
  Payload& Enter(const wchar_t* name);
  Payload& Leave();

  // The common fields.
  Payload& ClientVersion() { return Text(L"clientvison", "6.5.3"); }
  Payload& Command(const char* command) { return Text(L"commond", command); }
  Payload& DeviceType(const MachineInfo& info);
  Payload& DeviceSerial(const MachineInfo& info, bool base64);
  Payload& ReqServiceType() { return Text(L"reqservicetype", "0"); }
  Payload& SequenceId() { return Text(L"sequenceID", sequenceId_); }

  std::wstring Doc() const;

 private:
  std::unique_ptr<XmlDocument> doc_;
  std::string sequenceId_;
};

// Base64 of a narrow text over its length.
std::string Base64Text(const char* text);
// An account text: converted to the ANSI code page (at most kAccountTextBytes, cut at a
// character boundary), then Base64.
std::string AccountText(const wchar_t* text);
// The computer's standard offset from UTC in whole hours, truncated toward zero.
int ComputerTimeZoneHours();

// Reads the fields of an answer document. Each field is looked up in a freshly parsed
// document; a destination whose element is missing keeps its value.
class AnswerReader {
 public:
  explicit AnswerReader(std::wstring answer) : answer_(std::move(answer)) {}
  // True when the element was there.
  bool Int(const wchar_t* name, int& out) const;
  // "respMsg": Base64-decoded, copied up to its first NUL.
  void Message(char* buffer, std::size_t capacity) const { Decoded(L"respMsg", buffer, capacity); }
  // A Base64 field: decoded, copied up to its first NUL.
  void Decoded(const wchar_t* name, char* buffer, std::size_t capacity) const;
  void Text(const wchar_t* name, char* buffer, std::size_t capacity) const;
  template <std::size_t N>
  void Text(const wchar_t* name, char (&field)[N]) const {
    Text(name, field, N);
  }

 private:
  bool Find(const wchar_t* name, std::wstring& text) const;
  std::wstring answer_;
};

// What came back from one SOAP call.
struct SoapAnswer {
  int result = -1;
  bool hasOut = false;  // "out" was not null
  std::wstring out;
};

// One call through a fresh proxy: the payload goes into "in0" as a narrow text of the
// ANSI code page, "out" comes back converted to wide text. Destroyed in the order
// response, request, proxy.
std::string PayloadToNarrow(const std::wstring& payload);
std::wstring AnswerToWide(const char* out);

// Leaves the proxy as its start-up made it.
struct KeepProxySettings {
  template <class Proxy>
  void operator()(Proxy&) const {}
};

template <class Proxy, class Request, class Response, class Setup = KeepProxySettings>
SoapAnswer Exchange(int (Proxy::*operation)(Request*, Response*), const std::wstring& payload, Setup setup = {}) {
  std::string in0 = PayloadToNarrow(payload);
  SoapAnswer answer;
  Proxy proxy;
  setup(proxy);
  Request request;
  Response response;
  request.in0 = in0.data();
  answer.result = (proxy.*operation)(&request, &response);
  if (answer.result == 0 && response.out) {
    answer.hasOut = true;
    answer.out = AnswerToWide(response.out);
  }
  return answer;
}

// The common wrapper: `build` makes the payload; no answer text (a failed call, a null or
// empty "out") gives false; otherwise `read` takes the answer and the result is true. A
// std::exception anywhere gives false. The registration operations also read an empty
// answer (emptyAnswerCounts).
template <class Proxy, class Request, class Response, class Build, class Read>
bool PayloadCall(int (Proxy::*operation)(Request*, Response*), Build build, Read read,
                 bool emptyAnswerCounts = false) {
  try {
    const SoapAnswer answer = Exchange(operation, build());
    if (answer.result != 0 || !answer.hasOut) return false;
    if (answer.out.empty() && !emptyAnswerCounts) return false;
    read(answer.out);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace zolvi
