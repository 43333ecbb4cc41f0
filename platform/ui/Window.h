#pragma once
// Inside of the window model: the window table, the per-thread queues and the state
// the Win32 calls share. One lock (UiLock) guards all of it; it is never held while a
// window procedure, hook or timer procedure runs.
#include <cairo.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/WinUser.h"

namespace plat::ui {

std::recursive_mutex& UiLock();

// Internal messages in the system range that no program uses.
constexpr UINT kInternalDestroy = 0x03F1;  // DestroyWindow asked from another thread
constexpr UINT kInternalSync = 0x03F2;     // automation: "tell me when you got here"
// 0x03F3: a paste's text has come (clipboard::kPastedMessage).

using Guard = std::lock_guard<std::recursive_mutex>;

struct WindowClass {
  std::wstring name;
  WNDCLASSEXW info{};
  std::vector<LONG_PTR> extra;
};

struct Window;

// A standard scroll bar's values (SB_HORZ, SB_VERT) and the thumb being dragged.
struct ScrollBarState {
  int min = 0, max = 100;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
  bool tracking = false;
};

// State a built-in control keeps with its window.
struct ControlState {
  virtual ~ControlState() = default;
  // False where WS_VSCROLL and WS_HSCROLL belong to a part of the control (a combo box's
  // list) rather than to the control's own frame.
  virtual bool FrameScrollBars() const { return true; }
};

struct Window {
  HWND handle = nullptr;
  DWORD threadId = 0;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // children only
  HWND owner = nullptr;   // top-level windows only
  std::vector<HWND> children;  // z-order, first = top
  RECT rect{};        // window rectangle: parent client coordinates, or screen for top-level
  RECT client{};      // client rectangle in window coordinates
  std::wstring text;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  std::vector<LONG_PTR> extra;  // cbWndExtra bytes as pointer-sized slots
  std::map<std::wstring, HANDLE> props;
  bool destroying = false;  // under UiLock(): other threads' window searches read it
  std::atomic<bool> destroyed{false};  // read by CallProc outside the lock
  bool created = false;
  // Painting.
  cairo_region_t* update = nullptr;  // client coordinates; null = valid
  bool erase = false;
  bool ncPaint = false;
  bool painted = false;  // painted at least once (EndPaint)
  cairo_surface_t* surface = nullptr;  // top-level backing store (window size)
  // Top-level: what of its picture changed since a presenter last took it (window
  // coordinates), or all of it.
  std::unique_ptr<cairo_region_t, void (*)(cairo_region_t*)> drawn{nullptr, cairo_region_destroy};
  bool drawnWhole = false;
  cairo_region_t* shape = nullptr;     // SetWindowRgn, window coordinates
  // Layered windows.
  BYTE alpha = 255;
  COLORREF colourKey = CLR_INVALID;
  DWORD layeredFlags = 0;
  cairo_surface_t* layeredImage = nullptr;  // UpdateLayeredWindow content
  // Others.
  HFONT font = nullptr;
  HICON iconBig = nullptr;
  HICON iconSmall = nullptr;
  HMENU systemMenu = nullptr;  // GetSystemMenu's copy, made on first request
  void* object = nullptr;  // the MFC-shaped CWnd attached to it
  std::shared_ptr<ControlState> control;
  ScrollBarState scroll[2];  // SB_HORZ, SB_VERT
  // Dialogs.
  bool isDialog = false;
  bool modal = false;  // in its modal loop: above every other window of its owner
  bool dialogEnded = false;
  INT_PTR dialogResult = 0;
  HWND modalOwner = nullptr;  // disabled by the dialog's modal loop until the dialog ends
  HWND lastFocus = nullptr;
  ~Window();
};

using WindowPtr = std::shared_ptr<Window>;

WindowPtr Lookup(HWND hwnd);   // null when unknown or destroyed
WindowPtr LookupAny(HWND hwnd);  // also windows being destroyed
std::vector<HWND> TopLevelWindows();  // z-order, first = top
HWND RootOf(HWND hwnd);
// The window a click on a top-level window activates: the window itself, or while it is
// disabled the modal dialog that disabled it (the topmost visible enabled window it owns,
// at any depth); the window itself when there is none.
HWND ActivationTarget(HWND topLevel);
bool IsAncestorOrSelf(HWND ancestor, HWND hwnd);
// Offset of the window's (0,0) in its top-level window's coordinates.
POINT OffsetInRoot(HWND hwnd);
RECT WindowRectInRoot(HWND hwnd);

LRESULT RunHooks(int kind, WPARAM wp, LPARAM lp);  // the calling thread's hooks of a kind
// Calls a window's procedure on the calling thread with the thread's call-window hooks.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Per-thread message queues.
struct SentMessage;
struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT interval;
  std::uint64_t due;
  TIMERPROC proc;
};
struct InputEvent {
  UINT message;  // WM_MOUSEMOVE, WM_LBUTTONDOWN/UP, WM_RBUTTONDOWN/UP, WM_MOUSEWHEEL, WM_KEYDOWN/UP, WM_CHAR
  POINT pt;      // screen
  WPARAM key;    // virtual key, character, wheel delta
  wchar_t ch;    // the character of a key press
  HWND target;   // keyboard target chosen by the sender (null = focus)
};
struct Queue {
  DWORD threadId = 0;
  bool dead = false;
  std::condition_variable_any cv;
  std::deque<MSG> posted;
  std::deque<InputEvent> input;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  HWND focus = nullptr;
  HWND capture = nullptr;
  // Mouse tracking (TrackMouseEvent).
  HWND tracking = nullptr;
  DWORD trackFlags = 0;
  UINT hoverTime = 0;
  std::uint64_t hoverStart = 0;
  POINT hoverPoint{};
  // Input state.
  std::uint64_t lastClickTime = 0;
  POINT lastClickPt{};
  HWND lastClickWnd = nullptr;
  UINT lastClickMsg = 0;
  // Automation: counts when the thread found nothing to do.
  std::uint64_t idleCount = 0;
  std::uint64_t postedSeq = 0;
  std::uint64_t handledSeq = 0;
  std::uint64_t syncIdleBase = 0;  // idleCount when the last sync marker was handled
  MSG current{};
  int sendDepth = 0;
};
std::shared_ptr<Queue> QueueOf(DWORD threadId);       // null when the thread has none
std::shared_ptr<Queue> CurrentQueue();                // creates the calling thread's queue
void ServeSentMessages();                             // runs what other threads sent us
void AnswerSentTo(HWND hwnd);  // a destroyed window: its senders get 0, its posts are dropped
void WakeThread(Queue& q);                            // lock held
// Messages whose lParam points to a text: they can only be sent, never queued, since
// the text may be gone before the message is read (ERROR_MESSAGE_SYNC_ONLY).
bool CarriesTextPointer(UINT msg);

// Painting and surfaces.
void InvalidateAll(HWND hwnd, bool erase, bool children);
bool NeedsPaint(const Window& w);
void DropSurface(Window& w);
cairo_surface_t* RootSurface(HWND hwnd);  // creates/resizes the top-level backing store
// What a window DC of `hwnd` may have drawn: its visible part of the top-level picture.
void NoteDrawn(HWND hwnd, HDC dc);
// The whole picture of the window's top-level window changed (lock held).
void NoteDrawnWhole(Window& root);
// Takes what changed of a top-level window's picture since the last take (lock held):
// true when all of it may have, else the changed rectangles (window coordinates) in `area`.
bool TakeDrawn(Window& root, std::vector<RECT>& area);
// Gives back what a take could not show after all.
void GiveBackDrawn(HWND topLevel, bool whole, const std::vector<RECT>& area);
cairo_region_t* VisibleRegion(HWND hwnd, bool client);  // in root coordinates; caller destroys
HWND FindWindowToPaint(DWORD threadId);
// Whether a visible window of the thread waits for its first paint.
bool FirstPaintDue(DWORD threadId);

// Input and activation.
void ForgetWindow(HWND hwnd);  // focus, capture, tracking, active window
bool TranslateInput(Queue& q, const InputEvent& ev, MSG& out);
// Queues input for the thread that owns the window (automation, a display's events).
void QueueInput(HWND hwnd, const InputEvent& ev);
void CheckHover(Queue& q);
void SetActive(HWND hwnd, bool byClick);

// The class background brush (a COLOR_xxx + 1 value resolved), or null.
}  // namespace plat::ui
HBRUSH ClassBrush(HWND hwnd);
namespace plat::ui {
// The default procedures.
LRESULT DefaultNcHitTest(HWND hwnd, POINT screen);
void RunMoveLoop(HWND hwnd, POINT start);
// A mouse loop with the capture on `hwnd` (a move, a scroll-bar drag): each message
// goes to `step` first; it ends when `step` says so, the capture goes or the window
// does, and a quit message it met is posted again for the loop outside.
enum class MouseLoopStep { Dispatch, Handled, End };
void RunMouseLoop(HWND hwnd, const std::function<MouseLoopStep(const MSG&)>& step);
// The standard scroll bars: drawn on the window's DC in window coordinates, and the
// mouse loop of a press on one (hit code HTVSCROLL or HTHSCROLL).
void PaintScrollBars(HWND hwnd, HDC windowDc);
// The scroll-bar styles that stand in the window's own frame.
DWORD FrameScrollStyle(const Window& w);
void TrackScrollBar(HWND hwnd, UINT hit, POINT screen);

// Creation hook used by the MFC-shaped classes: attaches an object before WM_NCCREATE.
using CreationHook = std::function<void(HWND)>;
void SetCreationHook(CreationHook hook);  // one-shot, calling thread

// The built-in window classes (buttons, edits, dialogs, ...), registered once.
void RegisterBuiltInClasses();

// The calls that reach windows of other programs on the display (Desktop.h).
namespace desktop {
BOOL Exists(HWND hwnd);
BOOL Rect(HWND hwnd, LPRECT rect);
BOOL Post(HWND hwnd, UINT msg);
BOOL Activate(HWND hwnd);
}  // namespace desktop

}  // namespace plat::ui
