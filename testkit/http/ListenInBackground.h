#pragma once
// Starts an httplib server's accept loop on a thread of its own, once the server is bound.
#include <httplib.h>

#include <chrono>
#include <thread>

namespace testkit {

// Returns once the server accepts: its stop() does nothing until the accept loop runs, so a
// server stopped early would hang in its owner's end.
inline std::thread ListenInBackground(httplib::Server& server) {
  std::thread loop([&server] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return loop;
}

}  // namespace testkit
