// The X11 presenter on an Xvfb server of the test's own: what X shows is what the
// headless presenter composes, and X events come back as messages.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/ImageCodecs.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/x11/X11Presenter.h"
#include "platform/win/Clock.h"
#include "tests/platform_ui/UiTestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

namespace automation = plat::ui::automation;
constexpr KeySym kHanKeysym = 0x1004E2D;  // U+4E2D as a Unicode keysym

pid_t g_server = 0;
Display* g_display = nullptr;  // the test's own connection, to look and to send
std::string g_name;
KeyCode g_hanKey = 0;

int Quiet(Display*, XErrorEvent*) { return 0; }

// Starts Xvfb; it picks a display number nobody uses and tells it through a pipe.
bool StartServer() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::string fd = std::to_string(fds[1]);
  std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid;
  int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return false;
  }
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return false;
  }
  g_server = pid;
  g_name = ":" + number;
  g_display = XOpenDisplay(g_name.c_str());
  return g_display != nullptr;
}

struct Seen {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

class X11Presenter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(StartServer()) << "Xvfb did not start";
    XSetErrorHandler(Quiet);
    // A key that types a Chinese character, as an input method would deliver it.
    int low, high;
    XDisplayKeycodes(g_display, &low, &high);
    g_hanKey = static_cast<KeyCode>(high);
    KeySym syms[1] = {kHanKeysym};
    XChangeKeyboardMapping(g_display, g_hanKey, 1, syms, 1);
    XSync(g_display, False);
    ASSERT_TRUE(plat::ui::x11::Install(g_name.c_str()));
  }
  static void TearDownTestSuite() {
    if (g_display) XCloseDisplay(g_display);
    g_display = nullptr;
    if (g_server) {
      kill(g_server, SIGTERM);
      waitpid(g_server, nullptr, 0);
    }
  }

  HWND MakeWindow(RECT r, DWORD style = WS_POPUP | WS_VISIBLE, DWORD exStyle = 0, bool caption = false) {
    return uitest::MakeWindow(
        [this, caption](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
          switch (msg) {
            case WM_PAINT: {
              PAINTSTRUCT ps;
              HDC dc = BeginPaint(h, &ps);
              Paint(h, dc);
              EndPaint(h, &ps);
              return 0;
            }
            case WM_NCHITTEST:
              if (caption) return HTCAPTION;
              break;
            case WM_LBUTTONDOWN:
            case WM_LBUTTONUP:
            case WM_RBUTTONDOWN:
            case WM_MOUSEWHEEL:
            case WM_KEYDOWN:
            case WM_KEYUP:
            case WM_CHAR:
            case WM_ACTIVATE: {
              std::lock_guard g(lock_);
              seen_.push_back({msg, wp, lp});
              break;
            }
            case WM_CLOSE: {
              std::lock_guard g(lock_);
              seen_.push_back({msg, wp, lp});
              return 0;  // kept open
            }
            default: break;
          }
          return DefWindowProcW(h, msg, wp, lp);
        },
        style, r, nullptr, L"Zolvi网数据上传工具", exStyle);
  }

  static void Paint(HWND h, HDC dc) {
    RECT c;
    GetClientRect(h, &c);
    HBRUSH bg = CreateSolidBrush(RGB(240, 248, 255));
    FillRect(dc, &c, bg);
    DeleteObject(bg);
    HBRUSH band = CreateSolidBrush(RGB(95, 174, 254));
    RECT top{0, 0, c.right, 30};
    FillRect(dc, &top, band);
    DeleteObject(band);
    HBRUSH box = CreateSolidBrush(RGB(200, 30, 40));
    RECT b{20, 50, 80, 90};
    FillRect(dc, &b, box);
    DeleteObject(box);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(20, 20, 20));
    RECT t{90, 50, c.right, 90};
    DrawTextW(dc, L"数据上传 Upload", -1, &t, DT_LEFT);
  }

  template <class F>
  bool PumpUntil(F done, int ms = 20000) {
    std::uint64_t end = plat::ProgramMilliseconds() + static_cast<std::uint64_t>(ms);
    while (plat::ProgramMilliseconds() < end) {
      uitest::Pump();
      if (done()) return true;
      plat::SleepProgramMs(10);
    }
    return false;
  }
  bool Saw(UINT msg, WPARAM wp) {
    std::lock_guard g(lock_);
    for (auto& s : seen_)
      if (s.msg == msg && s.wp == wp) return true;
    return false;
  }
  LPARAM LParamOf(UINT msg) {
    std::lock_guard g(lock_);
    for (auto& s : seen_)
      if (s.msg == msg) return s.lp;
    return -1;
  }

  // What the X server holds for the window (premultiplied ARGB), null when it has none.
  static cairo_surface_t* Grab(Window xid) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(g_display, xid, &a) || a.map_state != IsViewable) return nullptr;
    XImage* image = XGetImage(g_display, xid, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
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
  static bool SamePixels(cairo_surface_t* a, cairo_surface_t* b) {
    int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) return false;
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        auto pa = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(a) + static_cast<size_t>(y) * cairo_image_surface_get_stride(a))[x];
        auto pb = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(b) + static_cast<size_t>(y) * cairo_image_surface_get_stride(b))[x];
        if (pa != pb) return false;
      }
    return true;
  }
  // Waits until X shows exactly what the headless presenter composes.
  bool ShowsComposedPicture(HWND h, const std::string& name) {
    Window xid = plat::ui::x11::XWindowOf(h);
    if (!xid) return false;
    bool same = PumpUntil([&] {
      cairo_surface_t* want = plat::ui::ComposeWindow(h);
      cairo_surface_t* got = Grab(xid);
      bool ok = got && SamePixels(want, got);
      if (ok) {
        plat::gdi::WritePng(want, ::testing::TempDir() + name + "_headless.png");
        plat::gdi::WritePng(got, ::testing::TempDir() + name + "_x11.png");
      }
      cairo_surface_destroy(want);
      if (got) cairo_surface_destroy(got);
      return ok;
    });
    return same;
  }
  void Send(Window xid, XEvent e, long mask) {
    e.xany.window = xid;
    e.xany.display = g_display;
    XSendEvent(g_display, xid, True, mask, &e);
    XFlush(g_display);
  }
  void Key(Window xid, KeyCode code, unsigned state = 0) {
    for (int type : {KeyPress, KeyRelease}) {
      XEvent e{};
      e.xkey.type = type;
      e.xkey.keycode = code;
      e.xkey.state = state;
      e.xkey.root = DefaultRootWindow(g_display);
      e.xkey.same_screen = True;
      Send(xid, e, type == KeyPress ? KeyPressMask : KeyReleaseMask);
    }
  }
  void Button(Window xid, HWND h, int button, int x, int y, bool press) {
    RECT r;
    GetWindowRect(h, &r);
    XEvent e{};
    e.xbutton.type = press ? ButtonPress : ButtonRelease;
    e.xbutton.button = static_cast<unsigned>(button);
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.x_root = r.left + x;
    e.xbutton.y_root = r.top + y;
    e.xbutton.root = DefaultRootWindow(g_display);
    e.xbutton.same_screen = True;
    Send(xid, e, press ? ButtonPressMask : ButtonReleaseMask);
  }

  std::mutex lock_;
  std::vector<Seen> seen_;
};

TEST_F(X11Presenter, ScreenShowsWhatTheHeadlessPresenterComposes) {
  HWND h = MakeWindow({60, 40, 360, 200});
  ASSERT_TRUE(automation::WaitIdle(h));
  EXPECT_TRUE(ShowsComposedPicture(h, "x11_window"));
  // Painting again reaches the screen too.
  InvalidateRect(h, nullptr, TRUE);
  SetWindowPos(h, nullptr, 0, 0, 320, 180, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_TRUE(automation::WaitIdle(h));
  EXPECT_TRUE(ShowsComposedPicture(h, "x11_resized"));
  DestroyWindow(h);
}

TEST_F(X11Presenter, PerPixelAlphaOfALayeredWindow) {
  HWND h = MakeWindow({100, 100, 164, 164}, WS_POPUP | WS_VISIBLE, WS_EX_LAYERED);
  // Half-transparent red over a transparent corner.
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = 64;
  bi.bmiHeader.biHeight = -64;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_TRUE(dib);
  auto* px = static_cast<std::uint32_t*>(bits);
  for (int i = 0; i < 64 * 64; ++i) px[i] = (i % 64) < 32 ? 0x80800000u : 0;
  GdiFlush();
  HGDIOBJ old = SelectObject(mem, dib);
  POINT pos{100, 100}, src{0, 0};
  SIZE size{64, 64};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(UpdateLayeredWindow(h, screen, &pos, &size, mem, &src, 0, &blend, ULW_ALPHA));
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  ASSERT_TRUE(automation::WaitIdle(h));
  Window xid = plat::ui::x11::XWindowOf(h);
  ASSERT_TRUE(xid);
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(g_display, xid, &a));
  EXPECT_EQ(a.depth, plat::ui::x11::HasAlphaVisual() ? 32 : DefaultDepth(g_display, DefaultScreen(g_display)));
  EXPECT_TRUE(plat::ui::x11::HasAlphaVisual()) << "Xvfb offers a 32-bit visual";
  EXPECT_TRUE(ShowsComposedPicture(h, "x11_layered"));
  cairo_surface_t* got = Grab(xid);
  ASSERT_TRUE(got);
  auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(got));
  EXPECT_EQ(row[0] >> 24, 0x80u);  // alpha reaches the server
  EXPECT_EQ(row[40], 0u);
  cairo_surface_destroy(got);
  DestroyWindow(h);
}

TEST_F(X11Presenter, MouseAndKeysBecomeMessages) {
  HWND h = MakeWindow({200, 150, 400, 300});
  ASSERT_TRUE(automation::WaitIdle(h));
  Window xid = plat::ui::x11::XWindowOf(h);
  ASSERT_TRUE(xid);
  Button(xid, h, Button1, 10, 20, true);
  Button(xid, h, Button1, 10, 20, false);
  ASSERT_TRUE(PumpUntil([&] { return Saw(WM_LBUTTONUP, 0); }));
  EXPECT_EQ(LParamOf(WM_LBUTTONDOWN), MAKELPARAM(10, 20));
  Button(xid, h, Button3, 30, 40, true);
  Button(xid, h, Button4, 30, 40, true);
  ASSERT_TRUE(PumpUntil([&] { return Saw(WM_RBUTTONDOWN, MK_RBUTTON) || LParamOf(WM_MOUSEWHEEL) != -1; }));
  ASSERT_TRUE(PumpUntil([&] { return LParamOf(WM_MOUSEWHEEL) != -1; }));
  SetFocus(h);
  struct {
    KeySym sym;
    unsigned state;
    UINT vk;
    wchar_t ch;
  } keys[] = {{XK_a, 0, 'A', L'a'}, {XK_a, ShiftMask, 'A', L'A'}, {XK_Return, 0, VK_RETURN, L'\r'},
              {XK_5, 0, '5', L'5'}, {XK_Left, 0, VK_LEFT, 0}, {XK_F5, 0, VK_F1 + 4, 0}};
  for (auto& k : keys) {
    {
      std::lock_guard g(lock_);
      seen_.clear();
    }
    Key(xid, XKeysymToKeycode(g_display, k.sym), k.state);
    ASSERT_TRUE(PumpUntil([&] { return Saw(WM_KEYUP, k.vk); })) << k.sym;
    EXPECT_TRUE(Saw(WM_KEYDOWN, k.vk)) << k.sym;
    if (k.ch) EXPECT_TRUE(Saw(WM_CHAR, k.ch)) << k.sym;
    else EXPECT_EQ(LParamOf(WM_CHAR), -1) << k.sym;
  }
  // A character of its own, without a virtual key: UTF-8 text becomes WM_CHAR.
  Key(xid, g_hanKey);
  EXPECT_TRUE(PumpUntil([&] { return Saw(WM_CHAR, 0x4E2D); }));
  DestroyWindow(h);
}

TEST_F(X11Presenter, FocusAndCloseFromTheDisplay) {
  HWND first = MakeWindow({10, 10, 110, 110});
  HWND second = MakeWindow({150, 10, 250, 110});
  ASSERT_TRUE(automation::WaitIdle(second));
  ASSERT_EQ(GetForegroundWindow(), second);
  Window xid = plat::ui::x11::XWindowOf(first);
  ASSERT_TRUE(xid);
  ASSERT_TRUE(PumpUntil([&] {
    XWindowAttributes a;
    return XGetWindowAttributes(g_display, xid, &a) && a.map_state == IsViewable;
  }));
  XSetInputFocus(g_display, xid, RevertToParent, CurrentTime);
  XFlush(g_display);
  EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == first; }));
  // The window manager's close button.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.message_type = XInternAtom(g_display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(g_display, "WM_DELETE_WINDOW", False));
  Send(xid, e, 0);
  EXPECT_TRUE(PumpUntil([&] { return Saw(WM_CLOSE, 0); }));
  DestroyWindow(first);
  DestroyWindow(second);
}

TEST_F(X11Presenter, MovesHidesAndDestroysFollowBothWays) {
  HWND h = MakeWindow({100, 100, 300, 200}, WS_POPUP | WS_VISIBLE, 0, /*caption=*/true);
  ASSERT_TRUE(automation::WaitIdle(h));
  Window xid = plat::ui::x11::XWindowOf(h);
  ASSERT_TRUE(xid);
  auto xPos = [&] {
    int x = -1, y = -1;
    Window child;
    XTranslateCoordinates(g_display, xid, DefaultRootWindow(g_display), 0, 0, &x, &y, &child);
    return POINT{x, y};
  };
  auto at = [&](int x, int y) { return [&, x, y] { POINT p = xPos(); return p.x == x && p.y == y; }; };
  // The program moves its window.
  SetWindowPos(h, nullptr, 140, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_TRUE(PumpUntil(at(140, 120)));
  // Dragging by the caption moves the X window.
  automation::Drag(h, POINT{50, 10}, 30, 25);
  ASSERT_TRUE(automation::WaitIdle(h));
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 170);
  EXPECT_EQ(r.top, 145);
  EXPECT_TRUE(PumpUntil(at(170, 145)));
  // Someone else (a window manager) moves and resizes the X window: the model follows.
  XMoveResizeWindow(g_display, xid, 220, 210, 260, 90);
  XFlush(g_display);
  EXPECT_TRUE(PumpUntil([&] {
    GetWindowRect(h, &r);
    return r.left == 220 && r.top == 210 && r.right == 480 && r.bottom == 300;
  }));
  // Hidden, shown, destroyed.
  auto mapState = [&] {
    XWindowAttributes a{};
    return XGetWindowAttributes(g_display, xid, &a) ? a.map_state : -1;
  };
  ShowWindow(h, SW_HIDE);
  EXPECT_TRUE(PumpUntil([&] { return mapState() == IsUnmapped; }));
  ShowWindow(h, SW_SHOW);
  EXPECT_TRUE(PumpUntil([&] { return mapState() == IsViewable; }));
  DestroyWindow(h);
  EXPECT_TRUE(PumpUntil([&] { return mapState() == -1; }));
  EXPECT_EQ(plat::ui::x11::XWindowOf(h), 0u);
}

TEST(X11KeyMap, KeysymsToVirtualKeys) {
  struct {
    KeySym sym;
    UINT vk;
  } cases[] = {{XK_a, 'A'}, {XK_Z, 'Z'}, {XK_0, '0'}, {XK_F12, VK_F1 + 11}, {XK_KP_3, 0x63},
               {XK_BackSpace, VK_BACK}, {XK_Tab, VK_TAB}, {XK_Escape, VK_ESCAPE}, {XK_Delete, VK_DELETE},
               {XK_Shift_R, VK_SHIFT}, {XK_Control_L, VK_CONTROL}, {XK_Home, VK_HOME}, {XK_Next, VK_NEXT},
               {kHanKeysym, 0}, {XK_eacute, 0}};
  for (auto c : cases) EXPECT_EQ(plat::ui::x11::VirtualKeyOf(c.sym), c.vk) << c.sym;
}

}  // namespace
