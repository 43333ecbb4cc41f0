// The crash handler, seen from outside: the probe program crashes in a child process;
// the handler must leave a report in the folder, start the probe again in report mode
// with the report, and the crashed child must end by its own signal.
//
// The tests are built with AddressSanitizer and UBSan, whose own handlers would take
// these signals first: the children run with ASAN_OPTIONS that leave SIGSEGV, SIGBUS,
// SIGFPE, SIGILL and SIGABRT to the program (handle_*=0) and allow it to install its
// own handler (allow_user_segv_handler=1); the probe's crashing functions are compiled
// without sanitizer checks so that the fault really happens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/crash/Crash.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;
extern char** environ;

namespace {

constexpr const char* kSanitizerOptions =
    "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:allow_user_segv_handler=1";

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The value of a "name: value" line of a report.
std::string Field(const std::string& report, const std::string& name) {
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + ": ", 0) == 0) return line.substr(name.size() + 2);
  return {};
}

struct Outcome {
  bool ended = false;
  int signal = 0;     // the signal that ended it, or 0
  int exitCode = -1;  // its exit code when it exited
};

class CrashReports : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.made());
    fs::create_directories(reports_);
  }

  // Runs the probe with these arguments; `fd3`, when given, is the file the probe
  // gets on descriptor 3. Nothing else of the test is inherited.
  Outcome Run(const std::vector<std::string>& arguments, int fd3 = -1) {
    std::vector<std::string> environment;
    std::string sanitizer = std::string("ASAN_OPTIONS=") + kSanitizerOptions;
    for (char** entry = environ; *entry; ++entry) {
      std::string text = *entry;
      if (text.rfind("ASAN_OPTIONS=", 0) == 0) sanitizer = text + ":" + kSanitizerOptions;
      else if (text.rfind("TRELM_CRASH_", 0) != 0) environment.push_back(text);
    }
    environment.push_back(sanitizer);
    environment.push_back("TRELM_CRASH_FOLDER=" + reports_);
    environment.push_back("TRELM_CRASH_RECEIVED=" + received_);
    std::vector<char*> envp, argv;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = CRASH_PROBE;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, fd3 >= 0 ? 4 : 3);
    pid_t pid = -1;
    int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    if (error != 0) return outcome;
    pid_ = pid;
    // Generous: a crash, a report and a second program, all sanitized, on a busy machine.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return outcome;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    outcome.ended = true;
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    return outcome;
  }

  std::vector<fs::path> Reports() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(reports_))
      if (entry.path().extension() == ".crash") found.push_back(entry.path());
    return found;
  }

  testing_support::TempFolder folder_{"trelm-crash"};
  const std::string dir_ = folder_.path();
  const std::string reports_ = dir_ + "/Trelm_New";
  const std::string received_ = dir_ + "/received";
  pid_t pid_ = 0;
};

struct CrashCase {
  const char* mode;
  int signal;
  const char* signalText;
  const char* codeText;  // null: not checked
  bool onOtherThread;
};

TEST_F(CrashReports, EveryWayOfCrashingIsReportedAndHandedOn) {
  const CrashCase cases[] = {
      {"null", SIGSEGV, "SIGSEGV (11)", "SEGV_MAPERR (1)", false},
      {"abort", SIGABRT, "SIGABRT (6)", "SI_TKILL (-6)", false},
      {"overflow", SIGSEGV, "SIGSEGV (11)", nullptr, false},
      {"divide", SIGFPE, "SIGFPE (8)", "FPE_INTDIV (1)", false},
      {"bus", SIGBUS, "SIGBUS (7)", "BUS_ADRERR (2)", false},
      {"ill", SIGILL, "SIGILL (4)", nullptr, false},
      {"after-thread", SIGSEGV, "SIGSEGV (11)", "SEGV_MAPERR (1)", false},
      {"thread", SIGSEGV, "SIGSEGV (11)", "SEGV_MAPERR (1)", true},
      {"thread-overflow", SIGSEGV, "SIGSEGV (11)", nullptr, true},
  };
  const std::regex name(R"(\d{4}-\d{2}-\d{2} \d{2}-\d{2}-\d{2}-\d{3}\.crash)");
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.mode);
    for (const fs::path& old : Reports()) fs::remove(old);
    fs::remove(received_);

    Outcome outcome = Run({c.mode});
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.signal, c.signal) << "exit code " << outcome.exitCode;

    std::vector<fs::path> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    std::string file = reports[0].filename().string();
    EXPECT_TRUE(std::regex_match(file, name)) << file;
    std::string text = ReadWhole(reports[0].string());
    EXPECT_EQ(Field(text, "program"), fs::canonical(CRASH_PROBE).string());
    EXPECT_EQ(Field(text, "process"), std::to_string(pid_));
    EXPECT_EQ(Field(text, "signal"), c.signalText);
    if (c.codeText) { EXPECT_EQ(Field(text, "code"), c.codeText); }
    if (c.signal == SIGSEGV && !std::strstr(c.mode, "overflow")) {
      EXPECT_EQ(Field(text, "address"), "0x0000000000000000");
    }
    EXPECT_EQ(Field(text, "thread") != std::to_string(pid_), c.onOtherThread) << Field(text, "thread");
    EXPECT_NE(Field(text, "pc"), "");
    // Named after the local time of the crash (the tests run in China time).
    std::time_t seconds = std::atoll(Field(text, "seconds").c_str());
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &local);
    EXPECT_EQ(file.substr(0, 19), stamp);
    EXPECT_EQ(Field(text, "time"), file.substr(0, 23));
    // Frames name the modules they are in, the crashed program among them.
    std::string backtrace = text.substr(text.find("backtrace:\n") + 11);
    EXPECT_NE(backtrace.find("crash_probe("), std::string::npos) << backtrace;

    // The report-mode program got the very file, and closed its descriptor.
    EXPECT_EQ(ReadWhole(received_), "report\n" + reports[0].string() + "\n" + text + "\nfd3:closed\n");
  }
}

TEST_F(CrashReports, TwoThreadsCrashingTogetherGiveOneReport) {
  Outcome outcome = Run({"two-threads"});
  ASSERT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.signal, SIGSEGV);
  EXPECT_EQ(Reports().size(), 1u);
  EXPECT_EQ(ReadWhole(received_).rfind("report\n", 0), 0u);
}

TEST_F(CrashReports, NoCrashNoReport) {
  Outcome outcome = Run({"none"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_TRUE(Reports().empty());
  EXPECT_FALSE(fs::exists(received_));
}

TEST_F(CrashReports, ReportModeNeedsTheHandlersDescriptor) {
  std::ofstream(reports_ + "/2024-01-02 03-04-05-006.crash") << "signal: SIGSEGV (11)\n";
  std::ofstream(dir_ + "/elsewhere.crash") << "not in the report folder\n";
  fs::create_directories(reports_ + "/sub");
  std::ofstream(reports_ + "/sub/deeper.crash") << "below the report folder\n";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string fd3;  // what descriptor 3 is opened on; empty: nothing
    bool folder;      // descriptor 3 is a folder
    std::string received;
  } cases[] = {
      {"marker typed by a person", {plat::crash::kReportModeArgument}, "", false, "none\n\nfd3:closed\n"},
      {"file outside the folder", {plat::crash::kReportModeArgument}, dir_ + "/elsewhere.crash", false, "none\n\nfd3:open\n"},
      {"file below the folder", {plat::crash::kReportModeArgument}, reports_ + "/sub/deeper.crash", false, "none\n\nfd3:open\n"},
      {"the folder itself", {plat::crash::kReportModeArgument}, reports_, true, "none\n\nfd3:open\n"},
      {"report without the marker", {"check"}, reports_ + "/2024-01-02 03-04-05-006.crash", false, "none\n\nfd3:open\n"},
      {"as the handler passes it", {plat::crash::kReportModeArgument}, reports_ + "/2024-01-02 03-04-05-006.crash", false,
       "report\n" + reports_ + "/2024-01-02 03-04-05-006.crash\nsignal: SIGSEGV (11)\n\nfd3:closed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(received_);
    int fd = c.fd3.empty() ? -1 : open(c.fd3.c_str(), (c.folder ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
    Outcome outcome = Run(c.arguments, fd);
    if (fd >= 0) close(fd);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(ReadWhole(received_), c.received);
  }
}

}  // namespace
