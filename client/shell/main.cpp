// trelm: the client. It reads no arguments; a copy that the crash handler starts finds
// the report it was given and only reports it.
#include "CrashHandling.h"
#include "CtrelmLogger.h"
#include "TrelmApp.h"

static const bool g_clockLogged = LogProgramClockStart();

int main() {
  theApp.m_bCrashReportMode = TakeCrashReport();
  return AfxWinMain();
}
