/*
 * Runs an Xvfb server as a private screen, watches the windows on it, sends them clicks, keys and
 * close requests, and saves pictures of it. Start launches the server, learns its display number
 * and opens the one connection the other methods share; those that need it return at once when
 * there is none. Windows are found by listing the root's children and matching their full titles,
 * and input goes to the topmost match as synthetic X events. WaitUntilSettled compares successive
 * lists and pictures to tell when the screen has come to rest. Stop, which the destructor also
 * calls, closes the connection before it ends the child processes.
 */
#include "PrivateDisplay.h"

#include <cairo.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "DesktopPrograms.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/win/CodePage.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/Xutil.h>

// POSIX leaves the declaration of this array to the program. Start passes it on, so Xvfb inherits
// the caller's environment.
extern char** environ;

namespace demo {
namespace {

// A window that goes between listing and asking is no error of ours.
int Quiet(Display*, XErrorEvent*) { return 0; }

// A rectangle in screen pixels. The comparison covers place and size, which is how
// WaitUntilSettled sees that a window has not moved.
struct Area {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Area&) const = default;
};

// A snapshot: the window may move or vanish after Shown has filled it in.
struct TopWindow {
  ::Window id = 0;
  Area area;
  std::string title;  // UTF-8
  pid_t pid = 0;      // the process that shows it, 0 when it does not say
};

// Gives an empty title when the property is missing, is not 8-bit text or the window has gone. The
// length asked for counts units of 32 bits, so 1024 of them read at most 4096 bytes of title.
std::string TitleOf(Display* d, ::Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  const Atom name = XInternAtom(d, "_NET_WM_NAME", False);
  if (XGetWindowProperty(d, w, name, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after, &data) ==
          Success &&
      data && format == 8)
    title.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return title;
}

pid_t PidOf(Display* d, ::Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  pid_t pid = 0;
  const Atom name = XInternAtom(d, "_NET_WM_PID", False);
  if (XGetWindowProperty(d, w, name, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data && format == 32 && count == 1)
    pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return pid;
}

// The windows on the screen, bottom to top.
std::vector<TopWindow> Shown(Display* d) {
  ::Window root, parent, *children = nullptr;
  unsigned count = 0;
  std::vector<TopWindow> shown;
  // The tree lists the lowest window first, and the reverse searches below rely on that order to
  // find the topmost match.
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return shown;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a{};
    // A window closed since the listing makes the call fail, and an unmapped one is not viewable;
    // both are left out.
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    // These are children of the root, so x and y are already screen coordinates.
    shown.push_back({children[i], {a.x, a.y, a.width, a.height}, TitleOf(d, children[i]), PidOf(d, children[i])});
  }
  if (children) XFree(children);
  return shown;
}

// The windows' area with a margin, within the screen.
Area Covered(const std::vector<TopWindow>& shown) {
  constexpr int kMargin = 24;
  if (shown.empty()) return {0, 0, PrivateDisplay::kWidth, PrivateDisplay::kHeight};
  // The edges start inside out, so the first window sets them. On a screen large enough, one
  // window of 400x300 at 100,10 gives left 76, top 0 (10 - 24 is clipped), right 524 and bottom
  // 334, hence an area of 448x334.
  int left = PrivateDisplay::kWidth, top = PrivateDisplay::kHeight, right = 0, bottom = 0;
  for (const TopWindow& w : shown) {
    left = std::min(left, w.area.x);
    top = std::min(top, w.area.y);
    right = std::max(right, w.area.x + w.area.width);
    bottom = std::max(bottom, w.area.y + w.area.height);
  }
  left = std::max(0, left - kMargin);
  top = std::max(0, top - kMargin);
  right = std::min(PrivateDisplay::kWidth, right + kMargin);
  bottom = std::min(PrivateDisplay::kHeight, bottom + kMargin);
  if (right <= left || bottom <= top) return {0, 0, PrivateDisplay::kWidth, PrivateDisplay::kHeight};
  return {left, top, right - left, bottom - top};
}

// What the screen shows of an area, opaque ARGB, row by row.
std::vector<std::uint32_t> Grab(Display* d, const Area& area) {
  std::vector<std::uint32_t> pixels;
  // XGetImage fails for a rectangle that reaches beyond the screen, which is why Covered clips its
  // result. Callers see a failure as an empty vector.
  XImage* image = XGetImage(d, DefaultRootWindow(d), area.x, area.y, static_cast<unsigned>(area.width),
                            static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
  if (!image) return pixels;
  pixels.reserve(static_cast<std::size_t>(area.width) * area.height);
  // The screen has 24 bits of colour, so the top byte is filled in by hand: 0x3A6EA5 becomes
  // 0xFF3A6EA5, an opaque pixel for cairo.
  for (int y = 0; y < area.height; ++y)
    for (int x = 0; x < area.width; ++x) pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) | 0xFF000000u);
  XDestroyImage(image);
  return pixels;
}

// How much of two pictures of the same place differs: the share of pixels with a channel
// that moved more than `tolerance`, in thousandths; 1000 for pictures of different size.
int ChangedPerMille(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int tolerance) {
  // Two empty pictures also count as wholly changed, so grabs that failed cannot look like a
  // screen at rest.
  if (a.size() != b.size() || a.empty()) return 1000;
  std::size_t changed = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF)) > tolerance) {
        // A pixel counts once however many of its channels moved. With a tolerance of 8 a
        // difference of 8 is ignored and one of 9 counts.
        ++changed;
        break;
      }
  // Rounds down: 30 changed pixels of 200 give 150.
  return static_cast<int>(changed * 1000 / a.size());
}

// Whether a window has finished appearing. A fading window carries the constant alpha a
// compositor applies (_NET_WM_WINDOW_OPACITY) until it stands at full strength, when the
// client deletes it; a window that never fades (no compositor runs) never has it.
bool Appeared(Display* d, ::Window w) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom opacity = XInternAtom(d, "_NET_WM_WINDOW_OPACITY", False);
  const bool read = XGetWindowProperty(d, w, opacity, 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                                       &data) == Success;
  if (data) XFree(data);
  // Xlib reports a missing property as a successful call with type None. A failed call, as for a
  // window that has gone, gives false instead.
  return read && type == None;
}

// Ends a program of the display's (SIGTERM, then SIGKILL after a while) and waits for it.
void EndChild(pid_t& pid) {
  // Needed because kill with pid 0 would signal the caller's own process group.
  if (!pid) return;
  ::kill(pid, SIGTERM);
  int status;
  // 200 polls 25 ms apart leave the program about five seconds to end by itself; waitpid also
  // reaps it, so no zombie remains.
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      pid = 0;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  // pid is the caller's own variable; at 0 a second call does nothing.
  pid = 0;
}

}  // namespace

PrivateDisplay::~PrivateDisplay() { Stop(); }

bool PrivateDisplay::Start(std::string& error) {
  // Xvfb picks a display number nobody uses and tells it through a pipe.
  int fds[2];
  if (::pipe(fds) != 0) {
    error = "no pipe for the display server";
    return false;
  }
  // The child inherits the write end under this same number, which is how -displayfd can name it;
  // only the read end is closed there.
  const std::string fd = std::to_string(fds[1]);
  const std::string screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
  // With -noreset the server keeps its state when its last client disconnects.
  std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must stay unchanged until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Out of the terminal's group: Ctrl-C ends the demo, which ends the client before the display.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 stands for a new group whose id is the child's own pid.
  posix_spawnattr_setpgroup(&attributes, 0);
  const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    // After a failed spawn the value of pid_ is unspecified, and Stop would signal whatever number
    // stood there.
    pid_ = 0;
    ::close(fds[0]);
    error = "Xvfb cannot be started (" + std::string(std::strerror(spawned)) + "; scripts/setup installs it)";
    return false;
  }
  // Until the server says its number or ends (its end of the pipe closes with it): a
  // loaded machine starts it slowly, and no clock of ours can tell slow from stuck.
  std::string number;
  // The end of the pipe can show up here only because this process closed its own copy of the
  // write end after the spawn; otherwise a server that died would leave the read waiting.
  for (;;) {
    char c;
    const ssize_t got = ::read(fds[0], &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (number.empty()) {
    Stop();
    error = "Xvfb did not start";
    return false;
  }
  // The server writes "99" and a newline, for example, and the name becomes ":99".
  name_ = ":" + number;
  // Xlib's default handler ends the process on a protocol error. The handler is set for the whole
  // process, not just for this connection.
  XSetErrorHandler(Quiet);
  display_ = XOpenDisplay(name_.c_str());
  if (!display_) {
    Stop();
    error = "the display " + name_ + " cannot be opened";
    return false;
  }
  // A desktop's plain blue around the windows, as the headless screen pictures have it.
  XSetWindowBackground(display_, DefaultRootWindow(display_), 0x3A6EA5);
  // A new background colour does not show until the window is cleared.
  XClearWindow(display_, DefaultRootWindow(display_));
  XFlush(display_);
  return true;
}

// The connection goes first because Xlib ends the process when a server vanishes under an open
// one, and the tray goes before the server it is a client of. The pointer and both pids are
// cleared, so calling this again does nothing.
void PrivateDisplay::Stop() {
  if (display_) XCloseDisplay(display_);
  display_ = nullptr;
  EndChild(trayPid_);
  EndChild(pid_);
}

bool PrivateDisplay::StartTray(std::string& error) {
  if (!display_) {
    error = "no display";
    return false;
  }
  trayPid_ = desktop::StartOn(desktop::Program::kTray, name_);
  if (!trayPid_) {
    error = "trayer cannot be started (scripts/setup installs it)";
    return false;
  }
  const Atom selection = XInternAtom(display_, desktop::SelectionOf(desktop::Program::kTray), False);
  // Generous: a loaded machine starts it slowly.
  for (int i = 0; i < 600; ++i) {
    // The owner tells that trayer has taken up its role, which its pid alone does not show. 600
    // tries 100 ms apart allow it about a minute.
    if (XGetSelectionOwner(display_, selection) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Leaves no half-started trayer behind, and sets trayPid_ back to 0.
  EndChild(trayPid_);
  error = "trayer did not take the tray's selection";
  return false;
}

// Titles must match in full. With by at 0 a window of any process will do; otherwise one that
// names no pid does not match.
bool PrivateDisplay::Shows(const std::wstring& title, pid_t by) {
  if (!display_) return false;
  const std::string wanted = plat::WideToUtf8(title);
  const std::vector<TopWindow> shown = Shown(display_);
  return std::any_of(shown.begin(), shown.end(),
                     [&](const TopWindow& w) { return w.title == wanted && (by == 0 || w.pid == by); });
}

// Returns false when the time runs out or giveUp says so. giveUp is called without a check in
// every round, so it must hold a function. An empty goneTitle means that no window has to vanish.
bool PrivateDisplay::WaitUntilSettled(const std::wstring& shownTitle, const std::wstring& goneTitle, int timeoutMs,
                                      const std::function<bool()>& giveUp) {
  if (!display_) return false;
  const std::string wanted = plat::WideToUtf8(shownTitle), unwanted = plat::WideToUtf8(goneTitle);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Settled: the window wanted has finished appearing, the same windows stand in the same
  // places, and the picture is nearly the same (an animated status picture changes a
  // corner of the main window), over several grabs in a row.
  constexpr int kQuietGrabs = 5;
  std::vector<TopWindow> lastWindows;
  // Empty at first, so ChangedPerMille gives 1000 for the first round that finds the wanted
  // window. At the earliest the sixth such round returns true, about half a second later.
  std::vector<std::uint32_t> lastPicture;
  int quiet = 0;
  while (std::chrono::steady_clock::now() < deadline && !giveUp()) {
    const std::vector<TopWindow> shown = Shown(display_);
    const auto titled = [&](const std::string& title) {
      return std::any_of(shown.begin(), shown.end(), [&](const TopWindow& w) { return w.title == title; });
    };
    const bool there = titled(wanted) && (unwanted.empty() || !titled(unwanted));
    if (there) {
      const Area area = Covered(shown);
      std::vector<std::uint32_t> picture = Grab(display_, area);
      // Searched from the end for the topmost match; one exists, since there is true.
      const auto top = std::find_if(shown.rbegin(), shown.rend(), [&](const TopWindow& w) { return w.title == wanted; });
      // Compares the number of windows and their areas in stacking order, so a window that changes
      // only its title still counts as unmoved.
      const bool sameWindows = std::equal(shown.begin(), shown.end(), lastWindows.begin(), lastWindows.end(),
                                          [](const TopWindow& a, const TopWindow& b) { return a.area == b.area; });
      // Less than a fifth of the pixels may have a channel that moved by more than 8. Equal window
      // areas also mean equal picture sizes, so the two pictures can be compared. One round that
      // fails a test starts the count again.
      quiet = sameWindows && Appeared(display_, top->id) && ChangedPerMille(picture, lastPicture, 8) < 200
                  ? quiet + 1
                  : 0;
      if (quiet >= kQuietGrabs) return true;
      lastPicture = std::move(picture);
    } else {
      // The quiet rounds must follow one another, so losing the window throws away those counted
      // so far.
      quiet = 0;
    }
    lastWindows = shown;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

namespace {

// The topmost window titled `title`, or none.
std::optional<TopWindow> Topmost(Display* d, const std::wstring& title) {
  const std::string wanted = plat::WideToUtf8(title);
  const std::vector<TopWindow> shown = Shown(d);
  const auto top = std::find_if(shown.rbegin(), shown.rend(), [&](const TopWindow& w) { return w.title == wanted; });
  if (top == shown.rend()) return std::nullopt;
  return *top;
}

}  // namespace

// Sends a left press and release to the window without moving the pointer; x and y count from its
// top left corner. True means the events were sent, not that the window acted on them.
bool PrivateDisplay::Click(const std::wstring& title, int x, int y) {
  if (!display_) return false;
  const std::optional<TopWindow> top = Topmost(display_, title);
  if (!top) return false;
  for (const bool press : {true, false}) {
    XEvent e{};
    e.xbutton.type = press ? ButtonPress : ButtonRelease;
    e.xbutton.display = display_;
    e.xbutton.window = top->id;
    e.xbutton.root = DefaultRootWindow(display_);
    e.xbutton.button = Button1;
    e.xbutton.x = x;
    e.xbutton.y = y;
    // A window at 100,50 clicked at 20,10 reports 120,60 on the screen.
    e.xbutton.x_root = top->area.x + x;
    e.xbutton.y_root = top->area.y + y;
    e.xbutton.time = CurrentTime;
    e.xbutton.same_screen = True;
    // With propagation on, the event passes up to an ancestor when no client has selected this
    // kind on the window itself.
    XSendEvent(display_, top->id, True, press ? ButtonPressMask : ButtonReleaseMask, &e);
  }
  XFlush(display_);
  return true;
}

// Covers the whole screen for a moment and uncovers it again, so that the windows below have to
// repaint what the server did not keep.
void PrivateDisplay::PassOver() {
  if (!display_) return;
  XSetWindowAttributes attributes{};
  // Keeps a window manager from placing or framing the cover.
  attributes.override_redirect = True;
  const ::Window over = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, kWidth, kHeight, 0, CopyFromParent,
                                      InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
  XMapRaised(display_, over);
  // Waits until the server has mapped the cover; the second XSync makes sure it is gone again on
  // return.
  XSync(display_, False);
  XDestroyWindow(display_, over);
  XSync(display_, False);
}

bool PrivateDisplay::Key(const std::wstring& title, unsigned long keysym, bool control) {
  if (!display_) return false;
  const std::optional<TopWindow> top = Topmost(display_, title);
  if (!top) return false;
  auto send = [&](KeySym key, bool press, unsigned state) {
    XEvent e{};
    e.xkey.type = press ? KeyPress : KeyRelease;
    e.xkey.display = display_;
    e.xkey.window = top->id;
    e.xkey.root = DefaultRootWindow(display_);
    // Key events carry keycodes, so the keysym is looked up in the server's keyboard map; one that
    // no key has gives 0.
    e.xkey.keycode = XKeysymToKeycode(display_, key);
    e.xkey.state = state;
    e.xkey.time = CurrentTime;
    e.xkey.same_screen = True;
    XSendEvent(display_, top->id, True, press ? KeyPressMask : KeyReleaseMask, &e);
  };
  // The state field names the modifiers held just before an event. Control's own press therefore
  // carries 0, while the key's press and release and Control's release carry ControlMask.
  const unsigned state = control ? ControlMask : 0;
  if (control) send(XK_Control_L, true, 0);
  send(keysym, true, state);
  send(keysym, false, state);
  if (control) send(XK_Control_L, false, state);
  XFlush(display_);
  return true;
}

// Asks the window to close as a window manager would. The client decides what to do about it, and
// this does not wait for the result.
bool PrivateDisplay::Close(const std::wstring& title) {
  if (!display_) return false;
  const std::optional<TopWindow> top = Topmost(display_, title);
  if (!top) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = top->id;
  e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty mask and no propagation the event goes to the client that created the window,
  // whatever events it selected.
  XSendEvent(display_, top->id, False, NoEventMask, &e);
  XFlush(display_);
  return true;
}

bool PrivateDisplay::SavePng(const std::string& path, std::string& error) {
  if (!display_) {
    error = "no display";
    return false;
  }
  // With no windows on the screen the picture shows all of it.
  const Area area = Covered(Shown(display_));
  std::vector<std::uint32_t> pixels = Grab(display_, area);
  if (pixels.empty()) {
    error = "the screen cannot be read";
    return false;
  }
  // This format expects colours premultiplied by alpha; the grabbed pixels are opaque, so their
  // values can be copied as they are.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, area.width, area.height);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Copied row by row because cairo may pad its rows, while those in pixels follow one another
  // without a gap.
  for (int y = 0; y < area.height; ++y)
    std::memcpy(data + static_cast<std::size_t>(y) * stride, &pixels[static_cast<std::size_t>(y) * area.width],
                static_cast<std::size_t>(area.width) * 4);
  // Cairo has to be told that its memory was written directly, or it may go on using older
  // contents.
  cairo_surface_mark_dirty(surface);
  const bool written = plat::gdi::WritePng(surface, path);
  cairo_surface_destroy(surface);
  if (!written) error = "cannot write " + path;
  return written;
}

}  // namespace demo
