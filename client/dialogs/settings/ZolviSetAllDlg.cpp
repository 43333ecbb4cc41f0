/*
 * Builds one page per tab when the window opens, owns the pages in m_pages and takes them down in
 * two stages. A close request marks the window as closing, asks the pages to stop, and then ends
 * the dialog or hides it until a worker's ended message finds no page at work. The second stage is
 * OnDestroy, which stops the page work for good before it destroys the page windows.
 */
#include "ZolviSetAllDlg.h"

#include <cstring>

#include "AppLook.h"
#include "PageWorker.h"
#include "Trelm_NewDlg.h"

namespace {

const CZolviTabbedDialog::Frame kFrame{
    CZolviSetAllDlg::IDC_TAB, CZolviSetAllDlg::IDC_CAPTION, true, RECT{121, 3, 4, 4}, RECT{121, 3, 4, 4}};

// Every tab's icon, loaded once whatever the set.
const std::vector<UINT> kIcons{232, 231, 233, 234, 330, 235, 307, 312};

}  // namespace

BEGIN_MESSAGE_MAP(CZolviSetAllDlg, CZolviTabbedDialog)
  ON_BN_CLICKED(CZolviTabbedDialog::kCloseId, &CZolviSetAllDlg::OnBnClickedClose)
  ON_WM_DESTROY()
  ON_MESSAGE(CPageWorker::kEndedMessage, &CZolviSetAllDlg::OnPageWorkEnded)
END_MESSAGE_MAP()

CZolviSetAllDlg::CZolviSetAllDlg(CTrelm_NewDlg* mainDlg, int pageSet, int mode)
    : CZolviTabbedDialog(IDD, mainDlg, kFrame), m_pMainDlg(mainDlg), m_iPageSet(pageSet), m_iMode(mode) {}

// Stops the pages while m_pages still holds them, also when the dialog goes without OnDestroy
// having run.
CZolviSetAllDlg::~CZolviSetAllDlg() { StopPages(); }

BOOL CZolviSetAllDlg::OnInitDialog() {
  CZolviTabbedDialog::OnInitDialog();
  SetUpFrame(kTitle);
  LoadTabIcons(kIcons);
  if (m_pMainDlg)
    for (SettingsTab tab : TabsOfSet(m_iPageSet, m_iMode, *m_pMainDlg)) AddPage(tab);
  return TRUE;
}

void CZolviSetAllDlg::AddPage(SettingsTab tab) {
  const SettingsTabInfo& info = TabInfo(tab);
  std::unique_ptr<CDialog> page(info.make ? info.make(*this) : MakeEmptySettingsPage(*this));
  if (!page) return;
  // The next prescription of an update gets a little more room.
  const RECT grow = tab == SettingsTab::NewPrescription && m_iMode != 0 ? RECT{5, 0, 4, 4} : RECT{0, 0, 0, 0};
  // On either early return the unique_ptr deletes the page, so m_pages lists only pages that have
  // a tab. Moving the pointer afterwards leaves the dialog at its address.
  if (!AddTabPage(*page, info.label, info.icon, grow)) return;
  m_pages.push_back({tab, std::move(page)});
}

CDialog* CZolviSetAllDlg::Page(SettingsTab tab) const {
  for (const Hosted& hosted : m_pages)
    if (hosted.tab == tab) return hosted.page.get();
  return nullptr;
}

std::vector<SettingsTab> CZolviSetAllDlg::Tabs() const {
  std::vector<SettingsTab> tabs;
  for (const Hosted& hosted : m_pages) tabs.push_back(hosted.tab);
  return tabs;
}

void CZolviSetAllDlg::OnBnClickedClose() {
  CTrelm_NewDlg& main = *m_pMainDlg;
  // The page clears the main window's update mark, unless the main window's own update
  // runs.
  if (std::strcmp(main.m_MachineInfo.model, "RX442") == 0 && m_iPageSet == 3 && m_iMode == 0) {
    if (auto* firmware = dynamic_cast<ISettingsPage*>(Page(SettingsTab::Firmware))) firmware->OnSettingsCloseButton();
  }
  main.m_bTimeZoneSame = 0;
  CZolviControl& control = main.m_ZolviControl;
  // The two page set tests exclude each other, so at most one change happens: set 3 goes to
  // CTRL_READY unless there is no user, set 0 goes to CTRL_NO_USER unless idle, and set -1 leaves
  // the state alone.
  if (control.GetCurrentState() != CTRL_NO_USER && m_iPageSet != -1 && m_iPageSet != 0) control.ChangeState(CTRL_READY);
  if (control.GetCurrentState() != CTRL_IDLE && m_iPageSet == 0) control.ChangeState(CTRL_NO_USER);
  CloseWhenPagesEnd(IDCANCEL);
}

void CZolviSetAllDlg::OnCancel() { CloseWhenPagesEnd(IDCANCEL); }

void CZolviSetAllDlg::CloseWhenPagesEnd(int result) {
  m_bClosing = true;
  m_nCloseResult = result;
  // Every page is asked before any is checked, so their workers wind down side by side.
  for (Hosted& hosted : m_pages)
    if (auto* page = dynamic_cast<ISettingsPage*>(hosted.page.get())) page->RequestPageStop();
  if (!PagesWorking()) {
    EndDialog(result);
    return;
  }
  // The user sees the window go now; the UI thread waits for nothing (the end comes as a
  // message).
  ShowWindow(SW_HIDE);
}

bool CZolviSetAllDlg::PagesWorking() const {
  for (const Hosted& hosted : m_pages)
    if (auto* page = dynamic_cast<const ISettingsPage*>(hosted.page.get()); page && page->PageWorking()) return true;
  return false;
}

LRESULT CZolviSetAllDlg::OnPageWorkEnded(WPARAM, LPARAM) {
  // Workers also end while the window is in use, hence the m_bClosing test. With two pages at
  // work, the message that finds the other still working changes nothing; a later one ends the
  // dialog.
  if (m_bClosing && !PagesWorking()) EndDialog(m_nCloseResult);
  return 0;
}

void CZolviSetAllDlg::StopPages() {
  for (Hosted& hosted : m_pages)
    if (auto* page = dynamic_cast<ISettingsPage*>(hosted.page.get())) page->StopPageWork();
}

void CZolviSetAllDlg::OnDestroy() {
  // No worker may still talk to a page whose window goes now.
  StopPages();
  for (Hosted& hosted : m_pages)
    if (hosted.page->m_hWnd) hosted.page->DestroyWindow();
  CZolviTabbedDialog::OnDestroy();
}
