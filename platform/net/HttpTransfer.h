#pragma once
// One HTTP exchange on libcurl, shaped the way the internet API hands it out: Start()
// sends the request and returns once the final response's head is in; Read() then pulls
// the body piece by piece. The transfer runs on the caller's thread inside these calls
// (curl multi interface), so connect, send and receive time-outs are checked apart:
// libcurl's own CURLOPT_TIMEOUT_MS would cap the whole transfer instead. A transfer whose
// thread is told to end (TransferAbort.h) stops within one poll slice.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat::net {

// Failures as the internet API reports them (its error numbers live in WinInet.h).
enum class Failure {
  None,
  Timeout,
  NameNotResolved,
  CannotConnect,
  ConnectionReset,
  InvalidResponse,
  InvalidUrl,
  InvalidRequest,
  RedirectToSecure,
  RedirectToPlain,
  RedirectFailed,
  CertDateInvalid,
  CertNameInvalid,
  CertAuthorityInvalid,
  SecureFailure,
  OutOfMemory,
  Internal,
  Aborted,  // the thread's transfers were told to end (TransferAbort.h)
};

// Program time: the idle limits of sending and receiving follow a held clock.
struct TransferTimeouts {
  std::chrono::milliseconds connect{60000};
  std::chrono::milliseconds send{60000};
  std::chrono::milliseconds receive{60000};
};

struct TransferRequest {
  std::string method = "GET";
  bool secure = false;
  std::string host;
  std::uint16_t port = 0;         // 0: the scheme's default
  std::string object = "/";       // path and query, sent as given
  std::vector<std::string> headers;  // "Name: value" lines
  std::string body;
  std::string userAgent;
  std::string proxy;              // "host:port", empty for a direct connection
  bool followRedirects = true;
  TransferTimeouts timeouts;
};

// Progress events for the status callback of the internet API.
enum class TransferEvent { ResolvingName, RequestSent, ConnectionClosed };

class HttpTransfer {
 public:
  using EventSink = std::function<void(TransferEvent, const std::string& text, std::uint64_t bytes)>;

  HttpTransfer();
  ~HttpTransfer();
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  void SetEventSink(EventSink sink);

  // Sends the request and waits for the head of the final response.
  Failure Start(const TransferRequest& request);

  int Status() const;
  const std::string& StatusText() const;
  const std::string& HttpVersion() const;
  // Status line and header lines, each ended by CR LF, then one more CR LF.
  std::string RawResponseHead() const;
  // Value of the first response header of that name (any case); false when absent.
  bool ResponseHeader(const std::string& name, std::string& value) const;
  // Head of the last request sent, CR LF lines and the blank line; empty before one went out.
  std::string RawRequestHead() const;

  // Copies up to `capacity` body bytes; 0 with Failure::None at the end of the body.
  Failure Read(void* buffer, std::size_t capacity, std::size_t& got);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat::net
