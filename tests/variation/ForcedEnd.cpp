#include "ForcedEnd.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace {

std::mutex g_lock;
std::string g_say;  // under g_lock

}  // namespace

namespace variation {

void OnForcedEnd(std::string whatToSay) {
  std::lock_guard guard(g_lock);
  g_say = std::move(whatToSay);
}

}  // namespace variation

// The linker hands every call of _Exit in the run's program here (-Wl,--wrap=_Exit); the
// other programs that link the run never call it.
extern "C" [[noreturn]] void __wrap__Exit(int status) {
  std::string say;
  // The forced end may come while the thread that set the text holds the lock: it waits
  // for nobody.
  if (g_lock.try_lock()) {
    say = g_say;
    g_lock.unlock();
  }
  std::fflush(stdout);
  // Beside the run's output, and where a death test reads.
  for (std::FILE* out : {stdout, stderr}) {
    std::fprintf(out,
                 "\nthe client ended the process by force (_Exit(%d)): a worker outlasted the wait of its exit, "
                 "which must end within its time\n%s\n",
                 status, say.c_str());
    std::fflush(out);
  }
  ::_exit(status == 0 ? 1 : status);
}
