// A client build that crashes on purpose: it sets up the log and the crash handler as the
// client does and then writes through a null pointer. Started again by the handler, it is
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
  volatile int* nowhere = nullptr;
  *nowhere = 1;
  return 0;
}
