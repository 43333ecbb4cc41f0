/*
 * Moves values between a dialog's members and its controls, and runs dialogs built from templates.
 * UpdateData makes one CDataExchange and hands it to DoDataExchange; the DDX functions called
 * there read or write a control according to m_bSaveAndValidate, and a refused number turns the
 * later value reads into no-ops. DoModal and Create both go through CreateFromTemplate, and
 * WM_INITDIALOG leads to OnInitDialog, which fills the controls. OnOK reads them back and ends the
 * dialog only if nothing was refused.
 */
#include "platform/ui/AfxDialog.h"

#include <cerrno>
#include <climits>
#include <cwchar>

#include "platform/ui/AfxApp.h"
#include "platform/ui/Dialog.h"

using namespace plat::ui;

HWND CDataExchange::PrepareCtrl(int id) {
  m_hWndLastControl = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  return m_hWndLastControl;
}

void CDataExchange::Fail() {
  m_bFailed = true;
  // RefuseNumber shows a message box before this call, and the control may vanish while it is
  // open; the failure is recorded first so that it counts either way.
  HWND control = m_hWndLastControl;
  if (!control || !::IsWindow(control)) return;
  ::SendMessageW(m_pDlgWnd->m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
  ::SendMessageW(control, EM_SETSEL, 0, -1);
}

// Runs in both directions and on every UpdateData, so a control that is already attached is
// skipped instead of being subclassed twice.
void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  if (control.m_hWnd) return;
  HWND h = dx->PrepareCtrl(id);
  if (h) control.SubclassWindow(h);
}

namespace {

// Once a value was refused the exchange takes nothing more.
bool Stopped(const CDataExchange* dx) { return dx->m_bSaveAndValidate && dx->m_bFailed; }

// A text where a number belongs: the user is asked for one, and the field gets the focus.
void RefuseNumber(CDataExchange* dx, const wchar_t* question) {
  const CWinApp* app = AfxGetApp();
  // The box is owned by the top-level window, as the dialog may be a child inside it.
  HWND root = ::GetAncestor(dx->m_pDlgWnd->m_hWnd, GA_ROOT);
  ::MessageBoxW(root, question, app && app->m_pszAppName ? app->m_pszAppName : L"", MB_OK | MB_ICONWARNING);
  dx->Fail();
}

constexpr const wchar_t* kAskWholeNumber = L"请输入一个整数。";
constexpr const wchar_t* kAskNumber = L"请输入一个数字。";

}  // namespace

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  if (Stopped(dx)) return;
  HWND h = dx->PrepareCtrl(id);
  if (!h) return;
  if (dx->m_bSaveAndValidate) AfxGetWindowText(h, value);
  else ::SetWindowTextW(h, value);
}

namespace {
// Parse must set end to where it stopped. "12" stops at the terminator and is stored; "12a" stops
// at the a, and an empty field stops at its start, so both are refused. The format must suit T,
// since the value goes through varargs.
template <class T, class Parse>
void TextNumber(CDataExchange* dx, int id, T& value, Parse parse, const wchar_t* format, const wchar_t* question) {
  if (Stopped(dx)) return;
  HWND h = dx->PrepareCtrl(id);
  if (!h) return;
  if (dx->m_bSaveAndValidate) {
    wchar_t buf[64] = {};
    ::GetWindowTextW(h, buf, 64);
    wchar_t* end = nullptr;
    T v = parse(buf, &end);
    // A text that is not a number keeps the value and fails the exchange.
    if (end == buf || *end != 0) {
      RefuseNumber(dx, question);
      return;
    }
    value = v;
  } else {
    wchar_t buf[64];
    std::swprintf(buf, 64, format, value);
    ::SetWindowTextW(h, buf);
  }
}
}  // namespace

namespace {

// A whole number within [low, high]; a text beyond them reads as no number (end = start).
long long WholeNumber(const wchar_t* s, wchar_t** end, long long low, long long high) {
  // wcstoll sets errno on overflow but does not clear it, so an old ERANGE would refuse a good
  // number.
  errno = 0;
  const long long v = std::wcstoll(s, end, 10);
  // Moving end back to the start triggers TextNumber's refusal. For a UINT, "-1" is below low and
  // "4294967296" is one above high, so the callers' casts never cut a value that gets stored.
  if (errno == ERANGE || v < low || v > high) *end = const_cast<wchar_t*>(s);
  return v;
}

}  // namespace

void DDX_Text(CDataExchange* dx, int id, int& value) {
  TextNumber(
      dx, id, value, [](const wchar_t* s, wchar_t** e) { return static_cast<int>(WholeNumber(s, e, INT_MIN, INT_MAX)); },
      L"%d", kAskWholeNumber);
}
void DDX_Text(CDataExchange* dx, int id, UINT& value) {
  TextNumber(
      dx, id, value, [](const wchar_t* s, wchar_t** e) { return static_cast<UINT>(WholeNumber(s, e, 0, UINT_MAX)); },
      L"%u", kAskWholeNumber);
}
void DDX_Text(CDataExchange* dx, int id, double& value) {
  TextNumber(dx, id, value, [](const wchar_t* s, wchar_t** e) { return std::wcstod(s, e); }, L"%g", kAskNumber);
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  if (Stopped(dx)) return;
  HWND h = dx->PrepareCtrl(id);
  if (!h) return;
  if (dx->m_bSaveAndValidate) value = static_cast<int>(::SendMessageW(h, BM_GETCHECK, 0, 0));
  else ::SendMessageW(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// An index of -1 means no selection in both directions.
void DDX_CBIndex(CDataExchange* dx, int id, int& value) {
  if (Stopped(dx)) return;
  HWND h = dx->PrepareCtrl(id);
  if (!h) return;
  if (dx->m_bSaveAndValidate) value = static_cast<int>(::SendMessageW(h, CB_GETCURSEL, 0, 0));
  else ::SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(value), 0);
}

void DDX_CBString(CDataExchange* dx, int id, CString& value) {
  if (Stopped(dx)) return;
  HWND h = dx->PrepareCtrl(id);
  if (!h) return;
  if (dx->m_bSaveAndValidate) AfxGetWindowText(h, value);
  else ::SendMessageW(h, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(value)));
}

// Members read before a refusal keep their new values; nothing is rolled back. The failure flag
// lasts for this one call.
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return !dx.m_bFailed;
}

BOOL CDialog::CreateFromTemplate(CWnd* parent, bool visible) {
  LPCWSTR name = m_lpszTemplateName ? m_lpszTemplateName : MAKEINTRESOURCEW(m_nIDTemplate);
  auto t = LoadDialogTemplate(name);
  if (!t) return FALSE;
  if (!visible) t->style &= ~WS_VISIBLE;
  HWND owner = parent ? parent->m_hWnd : nullptr;
  // A child dialog needs its direct parent, while a popup is owned by the top-level window around
  // it.
  if (!(t->style & WS_CHILD) && owner) owner = ::GetAncestor(owner, GA_ROOT);
  HWND dlg = CreateDialogFromTemplate(*t, owner, nullptr, 0, [this](HWND h) { AttachForCreate(h); });
  return dlg != nullptr;
}

INT_PTR CDialog::DoModal() {
  CWnd* parent = m_pParentWnd;
  if (!parent) {
    CWnd* main = AfxGetMainWnd();
    if (main && main != this && main->m_hWnd && ::IsWindowVisible(main->m_hWnd)) parent = main;
  }
  // Set before creation because OnInitDialog may already call EndDialog, which uses the flag to
  // choose between ending the modal loop and hiding.
  m_modal = true;
  m_nModalResult = -1;
  if (!CreateFromTemplate(parent, false)) {
    m_modal = false;
    return -1;
  }
  HWND owner = parent && parent->m_hWnd ? ::GetAncestor(parent->m_hWnd, GA_ROOT) : nullptr;
  HWND dlg = m_hWnd;
  INT_PTR r = RunModal(dlg, owner, [](MSG& m) { return AfxPreTranslateMessage(&m) != FALSE; });
  // A -1 from the loop leaves the result that EndDialog stored, or the initial -1.
  if (r != -1) m_nModalResult = static_cast<int>(r);
  // Through the object, as a dialog may have to end what it owns before its window goes.
  if (::IsWindow(dlg)) DestroyWindow();
  m_modal = false;
  return m_nModalResult;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  m_nIDTemplate = templateId;
  // CreateFromTemplate prefers a name to an id, so a name left from before would win over the new
  // id.
  m_lpszTemplateName = nullptr;
  if (parent) m_pParentWnd = parent;
  return CreateFromTemplate(m_pParentWnd, true);
}

BOOL CDialog::Create(LPCWSTR templateName, CWnd* parent) {
  // Only the pointer is kept, so the string must outlive any later creation from this object.
  m_lpszTemplateName = templateName;
  if (parent) m_pParentWnd = parent;
  return CreateFromTemplate(m_pParentWnd, true);
}

// A modeless dialog is only hidden: its window lives on until someone destroys it.
void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  if (m_modal) ::EndDialog(m_hWnd, result);
  else ShowWindow(SW_HIDE);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (!m_hWnd || !::IsWindow(m_hWnd)) return FALSE;
  // When IsDialogMessage returns TRUE it has already processed the key, so the caller must not
  // dispatch it again.
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) return ::IsDialogMessageW(m_hWnd, msg);
  return FALSE;
}

LRESULT CDialog::DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  // The dialog class's own procedure (DefDlgProc) is the one below this object.
  return CWnd::DefWindowProc(msg, wp, lp);
}

BOOL CDialog::OnWndMsg(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  if (msg == WM_INITDIALOG) {
    *result = OnInitDialog();
    return TRUE;
  }
  // The message map goes first, so a map entry for IDOK or IDCANCEL replaces the OnOK or OnCancel
  // call below.
  if (CWnd::OnWndMsg(msg, wp, lp, result)) return TRUE;
  if (msg == WM_COMMAND) {
    UINT id = LOWORD(wp);
    // Accelerators carry 1 in the high word, not BN_CLICKED (0), but have no control handle, so
    // the second test lets them in.
    if (HIWORD(wp) == BN_CLICKED || lp == 0) {
      if (id == IDOK) {
        OnOK();
        *result = 0;
        return TRUE;
      }
      if (id == IDCANCEL) {
        OnCancel();
        *result = 0;
        return TRUE;
      }
    }
  }
  return FALSE;
}

void CDialog::GotoDlgCtrl(CWnd* control) {
  if (control) SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->m_hWnd), TRUE);
}

// With a zero LPARAM, WPARAM is a direction (0 next, 1 previous) rather than a window handle.
void CDialog::NextDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
void CDialog::PrevDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
