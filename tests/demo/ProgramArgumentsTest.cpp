// The programs and scripts the README tells a person to run, given --help or a bad argument: the usage
// on standard output and exit 0, or the reason and the usage on standard error and exit 2;
// either way before anything is plugged in, listened on or written (the private home the
// programs run in stays empty).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "PrivateHome.h"
#include "ReadmePieces.h"

extern char** environ;

namespace {

struct Outcome {
  bool ended = false;  // by itself, within the patience
  int exit = -1;
  std::string out, err;
};

// Runs the command with its standard output and error on pipes until it ends; one that
// still runs after the patience is ended and reported as running.
Outcome RunCommand(const std::vector<std::string>& command) {
  Outcome o;
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return o;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return o;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned == 0) {
    // A program that took the argument for a start runs on: a minute is far beyond a usage.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&o.out, &o.err};
    int open = 2;
    while (open > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || ::poll(fds, 2, static_cast<int>(left.count())) <= 0) break;
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !fds[i].revents) continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          texts[i]->append(buffer, static_cast<size_t>(n));
        } else {
          fds[i].fd = -1;
          --open;
        }
      }
    }
    o.ended = open == 0;
    if (!o.ended) ::kill(pid, SIGKILL);
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) o.exit = WEXITSTATUS(status);
  }
  ::close(out[0]);
  ::close(err[0]);
  return o;
}

// What appears in a folder while it is watched.
class FolderWatch {
 public:
  explicit FolderWatch(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO);
  }
  ~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  bool Watching() const { return fd_ >= 0; }
  // The names made since the last call.
  std::vector<std::string> Made() {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
      for (char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        names.emplace_back(event->len ? event->name : "");
        p += sizeof(inotify_event) + event->len;
      }
    return names;
  }

 private:
  int fd_;
};

struct Program {
  const char* name;  // as the README names it
  const char* says;  // how its refusals begin
  std::vector<std::vector<std::string>> bad;
};

const Program kPrograms[] = {
    {"fake-service", "fake-service: ",
     {{"--bogus"}, {"--port"}, {"--port", "http"}, {"--port", "70000"}, {"--user", "0"}, {"8080"}}},
    {"trelm", "trelm: ", {{"--device"}, {"COM7"}, {"--crash-report", "--verbose"}}},
    {"trelmUpdate", "trelmUpdate: ", {{"--crash-report"}, {"update.zip"}}},
    {"DriverAid", "DriverAid: ", {{"--install"}, {"-"}}},
    {"pedometer-sim", "pedometer-sim: ",
     {{}, {"--model", "RX999"}, {"--model", "RX488", "--com", "0"}, {"--model", "RX488", "--com", "7x"},
      {"--model", "RX488", "--com"}, {"--model", "RX488", "--fault", "melt"}, {"--model", "RX488", "--empty-every", "-1"},
      {"RX488"}}},
    {"rx442-hid-sim", "rx442-hid-sim: ", {{"newx"}, {"new", "old"}, {"--new"}}},
    {"bt-adapter-sim", "bt-adapter-sim: ",
     {{}, {"5", "rx86x"}, {"COM5"}, {"0"}, {"256", "rx868"}, {"5", "rx868", "0"}, {"5", "rx868", "1x"},
      {"5", "rx868", "1", "more"}}},
    {"health-serial-sim", "health-serial-sim: ",
     {{}, {"glucose"}, {"glucose-807", "x"}, {"glucose-807", "0"}, {"blood-8x6", "8", "-1"}, {"blood-8x6", "8", "300"}}},
    {"health-hid-sim", "health-hid-sim: ", {{}, {"weight"}, {"scale", "glucose"}}},
    {"rx442-boot-sim", "rx442-boot-sim: ",
     {{"9"}, {"--com", "0"}, {"--com"}, {"--fault", "melt@400"}, {"--fault", "gone@10"}, {"--fault", "gone"}}},
    {"trelm-demo", "trelm-demo: ", {{"--unknown"}, {"--speed", "0"}, {"--device", "toaster"}}},
    {"scripts/demo", "demo: ", {{"--unknown"}, {"--model", "RX999"}}},
    {"scripts/test", "test: ", {{"--unknown"}, {"--seeds"}, {"--seeds", "0"}, {"--stress", "--seeds", "2"}}},
    {"scripts/tsan", "tsan: ", {{"--unknown"}, {"client", "platform"}}},
    {"scripts/fuzz", "fuzz: ", {{"--unknown"}, {"now"}}},
};

std::vector<std::string> CommandOf(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> command;
  if (program.rfind("scripts/", 0) == 0) command = {"bash", TRELM_SOURCE_DIR "/" + program};
  else command = {std::string(TRELM_BIN_DIR) + "/" + program};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += " " + w;
  return text;
}

class ProgramArguments : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(home_.MakeHome(error)) << error;
    // Where the demo script would build; the client would show its windows headless.
    ::setenv("TRELM_DEMO_DIR", (home_.Home() + "/build").c_str(), 1);
    ::unsetenv("DISPLAY");
  }

  demo::PrivateHome home_;
};

TEST_F(ProgramArguments, EveryProgramTheReadmeRunsAloneIsInTheTable) {
  std::set<std::string> named;
  for (const Program& p : kPrograms) named.insert(p.name);
  for (const std::vector<std::string>& command : ReadmePieceCommands(TRELM_SOURCE_DIR "/README.md"))
    EXPECT_TRUE(named.count(command[0])) << command[0];
}

TEST_F(ProgramArguments, HelpGivesTheUsageAndABadArgumentIsRefusedBeforeAnythingStarts) {
  FolderWatch home(home_.Home());
  ASSERT_TRUE(home.Watching());
  for (const Program& p : kPrograms) {
    std::vector<std::vector<std::string>> asked{{"--help"}};
    asked.insert(asked.end(), p.bad.begin(), p.bad.end());
    for (const std::vector<std::string>& args : asked) {
      const bool help = args == std::vector<std::string>{"--help"};
      SCOPED_TRACE(p.name + Joined(args));
      const Outcome o = RunCommand(CommandOf(p.name, args));
      ASSERT_TRUE(o.ended) << "still running; it printed: " << o.out << o.err;
      EXPECT_EQ(o.exit, help ? 0 : 2) << o.out << o.err;
      const std::string& usage = help ? o.out : o.err;
      EXPECT_NE(usage.find("usage: "), std::string::npos) << usage;
      if (help) {
        EXPECT_EQ(o.err, "");
      } else {
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err.rfind(p.says, 0), 0u) << o.err;
      }
      EXPECT_EQ(home.Made(), std::vector<std::string>{}) << "plugged in, listened or wrote";
    }
  }
}

}  // namespace
