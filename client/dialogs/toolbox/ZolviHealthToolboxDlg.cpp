/*
 * Opens the toolbox window, creates the six calculator pages and adds them as tabs. It also owns
 * the one hint box, which the pages reach through HintBox and which is hidden whenever the tab
 * changes. The pages and the box are made in OnInitDialog; their windows are destroyed in
 * OnDestroy, while the objects themselves live until the dialog object goes.
 */
#include "ZolviHealthToolboxDlg.h"

#include "ZolviBodyBMIDlg.h"
#include "ZolviCaloricDlg.h"
#include "ZolviHeatDlg.h"
#include "ZolviMetabolizeDlg.h"
#include "ZolviSportsCaloriesDlg.h"
#include "ZolviStandardWeightDlg.h"

namespace {

const CZolviTabbedDialog::Frame kFrame{
    CZolviHealthToolboxDlg::IDC_TAB, CZolviHealthToolboxDlg::IDC_CAPTION, false, RECT{121, 3, 4, 4}, RECT{119, 1, 6, 6}};

struct Tab {
  const wchar_t* label;
  UINT icon;
};
// The calculators in tab order, with their labels and icons.
constexpr Tab kTabs[] = {
    {L"标准体重", 360}, {L"身体质量指数", 361}, {L"运动卡路里", 362},
    {L"基础代谢", 363}, {L"热量摄入标准", 364}, {L"日常膳食营养", 365},
};

}  // namespace

BEGIN_MESSAGE_MAP(CZolviHealthToolboxDlg, CZolviTabbedDialog)
  ON_BN_CLICKED(CZolviTabbedDialog::kCloseId, &CZolviHealthToolboxDlg::OnCloseToolbox)
  ON_WM_DESTROY()
  ON_MESSAGE(CZolviTabCtrl::kToolboxTabChanged, &CZolviHealthToolboxDlg::OnTabChanged)
END_MESSAGE_MAP()

CZolviHealthToolboxDlg::CZolviHealthToolboxDlg(CWnd* parent) : CZolviTabbedDialog(IDD, parent, kFrame) {}

CZolviHealthToolboxDlg::~CZolviHealthToolboxDlg() = default;

// Null for an index out of range, and for any index before OnInitDialog has made the pages.
CHealthCalculatorDlg* CZolviHealthToolboxDlg::Page(int index) const {
  return index >= 0 && index < static_cast<int>(m_pages.size()) ? m_pages[static_cast<size_t>(index)].get() : nullptr;
}

BOOL CZolviHealthToolboxDlg::OnInitDialog() {
  CZolviTabbedDialog::OnInitDialog();
  SetUpFrame(kTitle);
  std::vector<UINT> icons;
  for (const Tab& tab : kTabs) icons.push_back(tab.icon);
  LoadTabIcons(icons);

  m_pHintBox = std::make_unique<CZolviMessageBox>(this);
  if (m_pHintBox->Create(CZolviMessageBox::IDD, this)) {
    // The box is placed from the window's screen rectangle: with the toolbox at (100, 100) it
    // stands at (340, 310).
    CRect window;
    GetWindowRect(&window);
    m_pHintBox->MoveWindow(window.left + 240, window.top + 210, 170, 39);
    m_pHintBox->ShowWindow(SW_HIDE);
  }

  // The order must match kTabs, because the loop below pairs page and row by index alone. A page
  // added here needs its row there, or the loop reads past the end of the table.
  m_pages.push_back(std::make_unique<CZolviStandardWeightDlg>(this));
  m_pages.push_back(std::make_unique<CZolviBodyBMIDlg>(this));
  m_pages.push_back(std::make_unique<CZolviSportsCaloriesDlg>(this));
  m_pages.push_back(std::make_unique<ZolviMetabolizeDlg>(this));
  m_pages.push_back(std::make_unique<ZolviHeatDlg>(this));
  m_pages.push_back(std::make_unique<ZolviCaloricDlg>(this));
  for (size_t i = 0; i < m_pages.size(); ++i)
    AddTabPage(*m_pages[i], kTabs[i].label, kTabs[i].icon);
  return TRUE;
}

void CZolviHealthToolboxDlg::HideHint() {
  if (m_pHintBox && m_pHintBox->m_hWnd) m_pHintBox->ShowWindow(SW_HIDE);
}

LRESULT CZolviHealthToolboxDlg::OnTabChanged(WPARAM, LPARAM) {
  // A hint concerns the page that was just left, so it goes at once instead of waiting for its
  // timer.
  HideHint();
  return 0;
}

void CZolviHealthToolboxDlg::OnCloseToolbox() { EndDialog(IDCANCEL); }

// Destroys the windows while their C++ objects still exist, and before the base class handles the
// message. The checks on m_hWnd pass over a window that was not created or is already gone.
void CZolviHealthToolboxDlg::OnDestroy() {
  if (m_pHintBox && m_pHintBox->m_hWnd) m_pHintBox->DestroyWindow();
  for (auto& page : m_pages)
    if (page->m_hWnd) page->DestroyWindow();
  CZolviTabbedDialog::OnDestroy();
}
