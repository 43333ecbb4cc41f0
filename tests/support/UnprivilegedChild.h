#pragma once
// Runs a device open in a child that has dropped to an unprivileged user, collecting
// what the device layer says through its diagnostic sink. Only for root; fork without
// running threads (the child may allocate).
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/dev/SerialLine.h"

namespace testing_support {

struct ChildOutcome {
  int exitCode = -1;  // the body's true is 0, false 1; 2: the user could not be changed
  std::string said;   // the diagnostics, in order
};

template <class Body>
ChildOutcome RunAsNobody(Body body) {
  ChildOutcome outcome;
  int out[2];
  if (::pipe(out) != 0) return outcome;
  const pid_t child = ::fork();
  if (child == 0) {
    static int sink = out[1];
    plat::dev::SetDiagnosticSink(
        [](const std::string& line) { [[maybe_unused]] auto n = ::write(sink, line.data(), line.size()); });
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(body() ? 0 : 1);
  }
  ::close(out[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) outcome.said.append(buffer, n);
  ::close(out[0]);
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  return outcome;
}

}  // namespace testing_support
