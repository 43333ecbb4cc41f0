// trelmUpdate: fetches the update package, checks it, tells the client and starts the
// package's download program. The client starts it; it takes no arguments and shows
// nothing.
#include "CtrelmLogger.h"
#include "FilesUnderWay.h"
#include "ProgramArguments.h"
#include "UpdateApp.h"
#include "platform/win/EndSignalsFirst.h"

CtrelmUpdateApp theApp;

namespace {

constexpr char kUsage[] =
    "usage: trelmUpdate\n"
    "The client's updater: fetches the update package the service offers, checks its signature\n"
    "against the setting \"UpdatePublisherKey\", tells the client and starts the package's\n"
    "download program. The client starts it when the service offers a new version. It takes no\n"
    "arguments.\n";

}  // namespace

int main(int argc, char** argv) {
  if (const int code = ArgumentsExit("trelmUpdate", kUsage, argc, argv); code >= 0) return code;
  LogProgramClockStart();
  // Ended from outside (its display, SIGTERM, SIGHUP), it leaves no half-written file.
  EndRunOnTermination();
  return AfxWinMain();
}
