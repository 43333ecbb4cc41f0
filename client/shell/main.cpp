// trelm: the client. It reads no arguments; a copy that the crash handler starts finds
// the report it was given and only reports it. It ends through its tray menu, or cleanly
// on SIGTERM, SIGINT or SIGHUP.
#include "CrashHandling.h"
#include "CtrelmLogger.h"
#include "Shadow.h"
#include "TrelmApp.h"
#include "platform/win/Termination.h"

static const bool g_clockLogged = LogProgramClockStart();

int main() {
  // A termination signal (the session ending) runs the tray's exit, like a user would.
  plat::OnTerminationRequest(RequestClientExit);
  theApp.m_bCrashReportMode = TakeCrashReport();
  return AfxWinMain();
}
