#pragma once
// Runs a device open in a child that has dropped to an unprivileged user, collecting
// what the device layer says through its diagnostic sink.
#include <unistd.h>

#include <string>

#include "platform/dev/SerialLine.h"
#include "tests/support/Unprivileged.h"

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
  outcome.exitCode = RunAsNobody(body, [&] {
    static int sink = out[1];
    plat::dev::SetDiagnosticSink(
        [](const std::string& line) { [[maybe_unused]] auto n = ::write(sink, line.data(), line.size()); });
  });
  ::close(out[1]);
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) outcome.said.append(buffer, n);
  ::close(out[0]);
  return outcome;
}

}  // namespace testing_support
