// Two programs sharing one runtime folder, each with a window of the same title (as
// test programs run side by side): each finds its own, automation never the other's. A
// lookup that may ask another program is a wait the UI thread's rule sees; this program's
// own windows are found without asking, and the errand thread asks for the UI thread.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "UiTestSupport.h"
#include "platform/ui/OtherPrograms.h"
#include "platform/win/RuleBreach.h"
#include "platform/win/UiThreadRule.h"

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

// ---- lookups and the UI thread's rule

namespace rules = plat::rules;

// A program's socket in the runtime folder that takes a request and never answers, as one
// that hangs does, until the test lets it go.
class SilentProgram {
 public:
  explicit SilentProgram(const std::string& runtime) {
    const std::string folder = runtime + "/trelm-windows";
    mkdir(folder.c_str(), 0700);
    path_ = folder + "/" + std::to_string(getpid() + 100000) + ".sock";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
    fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 4) != 0) LetGo();
  }
  ~SilentProgram() {
    LetGo();
    unlink(path_.c_str());
  }
  bool Listening() const { return fd_ >= 0; }
  // Its requests end unanswered, and no new one is taken.
  void LetGo() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

class LookupRule : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = testing::TempDir() + "lookup_rule_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    before_ = before ? before : "";
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    if (before_.empty()) unsetenv("XDG_RUNTIME_DIR");
    else setenv("XDG_RUNTIME_DIR", before_.c_str(), 1);
    std::string command = "rm -rf '" + runtime_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  // The UI thread's breaches `body` made on a UI thread of its own (any thread's, with
  // `anyThread`), each handed to `seen` too as it comes.
  std::vector<rules::Breach> Breaches(const std::function<void()>& body,
                                      const std::function<void()>& seen = [] {}) {
    std::vector<rules::Breach> found;
    rules::WithBreachHandler(
        [&](const rules::Breach& breach) {
          if (breach.rule != rules::kUiThreadBlocking) return;
          found.push_back(breach);
          seen();
        },
        [&] {
          std::thread([&] {
            const rules::UiThreadMark mark;
            body();
          }).join();
        });
    return found;
  }

  std::string runtime_, before_;
};

TEST_F(LookupRule, ALookupThatMayAskAnotherProgramIsReportedOnTheUiThread) {
  SilentProgram silent(runtime_);
  ASSERT_TRUE(silent.Listening());
  // The rule speaks before the lookup waits; the silent program is then let go, so the
  // lookup ends without its answer instead of after its bound.
  HWND found = reinterpret_cast<HWND>(1);
  const std::vector<rules::Breach> breaches =
      Breaches([&] { found = FindWindowW(nullptr, L"nobody's window"); }, [&] { silent.LetGo(); });
  ASSERT_EQ(breaches.size(), 1u);
  EXPECT_NE(breaches[0].what.find("nobody's window"), std::string::npos) << breaches[0].what;
  EXPECT_NE(breaches[0].stack.find("FindWindow"), std::string::npos) << breaches[0].stack;
  EXPECT_EQ(found, nullptr);
}

TEST_F(LookupRule, OwnWindowsAreFoundWithoutAskingAndOtherProgramsByTheErrandThread) {
  SilentProgram silent(runtime_);
  ASSERT_TRUE(silent.Listening());
  HANDLE asked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const std::vector<rules::Breach> breaches = Breaches([&] {
    HWND own = uitest::MakeWindow([](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); },
                                  WS_POPUP, {0, 0, 10, 10}, nullptr, L"own window");
    // Found here, so nobody else is asked.
    EXPECT_EQ(FindWindowW(nullptr, L"own window"), own);
    EXPECT_EQ(plat::ui::FindOwnWindow(L"own window"), own);
    // Not here: not asked about either.
    EXPECT_EQ(plat::ui::FindOwnWindow(L"nobody's window"), nullptr);
    // Among a window's children, or after a window: this program's alone.
    EXPECT_EQ(FindWindowExW(own, nullptr, nullptr, L"nobody's window"), nullptr);
    EXPECT_EQ(FindWindowExW(nullptr, own, nullptr, L"nobody's window"), nullptr);
    // Another program's, asked by the errand thread: the silent one keeps it waiting
    // until the test lets it go, and the UI thread goes on meanwhile.
    plat::ui::RunErrand([&] {
      SetEvent(asked);
      plat::ui::FindOtherProgramsWindow(L"nobody's window");
    });
    {
      const rules::AllowBlocking harness(rules::AllowedWait::TestHarness);
      WaitForSingleObject(asked, INFINITE);
    }
    silent.LetGo();
    const rules::AllowBlocking end(rules::AllowedWait::ProgramEnd);
    EXPECT_TRUE(plat::ui::FinishErrands(60000));
    DestroyWindow(own);
  });
  EXPECT_TRUE(breaches.empty()) << breaches.front().what;
  CloseHandle(asked);
}

}  // namespace
