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

DWORD ThreadUpdatePictures(LPVOID w) { return NothingToDo(w); }

void CTrelm_NewDlg::ShowAdvert(int) {}
CString CTrelm_NewDlg::CurrentAdvertLink() { return CString(); }
void CTrelm_NewDlg::OpenHelpPage() {}
void CTrelm_NewDlg::OnPageButton(UINT) {}
INT_PTR CTrelm_NewDlg::RunSuggestions(const AbnormalReportInfo&) { return IDCANCEL; }
