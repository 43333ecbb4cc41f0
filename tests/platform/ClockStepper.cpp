// A program that publishes its clock, held, at the path it is given: it prints
// "published T", then steps its clock by N for each line "step N" on its input and prints
// "stepped T". It ends at the end of its input, or when it is killed.
#include <cstdint>
#include <cstdio>

#include "platform/win/Clock.h"
#include "platform/win/SharedClock.h"

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc != 2) {
    std::fprintf(stderr, "usage: clock_stepper PATH\n");
    return 2;
  }
  plat::ClockHold held;
  plat::ClockPublisher publisher(argv[1]);
  if (!publisher.Ok()) {
    std::printf("failed %s\n", publisher.Error().c_str());
    return 1;
  }
  std::printf("published %llu\n", static_cast<unsigned long long>(plat::ProgramMilliseconds()));
  char line[64];
  while (std::fgets(line, sizeof line, stdin)) {
    long long step = 0;
    if (std::sscanf(line, "step %lld", &step) != 1) continue;
    plat::StepClock(step);
    std::printf("stepped %llu\n", static_cast<unsigned long long>(plat::ProgramMilliseconds()));
  }
  return 0;
}
