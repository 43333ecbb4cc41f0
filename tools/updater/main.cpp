// trelmUpdate: fetches the update package, checks it, tells the client and starts the
// package's download program. It reads no arguments and shows nothing.
#include "CtrelmLogger.h"
#include "UpdateApp.h"

CtrelmUpdateApp theApp;
static const bool g_clockLogged = LogProgramClockStart();

int main() { return AfxWinMain(); }
