// trelm: the client. A person gives it no arguments (--help prints so); a copy that the
// crash handler starts, with its marker, finds the report it was given and only reports
// it. It ends through its tray menu, or cleanly on SIGTERM, SIGINT or SIGHUP.
#include <cstdio>
#include <cstring>

#include "CrashHandling.h"
#include "CtrelmLogger.h"
#include "Shadow.h"
#include "TrelmApp.h"
#include "platform/crash/Crash.h"
#include "platform/win/Termination.h"

namespace {

constexpr char kUsage[] =
    "usage: trelm\n"
    "The client: reads the walking and health devices plugged in and uploads their records. It shows\n"
    "its windows on the display (DISPLAY) and ends through its tray menu's \"退出\", or on SIGTERM,\n"
    "SIGINT or SIGHUP. It takes no arguments.\n";

// The exit code of arguments that end the program before it starts (0 after --help, 2 for
// one it does not take); -1 when it starts.
int ArgumentsExit(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], plat::crash::kReportModeArgument) != 0) {
      std::fprintf(stderr, "trelm: unknown argument \"%s\"\n%s", argv[i], kUsage);
      return 2;
    }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int code = ArgumentsExit(argc, argv); code >= 0) return code;
  LogProgramClockStart();
  // A termination signal (the session ending) runs the tray's exit, like a user would.
  plat::OnTerminationRequest(RequestClientExit);
  theApp.m_bCrashReportMode = TakeCrashReport();
  return AfxWinMain();
}
