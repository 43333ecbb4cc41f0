// The X11 presenter on an Xvfb server of the test's own: what X shows is what the
// headless presenter composes, and X events come back as messages.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/ImageCodecs.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/x11/X11Presenter.h"
#include "platform/win/Clock.h"
#include "tests/platform_ui/UiTestSupport.h"
#include "tests/platform_x11/X11TestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

namespace automation = plat::ui::automation;
constexpr KeySym kHanKeysym = 0x1004E2D;  // U+4E2D as a Unicode keysym

Display* g_display = nullptr;  // the test's own connection, to look and to send
KeyCode g_hanKey = 0;

struct PresenterSeen {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

class X11Presenter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_display = x11test::TestDisplay();
    ASSERT_TRUE(g_display) << "Xvfb did not start";
    // A key that types a Chinese character, as an input method would deliver it.
    int low, high;
    XDisplayKeycodes(g_display, &low, &high);
    g_hanKey = static_cast<KeyCode>(high);
    KeySym syms[1] = {kHanKeysym};
    XChangeKeyboardMapping(g_display, g_hanKey, 1, syms, 1);
    XSync(g_display, False);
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
            case WM_SYSKEYDOWN:
            case WM_SYSCHAR:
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
    bool same = x11test::PumpUntil([&] {
      cairo_surface_t* want = plat::ui::ComposeWindow(h);
      cairo_surface_t* got = x11test::Grab(xid);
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
    for (int type : {KeyPress, KeyRelease}) KeyHalf(xid, type, code, state);
  }
  // A press or a release alone.
  void KeyHalf(Window xid, int type, KeyCode code, unsigned state = 0) {
    XEvent e{};
    e.xkey.type = type;
    e.xkey.keycode = code;
    e.xkey.state = state;
    e.xkey.root = DefaultRootWindow(g_display);
    e.xkey.same_screen = True;
    Send(xid, e, type == KeyPress ? KeyPressMask : KeyReleaseMask);
  }
  void Button(Window xid, HWND h, unsigned button, int x, int y, bool press) {
    RECT r;
    GetWindowRect(h, &r);
    x11test::SendButton(xid, button, press, x, y, r.left + x, r.top + y);
  }

  std::mutex lock_;
  std::vector<PresenterSeen> seen_;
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

// Only what was drawn anew goes to the display: part of a child, a whole child elsewhere
// and a drawing through GetDC outside any paint reach the screen as the window has them,
// while the rest of the X window keeps what another client scribbled over it; a repaint
// of everything then shows the window whole again.
TEST_F(X11Presenter, APartialRepaintReachesTheScreenAndOnlyItsPart) {
  COLORREF colours[2] = {RGB(30, 140, 60), RGB(230, 200, 40)};
  auto tile = [&colours](int i) {
    return [&colours, i](HWND c, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      if (msg != WM_PAINT) return DefWindowProcW(c, msg, wp, lp);
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(c, &ps);
      RECT r;
      GetClientRect(c, &r);
      HBRUSH b = CreateSolidBrush(colours[i]);
      FillRect(dc, &r, b);
      DeleteObject(b);
      EndPaint(c, &ps);
      return 0;
    };
  };
  HWND h = MakeWindow({60, 40, 360, 240});
  HWND a = uitest::MakeWindow(tile(0), WS_CHILD | WS_VISIBLE, {40, 100, 140, 160}, h);
  HWND b = uitest::MakeWindow(tile(1), WS_CHILD | WS_VISIBLE, {180, 100, 280, 160}, h);
  HWND c = uitest::MakeWindow(tile(0), WS_CHILD | WS_VISIBLE, {200, 20, 240, 60}, h);
  ASSERT_TRUE(x11test::WaitShown(h));
  const Window xid = plat::ui::x11::XWindowOf(h);
  ASSERT_TRUE(xid);
  constexpr std::uint32_t kScribble = 0xFFFF00FFu;
  GC gc = XCreateGC(g_display, xid, 0, nullptr);
  XSetForeground(g_display, gc, kScribble & 0xFFFFFFu);
  XFillRectangle(g_display, xid, gc, 0, 0, 300, 200);
  XFreeGC(g_display, gc);
  XSync(g_display, False);

  colours[0] = RGB(200, 30, 40);
  RECT part{10, 10, 50, 40};
  InvalidateRect(a, &part, FALSE);
  colours[1] = RGB(20, 40, 200);
  InvalidateRect(b, nullptr, FALSE);
  HDC dc = GetDC(c);
  HBRUSH brush = CreateSolidBrush(RGB(90, 200, 220));
  RECT drawn{5, 5, 35, 35};
  FillRect(dc, &drawn, brush);
  DeleteObject(brush);
  ReleaseDC(c, dc);
  // Window coordinates (the popup has no frame): what changed, and what did not.
  const RECT changed[] = {{50, 110, 90, 140}, {180, 100, 280, 160}, {200, 20, 240, 60}};
  const POINT untouched[] = {{5, 5}, {45, 105}, {95, 145}, {150, 130}, {290, 190}, {199, 19}};
  cairo_surface_t* shown = nullptr;
  ASSERT_TRUE(x11test::PumpUntil([&] {
    if (shown) cairo_surface_destroy(shown);
    shown = x11test::Grab(xid);
    cairo_surface_t* model = plat::ui::ComposeWindow(h);
    bool same = shown && model;
    for (const RECT& r : changed)
      for (int y = r.top; same && y < r.bottom; ++y)
        for (int x = r.left; same && x < r.right; ++x)
          same = x11test::Near(x11test::PixelAt(shown, x, y), x11test::PixelAt(model, x, y), 2);
    if (model) cairo_surface_destroy(model);
    return same;
  })) << "the changed parts did not reach the screen";
  for (const POINT& p : untouched) EXPECT_EQ(x11test::PixelAt(shown, p.x, p.y), kScribble) << p.x << "," << p.y;
  plat::gdi::WritePng(shown, ::testing::TempDir() + "x11_partial.png");
  cairo_surface_destroy(shown);

  InvalidateRect(h, nullptr, FALSE);
  EXPECT_TRUE(x11test::WaitShown(h));
  DestroyWindow(h);
}

// What another window covered comes back from the picture the presenter keeps, whole and
// without the program painting again, for a window as large as the main window (its picture
// in memory of another kind) and one larger after it grew.
TEST_F(X11Presenter, AnExposedWindowShowsItsKeptPictureWholeWithoutAPaint) {
  std::atomic<int> paints{0};
  HWND h = uitest::MakeWindow(
      [&paints](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg != WM_PAINT) return DefWindowProcW(w, msg, wp, lp);
        ++paints;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        Paint(w, dc);
        // A gradient of rows, so rows put at the wrong height show.
        RECT c;
        GetClientRect(w, &c);
        for (int y = 100; y < c.bottom; ++y) {
          HBRUSH row = CreateSolidBrush(RGB(y % 256, (3 * y) % 256, 90));
          RECT line{0, y, c.right, y + 1};
          FillRect(dc, &line, row);
          DeleteObject(row);
        }
        EndPaint(w, &ps);
        return 0;
      },
      WS_POPUP | WS_VISIBLE, {40, 30, 40 + 530, 30 + 377});
  for (const SIZE size : {SIZE{530, 377}, SIZE{700, 560}}) {
    SetWindowPos(h, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_TRUE(automation::WaitIdle(h));
    ASSERT_TRUE(x11test::WaitShown(h)) << size.cx << "x" << size.cy;
    const Window xid = plat::ui::x11::XWindowOf(h);
    ASSERT_TRUE(xid);
    const int before = paints;
    // Another program's window over most of it, then gone: the server tells of the
    // uncovered part, which still shows the other window's pixels.
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0xFF00FF;
    const Window cover = XCreateWindow(g_display, DefaultRootWindow(g_display), 20, 10, 500, 350, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(g_display, cover);
    XSync(g_display, False);
    XDestroyWindow(g_display, cover);
    XSync(g_display, False);
    EXPECT_TRUE(ShowsComposedPicture(h, "x11_exposed")) << size.cx << "x" << size.cy;
    EXPECT_EQ(paints, before) << "an exposure is mended from the kept picture";
  }
  DestroyWindow(h);
}

TEST_F(X11Presenter, MouseAndKeysBecomeMessages) {
  HWND h = MakeWindow({200, 150, 400, 300});
  ASSERT_TRUE(automation::WaitIdle(h));
  Window xid = plat::ui::x11::XWindowOf(h);
  ASSERT_TRUE(xid);
  Button(xid, h, Button1, 10, 20, true);
  Button(xid, h, Button1, 10, 20, false);
  ASSERT_TRUE(x11test::PumpUntil([&] { return Saw(WM_LBUTTONUP, 0); }));
  EXPECT_EQ(LParamOf(WM_LBUTTONDOWN), MAKELPARAM(10, 20));
  Button(xid, h, Button3, 30, 40, true);
  Button(xid, h, Button4, 30, 40, true);
  ASSERT_TRUE(x11test::PumpUntil([&] { return Saw(WM_RBUTTONDOWN, MK_RBUTTON) || LParamOf(WM_MOUSEWHEEL) != -1; }));
  ASSERT_TRUE(x11test::PumpUntil([&] { return LParamOf(WM_MOUSEWHEEL) != -1; }));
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
    ASSERT_TRUE(x11test::PumpUntil([&] { return Saw(WM_KEYUP, k.vk); })) << k.sym;
    EXPECT_TRUE(Saw(WM_KEYDOWN, k.vk)) << k.sym;
    if (k.ch) EXPECT_TRUE(Saw(WM_CHAR, k.ch)) << k.sym;
    else EXPECT_EQ(LParamOf(WM_CHAR), -1) << k.sym;
  }
  // A character of its own, without a virtual key: UTF-8 text becomes WM_CHAR.
  Key(xid, g_hanKey);
  EXPECT_TRUE(x11test::PumpUntil([&] { return Saw(WM_CHAR, 0x4E2D); }));
  DestroyWindow(h);
}

TEST_F(X11Presenter, KeysWithAltHeldAreSystemKeysUntilAltIsSeenLetGo) {
  HWND h = MakeWindow({10, 10, 210, 110});
  ASSERT_TRUE(automation::WaitIdle(h));
  Window xid = plat::ui::x11::XWindowOf(h);
  ASSERT_TRUE(xid);
  SetFocus(h);
  KeyHalf(xid, KeyPress, XKeysymToKeycode(g_display, XK_Alt_L));
  Key(xid, XKeysymToKeycode(g_display, XK_space), Mod1Mask);
  ASSERT_TRUE(x11test::PumpUntil([&] { return Saw(WM_SYSCHAR, L' '); }));
  EXPECT_TRUE(Saw(WM_SYSKEYDOWN, VK_SPACE));
  EXPECT_FALSE(Saw(WM_CHAR, L' '));
  // Alt was let go while another window had the keyboard; the next key says so.
  Key(xid, XKeysymToKeycode(g_display, XK_a), 0);
  ASSERT_TRUE(x11test::PumpUntil([&] { return Saw(WM_CHAR, L'a'); }));
  EXPECT_TRUE(Saw(WM_KEYDOWN, 'A'));
  EXPECT_FALSE(Saw(WM_SYSKEYDOWN, 'A'));
  DestroyWindow(h);
}

// Keys follow the display, as toolkits keep them: a key pressed in a window of ours whose
// release goes elsewhere reads as held only until the keyboard leaves the window or the
// keymap changes.
TEST_F(X11Presenter, HeldKeysEndWhenTheKeyboardGoesOrTheKeymapChanges) {
  HWND h = MakeWindow({10, 10, 210, 110});
  ASSERT_TRUE(automation::WaitIdle(h));
  Window xid = plat::ui::x11::XWindowOf(h);
  ASSERT_TRUE(xid);
  ASSERT_TRUE(x11test::PumpUntil([&] {
    XWindowAttributes a;
    return XGetWindowAttributes(g_display, xid, &a) && a.map_state == IsViewable;
  }));
  const KeySym pressed[] = {XK_Shift_L, XK_Return};
  const struct {
    const char* name;
    std::function<void()> then;
  } ends[] = {
      {"the keyboard went to another window",
       [] {
         XSetInputFocus(g_display, DefaultRootWindow(g_display), RevertToParent, CurrentTime);
         XFlush(g_display);
       }},
      {"the keymap changed",
       [] {
         KeySym syms[1] = {kHanKeysym};
         XChangeKeyboardMapping(g_display, g_hanKey, 1, syms, 1);
         XFlush(g_display);
       }},
  };
  for (const auto& end : ends) {
    SCOPED_TRACE(end.name);
    XSetInputFocus(g_display, xid, RevertToParent, CurrentTime);
    XFlush(g_display);
    ASSERT_TRUE(x11test::PumpUntil([&] { return GetForegroundWindow() == h; }));
    SetFocus(h);
    {
      std::lock_guard g(lock_);
      seen_.clear();
    }
    // Pressed here, let go where the client does not hear it.
    for (KeySym key : pressed) KeyHalf(xid, KeyPress, XKeysymToKeycode(g_display, key));
    ASSERT_TRUE(x11test::PumpUntil([&] { return Saw(WM_KEYDOWN, VK_RETURN); }));
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_LT(GetKeyState(VK_RETURN), 0);
    end.then();
    EXPECT_TRUE(x11test::PumpUntil([&] { return GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_RETURN) >= 0; }))
        << "a key still reads as held";
  }
  DestroyWindow(h);
}

TEST_F(X11Presenter, FocusAndCloseFromTheDisplay) {
  HWND first = MakeWindow({10, 10, 110, 110});
  HWND second = MakeWindow({150, 10, 250, 110});
  ASSERT_TRUE(automation::WaitIdle(second));
  ASSERT_EQ(GetForegroundWindow(), second);
  Window xid = plat::ui::x11::XWindowOf(first);
  ASSERT_TRUE(xid);
  ASSERT_TRUE(x11test::PumpUntil([&] {
    XWindowAttributes a;
    return XGetWindowAttributes(g_display, xid, &a) && a.map_state == IsViewable;
  }));
  XSetInputFocus(g_display, xid, RevertToParent, CurrentTime);
  XFlush(g_display);
  EXPECT_TRUE(x11test::PumpUntil([&] { return GetForegroundWindow() == first; }));
  // The window manager's close button.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.message_type = XInternAtom(g_display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(g_display, "WM_DELETE_WINDOW", False));
  Send(xid, e, 0);
  EXPECT_TRUE(x11test::PumpUntil([&] { return Saw(WM_CLOSE, 0); }));
  DestroyWindow(first);
  DestroyWindow(second);
}

// The program activates one window and then another at once (a frame and the main
// window it holds, as the client does at its start): X's word on the first focus request,
// which comes after the second request was made, is no news, so the second stays active:
// nothing takes the activation from it and hands it back. Each pair is asked a few times,
// both ways round, as the race between the program and the event thread falls each time.
TEST_F(X11Presenter, TwoActivationsInARowLeaveTheSecondActive) {
  HWND one = MakeWindow({10, 10, 110, 110});
  HWND other = MakeWindow({150, 10, 250, 110});
  ASSERT_TRUE(automation::WaitIdle(other));
  const Window oneX = plat::ui::x11::XWindowOf(one), otherX = plat::ui::x11::XWindowOf(other);
  ASSERT_TRUE(oneX && otherX);
  auto focusedX = [] {
    Window now = 0;
    int revert = 0;
    XGetInputFocus(g_display, &now, &revert);
    return now;
  };
  // Rounds in which the event thread reads and handles what the server has told it.
  auto rounds = [] {
    for (int i = 0; i < 20; ++i) {
      XSync(g_display, False);
      plat::ui::x11::XWindowOf(nullptr);
      uitest::Pump();
    }
  };
  ASSERT_TRUE(x11test::PumpUntil([&] { return x11test::Viewable(oneX) && x11test::Viewable(otherX); }));
  rounds();
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool swapped = round % 2 == 1;
    const HWND first = swapped ? other : one, second = swapped ? one : other;
    const Window secondX = swapped ? oneX : otherX;
    {
      std::lock_guard g(lock_);
      seen_.clear();
    }
    SetForegroundWindow(first);
    SetForegroundWindow(second);
    EXPECT_TRUE(x11test::PumpUntil([&] { return focusedX() == secondX; }));
    rounds();
    EXPECT_EQ(GetForegroundWindow(), second);
    EXPECT_EQ(focusedX(), secondX);
    // Once the second has taken over from the first, each time it is made inactive again
    // (the activation handed back to the first, or taken away and given again) is X's
    // word on an earlier request taken as news.
    int takenFromSecond = 0;
    bool secondActive = false;
    {
      std::lock_guard g(lock_);
      for (auto& s : seen_) {
        if (s.msg != WM_ACTIVATE) continue;
        if (LOWORD(s.wp) == WA_INACTIVE) takenFromSecond += secondActive;
        else if (s.lp == reinterpret_cast<LPARAM>(first)) secondActive = true;
      }
    }
    EXPECT_TRUE(secondActive) << "the second never took over from the first";
    EXPECT_EQ(takenFromSecond, 0) << "made inactive again by X's word on an earlier focus request";
    if (HasFailure()) {
      x11test::PrintMappingRecord();
      break;
    }
  }
  DestroyWindow(one);
  DestroyWindow(other);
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
  EXPECT_TRUE(x11test::PumpUntil(at(140, 120)));
  // Dragging by the caption moves the X window.
  automation::Drag(h, POINT{50, 10}, 30, 25);
  ASSERT_TRUE(automation::WaitIdle(h));
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 170);
  EXPECT_EQ(r.top, 145);
  EXPECT_TRUE(x11test::PumpUntil(at(170, 145)));
  // Someone else (a window manager) moves and resizes the X window: the model follows.
  XMoveResizeWindow(g_display, xid, 220, 210, 260, 90);
  XFlush(g_display);
  EXPECT_TRUE(x11test::PumpUntil([&] {
    GetWindowRect(h, &r);
    return r.left == 220 && r.top == 210 && r.right == 480 && r.bottom == 300;
  }));
  // Hidden, shown, destroyed.
  auto mapState = [&] {
    XWindowAttributes a{};
    return XGetWindowAttributes(g_display, xid, &a) ? a.map_state : -1;
  };
  ShowWindow(h, SW_HIDE);
  EXPECT_TRUE(x11test::PumpUntil([&] { return mapState() == IsUnmapped; }));
  ShowWindow(h, SW_SHOW);
  EXPECT_TRUE(x11test::PumpUntil([&] { return mapState() == IsViewable; }));
  DestroyWindow(h);
  EXPECT_TRUE(x11test::PumpUntil([&] { return mapState() == -1; }));
  EXPECT_EQ(plat::ui::x11::XWindowOf(h), 0u);
}

// The display's moves are presented from the event thread while another thread hides
// and shows the window: a presenting that read the window before the change must not
// bring back what it read once the change is shown. A large window makes the event
// thread's composing slow, so that its reading is often overtaken.
TEST_F(X11Presenter, HiddenAndShownAsTheProgramLeftItWhileTheDisplayMovesIt) {
  x11test::UiThread owner;
  HWND h = nullptr;
  owner.Call([&] { h = MakeWindow({0, 0, 780, 580}); });
  ASSERT_TRUE(automation::WaitIdle(h));
  Window xid = plat::ui::x11::XWindowOf(h);
  ASSERT_TRUE(xid);
  auto mapState = [&] {
    XWindowAttributes a{};
    return XGetWindowAttributes(g_display, xid, &a) ? a.map_state : -1;
  };
  for (int i = 0; i < 40; ++i) {
    for (int k = 0; k < 8; ++k) XMoveWindow(g_display, xid, 8 * i + k, 10);
    XFlush(g_display);
    bool show = i % 2 == 1;
    ShowWindow(h, show ? SW_SHOW : SW_HIDE);
    ASSERT_TRUE(x11test::PumpUntil([&] { return mapState() == (show ? IsViewable : IsUnmapped); }))
        << "round " << i << ": " << (show ? "shown" : "hidden") << " in the model, " << mapState() << " on X";
  }
  owner.Call([&] { DestroyWindow(h); });
  EXPECT_TRUE(x11test::PumpUntil([&] { return mapState() == -1; }));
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
