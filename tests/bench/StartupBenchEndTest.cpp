// bench_startup --busy ended by SIGTERM or SIGINT (a person's Ctrl-C, a script's kill) at
// a moment of its run ends what it started: once it has gone, nothing it started runs on
// (its display server, the window manager, the client, the spinners), and it ends as the
// signal asked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Eventually.h"

extern char** environ;

namespace {

// A process as /proc shows it: its name, parent and start (a number used again is
// another process).
struct Process {
  pid_t pid = 0;
  std::string name;
  pid_t parent = 0;
  unsigned long long start = 0;
  char state = 0;
};

std::optional<Process> Read(pid_t pid) {
  // Read whole in one go: a process may end while it is read.
  const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buffer[1024];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  close(fd);
  if (got <= 0) return std::nullopt;
  const std::string text(buffer, static_cast<size_t>(got));
  const size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 2 >= text.size()) return std::nullopt;
  Process p;
  p.pid = pid;
  p.name = text.substr(open + 1, close - open - 1);
  p.state = text[close + 2];
  // Fields after the state: ppid is the 4th field of the line, starttime the 22nd.
  std::vector<std::string> fields;
  std::string field;
  for (char c : text.substr(close + 2)) {
    if (c == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  fields.push_back(field);
  if (fields.size() < 20) return std::nullopt;
  p.parent = static_cast<pid_t>(std::strtol(fields[1].c_str(), nullptr, 10));
  p.start = std::strtoull(fields[19].c_str(), nullptr, 10);
  return p;
}

// Every process below `root`, whoever its parent is now.
std::vector<Process> Below(pid_t root) {
  std::vector<Process> all;
  // Processes come and go while the folder is read.
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (auto p = Read(static_cast<pid_t>(std::strtol(name.c_str(), nullptr, 10)))) all.push_back(*p);
  }
  std::vector<Process> below;
  std::vector<pid_t> parents{root};
  for (size_t i = 0; i < parents.size(); ++i)
    for (const Process& p : all)
      if (p.parent == parents[i]) {
        below.push_back(p);
        parents.push_back(p.pid);
      }
  return below;
}

bool StillRuns(const Process& was) {
  const auto now = Read(was.pid);
  return now && now->start == was.start && now->state != 'Z';
}

struct Moment {
  const char* name;
  const char* program;  // comes up at the moment: the signal goes once it runs
  int signal;
};

class StartupBenchEnd : public ::testing::TestWithParam<Moment> {
 protected:
  // What the benchmark leaves when it goes comes to the test, not to init: the test can
  // see it, and end it whatever the outcome.
  void SetUp() override { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
  void TearDown() override {
    for (const Process& p : Below(getpid())) kill(p.pid, SIGKILL);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }
};

TEST_P(StartupBenchEnd, WhatItStartedEndsWithIt) {
  const Moment& m = GetParam();
  const char* argv[] = {BENCH_STARTUP, "--busy", "none", nullptr};
  // As a person runs it: its client presents on its display.
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "TRELM_TEST=", 11) != 0) env.push_back(*e);
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t bench = 0;
  ASSERT_EQ(posix_spawn(&bench, BENCH_STARTUP, &actions, nullptr, const_cast<char**>(argv), env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);

  std::vector<Process> started;
  ASSERT_TRUE(testing_support::Eventually([&] {
    started = Below(bench);
    for (const Process& p : started)
      if (p.name == m.program) return true;
    return false;
  }, 180)) << m.program << " never ran below the benchmark";
  // The spinners of --busy run from before anything else: one for each core it may use
  // (the test's) but one.
  cpu_set_t usable;
  CPU_ZERO(&usable);
  ASSERT_EQ(sched_getaffinity(0, sizeof usable, &usable), 0);
  int spinners = 0;
  for (const Process& p : started) spinners += p.name == "bench_startup";
  EXPECT_EQ(spinners, CPU_COUNT(&usable) - 1);
  ASSERT_EQ(kill(bench, m.signal), 0);

  int status = 0;
  ASSERT_TRUE(testing_support::Eventually([&] { return waitpid(bench, &status, WNOHANG) == bench; }, 180))
      << "the benchmark did not end";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == m.signal)
      << "ended " << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "with status " + std::to_string(WEXITSTATUS(status)));
  // Whatever it left has come to the test by now (started before the signal or after
  // it); reaping the ones that ended leaves those that still run.
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  for (const Process& p : started) EXPECT_FALSE(StillRuns(p)) << p.name << " (" << p.pid << ") still runs";
  for (const Process& p : Below(getpid())) ADD_FAILURE() << p.name << " (" << p.pid << ") still runs";
}

const Moment kMoments[] = {
    {"DisplayUpTerm", "Xvfb", SIGTERM},
    {"ManagerUpTerm", "openbox", SIGTERM},
    {"ClientUpTerm", "trelm", SIGTERM},
    {"ManagerUpInt", "openbox", SIGINT},
    {"ClientUpInt", "trelm", SIGINT},
};
INSTANTIATE_TEST_SUITE_P(Moments, StartupBenchEnd, ::testing::ValuesIn(kMoments),
                         [](const ::testing::TestParamInfo<Moment>& info) { return std::string(info.param.name); });

}  // namespace
