// A program that ends (std::exit or returning from main) while windows still exist
// must end cleanly: exit code 0 and no sanitizer report, whichever thread owns them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

struct Outcome {
  int status = -1;
  std::string errors;
};

// Runs the helper in `mode`, its standard error kept in a file.
Outcome RunHelper(const std::string& mode) {
  std::string log = testing::TempDir() + "ui_exit_" + mode + "_" + std::to_string(getpid()) + ".txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string program = UI_EXIT_HELPER;
  char* argv[] = {program.data(), const_cast<char*>(mode.c_str()), nullptr};
  pid_t pid = -1;
  Outcome out;
  int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return out;
  // Generous: a sanitized build on a loaded machine; a hang is a failure, not a wait.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  for (;;) {
    pid_t done = waitpid(pid, &out.status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &out.status, 0);
      out.errors = "hung at exit\n";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  out.errors += text.str();
  unlink(log.c_str());
  return out;
}

void ExpectCleanEnd(const std::string& mode) {
  Outcome o = RunHelper(mode);
  ASSERT_TRUE(WIFEXITED(o.status)) << mode << " ended by a signal\n" << o.errors;
  EXPECT_EQ(WEXITSTATUS(o.status), 0) << mode << "\n" << o.errors;
  EXPECT_EQ(o.errors.find("Sanitizer"), std::string::npos) << mode << "\n" << o.errors;
}

TEST(ExitWithWindows, ExitOnTheMainThread) { ExpectCleanEnd("main-exit"); }

TEST(ExitWithWindows, ReturnFromMain) { ExpectCleanEnd("main-return"); }

TEST(ExitWithWindows, WorkerThreadEndedBeforeItsWindows) { ExpectCleanEnd("worker-ended"); }

TEST(ExitWithWindows, WorkerThreadStillWaitingForMessages) { ExpectCleanEnd("worker-running"); }

TEST(ExitWithWindows, WorkerWaitingForAnAnswerFromTheMainThread) { ExpectCleanEnd("worker-sending"); }

}  // namespace
