// The process snapshot, program-name comparison, and opening and ending processes
// that we did not start.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <map>

#include "platform/shell/Process.h"
#include "platform/shell/ToolHelp.h"
#include "platform/win/CodePage.h"
#include "platform/win/Error.h"
#include "platform/win/Wait.h"
#include "tests/platform_shell/ProcessTestSupport.h"

using namespace process_test;

extern char** environ;

namespace {

// Starts a program directly (not through the platform) and leaves it running.
pid_t SpawnDirectly(const std::string& path, const char* mode = "stay") {
  std::string program = path, argument = mode;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = -1;
  posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ);
  return pid;
}

std::map<DWORD, PROCESSENTRY32W> SnapshotW(std::vector<DWORD>* order = nullptr) {
  std::map<DWORD, PROCESSENTRY32W> entries;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  EXPECT_NE(snapshot, INVALID_HANDLE_VALUE);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    entries[entry.th32ProcessID] = entry;
    if (order) order->push_back(entry.th32ProcessID);
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  CloseHandle(snapshot);
  return entries;
}

}  // namespace

TEST(ProgramNames, CompareWithoutCaseAndWithoutExe) {
  struct Case {
    const wchar_t* process;
    const wchar_t* wanted;
    bool same;
  } cases[] = {
      {L"trelmCOM", L"trelmCOM.exe", true},      {L"TRELMCOM.EXE", L"trelmCOM.exe", true},
      {L"trelmcom.Exe", L"TRELMCOM", true},       {L"trelmCOM", L"trelmCOM", true},
      {L"trelmCOM2", L"trelmCOM.exe", false},     {L"trelmCO", L"trelmCOM.exe", false},
      {L"trelmCOM.exe.exe", L"trelmCOM", false},  {L"trelmCOMexe", L"trelmCOM", false},
      {L".exe", L"", false},                      {L"体重COM", L"体重com.EXE", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::IsProgramNamed(c.process, c.wanted), c.same) << plat::WideToUtf8(c.process) << " / "
                                                                 << plat::WideToUtf8(c.wanted);
    EXPECT_EQ(plat::IsProgramNamed(plat::WideToGbk(c.process), plat::WideToGbk(c.wanted)), c.same);
  }
}

TEST_F(ProcessTest, SnapshotListsProcessesByTheirProgramFileName) {
  pid_t companion = SpawnDirectly(ProbeCopy("bin/trelmCOM"));
  pid_t chinese = SpawnDirectly(ProbeCopy("bin/\xE4\xBD\x93\xE9\x87\x8D\xE7\xA7\xA4"));  // 体重秤
  ASSERT_GT(companion, 0);
  ASSERT_GT(chinese, 0);
  ASSERT_TRUE(Eventually([&] { return fs::exists(report_); }));  // both have run exec by now or soon
  ASSERT_TRUE(Eventually([&] {
    auto all = SnapshotW();
    return all.count(companion) && std::wstring(all[companion].szExeFile) == L"trelmCOM" && all.count(chinese) &&
           std::wstring(all[chinese].szExeFile) == L"\u4F53\u91CD\u79E4";
  }));

  std::vector<DWORD> order;
  auto all = SnapshotW(&order);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  const PROCESSENTRY32W& entry = all[companion];
  EXPECT_EQ(entry.th32ParentProcessID, static_cast<DWORD>(getpid()));
  EXPECT_GE(entry.cntThreads, 1u);
  EXPECT_TRUE(plat::IsProgramNamed(entry.szExeFile, L"trelmCOM.exe"));
  ASSERT_TRUE(all.count(getpid()));
  EXPECT_EQ(std::wstring(all[getpid()].szExeFile), L"platform_shell_tests");

  // The A form gives the name in GBK.
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32A narrow{};
  narrow.dwSize = sizeof narrow;
  bool seen = false;
  for (BOOL more = Process32FirstA(snapshot, &narrow); more; more = Process32NextA(snapshot, &narrow))
    if (narrow.th32ProcessID == static_cast<DWORD>(chinese)) seen = std::string(narrow.szExeFile) == "\xCC\xE5\xD6\xD8\xB3\xD3";
  EXPECT_TRUE(seen);
  CloseHandle(snapshot);

  for (pid_t pid : {companion, chinese}) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

TEST(Snapshot, RecordSizeIsChecked) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry - 1;
  EXPECT_FALSE(Process32FirstW(snapshot, &entry));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_LENGTH));
  CloseHandle(snapshot);
  // Without TH32CS_SNAPPROCESS nothing is listed.
  snapshot = CreateToolhelp32Snapshot(0, 0);
  entry.dwSize = sizeof entry;
  EXPECT_FALSE(Process32FirstW(snapshot, &entry));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  CloseHandle(snapshot);
}

TEST_F(ProcessTest, OpenedProcessIsTerminatedAndWaitedFor) {
  pid_t pid = SpawnDirectly(PROCESS_PROBE);
  ASSERT_GT(pid, 0);
  Report();
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
  ASSERT_NE(process, nullptr);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(process, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_TRUE(TerminateProcess(process, 1));
  EXPECT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(process, &code));
  EXPECT_EQ(code, 1u);
  CloseHandle(process);
  // It is the test's child: the test reaps it, and sees it was killed.
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST_F(ProcessTest, AnEndedProcessIsNeverReachedThroughItsOldId) {
  pid_t pid = SpawnDirectly(PROCESS_PROBE);
  ASSERT_GT(pid, 0);
  Report();
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  ASSERT_NE(process, nullptr);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);  // the id is free to be given to another process now
  EXPECT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
  EXPECT_FALSE(TerminateProcess(process, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Without query access the exit code is not given out.
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeProcess(process, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(process);

  EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 0x7FFFFFF0u), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

namespace {

// What a user who does not own the process gets: 0 when every refusal is right.
int TryToEnd(pid_t target) {
  if (OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, target) || GetLastError() != ERROR_ACCESS_DENIED) return 3;
  HANDLE watch = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, target);
  if (!watch) return 4;
  // Refused before any signal is sent, for want of terminate access.
  if (TerminateProcess(watch, 1) || GetLastError() != ERROR_ACCESS_DENIED) return 5;
  CloseHandle(watch);
  return 0;
}

}  // namespace

TEST_F(ProcessTest, AnotherUsersProcessCannotBeTerminated) {
  if (geteuid() != 0) {
    // Not root: the first process belongs to someone else, unless this is a
    // container run by this user alone.
    struct stat init{};
    if (stat("/proc/1", &init) != 0 || init.st_uid == geteuid()) GTEST_SKIP() << "no other user's process to try";
    EXPECT_EQ(TryToEnd(1), 0);
    return;
  }
  pid_t target = SpawnDirectly(PROCESS_PROBE);  // root's
  ASSERT_GT(target, 0);
  Report();
  // A child that has become nobody tries; no thread of this test runs meanwhile.
  pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(TryToEnd(target));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  char state = StateOf(target);
  EXPECT_TRUE(state != 0 && state != 'Z') << state;  // still running
  kill(target, SIGKILL);
  waitpid(target, nullptr, 0);
}
