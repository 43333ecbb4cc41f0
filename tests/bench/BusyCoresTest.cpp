// The spinners of a benchmark's --busy: one for each core the benchmark may use but one
// (its affinity, as taskset gives it), however many the machine has online, each free to
// run wherever the benchmark may, and gone with the object.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "BusyCores.h"
#include "tests/support/Eventually.h"

namespace {

std::vector<int> AllowedCores(pid_t pid) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cores;
  if (sched_getaffinity(pid, sizeof set, &set) != 0) return cores;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cores.push_back(c);
  return cores;
}

// The state letter of /proc/<pid>/stat ('R' running or ready to), 0 when it is gone.
char StateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(')');
  return end == std::string::npos || end + 2 >= text.size() ? 0 : text[end + 2];
}

// Puts the calling thread (and what it forks) on `cores` for the object's span.
class Pinned {
 public:
  explicit Pinned(const std::vector<int>& cores) : before_(AllowedCores(0)) { Set(cores); }
  ~Pinned() { Set(before_); }
  Pinned(const Pinned&) = delete;
  Pinned& operator=(const Pinned&) = delete;

 private:
  static void Set(const std::vector<int>& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cores) CPU_SET(c, &set);
    EXPECT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
  }
  std::vector<int> before_;
};

TEST(BusyCores, OneSpinnerForEachCoreOfTheAffinityButOne) {
  const std::vector<int> usable = AllowedCores(0);
  ASSERT_FALSE(usable.empty());
  std::vector<size_t> sizes{1, 2, 3, usable.size()};
  sizes.erase(std::remove_if(sizes.begin(), sizes.end(), [&](size_t n) { return n > usable.size(); }), sizes.end());
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  for (size_t size : sizes) {
    const std::vector<int> cores(usable.begin(), usable.begin() + static_cast<long>(size));
    SCOPED_TRACE(std::to_string(size) + " of the " + std::to_string(usable.size()) + " cores the test may use");
    std::vector<pid_t> spinners;
    {
      Pinned pinned(cores);
      bench::BusyCores busy;
      EXPECT_EQ(bench::BusyCores::UsableCores(), static_cast<int>(size));
      EXPECT_EQ(busy.Count(), static_cast<int>(size) - 1);
      spinners = busy.Pids();
      for (pid_t pid : spinners) {
        EXPECT_EQ(AllowedCores(pid), cores) << "spinner " << pid;
        EXPECT_TRUE(testing_support::Eventually([&] { return StateOf(pid) == 'R'; })) << "spinner " << pid;
      }
    }
    for (pid_t pid : spinners) EXPECT_EQ(StateOf(pid), 0) << "spinner " << pid << " outlived the object";
  }
}

}  // namespace
