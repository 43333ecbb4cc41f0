#pragma once
// Keeps busy every core the benchmark may run on but one: one process spinning at normal
// priority for each, so a benchmark measures "with the other cores busy" whatever else
// the machine runs. The cores are those of its affinity (what taskset or a container
// gives it), not every core the machine has: spinners beyond them would only queue on
// the benchmark's own. The spinners end with it, and with the benchmark if that dies
// first.
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace bench {

class BusyCores {
 public:
  BusyCores() {
    const pid_t benchmark = ::getpid();
    for (int i = 1; i < UsableCores(); ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The benchmark may have gone before the line above took effect.
        if (::getppid() != benchmark) ::_exit(0);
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

  // The cores the calling thread may run on.
  static int UsableCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
    return CPU_COUNT(&allowed);
  }
  int Count() const { return static_cast<int>(spinners_.size()); }
  const std::vector<pid_t>& Pids() const { return spinners_; }

 private:
  std::vector<pid_t> spinners_;
};

}  // namespace bench
