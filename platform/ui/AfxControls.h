/*
 * Gives each standard control a C++ class whose methods send that control's messages to the window
 * behind m_hWnd. The window must exist first, through Create or by being attached, since the
 * control's contents live there and not in the object. Controls that can be owner-drawn derive
 * from COwnerDrawn, which routes the reflected requests to virtual methods; the edit, progress and
 * tooltip classes derive from CWnd directly. Results come back as the control gives them, so a
 * failure shows as the message's own error value, often a negative index.
 */
#pragma once
// The MFC-shaped control classes: thin wrappers that speak the standard controls'
// messages, and whose DrawItem/MeasureItem receive the owner-draw requests their
// parent reflects back to them.
#include "platform/ui/AfxWnd.h"
#include "platform/ui/ImageList.h"

// Controls that draw themselves get the parent's WM_DRAWITEM and WM_MEASUREITEM.
class COwnerDrawn : public CWnd {
 public:
  // The empty defaults still count as handled, so an owner-drawn control whose class overrides
  // neither and maps no handler stays blank.
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
  // Takes WM_DRAWITEM and WM_MEASUREITEM and passes the rest on to CWnd. An override should call
  // this one, or DrawItem is no longer reached.
  BOOL OnChildNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;
};

// The check mark and the pressed look are separate: SetCheck changes the first, SetState only the
// highlight.
class CButton : public COwnerDrawn {
 public:
  BOOL Create(LPCWSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
  UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
  void SetState(BOOL highlight) { SendMessage(BM_SETSTATE, highlight); }
  // The low 16 bits of a window style belong to the control class, the high ones to windows in
  // general: 0x5001000B gives 0x000B.
  UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
  // Returns the bitmap set before, so the caller can still get at it after the change.
  HBITMAP SetBitmap(HBITMAP b) { return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(b))); }
  HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(BM_GETIMAGE, IMAGE_BITMAP)); }
  HICON SetIcon(HICON i) { return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(i))); }
};

// A button showing one of four bitmaps by its state.
class CBitmapButton : public CButton {
 public:
  // Replaces all four pictures. An id of 0, or a null name in the other form, means that state has
  // no picture of its own.
  BOOL LoadBitmaps(UINT normal, UINT selected = 0, UINT focus = 0, UINT disabled = 0);
  BOOL LoadBitmaps(LPCWSTR normal, LPCWSTR selected = nullptr, LPCWSTR focus = nullptr, LPCWSTR disabled = nullptr);
  // Takes the size of the normal picture only, so it belongs after LoadBitmaps and after the
  // window is created.
  void SizeToContent();
  // Called only for a button created with BS_OWNERDRAW; the inherited Create does not add that
  // style.
  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  // Owned by the button. An empty one is skipped when drawing, and m_bitmap serves as the fallback
  // for every state.
  CBitmap m_bitmap, m_bitmapSel, m_bitmapFocus, m_bitmapDisabled;
};

class CStatic : public COwnerDrawn {
 public:
  // Statics created without an id share the default one, so a static that has to be found by id
  // needs its own.
  BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
  HBITMAP SetBitmap(HBITMAP b) { return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(b))); }
  HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP)); }
  // STM_SETICON takes the handle in WPARAM, unlike STM_SETIMAGE above, which has the kind there
  // and the handle in LPARAM.
  HICON SetIcon(HICON i) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(i))); }
};

class CEdit : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // Positions count characters from 0, with end just past the last one selected. SetSel(0, -1)
  // selects everything, and a start of -1 removes the selection.
  void SetSel(int start, int end, BOOL noScroll = FALSE) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }
  void GetSel(int& start, int& end) const;
  // Start is in the low word and end in the high word: a selection from 2 to 5 gives 0x00050002.
  // For positions above 65535 use the form with two references.
  DWORD GetSel() const { return static_cast<DWORD>(SendMessage(EM_GETSEL)); }
  // With nothing selected the text is inserted at the caret. canUndo decides whether the user can
  // undo the change.
  void ReplaceSel(LPCWSTR text, BOOL canUndo = FALSE) { SendMessage(EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text)); }
  void SetLimitText(UINT max) { SendMessage(EM_LIMITTEXT, max); }
  // Limits what the user can type, not what code sets. 0 stands for the control's largest limit.
  void LimitText(int max = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(max)); }
  UINT GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
  BOOL SetReadOnly(BOOL readOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, readOnly)); }
  // A character of 0 turns masking off and shows the text again.
  void SetPasswordChar(wchar_t c) { SendMessage(EM_SETPASSWORDCHAR, c); }
  int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
  BOOL GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
  void SetModify(BOOL modified = TRUE) { SendMessage(EM_SETMODIFY, modified); }
};

class CComboBox : public COwnerDrawn {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // Returns the index the string got. In a sorted box that need not be the end, so use the
  // returned index for SetItemData.
  int AddString(LPCWSTR s) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s))); }
  // Puts the string exactly at i, even in a sorted box; -1 appends it.
  int InsertString(int i, LPCWSTR s) { return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s))); }
  // Returns the number of strings left, not the index removed.
  int DeleteString(UINT i) { return static_cast<int>(SendMessage(CB_DELETESTRING, i)); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
  // -1 clears the selection, and the answer is CB_ERR in that case too, so it does not mean a
  // failure there.
  int SetCurSel(int i) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i))); }
  // The message carries no buffer size: out needs room for GetLBTextLen(i) + 1 characters. The
  // CString form takes care of that.
  int GetLBText(int i, LPWSTR out) const { return static_cast<int>(SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(out))); }
  void GetLBText(int i, CString& out) const;
  int GetLBTextLen(int i) const { return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(i))); }
  int SetItemData(int i, DWORD_PTR data) { return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(data))); }
  // An error comes back as CB_ERR with all bits set, the same as stored data of -1.
  DWORD_PTR GetItemData(int i) const { return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(i))); }
  // Matches strings that begin with s, without regard to case. The search starts after start and
  // wraps round, so -1 covers the list from the top.
  int FindString(int start, LPCWSTR s) const { return static_cast<int>(SendMessage(CB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(s))); }
  // Like FindString, but the whole string has to match.
  int FindStringExact(int start, LPCWSTR s) const { return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(s))); }
  // Searches as FindString does and also selects the match; without one the selection stays as it
  // is.
  int SelectString(int start, LPCWSTR s) { return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(s))); }
  void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, show); }
  BOOL GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
  BOOL LimitText(int max) { return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(max))); }
};

class CHeaderCtrl : public COwnerDrawn {
 public:
  int GetItemCount() const { return static_cast<int>(SendMessage(HDM_GETITEMCOUNT)); }
  // The caller sets item->mask first, as it tells the control which fields to read or fill.
  BOOL GetItem(int i, HDITEMW* item) const { return static_cast<BOOL>(SendMessage(HDM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item))); }
  BOOL SetItem(int i, HDITEMW* item) { return static_cast<BOOL>(SendMessage(HDM_SETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item))); }
  int InsertItem(int i, HDITEMW* item) { return static_cast<int>(SendMessage(HDM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item))); }
  BOOL DeleteItem(int i) { return static_cast<BOOL>(SendMessage(HDM_DELETEITEM, static_cast<WPARAM>(i))); }
  BOOL GetItemRect(int i, LPRECT r) const { return static_cast<BOOL>(SendMessage(HDM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(r))); }
  // Asks where the header would lie within the rectangle that layout points to. It fills in the
  // answer and moves nothing.
  BOOL Layout(HDLAYOUT* layout) { return static_cast<BOOL>(SendMessage(HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(layout))); }
};

// Opaque to callers: CListCtrl stores an item index plus one in it, and null means no further
// item.
typedef void* POSITION;

class CListCtrl : public COwnerDrawn {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // A width or subItem of -1 is left out of the request, so the control uses its own default.
  int InsertColumn(int col, LPCWSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
  int InsertColumn(int col, const LVCOLUMNW* column) { return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(column))); }
  BOOL GetColumn(int col, LVCOLUMNW* column) const { return static_cast<BOOL>(SendMessage(LVM_GETCOLUMNW, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(column))); }
  BOOL SetColumn(int col, const LVCOLUMNW* column) { return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNW, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(column))); }
  BOOL DeleteColumn(int col) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(col))); }
  int GetColumnWidth(int col) const { return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(col))); }
  // The width travels in the low 16 bits, so LVSCW_AUTOSIZE (-1) arrives as 0xFFFF.
  BOOL SetColumnWidth(int col, int width) { return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(col), MAKELPARAM(width, 0))); }
  // Returns the row's real index, which a sorting list may choose differently from item. Use it
  // for the SetItemText calls that fill the other columns.
  int InsertItem(int item, LPCWSTR text);
  int InsertItem(const LVITEMW* item) { return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(item))); }
  // Changes a row that exists already; it does not add one.
  BOOL SetItemText(int item, int sub, LPCWSTR text);
  // Returns at most 1023 characters; use the buffer form for longer text.
  CString GetItemText(int item, int sub) const;
  int GetItemText(int item, int sub, LPWSTR out, int size) const;
  BOOL SetItem(const LVITEMW* item) { return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item))); }
  BOOL GetItem(LVITEMW* item) const { return static_cast<BOOL>(SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item))); }
  BOOL SetItemData(int item, DWORD_PTR data);
  DWORD_PTR GetItemData(int item) const;
  BOOL DeleteItem(int item) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(item))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
  int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
  // Only the bits in mask change. A state of 0 with LVIS_SELECTED in mask deselects the item.
  BOOL SetItemState(int item, UINT state, UINT mask);
  UINT GetItemState(int item, UINT mask) const { return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(item), mask)); }
  // The search begins after start, so -1 includes item 0. Returns -1 when no item matches.
  int GetNextItem(int start, int flags) const { return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(start), flags)); }
  UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
  // Start of a walk over the selection: call GetNextSelectedItem while the position is not null.
  POSITION GetFirstSelectedItemPosition() const;
  // Returns the item pos stands for and moves pos on to the next selected one.
  int GetNextSelectedItem(POSITION& pos) const;
  BOOL GetItemRect(int item, LPRECT r, UINT code) const;
  BOOL GetSubItemRect(int item, int sub, int code, CRect& r) const;
  BOOL EnsureVisible(int item, BOOL partialOK) { return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), partialOK)); }
  int GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }
  // Counts only rows that fit completely in the view.
  int GetCountPerPage() const { return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE)); }
  BOOL Scroll(CSize s) { return static_cast<BOOL>(SendMessage(LVM_SCROLL, static_cast<WPARAM>(s.cx), s.cy)); }
  COLORREF GetBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETBKCOLOR)); }
  BOOL SetBkColor(COLORREF c) { return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, c)); }
  BOOL SetTextColor(COLORREF c) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTCOLOR, 0, c)); }
  BOOL SetTextBkColor(COLORREF c) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTBKCOLOR, 0, c)); }
  // The zero mask replaces the whole extended style. To add one flag, combine it with
  // GetExtendedStyle first.
  DWORD SetExtendedStyle(DWORD style) { return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style)); }
  DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
  // The caller must not delete the result: it is either the program's own header object or a
  // shared wrapper. Null when the list has no header window.
  CHeaderCtrl* GetHeaderCtrl() const;
  // The caller fills info->pt in the list's client coordinates; -1 means no item is there.
  int HitTest(LVHITTESTINFO* info) const { return static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info))); }
  int SubItemHitTest(LVHITTESTINFO* info) { return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(info))); }
  // kind selects which of the list's image lists is replaced, such as LVSIL_SMALL. A null list
  // removes it.
  CImageList* SetImageList(CImageList* list, int kind);
};

class CTabCtrl : public COwnerDrawn {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  LONG InsertItem(int item, LPCWSTR text);
  LONG InsertItem(int item, TCITEMW* tc) { return static_cast<LONG>(SendMessage(TCM_INSERTITEMW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(tc))); }
  int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
  // Returns the tab selected before. The control sends no TCN_SELCHANGE for this, so the caller
  // switches the page itself.
  int SetCurSel(int i) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(i))); }
  BOOL GetItem(int i, TCITEMW* tc) const { return static_cast<BOOL>(SendMessage(TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(tc))); }
  BOOL SetItem(int i, TCITEMW* tc) { return static_cast<BOOL>(SendMessage(TCM_SETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(tc))); }
  BOOL DeleteItem(int i) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(i))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
  BOOL GetItemRect(int i, LPRECT r) const { return static_cast<BOOL>(SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(r))); }
  // With larger TRUE, r goes in as the display area and comes out as the window rectangle that
  // holds it; with FALSE it is the reverse.
  void AdjustRect(BOOL larger, LPRECT r) { SendMessage(TCM_ADJUSTRECT, larger, reinterpret_cast<LPARAM>(r)); }
  int HitTest(TCHITTESTINFO* info) const { return static_cast<int>(SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(info))); }
  // Returns the previous size. Width and height have to fit in 16 bits each.
  CSize SetItemSize(CSize s);
};

class CProgressCtrl : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // Both limits are packed into 16 bits each; use SetRange32 for larger values.
  void SetRange(short low, short high) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(low, high)); }
  void SetRange32(int low, int high) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(low), high); }
  void GetRange(int& low, int& high) const;
  // Returns the position before the change, as OffsetPos and StepIt do.
  int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
  int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
  int OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
  int SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
  // Advances by the amount given to SetStep.
  int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
  COLORREF SetBarColor(COLORREF c) { return static_cast<COLORREF>(SendMessage(PBM_SETBARCOLOR, 0, c)); }
  COLORREF SetBkColor(COLORREF c) { return static_cast<COLORREF>(SendMessage(PBM_SETBKCOLOR, 0, c)); }
};

class CToolTipCtrl : public CWnd {
 public:
  // Creates a topmost popup owned by parent, not a child control.
  BOOL Create(CWnd* parent, DWORD style = 0);
  void Activate(BOOL active) { SendMessage(TTM_ACTIVATE, active); }
  // Without rect the tool covers all of wnd. With rect it covers that area, and id has to tell it
  // from the window's other tools.
  BOOL AddTool(CWnd* wnd, LPCWSTR text, LPCRECT rect = nullptr, UINT_PTR id = 0);
  void DelTool(CWnd* wnd, UINT_PTR id = 0);
  void UpdateTipText(LPCWSTR text, CWnd* wnd, UINT_PTR id = 0);
  // AddTool does not ask the tooltip to subclass the tool's window, so mouse messages have to be
  // passed on here, usually from PreTranslateMessage, for tips to appear.
  void RelayEvent(LPMSG msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
  // Setting a width also lets long tips wrap onto several lines; -1 removes the limit.
  int SetMaxTipWidth(int width) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, width)); }
  // The WPARAM of 0 is TTDT_AUTOMATIC: the control derives its initial, reshow and display times
  // from this one value.
  void SetDelayTime(UINT delay) { SendMessage(TTM_SETDELAYTIME, 0, static_cast<LPARAM>(delay)); }
  int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }
  void Pop() { SendMessage(TTM_POP); }
};
