#include "tests/platform_x11/X11TestSupport.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ui/x11/X11Presenter.h"
#include "platform/win/Clock.h"
#include "tests/platform_ui/UiTestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

extern char** environ;

// A test program may ask for a screen of another size.
#ifndef X11TEST_SCREEN
#define X11TEST_SCREEN "800x600x24"
#endif

namespace x11test {
namespace {

int Quiet(Display*, XErrorEvent*) { return 0; }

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
    std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", X11TEST_SCREEN, "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c;
    if (spawned == 0)
      while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (spawned != 0) pid = 0;
    if (number.empty()) return;
    name = ":" + number;
    display = XOpenDisplay(name.c_str());
    XSetErrorHandler(Quiet);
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

Server& TheServer() {
  static Server server;
  return server;
}

}  // namespace

Display* TestDisplay() { return TheServer().display; }
const std::string& DisplayName() { return TheServer().name; }

bool PumpUntil(const std::function<bool()>& done, int ms) {
  std::uint64_t end = plat::ProgramMilliseconds() + static_cast<std::uint64_t>(ms);
  while (plat::ProgramMilliseconds() < end) {
    uitest::Pump();
    if (done()) return true;
    plat::SleepProgramMs(10);
  }
  return false;
}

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
template <class T>
std::vector<T> Property(Window xid, Atom property, int format) {
  Atom type;
  int got;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<T> out;
  if (XGetWindowProperty(TestDisplay(), xid, property, 0, 4096, False, AnyPropertyType, &type, &got, &count, &after,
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

}  // namespace x11test
