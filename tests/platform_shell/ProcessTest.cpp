// Starting programs: found by absolute path, never through a shell, with nothing of
// ours inherited but /dev/null on the standard streams; process handles that wait,
// give exit codes and terminate; and no child ever left a zombie.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "platform/shell/Process.h"
#include "platform/win/CodePage.h"
#include "platform/win/Error.h"
#include "platform/win/Wait.h"
#include "tests/platform_shell/ProcessTestSupport.h"

using namespace process_test;

namespace {

// The descriptors the probe reported, as "fd:<n>:<target>" lines.
std::vector<std::string> Descriptors(const std::string& report) {
  // Lines stay whole and in the order the probe listed them, so a comparison checks number, target
  // and order at once.
  std::vector<std::string> lines;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("fd:", 0) == 0) lines.push_back(line);
  return lines;
}

// The prefix is four characters long, so the line "arg:" yields an empty string and an empty
// argument still counts. The probe leaves out argv[0], so the program name never shows up here.
std::vector<std::string> Arguments(const std::string& report) {
  std::vector<std::string> arguments;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("arg:", 0) == 0) arguments.push_back(line.substr(4));
  return arguments;
}

// Compared for equality, so a fourth descriptor fails the test just as a missing or redirected
// stream does.
const std::vector<std::string> kOnlyNullStreams = {"fd:0:/dev/null", "fd:1:/dev/null", "fd:2:/dev/null"};

// What one start gave. After a successful start the caller owns both handles in info and passes
// them to Close; error is 0 then, and holds the last error otherwise.
struct Started {
  PROCESS_INFORMATION info{};
  BOOL ok = FALSE;
  DWORD error = 0;
};

// An empty application or command line is passed as null; without an application the program comes
// from the first word of the command line. The command line is taken by value because
// CreateProcessW wants a writable buffer. Handle inheritance is requested with TRUE.
Started Start(const std::wstring& application, std::wstring commandLine, const wchar_t* folder = nullptr,
              DWORD flags = 0, STARTUPINFOW* startup = nullptr) {
  Started started;
  STARTUPINFOW plain{};
  plain.cb = sizeof plain;
  started.ok = CreateProcessW(application.empty() ? nullptr : application.c_str(),
                              commandLine.empty() ? nullptr : commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                              folder, startup ? startup : &plain, &started.info);
  // Read straight after the call, before anything else can change the last error.
  started.error = started.ok ? 0 : GetLastError();
  return started;
}

void Close(const Started& started) {
  CloseHandle(started.info.hThread);
  CloseHandle(started.info.hProcess);
}

}  // namespace

TEST_F(ProcessTest, WinExecStartsOurOwnProgramByItsBareNameWithNothingInherited) {
  // A descriptor without close-on-exec, which a careless start would hand on.
  int leak = open("/dev/zero", O_RDONLY);
  ASSERT_GE(leak, 0);
  for (const char* name : {"trelmProcessProbe.exe", "trelmProcessProbe.EXE", "trelmProcessProbe"}) {
    SCOPED_TRACE(name);
    // Without this, Report() would find the previous round's file at once and check the wrong
    // process.
    fs::remove(report_);
    // WinExec signals success with a value above 31; lower values are error codes.
    EXPECT_GT(WinExec(name, 0), 31u);
    std::string report = Report();
    EXPECT_TRUE(Arguments(report).empty()) << report;
    EXPECT_EQ(Descriptors(report), kOnlyNullStreams) << report;
  }
  close(leak);
  // Nobody waited for them, yet none is left a zombie.
  EXPECT_TRUE(Eventually([] { return ZombieChildren().empty(); }));
}

TEST_F(ProcessTest, WinExecFailuresGiveTheirCodes) {
  std::string text = dir_ + "/notes.txt";
  std::ofstream(text) << "not a program\n";
  std::string garbage = dir_ + "/garbage";
  std::ofstream(garbage) << "\x01\x02\x03 not a program either\n";
  fs::permissions(garbage, fs::perms::owner_all);
  // The text file keeps no execute bit, while the garbage file gets one, so the latter gets as far
  // as its format. A path that goes through a regular file gives "path not found", not "file not
  // found". For a bad format the returned code and the last error are different constants, hence
  // two columns.
  struct Case {
    std::string commandLine;
    UINT result;
    DWORD error;
  } cases[] = {
      {"noSuchProgram.exe", ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
      {"", ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
      {dir_ + "/missing/x.exe", ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
      {text + "/x", ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
      {garbage, ERROR_BAD_FORMAT, ERROR_BAD_EXE_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine);
    // Neighbouring cases expect the same error, so a value left from the one before could
    // otherwise pass.
    SetLastError(0);
    EXPECT_EQ(WinExec(c.commandLine.c_str(), 0), c.result);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // Root may run anything; others may not run a file without the execute bit.
  if (geteuid() != 0) {
    // Here the result is 0, and only the last error tells the reason.
    EXPECT_EQ(WinExec(text.c_str(), 0), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
}

TEST_F(ProcessTest, CreateProcessPassesTheCommandLineAsWindowsSplitsIt) {
  // A folder name a shell would split and expand; nothing here goes through one.
  std::string program = ProbeCopy("dir with space;$(touch x)/probe");
  std::wstring application = plat::Utf8ToWide(program);
  // Unescaped, the third argument is a\\\"b: three backslashes before a quote give one backslash
  // and a literal quote. In "c\\" two backslashes give one, and the quote closes the group.
  // $(touch y) is plain text split at its space, "" stays as an empty argument, and the last
  // character arrives as three UTF-8 bytes. The leading word is the program name and is not
  // reported.
  std::wstring commandLine = L"probe plain \"two words\" a\\\\\\\"b \"c\\\\\" $(touch y) \"\" \u4E2D";
  Started started = Start(application, commandLine);
  ASSERT_TRUE(started.ok) << started.error;
  EXPECT_EQ(Arguments(Report()),
            (std::vector<std::string>{"plain", "two words", "a\\\"b", "c\\", "$(touch", "y)", "", "\xE4\xB8\xAD"}));
  EXPECT_FALSE(fs::exists(fs::path(dir_) / "x"));
  EXPECT_FALSE(fs::exists("y"));
  Close(started);
}

TEST_F(ProcessTest, ProcessHandleWaitsAndGivesTheExitCode) {
  Started started = Start(L"", L"trelmProcessProbe.exe exit 7");
  ASSERT_TRUE(started.ok) << started.error;
  // On Linux the main thread's id is the process id.
  EXPECT_EQ(started.info.dwProcessId, started.info.dwThreadId);
  EXPECT_EQ(WaitForSingleObject(started.info.hProcess, 30000), WAIT_OBJECT_0);
  // A zero timeout is enough, since the thread has ended with its process.
  EXPECT_EQ(WaitForSingleObject(started.info.hThread, 0), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(started.info.hProcess, &code));
  EXPECT_EQ(code, 7u);
  Close(started);
  // Checked without Eventually: once the wait has returned, the child must already be reaped.
  EXPECT_TRUE(ZombieChildren().empty());
}

TEST_F(ProcessTest, TerminateEndsARunningProcessWithTheGivenCode) {
  Started started = Start(L"", L"trelmProcessProbe stay");
  ASSERT_TRUE(started.ok) << started.error;
  Report();  // it runs
  DWORD code = 0;
  // The call succeeds for a running process too, so the code, not the result, tells that it has
  // not ended.
  EXPECT_TRUE(GetExitCodeProcess(started.info.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(started.info.hProcess, 20), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(TerminateProcess(started.info.hProcess, 5));
  // The exit code is read only after this wait, as termination need not be complete when
  // TerminateProcess returns.
  EXPECT_EQ(WaitForSingleObject(started.info.hProcess, 30000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(started.info.hProcess, &code));
  EXPECT_EQ(code, 5u);
  // An ended process cannot be terminated again, and no other process is reached.
  EXPECT_FALSE(TerminateProcess(started.info.hProcess, 6));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  Close(started);
}

TEST_F(ProcessTest, ClosedHandlesStillLeaveNoZombie) {
  Started started = Start(L"", L"trelmProcessProbe");
  ASSERT_TRUE(started.ok) << started.error;
  pid_t pid = static_cast<pid_t>(started.info.dwProcessId);
  Close(started);
  Report();
  // StateOf gives 0 once the process is gone, which passes as well.
  EXPECT_TRUE(Eventually([&] { return StateOf(pid) != 'Z'; }));
  EXPECT_TRUE(Eventually([] { return ZombieChildren().empty(); }));
}

TEST_F(ProcessTest, CurrentDirectoryIsTheChildsFolder) {
  std::string folder = dir_ + "/work";
  fs::create_directories(folder);
  Started started = Start(L"", L"trelmProcessProbe", plat::Utf8ToWide(folder).c_str());
  ASSERT_TRUE(started.ok) << started.error;
  // The newline ends the match, so a longer folder name that merely starts the same is not
  // accepted.
  EXPECT_NE(Report().find("cwd:" + folder + "\n"), std::string::npos);
  Close(started);

  // A missing folder must fail the start itself, in the parent; there are no handles to close.
  Started missing = Start(L"", L"trelmProcessProbe", plat::Utf8ToWide(dir_ + "/none").c_str());
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, static_cast<DWORD>(ERROR_DIRECTORY));
}

TEST_F(ProcessTest, WhatCannotBeHonouredIsRefused) {
  STARTUPINFOW withHandles{};
  withHandles.cb = sizeof withHandles;
  withHandles.dwFlags = STARTF_USESTDHANDLES;
  // Checking error alone is enough, because Start sets it to 0 when the process was created.
  EXPECT_EQ(Start(L"", L"trelmProcessProbe", nullptr, 0, &withHandles).error, static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(Start(L"", L"trelmProcessProbe", nullptr, CREATE_SUSPENDED).error, static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  Started missing = Start(L"", L"noSuchProgram.exe");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The start did not run anything.
  EXPECT_FALSE(fs::exists(report_));
}
