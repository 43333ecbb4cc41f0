// gtest before Xlib, whose macros (None, Success) would rename its names.
#include <gtest/gtest.h>

#include "tests/platform_x11/X11TestSupport.h"

#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "platform/gdi/ImageCodecs.h"
#include "platform/ui/ResourceStore.h"
#include "platform/win/CodePage.h"
#include "platform/win/Sync.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/x11/X11Presenter.h"
#include "platform/win/Clock.h"
#include "testkit/demo/DesktopPrograms.h"
#include "tests/platform_ui/UiTestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// Runs a private Xvfb server for the test process and gives tests the means to look at its
// windows, send them input and start desktop programs beside them. The first TestDisplay() or
// DisplayName() starts the server and installs the presenter on it; the helpers then share that
// one connection, and a null display means the set-up failed. Grab() and the property readers ask
// the server itself, so they report what has reached X and not what the window model holds. X and
// the presenter work asynchronously, so a change is waited for by asking again through PumpUntil()
// or WaitShown(). UiThread gives a test a second thread that owns windows and runs steps handed to
// it.
extern char** environ;

// A test program may ask for a screen of another size.
#ifndef X11TEST_SCREEN
#define X11TEST_SCREEN "800x600x24"
#endif

namespace x11test {
namespace {

// Xlib's default handler ends the process on a protocol error. Tests ask about windows that may
// already be destroyed, so the error is dropped here and the failure shows in the call's result,
// as when XGetWindowAttributes returns 0.
int Quiet(Display*, XErrorEvent*) { return 0; }

// Owns the Xvfb process. `display` is set only when the server answered and the presenter was
// installed; on an earlier failure it stays null, and the destructor still ends whatever process
// was started.
struct Server {
  pid_t pid = 0;
  std::string name;
  Display* display = nullptr;

  // Xvfb picks a display number nobody uses and tells it through a pipe.
  Server() {
    // The fakes of the desktop's services use Xlib from threads of their own.
    XInitThreads();
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    // -noreset keeps the server's state when its last client disconnects; without it Xvfb would
    // reset and drop root properties and keyboard changes.
    std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", X11TEST_SCREEN, "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    // argv points into the strings of `args`, so `args` must stay alive and unchanged until the
    // spawn has returned.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must be closed before reading. Otherwise the loop below
    // would never see end of file if Xvfb exits without writing a number, and the test would hang.
    close(fds[1]);
    std::string number;
    char c;
    if (spawned == 0)
      while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (spawned != 0) pid = 0;
    // Empty when the spawn failed or Xvfb quit early. A server that writes "99" and a newline
    // gives the name ":99".
    if (number.empty()) return;
    name = ":" + number;
    display = XOpenDisplay(name.c_str());
    XSetErrorHandler(Quiet);
    // A server without the presenter is of no use to the tests, so both failures end in the same
    // null display, which is the one thing callers have to check.
    if (display && !plat::ui::x11::Install(name.c_str())) {
      XCloseDisplay(display);
      display = nullptr;
    }
  }
  ~Server() {
    if (pid) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

// Built at the first call and kept until the process exits, so the tests of one program share a
// server along with its root properties and keymap.
Server& TheServer() {
  static Server server;
  return server;
}

}  // namespace

Display* TestDisplay() { return TheServer().display; }
const std::string& DisplayName() { return TheServer().name; }

// Runs the calling thread's messages before each question, since the awaited change may depend on
// them. `done` may be called many times, so it must free what it makes on each call. With `ms` of
// 0 it is not asked at all and the result is false.
bool PumpUntil(const std::function<bool()>& done, int ms) {
  std::uint64_t end = plat::ProgramMilliseconds() + static_cast<std::uint64_t>(ms);
  while (plat::ProgramMilliseconds() < end) {
    uitest::Pump();
    if (done()) return true;
    plat::SleepProgramMs(10);
  }
  return false;
}

// Copies the window's pixels as the server has them; the caller destroys the surface. Null means
// there is nothing to read: the window is gone or unmapped, or XGetImage refused, as it does for a
// window reaching past the screen's edge.
cairo_surface_t* Grab(Window xid) {
  Display* d = TestDisplay();
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, xid, &a) || a.map_state != IsViewable) return nullptr;
  XImage* image = XGetImage(d, xid, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, a.width, a.height);
  auto* out = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      auto p = static_cast<std::uint32_t>(XGetPixel(image, x, y));
      // Below depth 32 the pixel carries no alpha, so it is made opaque to compare with ARGB32
      // values: 0x00C81E28 becomes 0xFFC81E28.
      if (a.depth != 32) p |= 0xFF000000u;
      reinterpret_cast<std::uint32_t*>(out + static_cast<size_t>(y) * stride)[x] = p;
    }
  cairo_surface_mark_dirty(s);
  XDestroyImage(image);
  return s;
}

std::uint32_t PixelAt(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                static_cast<size_t>(y) * cairo_image_surface_get_stride(s))[x];
}

// Compares channel by channel, alpha included, because a difference of the whole numbers would
// weigh red far above blue. With tolerance 2, 0xFF102030 and 0xFF122030 are near; 0xFF132030 is
// not.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

bool Viewable(Window xid) {
  XWindowAttributes a{};
  return XGetWindowAttributes(TestDisplay(), xid, &a) && a.map_state == IsViewable;
}

namespace {
// T must fit the format: Xlib hands out 32-bit items as C longs, even where a long has 64 bits,
// and 8-bit items as chars. A missing property, a vanished window or another format gives an empty
// vector, so callers can't tell these apart.
template <class T>
std::vector<T> Property(Window xid, Atom property, int format) {
  Atom type;
  int got;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<T> out;
  // Long enough for a window's icon of every size.
  if (XGetWindowProperty(TestDisplay(), xid, property, 0, 1 << 20, False, AnyPropertyType, &type, &got, &count, &after,
                         &data) == Success &&
      data && got == format)
    out.assign(reinterpret_cast<T*>(data), reinterpret_cast<T*>(data) + count);
  if (data) XFree(data);
  return out;
}
}  // namespace

std::vector<long> Longs(Window xid, Atom property) { return Property<long>(xid, property, 32); }

std::string Bytes(Window xid, Atom property) {
  auto bytes = Property<char>(xid, property, 8);
  return std::string(bytes.begin(), bytes.end());
}

Atom AtomOf(const char* name) { return XInternAtom(TestDisplay(), name, False); }

// Hands the event straight to `xid`, whatever window covers that spot and wherever the pointer is.
// The caller must keep x, y (in the window) and rootX, rootY (on the screen) consistent, as the
// server doesn't compute them for sent events.
void SendButton(Window xid, unsigned button, bool press, int x, int y, int rootX, int rootY, Time time) {
  Display* d = TestDisplay();
  XEvent e{};
  e.xbutton.type = press ? ButtonPress : ButtonRelease;
  e.xbutton.display = d;
  e.xbutton.window = xid;
  e.xbutton.button = button;
  e.xbutton.x = x;
  e.xbutton.y = y;
  e.xbutton.x_root = rootX;
  e.xbutton.y_root = rootY;
  e.xbutton.time = time;
  e.xbutton.root = DefaultRootWindow(d);
  e.xbutton.same_screen = True;
  XSendEvent(d, xid, True, press ? ButtonPressMask : ButtonReleaseMask, &e);
  XFlush(d);
}

// Sends a press and its release to `xid` without regard to the input focus. No modifier state is
// set, so the key reads as unshifted.
void SendKey(Window xid, KeySym key) {
  Display* d = TestDisplay();
  for (bool press : {true, false}) {
    XEvent e{};
    e.xkey.type = press ? KeyPress : KeyRelease;
    e.xkey.display = d;
    e.xkey.window = xid;
    e.xkey.root = DefaultRootWindow(d);
    e.xkey.keycode = XKeysymToKeycode(d, key);
    e.xkey.same_screen = True;
    XSendEvent(d, xid, True, press ? KeyPressMask : KeyReleaseMask, &e);
  }
  XFlush(d);
}

// Unlike SendButton(), this moves the server's own pointer and clicks there, so stacking and grabs
// decide which window gets the events. The last argument of the XTest calls is a delay, and
// CurrentTime is 0, so nothing is held back.
void ClickScreen(int x, int y, unsigned button) {
  Display* d = TestDisplay();
  XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
  XTestFakeButtonEvent(d, button, True, CurrentTime);
  XTestFakeButtonEvent(d, button, False, CurrentTime);
  XSync(d, False);
}

namespace {
// A client message about `xid` of 32-bit values, sent to `to`: the window itself, or the
// root window where the window manager takes requests.
void SendClientMessage(Window to, Window xid, const char* type, std::initializer_list<long> values) {
  Display* d = TestDisplay();
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = xid;
  e.xclient.message_type = AtomOf(type);
  e.xclient.format = 32;
  int i = 0;
  for (long v : values) e.xclient.data.l[i++] = v;
  // With an empty mask the event goes to the client that created the window. Requests on the root
  // window instead need the substructure masks, which is how the window manager, having selected
  // them, receives them.
  const long mask = to == xid ? NoEventMask : SubstructureRedirectMask | SubstructureNotifyMask;
  XSendEvent(d, to, False, mask, &e);
  XFlush(d);
}
}  // namespace

void RestoreFromTaskBar(Window xid) {
  SendClientMessage(DefaultRootWindow(TestDisplay()), xid, "_NET_ACTIVE_WINDOW", {2});  // from a pager or task bar
}

void CloseFromWindowManager(Window xid) {
  SendClientMessage(xid, xid, "WM_PROTOCOLS", {static_cast<long>(AtomOf("WM_DELETE_WINDOW"))});
}

void AskWindowManagerForState(Window xid, const char* state) {
  SendClientMessage(DefaultRootWindow(TestDisplay()), xid, "_NET_WM_STATE",
                    {1 /* add */, static_cast<long>(AtomOf(state)), 0, 1 /* from an application */});
}

// Starts the program and returns once it is ready for use or the wait has run out. `running_`
// becomes true only in the first case; with no display or no process the constructor leaves early.
DesktopProgram::DesktopProgram(Kind kind) {
  Display* d = TestDisplay();
  if (!d) return;
  const desktop::Program program = kind == kWindowManager ? desktop::Program::kWindowManager
                                   : kind == kCompositor  ? desktop::Program::kCompositor
                                   : kind == kTaskBar     ? desktop::Program::kTaskBar
                                                          : desktop::Program::kTray;
  // A program that has a selection is known to be up by its owning it; one without is recognised
  // by its visible panel. The destructor uses the same sign to see it gone.
  if (const char* selection = desktop::SelectionOf(program)) selection_ = AtomOf(selection);
  // What a manager of an earlier test left on the root window must not read as this one's.
  if (kind == kWindowManager) {
    XDeleteProperty(d, DefaultRootWindow(d), AtomOf("_NET_SUPPORTING_WM_CHECK"));
    XDeleteProperty(d, DefaultRootWindow(d), AtomOf("_NET_CLIENT_LIST"));
    XSync(d, False);
  }
  pid_ = desktop::StartOn(program, DisplayName());
  if (!pid_) return;
  running_ = PumpUntil([&] { return selection_ ? XGetSelectionOwner(d, selection_) != 0 : TaskBarPanel() != 0; });
  // The manager has said what it supports and the tray's strut is in the work area.
  // Managing: it has said what it supports and listed what it manages (the list is made
  // once the windows already there are taken over).
  auto has = [d](const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, DefaultRootWindow(d), AtomOf(name), 0, 1, False, AnyPropertyType, &type, &format, &count,
                       &after, &data);
    if (data) XFree(data);
    // Asks for the type and not the item count: a manager with no windows publishes an empty list,
    // which has a type but no items and must still count as present.
    return type != 0;
  };
  if (running_ && kind == kWindowManager) {
    running_ = PumpUntil([&] { return has("_NET_SUPPORTING_WM_CHECK") && has("_NET_CLIENT_LIST"); });
  }
}

// Waits for the process to end, so no zombie stays, and then for the server to notice the lost
// connection. Otherwise the next DesktopProgram could take the old owner of the selection for its
// own.
DesktopProgram::~DesktopProgram() {
  if (!pid_) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  // Gone from the display before the next test looks.
  if (Display* d = TestDisplay())
    PumpUntil([&] { return selection_ ? XGetSelectionOwner(d, selection_) == 0 : TaskBarPanel() == 0; });
}

// A panel that exists but isn't mapped yet counts as absent, so waiting for a nonzero result also
// waits for it to be visible.
Window TaskBarPanel() {
  Window panel = FindByProperty(DefaultRootWindow(TestDisplay()), "WM_NAME", desktop::kTaskBarName);
  return panel && Viewable(panel) ? panel : 0;
}

int TaskBarEntriesShown() {
  cairo_surface_t* panel = Grab(TaskBarPanel());
  if (!panel) return 0;
  // Along a row near the top, above the entries' icons and titles: each entry is a run of
  // its frame and background, and the panel's colour stands between two entries.
  constexpr int kRow = 2, kNarrowest = 16;
  const std::uint32_t colour = 0xFF000000u | desktop::kTaskBarColour;
  int entries = 0, run = 0;
  // Goes one step past the last column, where `entry` is false without a pixel being read, so that
  // a run touching the right edge is closed and counted too. Runs under 16 pixels are passed over:
  // runs of 60, 5 and 60 give 2 entries.
  for (int x = 0; x <= cairo_image_surface_get_width(panel); ++x) {
    const bool entry = x < cairo_image_surface_get_width(panel) && !Near(PixelAt(panel, x, kRow), colour, 8);
    if (entry) ++run;
    else {
      if (run >= kNarrowest) ++entries;
      run = 0;
    }
  }
  cairo_surface_destroy(panel);
  return entries;
}

// Searches depth first, `from` itself included, and returns the first window whose property equals
// `value` exactly. `value` must not be empty, since a window without the property reads as empty
// too. A window that vanishes during the walk yields 0, and the search goes on with its siblings.
Window FindByProperty(Window from, const char* property, const std::string& value) {
  if (Bytes(from, AtomOf(property)) == value) return from;
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(TestDisplay(), from, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = FindByProperty(children[i], property, value);
  if (children) XFree(children);
  return found;
}

// The list runs from the bottom window to the top one, the order StackedAbove() relies on. It is
// empty when no window manager has published it.
std::vector<Window> ManagedStacking() {
  std::vector<Window> out;
  for (long w : Longs(DefaultRootWindow(TestDisplay()), AtomOf("_NET_CLIENT_LIST_STACKING")))
    out.push_back(static_cast<Window>(w));
  return out;
}

Window ActiveWindow() {
  auto active = Longs(DefaultRootWindow(TestDisplay()), AtomOf("_NET_ACTIVE_WINDOW"));
  return active.empty() ? 0 : static_cast<Window>(active[0]);
}

// With the stacking {A, B, C}, C is above A. A window not in the list makes the answer false, so
// false alone doesn't prove the opposite order.
bool StackedAbove(Window upper, Window lower) {
  auto stack = ManagedStacking();
  auto u = std::find(stack.begin(), stack.end(), upper), l = std::find(stack.begin(), stack.end(), lower);
  return u != stack.end() && l != stack.end() && u > l;
}

// First lets the window's program finish, then compares X with the model until they agree. Each of
// the two stages gets `ms`, so the whole may take about twice that. Both pictures are taken anew
// at each try, as either may still change.
bool WaitShown(HWND hwnd, int ms) {
  if (!plat::ui::automation::WaitIdle(hwnd, ms)) return false;
  const bool shown = PumpUntil([&] {
    cairo_surface_t* shown = Grab(plat::ui::x11::XWindowOf(hwnd));
    if (!shown) return false;
    cairo_surface_t* model = plat::ui::ComposeWindow(hwnd);
    // The sizes are compared first because the pixel loops run over the size of `shown` and would
    // read outside a smaller model.
    bool same = model && cairo_image_surface_get_width(model) == cairo_image_surface_get_width(shown) &&
                cairo_image_surface_get_height(model) == cairo_image_surface_get_height(shown);
    for (int y = 0; same && y < cairo_image_surface_get_height(shown); ++y)
      for (int x = 0; same && x < cairo_image_surface_get_width(shown); ++x)
        same = Near(PixelAt(shown, x, y), PixelAt(model, x, y) | 0xFF000000u, 2);
    if (model) cairo_surface_destroy(model);
    cairo_surface_destroy(shown);
    return same;
  }, ms);
  if (!shown) PrintMappingRecord();
  return shown;
}

void PrintMappingRecord() {
  std::fprintf(stderr, "The presenter's mapping record:\n%s", plat::ui::x11::MappingRecord().c_str());
}

bool SaveScreen(const std::string& name) {
  cairo_surface_t* screen = Grab(DefaultRootWindow(TestDisplay()));
  if (!screen) return false;
  const char* folder = std::getenv("TRELM_UI_PNG_DIR");
  // An environment variable that is set but empty counts as not set, and the picture then goes to
  // the test's temporary folder.
  std::string path = (folder && *folder ? std::string(folder) + "/" : ::testing::TempDir()) + name;
  bool ok = plat::gdi::WritePng(screen, path);
  cairo_surface_destroy(screen);
  return ok;
}

namespace {
// Two messages because the pointer in lParam is owned differently: kRun borrows the caller's
// function, while kRunPosted carries a heap copy that the window procedure deletes after running
// it.
constexpr UINT kRun = WM_APP + 77;
constexpr UINT kRunPosted = WM_APP + 78;
}  // namespace

UiThread::UiThread() {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  thread_ = uitest::Spawn([this, ready] {
    runner_ = uitest::MakeWindow([](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      if (msg == kRun) (*reinterpret_cast<const std::function<void()>*>(lp))();
      if (msg == kRunPosted) {
        auto* step = reinterpret_cast<std::function<void()>*>(lp);
        (*step)();
        delete step;
      }
      if (msg == kRun || msg == kRunPosted) return 0;
      return DefWindowProcW(h, msg, wp, lp);
    }, WS_POPUP, RECT{0, 0, 1, 1});
    // The window and the thread id must be stored before the event is set: the constructor returns
    // on that event, and Call() and Post() use `runner_` at once.
    threadId_ = GetCurrentThreadId();
    SetEvent(ready);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0)) {
      // Dropped before TranslateMessage, so this thread's windows get neither the key nor the
      // character made from it; the key's release still passes. A message loop nested in a step
      // reads for itself and is not filtered.
      if (m.message == WM_KEYDOWN && (m.wParam == VK_ESCAPE || m.wParam == VK_RETURN || m.wParam == VK_SPACE)) continue;
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    DestroyWindow(runner_);
  });
  WaitForSingleObject(ready, INFINITE);
  CloseHandle(ready);
}

// The windows are destroyed inside Call() because only the thread that made a window may destroy
// it. They are gathered first and destroyed afterwards, so the enumeration doesn't run over a
// changing set.
UiThread::~UiThread() {
  Call([this] {
    std::vector<HWND> mine;
    EnumWindows(
        [](HWND h, LPARAM lp) -> BOOL {
          if (GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId()) reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&mine));
    // `runner_` is spared because the quit step below is still posted to it; the thread destroys
    // it after its loop ends.
    for (HWND h : mine)
      if (h != runner_) DestroyWindow(h);
  });
  // Posted, so steps queued earlier by Post() run before the loop is told to end. The wait that
  // follows means the destructor must not run on this very thread.
  Post([] { PostQuitMessage(0); });
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
}

// SendMessageW returns only after the step has run, so a pointer to the caller's function is
// enough and the step may use the caller's locals by reference.
void UiThread::Call(const std::function<void()>& step) {
  SendMessageW(runner_, kRun, 0, reinterpret_cast<LPARAM>(&step));
}

// Returns before the step has run, hence the heap copy. Whatever the step captures by reference
// must live until then.
void UiThread::Post(std::function<void()> step) {
  PostMessageW(runner_, kRunPosted, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(step))));
}

namespace {

// Scales each colour by alpha, rounding to the nearest value. For 0x80FF6400 alpha is 128: red 255
// becomes 128, green 100 becomes (12800 + 127) / 255 = 50, and the result is 0x80803200.
std::uint32_t Premultiplied(std::uint32_t straight) {
  const std::uint32_t a = straight >> 24;
  std::uint32_t out = a << 24;
  for (int shift = 0; shift < 24; shift += 8) out |= ((((straight >> shift) & 0xFF) * a + 127) / 255) << shift;
  return out;
}

// Puts both icon lists in one order so that PublishesIcon() can pair them by index. Pictures of
// equal size have no set order between them.
void SortBySize(std::vector<IconSize>& sizes) {
  std::sort(sizes.begin(), sizes.end(),
            [](const IconSize& a, const IconSize& b) { return std::pair(a.width, a.height) < std::pair(b.width, b.height); });
}

std::string SizesOf(const std::vector<IconSize>& sizes) {
  std::string text;
  for (const IconSize& s : sizes) text += " " + std::to_string(s.width) + "x" + std::to_string(s.height);
  return text.empty() ? " none" : text;
}

}  // namespace

// The property is a row of pictures, each a width, a height and then width times height pixels.
// {2, 1, p, q, 1, 1, r} reads as 2x1 up to index 4 and 1x1 up to index 7, the end.
std::vector<IconSize> PublishedIcon(Window xid) {
  const std::vector<long> data = Longs(xid, AtomOf("_NET_WM_ICON"));
  std::vector<IconSize> sizes;
  for (size_t at = 0; at < data.size();) {
    IconSize size;
    // A lone trailing item or a size of zero or less stops the reading before it is used for a
    // pixel count.
    if (data.size() - at < 2 || data[at] <= 0 || data[at + 1] <= 0) break;
    size.width = static_cast<int>(data[at]);
    size.height = static_cast<int>(data[at + 1]);
    at += 2;
    const size_t count = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
    if (data.size() - at < count) break;
    // The property's colours are straight; cairo's, and the resource's decoded, premultiplied.
    for (size_t i = 0; i < count; ++i) size.pixels.push_back(Premultiplied(static_cast<std::uint32_t>(data[at + i])));
    at += count;
    sizes.push_back(std::move(size));
    if (at == data.size()) return sizes;
  }
  // Reached with data only when the reading broke off. The added 0x0 entry marks the property as
  // malformed, so that the good pictures before the break can't pass for the whole icon.
  if (!data.empty()) sizes.push_back(IconSize{});
  return sizes;
}

// Gives the icon in the form PublishedIcon() uses, premultiplied and row by row, and sorted by
// size. The decoded surfaces belong to this function and are destroyed once copied; a missing
// resource gives an empty list.
std::vector<IconSize> ResourceIcon(unsigned id) {
  std::vector<IconSize> sizes;
  const auto* bytes = plat::ui::ResourceBytes(L"ICON", id);
  if (!bytes) return sizes;
  for (cairo_surface_t* s : plat::gdi::DecodeImages(bytes->data(), bytes->size())) {
    IconSize size{cairo_image_surface_get_width(s), cairo_image_surface_get_height(s), {}};
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x) size.pixels.push_back(PixelAt(s, x, y));
    cairo_surface_destroy(s);
    sizes.push_back(std::move(size));
  }
  SortBySize(sizes);
  return sizes;
}

// `want` must already be sorted by size, as ResourceIcon() returns it; only the published list is
// sorted here. `why` is filled in on success too, so it says something about a failure only when
// the result is false.
bool PublishesIcon(Window xid, const std::vector<IconSize>& want, std::string& why) {
  std::vector<IconSize> shown = PublishedIcon(xid);
  SortBySize(shown);
  why = "published" + SizesOf(shown) + ", the resource holds" + SizesOf(want);
  if (shown.size() != want.size()) return false;
  for (size_t i = 0; i < want.size(); ++i) {
    if (shown[i].width != want[i].width || shown[i].height != want[i].height) return false;
    for (size_t p = 0; p < want[i].pixels.size(); ++p)
      // Straight colours premultiplied again may differ by a rounding.
      if (!Near(shown[i].pixels[p], want[i].pixels[p], 1)) {
        why += "; pixel " + std::to_string(p) + " of " + std::to_string(want[i].width) + "x" +
               std::to_string(want[i].height) + " differs";
        return false;
      }
  }
  return true;
}

std::string NameOf(Window xid) {
  XTextProperty name{};
  if (!XGetWMName(TestDisplay(), xid, &name)) return "(no WM_NAME)";
  char** list = nullptr;
  int count = 0;
  std::string text = "(WM_NAME unreadable)";
  // A positive result counts characters that could not be converted, so only Success means the
  // whole name was read. The bracketed texts let a failed comparison show what went wrong.
  if (Xutf8TextPropertyToTextList(TestDisplay(), &name, &list, &count) == Success && count == 1) text = list[0];
  if (list) XFreeStringList(list);
  if (name.value) XFree(name.value);
  return text;
}

// Both title properties must agree: _NET_WM_NAME as raw UTF-8 bytes and the older WM_NAME after
// conversion from whatever encoding its type names.
bool Named(Window xid, const std::wstring& title) {
  const std::string utf8 = plat::WideToUtf8(title);
  return Bytes(xid, AtomOf("_NET_WM_NAME")) == utf8 && NameOf(xid) == utf8;
}

// Looks for each picture at every position within the first entry and returns the width of the
// first that matches, so the order of `sizes` decides when several would. 0 means no panel or no
// match.
int TaskBarEntryIconSize(const std::vector<IconSize>& sizes) {
  cairo_surface_t* panel = Grab(TaskBarPanel());
  if (!panel) return 0;
  // The first entry: the first run of the row that TaskBarEntriesShown reads that is not
  // the panel's colour.
  const std::uint32_t colour = 0xFF000000u | desktop::kTaskBarColour;
  const int width = cairo_image_surface_get_width(panel), height = cairo_image_surface_get_height(panel);
  int left = 0;
  while (left < width && Near(PixelAt(panel, left, 2), colour, 8)) ++left;
  int right = left;
  while (right < width && !Near(PixelAt(panel, right, 2), colour, 8)) ++right;
  const std::uint32_t background = PixelAt(panel, left + 2, 2);
  int found = 0;
  for (const IconSize& s : sizes)
    for (int top = 0; !found && top + s.height <= height; ++top)
      for (int x0 = left; !found && x0 + s.width <= right; ++x0) {
        bool all = true;
        for (int y = 0; y < s.height && all; ++y)
          for (int x = 0; x < s.width && all; ++x) {
            const std::uint32_t p = s.pixels[static_cast<size_t>(y) * s.width + x], a = p >> 24;
            // What the panel should show with the icon drawn over the entry's background. The
            // icon's colour is already premultiplied, so only the background is scaled: at alpha
            // 128, a channel of 50 over 200 gives 50 + (200 * 127 + 127) / 255 = 150. Where the
            // icon is transparent, the bare background must show.
            std::uint32_t over = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8)
              over |= (((p >> shift) & 0xFF) + (((background >> shift) & 0xFF) * (255 - a) + 127) / 255) << shift;
            all = Near(PixelAt(panel, x0 + x, top + y), over, 6);
          }
        if (all) found = s.width;
      }
  cairo_surface_destroy(panel);
  return found;
}

}  // namespace x11test
