#pragma once
// Runs a body in a forked child that has dropped to the unprivileged user "nobody", as a
// user without root rights meets files and devices. Only for root; fork without running
// threads (the child may allocate).
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

constexpr uid_t kNobody = 65534;

// The child's exit code: 0 when the body returned true, 1 when false, 2 when the user
// could not be changed; -1 when the child did not end normally. `prepare` runs in the
// child before the user changes.
template <class Body, class Prepare>
int RunAsNobody(Body body, Prepare prepare) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    prepare();
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
