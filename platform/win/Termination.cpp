#include "platform/win/Termination.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace plat {

bool OnTerminationRequest(std::function<void()> onRequest) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return false;
  try {
    std::thread([set, onRequest = std::move(onRequest)] {
      int signal = 0;
      bool asked = false;
      for (;;) {
        if (sigwait(&set, &signal) != 0) continue;
        if (asked) std::_Exit(128 + signal);
        asked = true;
        if (onRequest) onRequest();
      }
    }).detach();
  } catch (...) {
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return false;
  }
  return true;
}

}  // namespace plat
