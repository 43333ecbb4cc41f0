// Steps of the main window that the device road, the synchronisation after an upload,
// the adverts and pages and the settings dialogs provide. Each is named here with what
// the window needs of it; until its part of the client exists it does nothing and
// reports that nothing happened.
#include "ClientMessages.h"
#include "CtrelmLogger.h"
#include "Trelm_NewDlg.h"
#include "WorkerThreads.h"

namespace {
// A worker whose part is not there ends at once without a report.
DWORD NothingToDo(LPVOID) { return 0; }
}  // namespace

DWORD ThreadGetD3N4(LPVOID w) { return NothingToDo(w); }
DWORD ThreadProGetRule(LPVOID w) { return NothingToDo(w); }
DWORD ThreadTimeZoneInfoSet(LPVOID w) { return NothingToDo(w); }
DWORD ThreadBackUploaded(LPVOID w) { return NothingToDo(w); }
DWORD ThreadSacnBlueBoothDevices(LPVOID w) { return NothingToDo(w); }

bool CTrelm_NewDlg::DisconnectBlueTooth() { return false; }
void CTrelm_NewDlg::SyncPrescriptionSwitch() {}
void CTrelm_NewDlg::RestorePrescription() {}
void CTrelm_NewDlg::CheckPrescriptionUpdate() {}
