#include "EngineSocketAbort.h"

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>

#include "platform/net/TransferAbort.h"
#include "platform/win/UiThreadRule.h"

namespace svc {
namespace {

using Clock = std::chrono::steady_clock;
using Receive = std::size_t (*)(struct soap*, char*, std::size_t);

constexpr int kSliceMs = 50;

// The engine's own receive, the same function for every context.
std::atomic<Receive> g_engineReceive{nullptr};

// The engine's receive time-out: positive seconds, negative microseconds, 0 none.
bool Deadline(const struct soap* s, Clock::time_point& at) {
  if (s->recv_timeout == 0) return false;
  const auto span = s->recv_timeout > 0 ? std::chrono::microseconds(std::chrono::seconds(s->recv_timeout))
                                        : std::chrono::microseconds(-static_cast<long long>(s->recv_timeout));
  at = Clock::now() + span;
  return true;
}

std::size_t AbortableReceive(struct soap* s, char* buffer, std::size_t length) {
  const Receive engine = g_engineReceive.load();
  // The answer is the server's to give: never the UI thread's wait.
  if (plat::rules::WaitBreaksRule(-1))
    plat::rules::ReportUiThreadWait(std::string("a service call: the answer to ") + (s->action ? s->action : "a SOAP request") +
                                    " at " + s->endpoint);
  // A secure line may hold decrypted bytes the socket no longer shows: the engine waits itself.
  if (soap_valid_socket(s->socket) && !s->ssl) {
    Clock::time_point deadline;
    const bool limited = Deadline(s, deadline);
    for (;;) {
      if (plat::net::TransferAborted()) {
        s->errnum = ECANCELED;
        return 0;
      }
      pollfd waiting{s->socket, POLLIN, 0};
      // Readable, closed or failed: the engine reads and tells which.
      if (::poll(&waiting, 1, kSliceMs) != 0) break;
      if (limited && Clock::now() >= deadline) {
        s->errnum = 0;  // the engine's reading of a time-out
        return 0;
      }
    }
  }
  return engine(s, buffer, length);
}

}  // namespace

void WatchEngineSocket(struct soap* s) {
  if (s->frecv == &AbortableReceive) return;
  Receive expected = nullptr;
  g_engineReceive.compare_exchange_strong(expected, s->frecv);
  s->frecv = &AbortableReceive;
}

}  // namespace svc
