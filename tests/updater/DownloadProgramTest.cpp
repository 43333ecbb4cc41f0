// Running copies of the download program, and its start without a shell.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "DownloadProgram.h"
#include "platform/win/CodePage.h"
#include "platform/win/Error.h"
#include "UpdaterFixtures.h"
#include "tests/support/Eventually.h"

using namespace updater_test;
namespace fs = std::filesystem;

extern char** environ;

namespace {

// A copy of the stand-in program under `name`, started and left running.
pid_t StartCopy(const TempFolder& tmp, const std::string& folder, const std::string& name) {
  std::string path = tmp / folder + "/" + name;
  fs::create_directories(tmp / folder);
  fs::copy_file(FAKE_DOWNLOAD_PROGRAM, path, fs::copy_options::overwrite_existing);
  fs::permissions(path, fs::perms::owner_all);
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  setenv("TRELM_FAKE_DOWNLOAD_STAY", "1", 1);
  posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ);
  unsetenv("TRELM_FAKE_DOWNLOAD_STAY");
  return pid;
}

// A live process of this program name anywhere on the machine: the copies counted are
// every one there is.
bool AnyCopyRunning(const std::string& name) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::error_code ec;
    if (fs::read_symlink(entry.path() / "exe", ec).filename() == name) return true;
  }
  return false;
}

// True when the child has ended (reaped), with the signal that ended it.
bool Ended(pid_t pid, int* signal) {
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) != pid) return false;
  *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return true;
}

// The program's own /proc entry names it only once exec has happened.
void WaitUntilRunning(pid_t pid, const std::string& name) {
  std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  for (int i = 0; i < 400; ++i) {
    std::error_code ec;
    if (fs::read_symlink(exe, ec).filename() == name) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

TEST(DownloadProgram, OfTwoRunningCopiesTheSecondIsEnded) {
  TempFolder tmp;
  unsetenv("TRELM_FAKE_DOWNLOAD_MARK");
  // The copy an earlier test's updater started may still be on its way out; counted, it
  // would make ours the second.
  ASSERT_TRUE(testing_support::Eventually([] { return !AnyCopyRunning(kDownloadProgramName); }))
      << "another copy of the program stays running";
  pid_t first = StartCopy(tmp, "a", kDownloadProgramName);
  pid_t otherCase = StartCopy(tmp, "b", "TrelmUpdateDownload.exe");
  pid_t second = StartCopy(tmp, "c", kDownloadProgramName);
  ASSERT_LT(first, second);  // process ids rise in start order here
  WaitUntilRunning(first, kDownloadProgramName);
  WaitUntilRunning(otherCase, "TrelmUpdateDownload.exe");
  WaitUntilRunning(second, kDownloadProgramName);

  ASSERT_TRUE(EndSecondDownloadProgram());
  int signal = 0;
  EXPECT_TRUE(testing_support::Eventually([&] { return Ended(second, &signal); }));
  EXPECT_EQ(signal, SIGKILL);
  EXPECT_FALSE(Ended(first, &signal));
  EXPECT_FALSE(Ended(otherCase, &signal));

  // One copy alone is left running.
  ASSERT_TRUE(EndSecondDownloadProgram());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(Ended(first, &signal));

  for (pid_t pid : {first, otherCase, second}) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

TEST(DownloadProgram, StartsTheFileItselfWithNoShell) {
  TempFolder tmp;
  std::string mark = tmp / "mark";
  setenv("TRELM_FAKE_DOWNLOAD_MARK", mark.c_str(), 1);
  // A name a shell would split and expand.
  std::string path = tmp / "dir with space;$(touch x)/trelmUpdateDownload.exe";
  fs::create_directories(fs::path(path).parent_path());
  fs::copy_file(FAKE_DOWNLOAD_PROGRAM, path);
  EXPECT_EQ(StartDownloadProgram(plat::Utf8ToWide(path)), 0u);
  EXPECT_TRUE(testing_support::Eventually([&] { return !ReadFile(mark).empty(); }));
  EXPECT_FALSE(Exists(tmp / "x"));
  EXPECT_EQ(StartDownloadProgram(plat::Utf8ToWide(tmp / "missing.exe")), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  unsetenv("TRELM_FAKE_DOWNLOAD_MARK");
}
