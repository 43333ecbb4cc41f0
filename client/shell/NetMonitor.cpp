// The network monitor: started when a worker found no network, it probes until the PC is
// online again and then asks the main window to run the bind query again. It shares
// m_bNetConnected (atomic) with the UI thread and reads the stop flag.
#include "ClientMessages.h"
#include "ClientUtil.h"
#include "Trelm_NewDlg.h"
#include "WorkerThreads.h"

namespace {
// A probe a second, not a busy loop.
constexpr DWORD kProbePauseMs = 1000;
}  // namespace

DWORD ThreadNetMonitor(LPVOID mainWindow) {
  auto* w = static_cast<CTrelm_NewDlg*>(mainWindow);
  for (;;) {
    const bool connected = w->IsNetworkConnected();
    w->m_bNetConnected = connected ? 1 : 0;
    if (connected) break;
    if (w->Stopping()) return 0;
    Sleep(kProbePauseMs);
    if (w->Stopping()) return 0;
  }
  w->SendMessage(WM_MYMSG, UM_BIND_QUERY_AGAIN, 0);
  return 0;
}
