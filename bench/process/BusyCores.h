#pragma once
// Keeps every online core but one busy while it lives: one process spinning at normal
// priority on each, so a benchmark measures "with the other cores busy" whatever else the
// machine runs. The spinners end with it, and with the benchmark if that dies first.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace bench {

class BusyCores {
 public:
  BusyCores() {
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    for (long i = 1; i < cores; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (;;) __asm__ __volatile__("");  // the compiler keeps the loop
      }
      if (pid > 0) spinners_.push_back(pid);
    }
  }
  ~BusyCores() {
    for (pid_t pid : spinners_) ::kill(pid, SIGKILL);
    for (pid_t pid : spinners_) ::waitpid(pid, nullptr, 0);
  }
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;

  int Count() const { return static_cast<int>(spinners_.size()); }

 private:
  std::vector<pid_t> spinners_;
};

}  // namespace bench
