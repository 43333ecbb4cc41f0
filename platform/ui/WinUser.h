/*
 * Gives the program the calls and structs to register a window class, create windows from it and
 * run their messages. A class supplies the WNDPROC, CreateWindowExW makes the window, and a loop
 * of GetMessage, TranslateMessage and DispatchMessage hands queued messages to that procedure,
 * while SendMessage waits for its answer. Resizing comes back to the window as messages too, with
 * structs like WINDOWPOS and NCCALCSIZE_PARAMS passed by pointer in lParam. Names without a suffix
 * are references to the wide functions, so no build switch chooses between character sets.
 */
#pragma once
// The window model's Win32-shaped surface: windows, classes and procedures, message
// queues, SendMessage/PostMessage, timers, painting, focus, capture, hooks, dialogs,
// layered windows and a few system queries. One queue per thread that owns windows;
// a thread blocked in SendMessage or in one of our waits keeps serving messages
// sent to it (see platform/win/Wait.h).
#include "platform/gdi/WinGdi.h"
#include "platform/ui/ResourceStore.h"
#include "platform/ui/WinUserConstants.h"
#include <utility>
#include "platform/win/Windows.h"

// A plain function pointer: a lambda fits only if it captures nothing, so state for one window has
// to be reached through its HWND, for example from a window slot or a property.
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef LRESULT (*HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);
typedef BOOL (*WNDENUMPROC)(HWND, LPARAM);
TRELM_DECLARE_HANDLE(HHOOK);

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
  DWORD lPrivate;  // the character a key press stands for (TranslateMessage reads it)
};
typedef MSG* LPMSG;

struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  // Counted in bytes, though Window::extra holds them as pointer-sized slots: 16 bytes are two
  // slots where a pointer takes 8.
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};
// The fields of WNDCLASSEXW without cbSize and hIconSm. Because cbSize leads the larger struct,
// style sits at another offset there, and a pointer to one must not be cast to the other.
struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};
typedef WNDCLASSEXW WNDCLASSEX;
typedef WNDCLASSW WNDCLASS;

struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  // Size comes before position and both pairs are reversed, unlike the x, y, w, h arguments of
  // CreateWindowExW. Fill these by name, not by position.
  int cy, cx, y, x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};
typedef CREATESTRUCTW CREATESTRUCT;
typedef CREATESTRUCTW* LPCREATESTRUCT;

// SetWindowPos passes a pointer to its own local struct. What a handler changes during
// WM_WINDOWPOSCHANGING is read back and used, flags included, so adding SWP_NOMOVE there keeps the
// window in place. The pointer is dead once the call has returned.
struct WINDOWPOS {
  HWND hwnd, hwndInsertAfter;
  int x, y, cx, cy;
  UINT flags;
};
typedef WINDOWPOS* LPWINDOWPOS;
struct NCCALCSIZE_PARAMS {
  // SetWindowPos puts the new window rectangle in [0] and the old one in [1]; the handler shrinks
  // [0] to the client area in the same coordinates. With a new rectangle of {100,50,300,200},
  // leaving {101,74,299,199} gives a client rectangle of {1,24,199,149} relative to the window's
  // corner.
  RECT rgrc[3];
  WINDOWPOS* lppos;
};
struct MINMAXINFO { POINT ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize; };

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore, fIncUpdate;
  BYTE rgbReserved[32];
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;

struct DRAWITEMSTRUCT {
  UINT CtlType, CtlID, itemID, itemAction, itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
};
typedef DRAWITEMSTRUCT* LPDRAWITEMSTRUCT;
struct MEASUREITEMSTRUCT {
  UINT CtlType, CtlID, itemID, itemWidth, itemHeight;
  ULONG_PTR itemData;
};
typedef MEASUREITEMSTRUCT* LPMEASUREITEMSTRUCT;
struct DELETEITEMSTRUCT { UINT CtlType, CtlID, itemID; HWND hwndItem; ULONG_PTR itemData; };

struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
typedef NMHDR* LPNMHDR;

struct TRACKMOUSEEVENT {
  DWORD cbSize, dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
};
typedef TRACKMOUSEEVENT* LPTRACKMOUSEEVENT;

// The fields run in the reverse order of a window procedure's arguments, here and in CWPRETSTRUCT,
// which puts the result in front. A brace initialiser written as hwnd, message, wParam, lParam
// would fill the wrong ones.
struct CWPSTRUCT { LPARAM lParam; WPARAM wParam; UINT message; HWND hwnd; };
struct CWPRETSTRUCT { LRESULT lResult; LPARAM lParam; WPARAM wParam; UINT message; HWND hwnd; };
struct COPYDATASTRUCT { ULONG_PTR dwData; DWORD cbData; PVOID lpData; };

// Classes and windows.
ATOM RegisterClassExW(const WNDCLASSEXW* wc);
ATOM RegisterClassW(const WNDCLASSW* wc);
// A reference to the function rather than a macro, so the plain name obeys scopes and does not
// rewrite a class member that is called the same. The type is deduced from the one function of
// that name: an overload of the W form would make this line, and others like it, ambiguous.
inline constexpr auto& RegisterClassEx = RegisterClassExW;
inline constexpr auto& RegisterClass = RegisterClassW;
BOOL UnregisterClassW(LPCWSTR name, HINSTANCE instance);
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR name, WNDCLASSEXW* out);
int GetClassNameW(HWND hwnd, LPWSTR buffer, int size);
inline constexpr auto& GetClassName = GetClassNameW;
ULONG_PTR GetClassLongPtrW(HWND hwnd, int index);
ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value);
inline constexpr auto& GetClassLongPtr = GetClassLongPtrW;
inline constexpr auto& SetClassLongPtr = SetClassLongPtrW;
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int w, int h,
                     HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param);
inline constexpr auto& CreateWindowEx = CreateWindowExW;
// A real function that forwards with an extended style of 0. Callers that need WS_EX_ bits have to
// use CreateWindowEx.
inline HWND CreateWindowW(LPCWSTR cls, LPCWSTR title, DWORD style, int x, int y, int w, int h, HWND parent, HMENU menu,
                          HINSTANCE inst, LPVOID param) {
  return CreateWindowExW(0, cls, title, style, x, y, w, h, parent, menu, inst, param);
}
inline constexpr auto& CreateWindow = CreateWindowW;
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL ShowWindow(HWND hwnd, int cmd);
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
inline constexpr auto& DefWindowProc = DefWindowProcW;
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
inline constexpr auto& CallWindowProc = CallWindowProcW;
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
inline constexpr auto& GetWindowLongPtr = GetWindowLongPtrW;
inline constexpr auto& SetWindowLongPtr = SetWindowLongPtrW;
// Narrows the stored value to a LONG, which is enough for styles and ids. A pointer or handle kept
// in a window slot needs GetWindowLongPtr: on a 64-bit build 0x100000005 would come back as 5.
inline LONG GetWindowLongW(HWND h, int i) { return static_cast<LONG>(GetWindowLongPtrW(h, i)); }
// The new value is sign-extended on its way in, so -1 stays -1 in a pointer-sized slot, while a
// style with its top bit set arrives with the upper half filled with ones. The previous value is
// narrowed on its way out.
inline LONG SetWindowLongW(HWND h, int i, LONG v) { return static_cast<LONG>(SetWindowLongPtrW(h, i, v)); }
inline constexpr auto& GetWindowLong = GetWindowLongW;
inline constexpr auto& SetWindowLong = SetWindowLongW;
BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data);
HANDLE GetPropW(HWND hwnd, LPCWSTR name);
HANDLE RemovePropW(HWND hwnd, LPCWSTR name);
inline constexpr auto& SetProp = SetPropW;
inline constexpr auto& GetProp = GetPropW;
inline constexpr auto& RemoveProp = RemovePropW;

// Text.
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
inline constexpr auto& SetWindowText = SetWindowTextW;
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size);
int GetWindowTextA(HWND hwnd, LPSTR buffer, int size);
inline constexpr auto& GetWindowText = GetWindowTextW;
int GetWindowTextLengthW(HWND hwnd);
inline constexpr auto& GetWindowTextLength = GetWindowTextLengthW;

// Tree and z-order.
HWND GetParent(HWND hwnd);
// Window keeps a child's parent and a top-level window's owner in separate fields. A child's
// rectangle is in its parent's client coordinates and a top-level window's in screen coordinates,
// so the same numbers mean another place after a window changes kind or parent.
HWND SetParent(HWND hwnd, HWND parent);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetTopWindow(HWND hwnd);
HWND GetNextWindow(HWND hwnd, UINT cmd);
HWND GetDesktopWindow();
HWND FindWindowW(LPCWSTR className, LPCWSTR title);
HWND FindWindowA(LPCSTR className, LPCSTR title);
inline constexpr auto& FindWindow = FindWindowW;
HWND FindWindowExW(HWND parent, HWND after, LPCWSTR className, LPCWSTR title);
inline constexpr auto& FindWindowEx = FindWindowExW;
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lp);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lp);
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hwnd);
BOOL BringWindowToTop(HWND hwnd);

// Geometry.
BOOL GetWindowRect(HWND hwnd, LPRECT r);
// The result starts at 0,0, so right and bottom are the width and the height. Unlike
// GetWindowRect, it gives FALSE for a window that belongs to another program.
BOOL GetClientRect(HWND hwnd, LPRECT r);
BOOL MoveWindow(HWND hwnd, int x, int y, int w, int h, BOOL repaint);
// Runs the window's procedure before it returns, for WM_WINDOWPOSCHANGING, WM_NCCALCSIZE and
// WM_WINDOWPOSCHANGED as needed, so the caller must not hold UiLock and must expect its own
// handlers to be entered. x and y are in the coordinates of the stored rectangle: the parent's
// client area for a child, the screen otherwise.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int w, int h, UINT flags);
BOOL ClientToScreen(HWND hwnd, LPPOINT pt);
BOOL ScreenToClient(HWND hwnd, LPPOINT pt);
// A null window stands for the screen. A RECT can be mapped as two points, since its corners lie
// in memory as left, top, right, bottom.
int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT count);
HWND WindowFromPoint(POINT pt);
// Takes the parent's client coordinates and looks at direct children alone, hidden and disabled
// ones included. WindowFromPoint takes screen coordinates, descends to the deepest window and
// skips hidden ones.
HWND ChildWindowFromPoint(HWND parent, POINT pt);
// The region is in window coordinates, frame included, not client coordinates. Besides shaping the
// window it decides which points WindowFromPoint counts as inside.
int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw);
int GetWindowRgn(HWND hwnd, HRGN rgn);
BOOL AdjustWindowRectEx(LPRECT r, DWORD style, BOOL menu, DWORD exStyle);
struct WINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;  // SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED, SW_SHOWNORMAL; SW_HIDE while hidden
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);

// Messages.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
inline constexpr auto& SendMessage = SendMessageW;
// Messages that carry a text take and give it in GBK: WM_SETTEXT, WM_GETTEXT,
// WM_GETTEXTLENGTH (in GBK bytes), the combo box's CB_ADDSTRING, CB_INSERTSTRING,
// CB_GETLBTEXT, CB_GETLBTEXTLEN (bytes), CB_FINDSTRING, CB_FINDSTRINGEXACT,
// CB_SELECTSTRING, and the edit's EM_REPLACESEL. Other messages pass unchanged.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// A message whose lParam points to a text (one of those above) cannot be posted:
// FALSE with ERROR_MESSAGE_SYNC_ONLY, for both forms, as for a cross-thread
// SendNotifyMessage and PostThreadMessage of one.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
inline constexpr auto& PostMessage = PostMessageW;
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
inline constexpr auto& SendNotifyMessage = SendNotifyMessageW;
enum : UINT { SMTO_NORMAL = 0, SMTO_BLOCK = 1, SMTO_ABORTIFHUNG = 2 };
LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT flags, UINT timeout, DWORD_PTR* result);
inline constexpr auto& SendMessageTimeout = SendMessageTimeoutW;
// Such a message has no window, so DispatchMessage has no procedure to hand it to. The receiving
// thread's loop has to look at it before dispatching.
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wp, LPARAM lp);
inline constexpr auto& PostThreadMessage = PostThreadMessageW;
// Quitting is a flag and a code in the queue (Queue::quit, Queue::quitCode), kept apart from the
// posted messages.
void PostQuitMessage(int exitCode);
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT first, UINT last);
inline constexpr auto& GetMessage = GetMessageW;
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove);
inline constexpr auto& PeekMessage = PeekMessageW;
LRESULT DispatchMessageW(const MSG* msg);
inline constexpr auto& DispatchMessage = DispatchMessageW;
// Goes before DispatchMessage and needs the MSG as it was retrieved: the character comes from
// lPrivate, which a key message put together by hand easily leaves at zero.
BOOL TranslateMessage(const MSG* msg);
BOOL WaitMessage();
BOOL InSendMessage();
// Answers the message this thread is handling for the thread that sent it, which goes
// on at once; the handler's own result is then dropped. FALSE when the message being
// handled was not sent by another thread, or was answered already.
BOOL ReplyMessage(LRESULT result);
DWORD GetMessageTime();
DWORD GetMessagePos();
// One bit for each source, to be combined with |. The seven named sources add up to 0x7F;
// QS_ALLINPUT also covers the bit 0x80, so compare masks with & rather than for equality.
enum : DWORD { QS_KEY = 0x1, QS_MOUSEMOVE = 0x2, QS_MOUSEBUTTON = 0x4, QS_POSTMESSAGE = 0x8, QS_TIMER = 0x10,
               QS_PAINT = 0x20, QS_SENDMESSAGE = 0x40, QS_ALLINPUT = 0xFF };
// By Win32 convention the index one past the handles means that messages are waiting: with two
// handles, WAIT_OBJECT_0 and WAIT_OBJECT_0 + 1 name them, and WAIT_OBJECT_0 + 2 sends the caller
// to its queue.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms, DWORD wakeMask);
UINT RegisterWindowMessageW(LPCWSTR name);
inline constexpr auto& RegisterWindowMessage = RegisterWindowMessageW;

// Timers (program time, see platform/win/Clock.h).
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Painting.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags);
int ReleaseDC(HWND hwnd, HDC dc);
// Adds to the window's pending update area in client coordinates; a null rectangle stands for the
// whole client area. The drawing itself follows later with WM_PAINT, or at once through
// UpdateWindow.
BOOL InvalidateRect(HWND hwnd, const RECT* r, BOOL erase);
BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* r);
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* r, HRGN rgn, UINT flags);
BOOL GetUpdateRect(HWND hwnd, LPRECT r, BOOL erase);
BOOL LockWindowUpdate(HWND hwnd);
BOOL DrawStateW(HDC dc, HBRUSH brush, void* cb, LPARAM data, WPARAM wdata, int x, int y, int cx, int cy, UINT flags);
inline constexpr auto& DrawState = DrawStateW;
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);

// A window's standard scroll bars (WS_VSCROLL, WS_HSCROLL): drawn in its frame, moved
// with the mouse; they tell the window with WM_VSCROLL and WM_HSCROLL.
inline constexpr int SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;
// The vertical and horizontal names share their numbers, since WM_VSCROLL or WM_HSCROLL already
// tells the axis. Two names of one value, such as SB_LINEUP and SB_LINELEFT, cannot both be cases
// of one switch.
inline constexpr UINT SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1, SB_PAGEUP = 2,
                      SB_PAGELEFT = 2, SB_PAGEDOWN = 3, SB_PAGERIGHT = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5,
                      SB_TOP = 6, SB_LEFT = 6, SB_BOTTOM = 7, SB_RIGHT = 7, SB_ENDSCROLL = 8;
// SIF_ALL comes to 0x17: it leaves out SIF_DISABLENOSCROLL, which chooses a behaviour rather than
// a field and has to be added by hand.
inline constexpr UINT SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_DISABLENOSCROLL = 0x8, SIF_TRACKPOS = 0x10,
                      SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
struct SCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  // Unsigned between signed neighbours: with nMax 0 and nPage 10, nMax - nPage wraps to a huge
  // positive number. Cast to int before subtracting.
  UINT nPage;
  int nPos;
  // The thumb's place during a drag, kept apart from nPos so that the window can follow the thumb
  // before it settles on a new position.
  int nTrackPos;
};
typedef SCROLLINFO* LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;
// Returns the position after the change.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);

// Layered windows.
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags);
BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags);
// The picture is kept with the window as Window::layeredImage. With ULW_ALPHA its alpha also
// steers the mouse: a point on a fully transparent pixel falls through to whatever lies below.
BOOL UpdateLayeredWindow(HWND hwnd, HDC dst, POINT* pos, SIZE* size, HDC src, POINT* srcPos, COLORREF key,
                         BLENDFUNCTION* blend, DWORD flags);

// Focus, activation, capture, mouse and keyboard.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
// A queue has room for one tracked window (Queue::tracking), so tracking belongs to the thread,
// not to each window. Hiding or minimising a window ends the tracking inside it, and WM_MOUSELEAVE
// is posted if TME_LEAVE had been asked for.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT tme);
BOOL GetCursorPos(LPPOINT pt);
BOOL SetCursorPos(int x, int y);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
int ShowCursor(BOOL show);
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);
UINT GetDoubleClickTime();
BOOL MessageBeep(UINT type);
BOOL FlashWindow(HWND hwnd, BOOL invert);

// Hooks and subclassing.
HHOOK SetWindowsHookExW(int kind, HOOKPROC proc, HINSTANCE module, DWORD threadId);
inline constexpr auto& SetWindowsHookEx = SetWindowsHookExW;
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wp, LPARAM lp);

// Dialogs.
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
inline constexpr auto& CreateDialogParam = CreateDialogParamW;
// Runs a message loop of its own and returns what EndDialog was given. The owner stays disabled
// until the dialog ends, and other windows of the thread keep getting messages, so their handlers
// can run before this call is back.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
inline constexpr auto& DialogBoxParam = DialogBoxParamW;
// The way out of a modal dialog: the result and the ended flag are held in the dialog's Window for
// the loop to find. A modeless dialog from CreateDialogParam is closed with DestroyWindow instead.
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProcW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
inline constexpr auto& DefDlgProc = DefDlgProcW;
// For a modeless dialog the message loop has to call this before TranslateMessage and
// DispatchMessage, and skip both when it returns TRUE, because the message has then been dealt
// with.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
inline constexpr auto& IsDialogMessage = IsDialogMessageW;
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
inline constexpr auto& SetDlgItemText = SetDlgItemTextW;
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size);
inline constexpr auto& GetDlgItemText = GetDlgItemTextW;
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// A result of 0 may be a real zero or a failure; `ok` tells them apart. With isSigned a negative
// number comes back in the UINT's bits, so cast the result to int.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL isSigned);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wp, LPARAM lp);
inline constexpr auto& SendDlgItemMessage = SendDlgItemMessageW;
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
BOOL MapDialogRect(HWND dialog, LPRECT r);
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
inline constexpr auto& MessageBox = MessageBoxW;

// System.
int GetSystemMetrics(int index);
// SystemParametersInfoW answers these two actions. For another one it returns FALSE and leaves the
// buffer as it was.
enum : UINT { SPI_GETWORKAREA = 0x0030, SPI_GETNONCLIENTMETRICS = 0x0029 };
// Start from a zeroed struct: SystemParametersInfoW fills in the widths, heights and fonts it has
// values for and does not touch the remaining fields.
struct NONCLIENTMETRICSW {
  UINT cbSize;
  int iBorderWidth, iScrollWidth, iScrollHeight, iCaptionWidth, iCaptionHeight;
  LOGFONTW lfCaptionFont;
  int iSmCaptionWidth, iSmCaptionHeight;
  LOGFONTW lfSmCaptionFont;
  int iMenuWidth, iMenuHeight;
  LOGFONTW lfMenuFont, lfStatusFont, lfMessageFont;
  int iPaddedBorderWidth;
};
BOOL SystemParametersInfoW(UINT action, UINT param, PVOID out, UINT winIni);
inline constexpr auto& SystemParametersInfo = SystemParametersInfoW;

// Application-defined messages carry their number; these helpers build the params.
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
// The step through DWORD keeps a set top bit from spreading: with h = 0xFFFF and l = 0 the result
// is 0xFFFF0000 on a 64-bit build too, not a negative number. A negative coordinate therefore has
// to be taken out as a short: -5 is stored as 0xFFFB and would otherwise read as 65531.
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELRESULT(l, h) (static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(l, h))))
// The cast to short brings back the sign. One notch towards the user is stored as 0xFF88, which is
// 65416 as a WORD and -120 as a short.
#define GET_WHEEL_DELTA_WPARAM(wp) (static_cast<short>(HIWORD(wp)))
#define WHEEL_DELTA 120
