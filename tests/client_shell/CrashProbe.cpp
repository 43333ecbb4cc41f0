// A client build that crashes on purpose: it sets up the log and the crash handler as the
// client does and then writes to an address no page holds. Started again by the handler, it is
// the client in report mode.
#include <cstdlib>

#include "CrashHandling.h"
#include "TrelmApp.h"

int main() {
  if (TakeCrashReport()) {
    theApp.m_bCrashReportMode = true;
    return AfxWinMain();
  }
  theApp.InitLog();
  InstallCrashHandler();
  // Not null: the sanitizers' own check would stop the program before the fault.
  volatile int* nowhere = reinterpret_cast<volatile int*>(0x10);
  *nowhere = 1;
  return 0;
}
