// trelm: the client. A person gives it no arguments (--help prints so); a copy that the
// crash handler starts, with its marker, finds the report it was given and only reports
// it. It ends through its tray menu, or cleanly on SIGTERM, SIGINT or SIGHUP.
#include "CrashHandling.h"
#include "CtrelmLogger.h"
#include "ProgramArguments.h"
#include "ProgramEnd.h"
#include "Shadow.h"
#include "TrelmApp.h"
#include "platform/crash/Crash.h"
#include "platform/gdi/FontConfig.h"
#include "platform/win/EndSignalsFirst.h"
#include "platform/win/Termination.h"

namespace {

constexpr char kUsage[] =
    "usage: trelm\n"
    "The client: reads the walking and health devices plugged in and uploads their records. It shows\n"
    "its windows on the display (DISPLAY) and ends through its tray menu's \"退出\", or on SIGTERM,\n"
    "SIGINT or SIGHUP, or when its display goes away. It takes no arguments.\n";

}  // namespace

int main(int argc, char** argv) {
  if (const int code = ArgumentsExit("trelm", kUsage, argc, argv, plat::crash::kReportModeArgument); code >= 0)
    return code;
  // A termination signal (the session ending) runs the tray's exit, like a user would;
  // an exit that does not finish in time is cut short, after the log says so. The signals
  // are blocked since before the libraries started (EndSignalsFirst.h), so every thread
  // (the font loader's, and the pools its libraries start) leaves them to the waiter, and
  // one that came during the start is taken now.
  plat::OnTerminationRequest(RequestClientExit);
  // The font system loads while the windows are made and their pictures read.
  plat::gdi::StartFontLoad();
  LogProgramClockStart();
  // The forced end says why it came, waits for a device's write under way, and says when
  // the process ends; the exit says how long it took.
  plat::OnForcedEnd(LogForcedEnd);
  plat::AtForcedEnd([] { LogProgramEnds(true); });
  theApp.m_bCrashReportMode = TakeCrashReport();
  const int status = AfxWinMain();
  LogProgramEnds(false);
  return status;
}
