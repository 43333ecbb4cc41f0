#pragma once
// Shared by the X11 tests: the program's own Xvfb with the presenter installed on it,
// and small ways to look at and poke the display.
#include <cairo.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/WinUser.h"

#include <X11/Xlib.h>

namespace x11test {

// Starts Xvfb (no window manager, tray or compositor; an 800x600 screen unless the
// program is built with X11TEST_SCREEN="<w>x<h>x<depth>") on a display number nobody
// uses and installs the X11 presenter on it, once per program; the server ends with
// the program. The test's own connection (to look and to send), null when Xvfb did
// not start.
Display* TestDisplay();
const std::string& DisplayName();

// Runs the calling thread's messages until `done` holds; false after `ms`.
bool PumpUntil(const std::function<bool()>& done, int ms = 60000);

// What the server holds for a window (premultiplied ARGB; opaque for a window without
// alpha), null when it is not viewable. The caller destroys it.
cairo_surface_t* Grab(Window xid);
std::uint32_t PixelAt(cairo_surface_t* s, int x, int y);
// Whether two pixels differ by at most `tolerance` in every channel.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 3);
bool Viewable(Window xid);

// A window property: its 32-bit items (atoms, windows, numbers) or its bytes.
std::vector<long> Longs(Window xid, Atom property);
std::string Bytes(Window xid, Atom property);
Atom AtomOf(const char* name);

// Presses or releases a button on a window, at (x, y) in it, as the server would.
void SendButton(Window xid, unsigned button, bool press, int x, int y, int rootX, int rootY, Time time = CurrentTime);
// A key pressed and released on a window (its X focus or not), as the server would send it.
void SendKey(Window xid, KeySym key);

// A click at a point of the screen through the server's own input (XTEST): a window
// manager sees it as a user's click, raising and focusing what it would.
void ClickScreen(int x, int y, unsigned button = 1);

// Asks the window manager to bring a window back (and activate it) as a task bar or pager
// does when its entry is clicked (_NET_ACTIVE_WINDOW, source 2).
void RestoreFromTaskBar(Window xid);
// The window manager's close (WM_DELETE_WINDOW), as its close button sends it.
void CloseFromWindowManager(Window xid);
// Asks the window manager to add a _NET_WM_STATE (such as "_NET_WM_STATE_ABOVE") to a window.
void AskWindowManagerForState(Window xid, const char* state);

// A program of a real desktop from Debian's packages on the test's display, ending with
// the object: a small window manager (openbox), a system tray (trayer, along the
// screen's foot, which the window manager keeps out of the work area), a compositing
// manager (xcompmgr, which draws translucent windows blended over what lies beneath) or
// a task bar (tint2, along the screen's top, listing the windows the manager manages).
class DesktopProgram {
 public:
  enum Kind { kWindowManager, kTray, kCompositor, kTaskBar };
  explicit DesktopProgram(Kind kind);
  ~DesktopProgram();
  DesktopProgram(const DesktopProgram&) = delete;
  DesktopProgram& operator=(const DesktopProgram&) = delete;
  // Whether it runs and owns its selection (WM_S0, _NET_SYSTEM_TRAY_S0, _NET_WM_CM_S0),
  // or, the task bar, shows its panel.
  bool Running() const { return running_; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
  bool running_ = false;
  Atom selection_ = 0;
};

// A UI thread of the test's own, with the message loop of the client's pages: keys that
// would close or confirm a page (Escape, Return, Space) never reach its controls, as the
// pages' PreTranslateMessage keeps them. The test thread drives the display and asks.
class UiThread {
 public:
  UiThread();
  ~UiThread();  // destroys the windows made through Call and ends the thread
  // Runs `step` on the UI thread and waits for it (served even while a modal loop runs).
  void Call(const std::function<void()>& step);
  // Runs `step` on the UI thread without waiting (a modal dialog, a menu).
  void Post(std::function<void()> step);

 private:
  HWND runner_ = nullptr;
  HANDLE thread_ = nullptr;
  DWORD threadId_ = 0;
};

// The first window at or below `from` carrying `property` with this UTF-8 value (a docked
// tray icon by its _NET_WM_NAME), 0 when none.
Window FindByProperty(Window from, const char* property, const std::string& value);
// The task bar's panel while it shows, else 0.
Window TaskBarPanel();
// The entries the task bar shows (of every program), as they look on its panel.
int TaskBarEntriesShown();

// The window manager's stacking of the windows it manages, bottom first
// (_NET_CLIENT_LIST_STACKING), and the window it made active (_NET_ACTIVE_WINDOW).
std::vector<Window> ManagedStacking();
Window ActiveWindow();
// Whether `upper` is above `lower` in the window manager's stacking.
bool StackedAbove(Window upper, Window lower);

// What a window tells a desktop it is. One size of an icon: premultiplied ARGB, row by
// row, as cairo keeps it.
struct IconSize {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};
// _NET_WM_ICON as a desktop reads it, each size in the property's order; a size whose
// pixels the property lacks ends the reading with a size of 0 x 0.
std::vector<IconSize> PublishedIcon(Window xid);
// The pictures of an icon resource of the resource store, smallest first.
std::vector<IconSize> ResourceIcon(unsigned id);
// Whether the window publishes exactly these sizes with these pixels; `why` says what it
// publishes when not.
bool PublishesIcon(Window xid, const std::vector<IconSize>& want, std::string& why);
// WM_NAME as text, or what it lacks.
std::string NameOf(Window xid);
// Whether the X window is named `title`, in both properties a desktop reads (_NET_WM_NAME, WM_NAME).
bool Named(Window xid, const std::wstring& title);
// Whether the task bar's first entry shows one of the icon's sizes whole, drawn over the
// entry's background; the size shown, 0 when none.
int TaskBarEntryIconSize(const std::vector<IconSize>& sizes);

// Waits until the X server shows an opaque top-level window as the window model composes
// it now, so a picture taken then is what a user sees. When not, prints the presenter's
// mapping record.
bool WaitShown(HWND topLevel, int ms = 60000);
// What the presenter asked of the display about mapping its windows and what came back
// (plat::ui::x11::MappingRecord), on stderr, for a test that failed.
void PrintMappingRecord();

// The whole screen as the X server shows it, saved as PNG under `name` in the folder of
// the tests' pictures ($TRELM_UI_PNG_DIR, else the test's temporary folder).
bool SaveScreen(const std::string& name);

}  // namespace x11test
