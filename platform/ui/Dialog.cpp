// The dialog manager: dialogs from layouts, the dialog class's default procedure,
// keyboard navigation (tab order, default button, Enter and Escape) and modal loops.
#include <algorithm>

#include "platform/ui/CommCtrl.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Window.h"

namespace plat::ui {
namespace {

// Kept in the window's `control` slot. It owns the font that the dialog and its controls share, so
// the font lives until this state goes.
struct DialogState : ControlState {
  int defId = IDOK;
  HFONT font = nullptr;
  ~DialogState() override {
    if (font) DeleteObject(font);
  }
};

// Gives null for a window that is gone or is no dialog; unlike the template of the same name in
// Controls.h, it creates nothing.
std::shared_ptr<DialogState> StateOf(HWND dlg) {
  auto w = Lookup(dlg);
  return w ? std::dynamic_pointer_cast<DialogState>(w->control) : nullptr;
}

bool IsTabStop(HWND h) {
  LONG_PTR s = GetWindowLongPtrW(h, GWL_STYLE);
  return (s & WS_TABSTOP) && (s & WS_VISIBLE) && !(s & WS_DISABLED);
}

std::vector<HWND> ChildrenOf(HWND h) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
  return out;
}

// Gives null when the focus is outside the dialog, as the climb then runs out of parents.
HWND ControlOf(HWND dlg, HWND focus) {
  // The dialog's direct child that holds the focus.
  while (focus && GetParent(focus) != dlg) focus = GetParent(focus);
  return focus;
}

void SaveFocus(HWND dlg) {
  HWND f = GetFocus();
  auto w = Lookup(dlg);
  // A focus outside the dialog is ignored, so the control remembered earlier is kept.
  if (w && f && IsChild(dlg, f)) w->lastFocus = f;
}

void RestoreFocus(HWND dlg) {
  auto w = Lookup(dlg);
  if (!w) return;
  HWND f = w->lastFocus;
  // The remembered control may have been destroyed or disabled since; the first tab stop then
  // takes its place.
  if (!IsWindow(f) || !IsChild(dlg, f) || !IsWindowEnabled(f)) f = GetNextDlgTabItem(dlg, nullptr, FALSE);
  if (f) SetFocus(f);
}

}  // namespace

HWND CreateDialogFromTemplate(const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param, CreationHook hook) {
  RegisterBuiltInClasses();
  // Visibility is held back until the controls exist and WM_INITDIALOG has run, so the dialog
  // doesn't appear half built.
  DWORD style = t.style & ~WS_VISIBLE;
  // The template's size is that of the client area; the frame is added around it.
  RECT r{0, 0, t.size.cx, t.size.cy};
  AdjustWindowRectEx(&r, style, FALSE, t.exStyle);
  int w = r.right - r.left, h = r.bottom - r.top;
  int x = t.pos.x, y = t.pos.y;
  if (style & WS_CHILD) {
    // A dialog page sits in its parent's client area.
  } else if (t.style & (DS_CENTER | DS_CENTERMOUSE)) {
    // Centred on the owner's top-level window, or on the screen without one. A dialog 400 wide
    // over an owner at x = 200 and 1000 wide lands at 200 + (1000 - 400) / 2 = 500.
    RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (parent && IsWindow(parent)) GetWindowRect(RootOf(parent), &around);
    x = around.left + ((around.right - around.left) - w) / 2;
    y = around.top + ((around.bottom - around.top) - h) / 2;
  }
  if (hook) SetCreationHook(std::move(hook));
  HWND dlg = CreateWindowExW(t.exStyle, WC_DIALOG, t.caption.c_str(), style, x, y, w, h, parent, nullptr, nullptr, nullptr);
  if (!dlg) return nullptr;
  auto state = std::make_shared<DialogState>();
  LOGFONTW lf{};
  // Converts points to pixels at 96 dpi: 9 points give -12. The negative sign asks for character
  // height, not cell height.
  lf.lfHeight = -MulDiv(t.fontPoints, 96, 72);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = GB2312_CHARSET;
  std::wcsncpy(lf.lfFaceName, t.fontFace.c_str(), LF_FACESIZE - 1);
  state->font = CreateFontIndirectW(&lf);
  {
    auto win = Lookup(dlg);
    Guard g(UiLock());
    win->control = state;
    win->isDialog = true;
  }
  // Set only after creation, so the dialog procedure doesn't see the messages sent while the
  // window was being made. It does see those from here on, including any that the controls send
  // while being created.
  SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  SendMessageW(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);
  for (const DialogItem& item : t.items) {
    HWND c = CreateWindowExW(item.exStyle, item.cls.c_str(), item.text.c_str(), item.style, item.rect.left,
                             item.rect.top, item.rect.right - item.rect.left, item.rect.bottom - item.rect.top, dlg,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), nullptr, nullptr);
    if (!c) {
      // Destroying the dialog takes the controls made so far with it.
      DestroyWindow(dlg);
      return nullptr;
    }
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);
    if ((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && item.cls == WC_BUTTON) state->defId = item.id;
  }
  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  // A nonzero answer leaves the focus to this code; zero means that the procedure has chosen it.
  // For a dialog still hidden, the first control is only remembered, and RunModal's RestoreFocus
  // sets it later.
  if (SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && IsWindow(first)) {
    if (auto win = Lookup(dlg)) win->lastFocus = first;
    if (t.style & WS_VISIBLE) SetFocus(first);
  }
  // The procedure may have destroyed the dialog during WM_INITDIALOG.
  if (!IsWindow(dlg)) return nullptr;
  if (t.style & WS_VISIBLE) ShowWindow(dlg, SW_SHOW);
  return dlg;
}

namespace {

// The owner that the modal loop disabled is enabled again, once.
void GiveBackOwner(Window& w) {
  HWND owner = nullptr;
  {
    // The swap leaves null behind, so when EndDialog has already given the owner back, the later
    // call from RunModal does nothing. Enabling happens outside the lock because it can run window
    // procedures.
    Guard g(UiLock());
    std::swap(owner, w.modalOwner);
  }
  if (owner && IsWindow(owner)) EnableWindow(owner, TRUE);
}

}  // namespace

// Returns the value given to EndDialog, or -1 when the dialog went away or the thread was told to
// quit without one. The dialog is only hidden at the end; the caller destroys it.
INT_PTR RunModal(HWND dlg, HWND owner, const std::function<bool(MSG&)>& preTranslate) {
  auto w = Lookup(dlg);
  if (!w) return -1;
  w->isDialog = true;
  w->modal = true;
  // An owner that was already disabled, by an outer modal dialog for instance, is not recorded and
  // so stays disabled afterwards.
  if (owner && IsWindowEnabled(owner)) {
    EnableWindow(owner, FALSE);
    Guard g(UiLock());
    w->modalOwner = owner;
  }
  ShowWindow(dlg, SW_SHOW);
  RestoreFocus(dlg);
  bool quit = false;
  int quitCode = 0;
  MSG m;
  while (IsWindow(dlg) && !w->dialogEnded) {
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      quit = true;
      quitCode = static_cast<int>(m.wParam);
      break;
    }
    // True means the hook has used up the message.
    if (preTranslate && preTranslate(m)) continue;
    if (!IsDialogMessageW(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  INT_PTR result = w->dialogEnded ? w->dialogResult : -1;
  w->modal = false;
  // The owner comes back before the dialog goes, so it receives the activation.
  GiveBackOwner(*w);
  if (IsWindow(dlg)) {
    ShowWindow(dlg, SW_HIDE);
    if (owner && IsWindow(owner)) SetActive(owner, false);
  }
  // Posted again so that the message loop outside also ends.
  if (quit) PostQuitMessage(quitCode);
  return result;
}

}  // namespace plat::ui

using namespace plat::ui;

HWND CreateDialogParamW(HINSTANCE, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  auto t = LoadDialogTemplate(name);
  return t ? CreateDialogFromTemplate(*t, parent, proc, param, nullptr) : nullptr;
}

INT_PTR DialogBoxParamW(HINSTANCE, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  auto t = LoadDialogTemplate(name);
  if (!t) return -1;
  // RunModal shows the dialog itself, after it has disabled the owner.
  t->style &= ~WS_VISIBLE;
  HWND owner = parent ? RootOf(parent) : nullptr;
  HWND dlg = CreateDialogFromTemplate(*t, owner, proc, param, nullptr);
  if (!dlg) return -1;
  INT_PTR r = RunModal(dlg, owner, nullptr);
  DestroyWindow(dlg);
  return r;
}

// Records the result and ends the modal loop but doesn't destroy the dialog, so the dialog
// procedure can call it and go on using its window.
BOOL EndDialog(HWND dlg, INT_PTR result) {
  auto w = Lookup(dlg);
  if (!w) return FALSE;
  {
    Guard g(UiLock());
    w->dialogEnded = true;
    w->dialogResult = result;
  }
  // The dialog goes from the screen now, its owner taking the input back, even when its
  // modal loop ends only later (a wait of the dialog's own still runs below it). Ended
  // from another thread, it goes when its loop wakes.
  if (w->threadId == GetCurrentThreadId()) {
    GiveBackOwner(*w);
    ShowWindow(dlg, SW_HIDE);
  }
  PostMessageW(dlg, WM_NULL, 0, 0);  // wakes the modal loop
  return TRUE;
}

// The dialog procedure goes first. Its return value only says whether it handled the message; the
// real result is in DWLP_MSGRESULT, except for the messages listed, whose return value is itself
// the result.
LRESULT DefDlgProcW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hwnd, DWLP_DLGPROC));
  if (proc) {
    // Cleared so that a result left by an earlier message isn't returned for this one.
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
    INT_PTR r = proc(hwnd, msg, wp, lp);
    // The procedure may have destroyed the window, whose stored values can then no longer be read.
    if (!IsWindow(hwnd)) return r;
    if (r) {
      switch (msg) {
        case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: case WM_INITDIALOG:
        case WM_QUERYDRAGICON:
          return r;
        default: return GetWindowLongPtrW(hwnd, DWLP_MSGRESULT);
      }
    }
  }
  switch (msg) {
    case WM_INITDIALOG: return TRUE;
    // Closing is turned into a press of Cancel, so both take the same path through the dialog
    // procedure. A disabled Cancel button blocks closing too.
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(hwnd, IDCANCEL);
      if (!cancel || IsWindowEnabled(cancel))
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case DM_GETDEFID: {
      auto s = StateOf(hwnd);
      return s && s->defId ? MAKELRESULT(s->defId, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID:
      if (auto s = StateOf(hwnd)) s->defId = static_cast<int>(wp);
      return TRUE;
    case WM_NEXTDLGCTL: {
      // With a nonzero low word in lParam, wParam is the control itself; otherwise it is the
      // direction, nonzero meaning backwards.
      HWND next = LOWORD(lp) ? reinterpret_cast<HWND>(wp) : GetNextDlgTabItem(hwnd, GetFocus(), wp != 0);
      if (next) SetFocus(next);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE) SaveFocus(hwnd);
      else RestoreFocus(hwnd);
      return 0;
    case WM_SETFOCUS: RestoreFocus(hwnd); return 0;
    case WM_SHOWWINDOW:
      // Saved before the default handling, while the focus is still in the dialog.
      if (!wp) SaveFocus(hwnd);
      return DefWindowProcW(hwnd, msg, wp, lp);
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(hwnd, &r);
      // Asking through WM_CTLCOLORDLG lets the dialog procedure choose the background.
      HBRUSH b = reinterpret_cast<HBRUSH>(SendMessageW(hwnd, WM_CTLCOLORDLG, wp, reinterpret_cast<LPARAM>(hwnd)));
      FillRect(reinterpret_cast<HDC>(wp), &r, b ? b : GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    default: return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

HWND GetNextDlgTabItem(HWND dlg, HWND control, BOOL previous) {
  std::vector<HWND> items;
  // `control` is listed even if it is no tab stop, so the search can start from its place among
  // its siblings.
  for (HWND c : ChildrenOf(dlg))
    if (IsTabStop(c) || c == control) items.push_back(c);
  if (items.empty()) return nullptr;
  HWND current = ControlOf(dlg, control);
  auto it = std::find(items.begin(), items.end(), current);
  int n = static_cast<int>(items.size());
  // Without a starting point, the first step must land on an end: forwards from n - 1 to 0,
  // backwards from 0 to n - 1.
  int start = it == items.end() ? (previous ? 0 : n - 1) : static_cast<int>(it - items.begin());
  for (int step = 1; step <= n; ++step) {
    // The added n keeps the index positive: with 4 items, one step back from 0 gives (-1 + 4) % 4
    // = 3. The last of the n steps returns to the start, so a lone tab stop finds itself.
    int i = ((start + (previous ? -step : step)) % n + n) % n;
    if (IsTabStop(items[i])) return items[i];
  }
  return nullptr;
}

HWND GetNextDlgGroupItem(HWND dlg, HWND control, BOOL previous) { return GetNextDlgTabItem(dlg, control, previous); }

// TRUE means that the message is finished, including any translating and dispatching, so the
// caller must not dispatch it again. FALSE leaves it untouched.
BOOL IsDialogMessageW(HWND dlg, LPMSG m) {
  if (!m || !IsWindow(dlg)) return FALSE;
  if (m->hwnd != dlg && !IsChild(dlg, m->hwnd)) return FALSE;
  if (m->message == WM_KEYDOWN) {
    // The control that has the key says which keys it wants for itself; those skip the navigation
    // and are dispatched normally.
    LRESULT code = SendMessageW(m->hwnd, WM_GETDLGCODE, m->wParam, reinterpret_cast<LPARAM>(m));
    switch (m->wParam) {
      case VK_TAB:
        if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) break;
        if (HWND next = GetNextDlgTabItem(dlg, GetFocus(), GetKeyState(VK_SHIFT) < 0)) {
          SetFocus(next);
          // Tabbing into an edit control selects its whole text.
          if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(next, EM_SETSEL, 0, -1);
        }
        return TRUE;
      case VK_RETURN: {
        if (code & DLGC_WANTALLKEYS) break;
        int id;
        HWND focus = GetFocus();
        // A focused push button is pressed by Enter itself, ahead of the dialog's default button.
        if (focus && IsChild(dlg, focus) && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
          id = GetDlgCtrlID(focus);
        } else {
          LRESULT def = SendMessageW(dlg, DM_GETDEFID, 0, 0);
          id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
        }
        HWND button = GetDlgItem(dlg, id);
        // A disabled button swallows the key; nothing else is pressed in its place.
        if (button && !IsWindowEnabled(button)) return TRUE;
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        return TRUE;
      }
      case VK_ESCAPE: {
        if (code & DLGC_WANTALLKEYS) break;
        HWND button = GetDlgItem(dlg, IDCANCEL);
        if (button && !IsWindowEnabled(button)) return TRUE;
        // Sent even when the dialog has no Cancel button; lParam is then null.
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        return TRUE;
      }
      default: break;
    }
  }
  if (m->message == WM_CHAR && (m->wParam == L'\t' || m->wParam == L'\r' || m->wParam == 0x1B)) {
    LRESULT code = SendMessageW(m->hwnd, WM_GETDLGCODE, m->wParam, reinterpret_cast<LPARAM>(m));
    // The matching key press was used for navigation, so its character is dropped here and doesn't
    // reach a control that hasn't asked for it.
    if (!(code & (DLGC_WANTALLKEYS | DLGC_WANTCHARS)) && !(m->wParam == L'\t' && (code & DLGC_WANTTAB))) return TRUE;
  }
  TranslateMessage(m);
  DispatchMessageW(m);
  return TRUE;
}

BOOL SetDlgItemTextW(HWND dlg, int id, LPCWSTR text) { return SetWindowTextW(GetDlgItem(dlg, id), text); }

UINT GetDlgItemTextW(HWND dlg, int id, LPWSTR buffer, int size) {
  return static_cast<UINT>(GetWindowTextW(GetDlgItem(dlg, id), buffer, size));
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned) {
  std::wstring s = isSigned ? std::to_wstring(static_cast<int>(value)) : std::to_wstring(value);
  return SetDlgItemTextW(dlg, id, s.c_str());
}

UINT GetDlgItemInt(HWND dlg, int id, BOOL* ok, BOOL isSigned) {
  wchar_t buf[32] = {};
  GetDlgItemTextW(dlg, id, buf, 32);
  wchar_t* end = nullptr;
  long long v = std::wcstoll(buf, &end, 10);
  // The whole text must be a number: empty text and "12a" fail, and so does "-5" when unsigned. A
  // failure returns 0, so only `ok` tells it from a real zero.
  bool good = end != buf && *end == 0 && (isSigned || v >= 0);
  if (ok) *ok = good;
  return good ? static_cast<UINT>(v) : 0;
}

LRESULT SendDlgItemMessageW(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SendMessageW(c, msg, wp, lp) : 0;
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
  SendDlgItemMessageW(dlg, id, BM_SETCHECK, check, 0);
  return GetDlgItem(dlg, id) != nullptr;
}

UINT IsDlgButtonChecked(HWND dlg, int id) { return static_cast<UINT>(SendDlgItemMessageW(dlg, id, BM_GETCHECK, 0, 0)); }

BOOL CheckRadioButton(HWND dlg, int first, int last, int check) {
  // Every button in the range is set, so the others lose their mark; a `check` outside the range
  // clears them all.
  for (int id = first; id <= last; ++id) SendDlgItemMessageW(dlg, id, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

BOOL MapDialogRect(HWND, LPRECT r) {
  if (!r) return FALSE;
  r->left = r->left * 3 / 2;
  r->right = r->right * 3 / 2;
  r->top = r->top * 3 / 2;
  r->bottom = r->bottom * 3 / 2;
  return TRUE;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER;
  t.caption = caption ? caption : L"";
  t.size = {320, 130};
  DialogItem label{0xFFFF, WC_STATIC, text ? text : L"", {16, 16, 304, 80}, WS_CHILD | WS_VISIBLE | SS_LEFT, 0};
  t.items.push_back(label);
  struct B { int id; const wchar_t* text; };
  std::vector<B> buttons;
  // Only the low four bits choose the buttons; kinds not listed get a single OK button.
  switch (type & 0xF) {
    case MB_OKCANCEL: buttons = {{IDOK, L"确定"}, {IDCANCEL, L"取消"}}; break;
    case MB_YESNO: buttons = {{IDYES, L"是"}, {IDNO, L"否"}}; break;
    default: buttons = {{IDOK, L"确定"}}; break;
  }
  // The row is aligned to the right in steps of 88, 80 for a button and 8 for the gap. Two buttons
  // start at 320 - 16 - 176 = 128 and cover 128 to 208 and 216 to 296.
  int x = 320 - 16 - static_cast<int>(buttons.size()) * 88;
  for (size_t i = 0; i < buttons.size(); ++i) {
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    t.items.push_back({buttons[i].id, WC_BUTTON, buttons[i].text, {x, 90, x + 80, 116}, style, 0});
    x += 88;
  }
  HWND root = owner ? RootOf(owner) : nullptr;
  static DLGPROC proc = [](HWND h, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
    if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
      EndDialog(h, LOWORD(wp));
      return TRUE;
    }
    // TRUE for WM_INITDIALOG puts the focus on the first tab stop, which is the first button.
    return msg == WM_INITDIALOG;
  };
  HWND dlg = CreateDialogFromTemplate(t, root, proc, 0, nullptr);
  if (!dlg) return 0;
  INT_PTR r = RunModal(dlg, root, nullptr);
  DestroyWindow(dlg);
  return static_cast<int>(r);
}
