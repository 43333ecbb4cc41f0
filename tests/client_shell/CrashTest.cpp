// A crash of the client: a report in the log folder, the report on the service's
// abnormal-report page, and notice 403 before the crashed process ends by its signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "CrashHandling.h"
#include "ShellTestSupport.h"

extern char** environ;

namespace {

using namespace shelltest;
using fake::PortalPage;

TEST(CrashReport, TheReportTextsOfAReport) {
  const std::string report =
      "program: /opt/trelm/bin/trelm   process: 4321   thread: 4322\n"
      "signal: SIGSEGV (11)   code: SEGV_MAPERR (1)   address: 0x0000000000000000   pc: 0x000055d0c0ffee00\n"
      "time: 2026-12-14 17-02-03-456   seconds: 1797238923\n"
      "backtrace:\n"
      "/opt/trelm/bin/trelm(_ZN13CTrelm_NewDlg7OnMyMSGEml+0x42) [0x55d0c0ffee00]\n"
      "/lib/x86_64-linux-gnu/libc.so.6(+0x271ca) [0x7f00000271ca]\n";
  const CrashTexts t = ReadCrashReport(report);
  EXPECT_EQ(t.errorCode, "ErrorCode = 0000000B   ");
  EXPECT_EQ(t.address, "Address = 00000000   ");
  EXPECT_EQ(t.flags, "Flags = 00000001    ");
  EXPECT_EQ(t.module, "/opt/trelm/bin/trelm");
  EXPECT_EQ(t.function, "_ZN13CTrelm_NewDlg7OnMyMSGEml+0x42");
  EXPECT_EQ(t.file, "N/A");
  EXPECT_EQ(t.line, "N/A");
  const CrashTexts none = ReadCrashReport("nothing readable");
  EXPECT_EQ(none.module, "N/A");
  EXPECT_EQ(none.errorCode, "ErrorCode = 00000000   ");
}

TEST(CrashReport, ACrashIsReportedAndAnnounced) {
  Environment env;
  // The probe is built with the sanitizers like every test: they leave the faults to us.
  ::setenv("ASAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0:allow_user_segv_handler=1:detect_leaks=0", 1);
  const std::string probe = std::string(TRELM_TEST_PROGRAMS) + "/client_crash_probe";
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>(probe.c_str()), nullptr};
  ASSERT_EQ(posix_spawn(&pid, probe.c_str(), nullptr, nullptr, argv, environ), 0);

  // The report-mode copy posts the report and shows notice 403.
  for (int i = 0; i < 1200 && env.Portal().Requests(PortalPage::Abnormal).empty(); ++i) usleep(50000);
  const auto reports = env.Portal().Requests(PortalPage::Abnormal);
  ASSERT_EQ(reports.size(), 1u);
  const std::string& body = reports[0].body;
  EXPECT_EQ(body.rfind("?&userid=0&username=(null)&appname=DIVivezi&appversion=6.5.3&abnormal=ErrorCode = 0000000B", 0),
            0u)
      << body;
  EXPECT_NE(body.find("&type=3&catchtime="), std::string::npos);
  HWND notice = nullptr;
  for (int i = 0; i < 600 && !notice; ++i) {
    notice = FindWindowW(nullptr, L"提示");  // a window of the report-mode process
    if (!notice) usleep(50000);
  }
  ASSERT_NE(notice, nullptr) << "notice 403 did not appear";
  PostMessageW(notice, WM_CLOSE, 0, 0);

  int status = 0;
  for (int i = 0; i < 1200; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    usleep(50000);
  }
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  bool found = false;
  for (const auto& entry : std::filesystem::directory_iterator(env.LogFolder()))
    if (entry.path().extension() == ".crash") found = true;
  EXPECT_TRUE(found) << "no report in the log folder";
  EXPECT_NE(env.LogText().find("ErrorCode = 0000000B"), std::string::npos);
}

}  // namespace
