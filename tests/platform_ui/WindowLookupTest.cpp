// Two programs sharing one runtime folder, each with a window of the same title (as
// test programs run side by side): each finds its own, automation never the other's.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

struct Child {
  pid_t pid = -1;
  int in = -1;   // its standard input
  int out = -1;  // its standard output
};

Child Start(const std::string& mode, const std::string& runtime) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) env.emplace_back(*e);
  env.push_back("XDG_RUNTIME_DIR=" + runtime);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int toChild[2], fromChild[2];
  Child c;
  if (pipe2(toChild, O_CLOEXEC) != 0) return c;
  if (pipe2(fromChild, O_CLOEXEC) != 0) return c;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  std::string program = UI_LOOKUP_HELPER;
  char* argv[] = {program.data(), const_cast<char*>(mode.c_str()), nullptr};
  if (posix_spawn(&c.pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(toChild[0]);
  close(fromChild[1]);
  c.in = toChild[1];
  c.out = fromChild[0];
  return c;
}

// The exit code, or -1 when it ended otherwise or hung (generous: a sanitized build on
// a loaded machine).
int Finish(Child& c) {
  close(c.in);
  close(c.out);
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (waitpid(c.pid, &status, WNOHANG) != c.pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ReadReady(const Child& c) {
  std::string got;
  pollfd p{c.out, POLLIN, 0};
  while (got.find('\n') == std::string::npos && poll(&p, 1, 90000) > 0) {
    char buf[16];
    ssize_t n = read(c.out, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got == "ready\n";
}

TEST(WindowLookup, EachProgramFindsItsOwnWindowOfASharedTitle) {
  std::string runtime = testing::TempDir() + "ui_lookup_" + std::to_string(getpid());
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  Child first = Start("first", runtime);
  ASSERT_GT(first.pid, 0);
  bool ready = ReadReady(first);
  int second = -1;
  if (ready) {
    Child c = Start("second", runtime);
    if (c.pid > 0) second = Finish(c);
  }
  (void)!write(first.in, "go\n", 3);
  int firstCode = Finish(first);
  EXPECT_TRUE(ready);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(firstCode, 0);
  rmdir((runtime + "/trelm-windows").c_str());
  rmdir(runtime.c_str());
}

}  // namespace
