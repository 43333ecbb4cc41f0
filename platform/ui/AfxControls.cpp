/*
 * Holds the control methods that need more than one plain SendMessage: creating windows, filling
 * item structures, converting results and painting bitmap buttons. The child controls are created
 * through CreateControl, while the tooltip makes its own popup. Owner-draw requests arrive in
 * COwnerDrawn::OnChildNotify and end in the virtual DrawItem or MeasureItem, which is how
 * CBitmapButton gets to paint. GetHeaderCtrl also keeps a locked map of header wrappers that is
 * shared by all list controls.
 */
#include "platform/ui/AfxControls.h"
#include "platform/win/Lock.h"

#include <memory>
#include <mutex>
#include <unordered_map>

BOOL COwnerDrawn::OnChildNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  if (msg == WM_DRAWITEM) {
    // A reflected handler of the control's own map goes first.
    if (ReflectChildNotify(msg, wp, lp, result)) return TRUE;
    // Reached only when the message map did not take the request. The result is set to TRUE even
    // if DrawItem is the empty default.
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lp));
    if (result) *result = TRUE;
    return TRUE;
  }
  if (msg == WM_MEASUREITEM) {
    if (ReflectChildNotify(msg, wp, lp, result)) return TRUE;
    MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lp));
    if (result) *result = TRUE;
    return TRUE;
  }
  return CWnd::OnChildNotify(msg, wp, lp, result);
}

namespace {
BOOL CreateControl(CWnd& w, LPCWSTR cls, LPCWSTR text, DWORD style, const RECT& r, CWnd* parent, UINT id, DWORD ex = 0) {
  // WS_CHILD is added here, so callers pass only the other styles, WS_VISIBLE included when the
  // control should show at once.
  return w.CreateEx(ex, cls, text, style | WS_CHILD, r, parent, id);
}
}  // namespace

BOOL CButton::Create(LPCWSTR caption, DWORD style, const RECT& r, CWnd* parent, UINT id) {
  return CreateControl(*this, WC_BUTTON, caption, style, r, parent, id);
}

namespace {
// Loads the four state pictures; the normal one is required, the others optional.
template <class Name>
BOOL LoadStatePictures(CBitmap* (&slots)[4], const Name (&names)[4], bool (*given)(Name)) {
  // All four old pictures go first, so after a failed load no picture of an earlier set is left to
  // mix with the new ones.
  for (CBitmap* b : slots) b->DeleteObject();
  if (!slots[0]->LoadBitmap(names[0])) return FALSE;
  bool ok = true;
  // A given picture that fails to load does not stop the others; it only turns the result to
  // FALSE, and the normal picture remains usable.
  for (int i = 1; i < 4; ++i)
    if (given(names[i])) ok &= slots[i]->LoadBitmap(names[i]) != FALSE;
  return ok;
}
}  // namespace

BOOL CBitmapButton::LoadBitmaps(UINT normal, UINT selected, UINT focus, UINT disabled) {
  CBitmap* slots[4] = {&m_bitmap, &m_bitmapSel, &m_bitmapFocus, &m_bitmapDisabled};
  const UINT names[4] = {normal, selected, focus, disabled};
  // The template argument is spelled out because it cannot be deduced from a lambda, which
  // converts to the function pointer only once Name is known.
  return LoadStatePictures<UINT>(slots, names, [](UINT id) { return id != 0; });
}

BOOL CBitmapButton::LoadBitmaps(LPCWSTR normal, LPCWSTR selected, LPCWSTR focus, LPCWSTR disabled) {
  CBitmap* slots[4] = {&m_bitmap, &m_bitmapSel, &m_bitmapFocus, &m_bitmapDisabled};
  const LPCWSTR names[4] = {normal, selected, focus, disabled};
  return LoadStatePictures<LPCWSTR>(slots, names, [](LPCWSTR name) { return name != nullptr; });
}

void CBitmapButton::SizeToContent() {
  BITMAP bm{};
  // Without a loaded normal picture the window keeps its size.
  if (!m_bitmap.m_hObject || !m_bitmap.GetBitmap(&bm)) return;
  SetWindowPos(nullptr, 0, 0, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBitmapButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  // The order is selected, focus, disabled, normal, and a state without a picture falls through to
  // the next test. A pressed button that has the focus but no m_bitmapSel shows m_bitmapFocus.
  CBitmap* pick = &m_bitmap;
  if ((dis->itemState & ODS_SELECTED) && m_bitmapSel.m_hObject) pick = &m_bitmapSel;
  else if ((dis->itemState & ODS_FOCUS) && m_bitmapFocus.m_hObject) pick = &m_bitmapFocus;
  else if ((dis->itemState & ODS_DISABLED) && m_bitmapDisabled.m_hObject) pick = &m_bitmapDisabled;
  if (!pick->m_hObject) return;
  CDC* dc = CDC::FromHandle(dis->hDC);
  CDC mem;
  mem.CreateCompatibleDC(dc);
  CBitmap* old = mem.SelectObject(pick);
  CRect r(dis->rcItem);
  // Copied without scaling: an 80x24 picture in a 60x20 item shows its top left 60x20 pixels.
  dc->BitBlt(r.left, r.top, r.Width(), r.Height(), &mem, 0, 0, SRCCOPY);
  // Takes the picture out of mem before mem is destroyed, so the member bitmap is free for the
  // next draw.
  mem.SelectObject(old);
}

BOOL CStatic::Create(LPCWSTR text, DWORD style, const RECT& r, CWnd* parent, UINT id) {
  return CreateControl(*this, WC_STATIC, text, style, r, parent, id);
}

BOOL CEdit::Create(DWORD style, const RECT& r, CWnd* parent, UINT id) {
  return CreateControl(*this, WC_EDIT, L"", style, r, parent, id);
}

void CEdit::GetSel(int& start, int& end) const {
  // Asking through pointers gives full 32-bit positions, which the packed result of the other
  // GetSel cannot hold.
  DWORD a = 0, b = 0;
  SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  start = static_cast<int>(a);
  end = static_cast<int>(b);
}

BOOL CComboBox::Create(DWORD style, const RECT& r, CWnd* parent, UINT id) {
  return CreateControl(*this, WC_COMBOBOX, L"", style, r, parent, id);
}

void CComboBox::GetLBText(int i, CString& out) const {
  int n = GetLBTextLen(i);
  // A negative length is the control's error answer, as for an index out of range, and empties
  // out.
  if (n < 0) {
    out.Empty();
    return;
  }
  // The extra character is for the terminator, from which ReleaseBuffer then finds the text's
  // length.
  GetLBText(i, out.GetBuffer(n + 1));
  out.ReleaseBuffer();
}

BOOL CListCtrl::Create(DWORD style, const RECT& r, CWnd* parent, UINT id) {
  return CreateControl(*this, WC_LISTVIEW, L"", style, r, parent, id);
}

int CListCtrl::InsertColumn(int col, LPCWSTR heading, int format, int width, int subItem) {
  LVCOLUMNW c{};
  c.mask = LVCF_FMT | LVCF_TEXT;
  c.fmt = format;
  c.pszText = const_cast<LPWSTR>(heading);
  // -1 means "not given": the mask bit stays off, so the control picks its own value instead of
  // reading cx. The same holds for subItem below.
  if (width != -1) {
    c.mask |= LVCF_WIDTH;
    c.cx = width;
  }
  if (subItem != -1) {
    c.mask |= LVCF_SUBITEM;
    c.iSubItem = subItem;
  }
  return InsertColumn(col, &c);
}

int CListCtrl::InsertItem(int item, LPCWSTR text) {
  LVITEMW it{};
  it.mask = LVIF_TEXT;
  it.iItem = item;
  it.pszText = const_cast<LPWSTR>(text);
  return InsertItem(&it);
}

BOOL CListCtrl::SetItemText(int item, int sub, LPCWSTR text) {
  // The row travels in the message's WPARAM, so the structure needs only the column and the text.
  LVITEMW it{};
  it.iSubItem = sub;
  it.pszText = const_cast<LPWSTR>(text);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it)));
}

int CListCtrl::GetItemText(int item, int sub, LPWSTR out, int size) const {
  LVITEMW it{};
  it.iSubItem = sub;
  it.pszText = out;
  it.cchTextMax = size;
  return static_cast<int>(SendMessage(LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it)));
}

CString CListCtrl::GetItemText(int item, int sub) const {
  // Text longer than 1023 characters is cut. The zero fill makes the result empty when the control
  // writes nothing.
  wchar_t buf[1024] = {};
  GetItemText(item, sub, buf, 1024);
  return CString(buf);
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
  LVITEMW it{};
  it.mask = LVIF_PARAM;
  it.iItem = item;
  it.lParam = static_cast<LPARAM>(data);
  return SetItem(&it);
}

DWORD_PTR CListCtrl::GetItemData(int item) const {
  LVITEMW it{};
  it.mask = LVIF_PARAM;
  it.iItem = item;
  // 0 can mean a failed read as well as stored data of 0.
  return GetItem(&it) ? static_cast<DWORD_PTR>(it.lParam) : 0;
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  LVITEMW it{};
  it.state = state;
  it.stateMask = mask;
  return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it)));
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const {
  int i = GetNextItem(-1, LVNI_SELECTED);
  // The position is the index plus one, so that item 0 differs from the null that means no
  // selection: item 0 gives 1, and "none" (-1) gives null.
  return reinterpret_cast<POSITION>(static_cast<INT_PTR>(i + 1));
}

int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
  int i = static_cast<int>(reinterpret_cast<INT_PTR>(pos)) - 1;
  // The next item is looked up before the current one is returned. With items 0 and 3 selected,
  // position 1 returns 0 and becomes 4; the next call returns 3 and leaves null, which ends the
  // caller's loop.
  int next = GetNextItem(i, LVNI_SELECTED);
  pos = reinterpret_cast<POSITION>(static_cast<INT_PTR>(next + 1));
  return i;
}

BOOL CListCtrl::GetItemRect(int item, LPRECT r, UINT code) const {
  // The message reads the wanted part from r->left and then overwrites the rectangle with the
  // answer, so r must not be null.
  r->left = static_cast<LONG>(code);
  return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(r)));
}

BOOL CListCtrl::GetSubItemRect(int item, int sub, int code, CRect& r) const {
  // The rectangle carries input here too: the column in top and the wanted part in left.
  r.top = sub;
  r.left = code;
  return static_cast<BOOL>(SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(static_cast<LPRECT>(r))));
}

namespace {
// A header object for a header no object has taken over (a plain CWnd wrapper would
// not be one); it never owns the window.
struct TempHeader : CHeaderCtrl {
  // Runs before the CWnd destructor, which therefore finds no window handle to act on.
  ~TempHeader() override { m_hWnd = nullptr; }
};
}  // namespace

CHeaderCtrl* CListCtrl::GetHeaderCtrl() const {
  HWND h = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
  if (!h || !::IsWindow(h)) return nullptr;
  // A permanent object of another class fails the cast, and the header then gets a temporary
  // wrapper like one with no object.
  if (auto* own = dynamic_cast<CHeaderCtrl*>(CWnd::FromHandlePermanent(h))) return own;
  // Kept for the program's life, as the other temporary wrappers; dropped once their
  // windows are gone.
  static plat::Lock lock;
  static auto* temps = new std::unordered_map<HWND, std::unique_ptr<TempHeader>>;
  std::lock_guard g(lock);
  // Cleaning starts only above 64 entries and drops only wrappers of dead windows, so a pointer
  // handed out earlier holds while its header exists.
  if (temps->size() > 64)
    for (auto it = temps->begin(); it != temps->end();) it = ::IsWindow(it->first) ? std::next(it) : temps->erase(it);
  // The map owns wrappers through unique_ptr, so a rehash moves no CHeaderCtrl that a caller may
  // be holding.
  auto& slot = (*temps)[h];
  if (!slot) slot = std::make_unique<TempHeader>();
  slot->m_hWnd = h;
  return slot.get();
}

CImageList* CListCtrl::SetImageList(CImageList* list, int kind) {
  auto old = reinterpret_cast<HIMAGELIST>(SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(kind),
                                                      reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr)));
  // Returns the list that was set before, or null when there was none.
  return old ? CImageList::FromHandle(old) : nullptr;
}

BOOL CTabCtrl::Create(DWORD style, const RECT& r, CWnd* parent, UINT id) {
  return CreateControl(*this, WC_TABCONTROL, L"", style, r, parent, id);
}

LONG CTabCtrl::InsertItem(int item, LPCWSTR text) {
  TCITEMW tc{};
  tc.mask = TCIF_TEXT;
  tc.pszText = const_cast<LPWSTR>(text);
  return InsertItem(item, &tc);
}

CSize CTabCtrl::SetItemSize(CSize s) {
  // Width and height are packed into 16 bits each, both in the request and in the old size that
  // comes back.
  LRESULT old = SendMessage(TCM_SETITEMSIZE, 0, MAKELPARAM(s.cx, s.cy));
  return CSize(LOWORD(old), HIWORD(old));
}

BOOL CProgressCtrl::Create(DWORD style, const RECT& r, CWnd* parent, UINT id) {
  return CreateControl(*this, PROGRESS_CLASS, L"", style, r, parent, id);
}

void CProgressCtrl::GetRange(int& low, int& high) const {
  // Starts at zero, so a control that does not answer gives the range 0 to 0.
  PBRANGE range{0, 0};
  SendMessage(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
  low = range.iLow;
  high = range.iHigh;
}

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  // A popup is not clipped to the parent, whose window is passed here only as the owner.
  return CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, TOOLTIPS_CLASS, L"", WS_POPUP | style, CW_USEDEFAULT, CW_USEDEFAULT,
                  0, 0, parent ? parent->m_hWnd : nullptr, nullptr);
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCWSTR text, LPCRECT rect, UINT_PTR id) {
  if (!wnd) return FALSE;
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = wnd->m_hWnd;
  // With a rectangle the tool is that area of wnd, known by id. Without one it is the whole
  // window, known by its own handle, and the id argument is not used.
  if (rect) {
    ti.rect = *rect;
    ti.uId = id;
  } else {
    ti.uFlags = TTF_IDISHWND;
    ti.uId = reinterpret_cast<UINT_PTR>(wnd->m_hWnd);
  }
  ti.lpszText = const_cast<LPWSTR>(text);
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR id) {
  if (!wnd) return;
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = wnd->m_hWnd;
  // Must build the same key as AddTool: id 0 stands for the whole-window tool, so a rectangle tool
  // is addressed by its nonzero id.
  ti.uId = id ? id : reinterpret_cast<UINT_PTR>(wnd->m_hWnd);
  SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCWSTR text, CWnd* wnd, UINT_PTR id) {
  if (!wnd) return;
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = wnd->m_hWnd;
  // The same key rule as in DelTool, so the text lands on the tool that AddTool registered.
  ti.uId = id ? id : reinterpret_cast<UINT_PTR>(wnd->m_hWnd);
  ti.lpszText = const_cast<LPWSTR>(text);
  SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}
