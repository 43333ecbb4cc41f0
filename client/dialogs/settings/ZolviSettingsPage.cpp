/*
 * Shared ground of the settings tabs: stopping a page's worker, placing and reading controls,
 * showing notices, and painting. Both stop routines set m_bClosing, which Notice reads so that a
 * closing page opens no further dialog. Code on a worker reaches the page through
 * UM_DIALOG_NOTIFY, either waiting for the answer with TellPage or going on at once with
 * PostToPage. A derived page draws in PaintPage, on the white that OnPaint has laid down.
 */
#include "ZolviSettingsPage.h"

#include <iterator>

#include "AppLook.h"
#include "ClientMessages.h"
#include "DialogStyle.h"
#include "ListCtrlCl.h"
#include "TrelmApp.h"
#include "Trelm_NewDlg.h"
#include "ZolviSetAllDlg.h"
#include "ZolviTip.h"
#include "platform/ui/AfxApp.h"
#include "platform/ui/OtherPrograms.h"

namespace {

// The look's colours 7, 9 and 10: the dialog button's shade and its text in both states.
constexpr int kShadeColour = 6, kTextInColour = 8, kTextOutColour = 9;
constexpr int kButtonWidth = 122, kButtonHeight = 33;

}  // namespace

BEGIN_MESSAGE_MAP(CZolviSettingsPage, CDialog)
  ON_WM_CTLCOLOR()
  ON_WM_PAINT()
END_MESSAGE_MAP()

CZolviSettingsPage::CZolviSettingsPage(UINT templateId, CZolviSetAllDlg* window)
    : CDialog(templateId, window ? &window->m_tabCtrl : nullptr),
      m_pSetAll(window),
      m_pMainDlg(window ? window->m_pMainDlg : nullptr) {
  // Made once and kept for the page's life, because OnCtlColor hands out this same brush again and
  // again and Windows does not take ownership of it.
  m_brWhite.CreateSolidBrush(RGB(255, 255, 255));
}

int CZolviSettingsPage::PortNumber() { return PortNumberOf(theApp.g_GixPort); }

bool CZolviSettingsPage::DeviceKnown() const {
  return !theApp.g_GixPort.IsEmpty() || (m_pMainDlg && m_pMainDlg->m_bIsZolviHidDevice);
}

void CZolviSettingsPage::CloseSettingsWindow() {
  // Posted rather than sent, so the calling handler can return before the window starts to close.
  if (HWND window = plat::ui::FindOwnWindow(CZolviSetAllDlg::kTitle)) ::PostMessageW(window, WM_CLOSE, 0, 0);
}

void CZolviSettingsPage::StopPageWork() {
  m_bClosing = true;
  // This scope object has to stand before Stop, since it covers the wait only while it lives.
  const plat::rules::AllowBlocking end(plat::rules::AllowedWait::ProgramEnd, ProgramEnds());
  if (m_pWorker) m_pWorker->Stop();
}

bool CZolviSettingsPage::ProgramEnds() const { return m_pMainDlg && m_pMainDlg->Stopping(); }

void CZolviSettingsPage::RequestPageStop() {
  m_bClosing = true;
  // Only asks; m_pWorker stays in place so that PageWorking can still be queried until the work
  // has ended.
  if (m_pWorker) m_pWorker->RequestStop();
}

bool CZolviSettingsPage::PageWorking() const { return m_pWorker && m_pWorker->Working(); }

void CZolviSettingsPage::ShadeButton(CShadeButtonST& button, int id, int x, int y, LPCWSTR text) {
  // Subclasses on the first call only. A later call, for instance after a layout change, just
  // moves and restyles the button, and a null text keeps its caption.
  if (!button.m_hWnd && !button.SubclassDlgItem(static_cast<UINT>(id), this)) return;
  button.MoveWindow(x, y, kButtonWidth, kButtonHeight);
  if (text) button.SetWindowText(text);
  const CAppLook& look = AppLook();
  ShadeDialogButton(button, 2, look.m_colors[kShadeColour], look.m_colors[kTextInColour], look.m_colors[kTextOutColour]);
}

void CZolviSettingsPage::PlaceControl(int id, int x, int y, int w, int h) {
  if (CWnd* control = GetDlgItem(id)) control->MoveWindow(x, y, w, h);
}

void CZolviSettingsPage::HideControls(std::initializer_list<int> ids) {
  for (int id : ids)
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(SW_HIDE);
}

void CZolviSettingsPage::ShowUserSettings(std::initializer_list<std::pair<CEdit*, CString*>> goalWeightStride) {
  const CommHosuInitInfo& init = m_pMainDlg->m_GixAllData.m_InitInfo;
  // The order must match the caller's pairs: goal, weight, stride. Fewer pairs are fine and a
  // fourth is ignored. A weight of 65 puts "65" in both the field and its opening string.
  const int values[] = {init.goalStepNum, init.weight, init.stepwith};
  size_t i = 0;
  for (const auto& [edit, opening] : goalWeightStride) {
    if (i >= std::size(values)) break;
    opening->Format(L"%d", values[i++]);
    edit->SetWindowText(*opening);
    edit->SetLimitText(6);
  }
}

INT_PTR CZolviSettingsPage::Notice(const CString& text, int picture, int buttons, const CString& title, bool fixed) {
  // A closing page gets 0 without any dialog shown, so callers must not take 0 for a button the
  // user pressed.
  if (m_bClosing) return 0;
  CZolviTip notice(this, text, picture, buttons, WS_CHILD | WS_VISIBLE);
  if (fixed) notice.m_bFixedLayout = 1;
  if (!title.IsEmpty()) notice.SetTitle(title);
  return notice.DoModal();
}

LRESULT CZolviSettingsPage::TellPage(WPARAM code, const CString& text) {
  // SendMessage returns only after the page has handled the code, which keeps the text's buffer
  // valid for the handler. PostToPage has no such guarantee and therefore carries no text.
  return ::SendMessageW(m_hWnd, UM_DIALOG_NOTIFY, code, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(text)));
}

void CZolviSettingsPage::PostToPage(WPARAM code) { ::PostMessageW(m_hWnd, UM_DIALOG_NOTIFY, code, 0); }

CString CZolviSettingsPage::ControlText(int id) const {
  HWND control = ::GetDlgItem(m_hWnd, id);
  if (!control) return CString();
  // The size includes the terminating null, so at most 511 characters come back and longer text is
  // cut.
  wchar_t text[512] = {};
  ::SendMessageW(control, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
  return CString(text);
}

void CZolviSettingsPage::SetControlText(int id, const CString& text) {
  if (HWND control = ::GetDlgItem(m_hWnd, id)) ::SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(text)));
}

CString CZolviSettingsPage::LoadText(UINT id) {
  CString text;
  AfxLoadString(id, text);
  return text;
}

void CZolviSettingsPage::DrawLine(CDC& dc, int x1, int y1, int x2, int y2, COLORREF colour, bool dotted) {
  // The width must stay 1, as GDI draws a wider PS_DOT pen solid.
  CPen pen(dotted ? PS_DOT : PS_SOLID, 1, colour);
  CPen* old = dc.SelectObject(&pen);
  dc.MoveTo(x1, y1);
  // LineTo leaves out the end point: from x 10 to x 20 it paints pixels 10 to 19.
  dc.LineTo(x2, y2);
  // The old pen goes back before the local one is destroyed, because GDI cannot delete a pen that
  // is still selected.
  dc.SelectObject(old);
}

void CZolviSettingsPage::StyleList(CListCtrlCl& list, int lineInset, int textInset) {
  list.SetRowHeight(36);
  list.SetHeaderHeightScale(1.6f);
  list.SetHeaderTextColor(0xFEAE5F);
  list.SetHeaderLineColor(0xFFDABF);
  list.SetItemTextColor(0x968A7C);
  list.SetGridLineColor(0xDDDDDD);
  list.SetHeaderBackground(255, 255, 255, 0);
  list.LockHeaderColumns(1);
  list.SetLineInsets(lineInset, 0, lineInset, 0);
  // As far in from a cell's right edge as from its left.
  list.SetCellTextInsets(textInset, -textInset);
}

void CZolviSettingsPage::OnPaint() {
  // Constructing the CPaintDC validates the update region; without it Windows would keep sending
  // WM_PAINT.
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, RGB(255, 255, 255));
  PaintPage(dc);
}

HBRUSH CZolviSettingsPage::OnCtlColor(CDC* dc, CWnd* wnd, UINT) {
  // The page's label colours come first; everything else gets white, matching the background
  // OnPaint fills.
  if (HBRUSH brush = m_labels.Apply(dc, wnd)) return brush;
  return m_brWhite;
}
