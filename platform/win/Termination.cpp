#include "platform/win/Termination.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace plat {
namespace {
// The thread that waits for the signals, once it runs.
std::atomic<bool> g_waiting{false};
pthread_t g_waiter;
}  // namespace

bool OnTerminationRequest(std::function<void()> onRequest) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return false;
  try {
    std::thread([set, onRequest = std::move(onRequest)] {
      g_waiter = pthread_self();
      g_waiting = true;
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

void RequestTermination() {
  // To the waiting thread itself: a thread started before the signals were blocked would
  // take a signal sent to the process and end it at once.
  if (g_waiting) pthread_kill(g_waiter, SIGHUP);
  else kill(getpid(), SIGHUP);
}

}  // namespace plat
