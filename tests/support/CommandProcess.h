#pragma once
// A test kit command run in its own process, its standard output on a pipe that the
// test reads line by line (and, when asked for, its standard input on one the test
// writes); ended with SIGTERM when the test is done with it.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

class CommandProcess {
 public:
  explicit CommandProcess(const std::vector<std::string>& arguments, bool withInput = false) {
    int out[2], in[2] = {-1, -1};
    if (::pipe(out) != 0) return;
    if (withInput && ::pipe(in) != 0) in[0] = in[1] = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (in[0] >= 0) {
      posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
      posix_spawn_file_actions_addclose(&actions, in[1]);
    }
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_ = out[0];
    if (in[0] >= 0) ::close(in[0]);
    in_ = in[1];
  }
  CommandProcess(const CommandProcess&) = delete;
  CommandProcess& operator=(const CommandProcess&) = delete;
  ~CommandProcess() {
    Stop();
    if (out_ >= 0) ::close(out_);
    if (in_ >= 0) ::close(in_);
  }

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // One line of output without its line end; what came before the end or a long silence.
  std::string ReadLine(int timeoutMs = 20000) {
    std::string line;
    char c;
    pollfd p{out_, POLLIN, 0};
    while (::poll(&p, 1, timeoutMs) > 0 && ::read(out_, &c, 1) == 1) {
      if (c == '\n') break;
      line += c;
    }
    return line;
  }

  // Writes a line to the command's input (made with `withInput`); false when it is gone.
  bool WriteLine(const std::string& line) {
    if (in_ < 0) return false;
    const std::string text = line + "\n";
    // A command that has ended raises no SIGPIPE in the test.
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    const bool written = ::write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (!written && errno == EPIPE) {
      const timespec none{};
      sigtimedwait(&pipe, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return written;
  }

  // Sends a signal, as another program or the kernel would.
  void Signal(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
  }

  // The exit code once the command has ended by itself; -1 when it did not exit normally.
  int Wait() {
    if (pid_ <= 0) return status_;
    int status = 0;
    if (::waitpid(pid_, &status, 0) == pid_) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return status_;
  }

  // Asks the command to end and gives its exit code.
  int Stop() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    return Wait();
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int in_ = -1;
  int status_ = -1;
};

}  // namespace testing_support
