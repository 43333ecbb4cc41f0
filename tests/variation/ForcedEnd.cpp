#include "ForcedEnd.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace {

std::mutex g_lock;
std::string g_before, g_after;  // under g_lock

}  // namespace

namespace variation {

void OnForcedEnd(std::string before, std::string after) {
  std::lock_guard guard(g_lock);
  g_before = std::move(before);
  g_after = std::move(after);
}

}  // namespace variation

// The linker hands every call of _Exit in the run's program here (-Wl,--wrap=_Exit); the
// other programs that link the run never call it.
extern "C" [[noreturn]] void __wrap__Exit(int status) {
  std::string before, after;
  // The forced end may come while the thread that set the texts holds the lock: it waits
  // for nobody.
  if (g_lock.try_lock()) {
    before = g_before;
    after = g_after;
    g_lock.unlock();
  }
  // After the run's output so far; on standard error, where a death test reads.
  std::fflush(stdout);
  std::fprintf(stderr,
               "\n%s\n  - the client ended the process by force (_Exit(%d)): a worker outlasted the wait of its "
               "exit, which must end within its time\n%s\n",
               before.c_str(), status, after.c_str());
  std::fflush(stderr);
  ::_exit(status == 0 ? 1 : status);
}
