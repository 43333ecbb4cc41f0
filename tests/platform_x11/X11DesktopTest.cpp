// The desktop around the X11 presenter on the test's own Xvfb, with stand-ins for a
// system tray, a compositor and a window manager: tray icons docked through XEmbed
// and their clicks, the task bar entry of tool windows, owned windows and the parts of a
// window, minimising, and translucent windows with and without a compositor.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/Icons.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/shell/Tray.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/x11/X11Presenter.h"
#include "platform/win/CodePage.h"
#include "tests/platform_ui/UiTestSupport.h"
#include "tests/platform_x11/FakeDesktop.h"
#include "tests/platform_x11/X11TestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

using namespace x11test;
namespace automation = plat::ui::automation;

constexpr UINT kTrayMessage = WM_APP + 1;
constexpr UINT kIconId = 100;
const wchar_t kTip[] = L"Zolvi网客户端";

struct Seen {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

// A 16x16 icon in four quarters: red, green, half-transparent blue, transparent.
HICON QuarterIcon() {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
  cairo_surface_flush(s);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      std::uint32_t p = y < 8 ? (x < 8 ? 0xFFFF0000u : 0xFF00FF00u) : (x < 8 ? 0x80000080u : 0u);
      reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s))[x] = p;
    }
  cairo_surface_mark_dirty(s);
  HICON icon = plat::gdi::IconFromSurface(s);
  cairo_surface_destroy(s);
  return icon;
}

HICON PlainIcon(std::uint32_t argb) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  HICON icon = plat::gdi::IconFromSurface(s);
  cairo_surface_destroy(s);
  return icon;
}

class X11Desktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(TestDisplay()) << "Xvfb did not start"; }

  void TearDown() override {
    for (HWND h : windows_) DestroyWindow(h);
    for (auto& icon : plat::TrayIcons()) {
      NOTIFYICONDATAW nid{};
      nid.hWnd = icon.owner;
      nid.uID = icon.id;
      Shell_NotifyIconW(NIM_DELETE, &nid);
    }
  }

  HWND Make(RECT r, DWORD exStyle = 0, HWND owner = nullptr, DWORD style = WS_POPUP | WS_VISIBLE) {
    HWND h = uitest::MakeWindow(
        [this](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
          if (msg == kTrayMessage || msg == WM_SYSCOMMAND) seen_.push_back({msg, wp, lp});
          return DefWindowProcW(h, msg, wp, lp);
        },
        style, r, owner, L"Zolvi网数据上传工具", exStyle);
    windows_.push_back(h);
    return h;
  }
  std::vector<Seen> SeenOf(UINT msg) {
    std::vector<Seen> out;
    for (auto& s : seen_)
      if (s.msg == msg) out.push_back(s);
    return out;
  }

  static void Notify(DWORD what, HWND owner, HICON icon, const wchar_t* tip) {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = owner;
    nid.uID = kIconId;
    nid.uFlags = NIF_MESSAGE | (icon ? NIF_ICON : 0) | (tip ? NIF_TIP : 0);
    nid.uCallbackMessage = kTrayMessage;
    nid.hIcon = icon;
    if (tip) wcsncpy(nid.szTip, tip, 127);
    ASSERT_TRUE(Shell_NotifyIconW(what, &nid));
  }

  static Window DockedIcon(FakeTray& tray) {
    Window xid = 0;
    PumpUntil([&] {
      auto docked = tray.Docked();
      xid = docked.size() == 1 && Viewable(docked[0]) ? docked[0] : 0;
      return xid != 0;
    });
    return xid;
  }

  // Waits until the window shows the four pixels, at the centres of its quarters.
  static bool ShowsQuarters(Window xid, const std::uint32_t (&want)[4]) {
    return PumpUntil([&] {
      cairo_surface_t* got = Grab(xid);
      if (!got) return false;
      int w = cairo_image_surface_get_width(got), h = cairo_image_surface_get_height(got);
      bool ok = Near(PixelAt(got, w / 4, h / 4), want[0]) && Near(PixelAt(got, 3 * w / 4, h / 4), want[1]) &&
                Near(PixelAt(got, w / 4, 3 * h / 4), want[2]) && Near(PixelAt(got, 3 * w / 4, 3 * h / 4), want[3]);
      cairo_surface_destroy(got);
      return ok;
    }, 5000);
  }

  static Window XOf(HWND h) {
    Window xid = 0;
    PumpUntil([&] { return (xid = plat::ui::x11::XWindowOf(h)) != 0 && Viewable(xid); });
    return xid;
  }

  std::vector<Seen> seen_;
  std::vector<HWND> windows_;
};

TEST_F(X11Desktop, TrayIconDocksWithItsPictureAndTipAndFollowsChanges) {
  struct {
    const char* name;
    bool alpha;  // the tray composes icons with alpha, or they draw over its background
    std::uint32_t quarters[4];
  } cases[] = {
      {"alpha_tray", true, {0xFFFF0000u, 0xFF00FF00u, 0x80000080u, 0u}},
      // Half blue over the tray's grey (0x28): 0x80 + 0x28 / 2 in blue, 0x14 in red and green.
      {"plain_tray", false, {0xFFFF0000u, 0xFF00FF00u, 0xFF141494u, 0xFF282828u}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTray tray(c.alpha, 0x282828);
    ASSERT_TRUE(tray.Start());
    HWND owner = Make({40, 40, 340, 240});
    Notify(NIM_ADD, owner, QuarterIcon(), kTip);
    Window icon = DockedIcon(tray);
    ASSERT_TRUE(icon);
    EXPECT_EQ(Longs(icon, AtomOf("_XEMBED_INFO")), (std::vector<long>{0, 1}));  // version 0, mapped
    EXPECT_EQ(Bytes(icon, AtomOf("_NET_WM_NAME")), plat::WideToUtf8(kTip));
    XWindowAttributes a{};
    XGetWindowAttributes(TestDisplay(), icon, &a);
    EXPECT_EQ(a.width, FakeTray::kIconSize);
    EXPECT_EQ(a.depth, c.alpha ? 32 : 24);
    // The 16-pixel picture fills the 32-pixel place the tray gave it.
    EXPECT_TRUE(ShowsQuarters(icon, c.quarters));
    if (!c.alpha) {
      cairo_surface_t* screen = Grab(DefaultRootWindow(TestDisplay()));
      ASSERT_TRUE(screen);
      EXPECT_TRUE(plat::gdi::WritePng(screen, ::testing::TempDir() + "x11_window_and_tray_icon.png"));
      cairo_surface_destroy(screen);
    }
    // A new picture and tip.
    Notify(NIM_MODIFY, owner, PlainIcon(0xFFFFCC00u), L"正在上传");
    const std::uint32_t yellow[4] = {0xFFFFCC00u, 0xFFFFCC00u, 0xFFFFCC00u, 0xFFFFCC00u};
    EXPECT_TRUE(ShowsQuarters(icon, yellow));
    EXPECT_TRUE(PumpUntil([&] { return Bytes(icon, AtomOf("_NET_WM_NAME")) == plat::WideToUtf8(L"正在上传"); }));
    // Removed: its window leaves the tray.
    Notify(NIM_DELETE, owner, nullptr, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return tray.Docked().empty(); }));
  }
}

TEST_F(X11Desktop, PressesOnTheIconReachItsOwnerAsTheCallbackMessage) {
  FakeTray tray(true, 0x282828);
  ASSERT_TRUE(tray.Start());
  HWND owner = Make({40, 40, 340, 240});
  Notify(NIM_ADD, owner, QuarterIcon(), kTip);
  Window icon = DockedIcon(tray);
  ASSERT_TRUE(icon);
  // Server times: the second left press within the double-click time, the right one long after.
  struct {
    unsigned button;
    bool press;
    Time time;
  } presses[] = {{Button1, true, 1000}, {Button1, false, 1050}, {Button1, true, 1200}, {Button1, false, 1250},
                 {Button3, true, 5000}, {Button3, false, 5050}, {Button2, true, 6000}};
  for (auto& p : presses) SendButton(icon, p.button, p.press, 5, 6, 700, 12, p.time);
  std::vector<LPARAM> want{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP};
  ASSERT_TRUE(PumpUntil([&] { return SeenOf(kTrayMessage).size() >= want.size(); }));
  uitest::Pump();
  auto seen = SeenOf(kTrayMessage);
  ASSERT_EQ(seen.size(), want.size());  // the middle button means nothing
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(seen[i].wp, kIconId) << i;
    EXPECT_EQ(seen[i].lp, want[i]) << i;
  }
  // The owner's menu opens where the press was.
  POINT cursor{};
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, 700);
  EXPECT_EQ(cursor.y, 12);
}

TEST_F(X11Desktop, IconsDockInATrayThatComesLaterAndWaitWhileNoneRuns) {
  HWND owner = Make({40, 40, 340, 240});
  Notify(NIM_ADD, owner, QuarterIcon(), kTip);
  // The tray of the test before may still be on its way out.
  EXPECT_TRUE(PumpUntil([] { return !plat::ui::TrayAvailable(); }));
  Window first = 0;
  {
    FakeTray tray(true, 0x282828);
    ASSERT_TRUE(tray.Start());
    EXPECT_TRUE(PumpUntil([] { return plat::ui::TrayAvailable(); }));
    first = DockedIcon(tray);
    ASSERT_TRUE(first);
    tray.Stop();
  }
  EXPECT_TRUE(PumpUntil([] { return !plat::ui::TrayAvailable(); }));
  // Handed back to the root window by the tray's end, then taken down: nothing left on screen.
  EXPECT_TRUE(PumpUntil([&] {
    XWindowAttributes a{};
    return !XGetWindowAttributes(TestDisplay(), first, &a);
  }));
  FakeTray next(false, 0x282828);
  ASSERT_TRUE(next.Start());
  Window again = DockedIcon(next);
  ASSERT_TRUE(again);
  const std::uint32_t quarters[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF141494u, 0xFF282828u};
  EXPECT_TRUE(ShowsQuarters(again, quarters));
}

TEST_F(X11Desktop, ToolWindowsLeaveTheTaskbarWhileATrayRunsOrTheirOwnedWindowHasAnEntry) {
  Atom skipTaskbar = AtomOf("_NET_WM_STATE_SKIP_TASKBAR"), skipPager = AtomOf("_NET_WM_STATE_SKIP_PAGER");
  for (bool managed : {false, true}) {
    SCOPED_TRACE(managed ? "with a window manager" : "without a window manager");
    FakeWindowManager wm;
    if (managed) {
      ASSERT_TRUE(wm.Start());
    }
    HWND tool = Make({10, 300, 110, 400}, WS_EX_TOOLWINDOW);
    HWND plain = Make({150, 300, 250, 400});
    Window toolX = XOf(tool), plainX = XOf(plain);
    ASSERT_TRUE(toolX && plainX);
    auto states = [&](Window xid) { return Longs(xid, AtomOf("_NET_WM_STATE")); };
    std::vector<long> none, skipping{static_cast<long>(skipTaskbar), static_cast<long>(skipPager)};
    EXPECT_EQ(states(toolX), none);
    {
      FakeTray tray(true, 0x282828);
      ASSERT_TRUE(tray.Start());
      EXPECT_TRUE(PumpUntil([&] { return states(toolX) == skipping; }));
      EXPECT_EQ(states(plainX), none);
      // A tool window shown while the tray runs starts without a task-bar entry.
      HWND later = Make({300, 300, 400, 400}, WS_EX_TOOLWINDOW);
      Window laterX = XOf(later);
      EXPECT_TRUE(PumpUntil([&] { return states(laterX) == skipping; }));
    }
    EXPECT_TRUE(PumpUntil([&] { return states(toolX) == none; }));
    // A tool window behind a window of its own that has an entry (the client's frame
    // behind its main window) leaves it to that window, tray or not.
    HWND frame = Make({10, 450, 110, 550}, WS_EX_TOOLWINDOW);
    HWND inside = Make({15, 453, 105, 545}, 0, frame);
    Window frameX = XOf(frame), insideX = XOf(inside);
    EXPECT_TRUE(PumpUntil([&] { return states(frameX) == skipping; }));
    EXPECT_EQ(states(insideX), none);
    for (HWND h : windows_) DestroyWindow(h);
    windows_.clear();
  }
}

// Where each X window stands among the root's children (bottom first), -1 when it is none.
int RootStackIndex(Window xid) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  XQueryTree(TestDisplay(), DefaultRootWindow(TestDisplay()), &root, &parent, &children, &count);
  int at = -1;
  for (unsigned i = 0; i < count; ++i)
    if (children[i] == xid) at = static_cast<int>(i);
  if (children) XFree(children);
  return at;
}

Window ParentOf(Window xid) {
  Window root, parent = 0, *children = nullptr;
  unsigned count = 0;
  XQueryTree(TestDisplay(), xid, &root, &parent, &children, &count);
  if (children) XFree(children);
  return parent;
}

// The client's windows as owner and owned: the frame (a tool window) behind the main window
// it owns, a dialog the main window owns, and a part of the main window (owned, never
// activated: the progress box). The main window is the program's own, with its entry; the
// dialog stays with the main window without an entry of its own; the part is drawn within
// the main window's X window, where no other window of the program can come beneath it.
TEST_F(X11Desktop, OwnedWindowsStandWithTheirOwnerAsWhatTheyAreToIt) {
  const Atom skipTaskbar = AtomOf("_NET_WM_STATE_SKIP_TASKBAR"), skipPager = AtomOf("_NET_WM_STATE_SKIP_PAGER");
  const std::vector<long> skipping{static_cast<long>(skipTaskbar), static_cast<long>(skipPager)}, none;
  auto type = [](Window xid) { return Longs(xid, AtomOf("_NET_WM_WINDOW_TYPE")); };
  auto typeOf = [](const char* name) { return std::vector<long>{static_cast<long>(AtomOf(name))}; };
  // As the client's frame: the owned main window is shown before its owner.
  HWND frame = Make({100, 100, 420, 340}, WS_EX_TOOLWINDOW, nullptr, WS_POPUP);
  HWND main = Make({105, 103, 415, 333}, 0, frame);
  HWND dialog = Make({150, 150, 350, 250}, 0, main, WS_POPUP);
  HWND part = Make({300, 290, 355, 315}, WS_EX_NOACTIVATE, main, WS_POPUP);
  const Window mainX = XOf(main);
  ASSERT_TRUE(mainX);
  ShowWindow(frame, SW_SHOW);
  SetForegroundWindow(frame);
  ShowWindow(dialog, SW_SHOW);
  ShowWindow(part, SW_SHOWNA);
  const Window frameX = XOf(frame), dialogX = XOf(dialog), partX = XOf(part);
  ASSERT_TRUE(frameX && dialogX && partX);

  struct Case {
    const char* what;
    Window xid;
    std::vector<long> transientFor, states, type;
  } cases[] = {
      {"the frame", frameX, {}, skipping, typeOf("_NET_WM_WINDOW_TYPE_NORMAL")},
      {"the main window", mainX, {}, none, typeOf("_NET_WM_WINDOW_TYPE_NORMAL")},
      {"the dialog", dialogX, {static_cast<long>(mainX)}, skipping, typeOf("_NET_WM_WINDOW_TYPE_DIALOG")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(PumpUntil([&] {
      return Longs(c.xid, XA_WM_TRANSIENT_FOR) == c.transientFor && Longs(c.xid, AtomOf("_NET_WM_STATE")) == c.states &&
             type(c.xid) == c.type;
    }));
    EXPECT_EQ(ParentOf(c.xid), DefaultRootWindow(TestDisplay()));
  }
  // The frame came forward last, yet the main window stays above it and the dialog above both.
  EXPECT_TRUE(PumpUntil([&] {
    const int f = RootStackIndex(frameX), m = RootStackIndex(mainX), d = RootStackIndex(dialogX);
    return f >= 0 && m > f && d > m;
  }));
  // The part: within the main window, where the model has it, listed nowhere.
  EXPECT_EQ(ParentOf(partX), mainX);
  EXPECT_EQ(RootStackIndex(partX), -1);
  EXPECT_TRUE(Longs(partX, AtomOf("_NET_WM_STATE")).empty());
  EXPECT_TRUE(Longs(partX, XA_WM_TRANSIENT_FOR).empty());
  auto partWhereTheModelHasIt = [&] {
    RECT model;
    GetWindowRect(part, &model);
    int x = 0, y = 0;
    Window child;
    XWindowAttributes a{};
    XGetWindowAttributes(TestDisplay(), partX, &a);
    XTranslateCoordinates(TestDisplay(), partX, DefaultRootWindow(TestDisplay()), 0, 0, &x, &y, &child);
    return x == model.left && y == model.top && a.width == model.right - model.left &&
           a.height == model.bottom - model.top;
  };
  EXPECT_TRUE(PumpUntil(partWhereTheModelHasIt));
  // The main window moves and the part with it, as the client's main window places its
  // parts; then the part alone, then the main window alone.
  const struct {
    const char* what;
    POINT main, part;
  } moves[] = {{"both", {40, 0}, {40, 0}}, {"the part", {0, 0}, {-10, 20}}, {"the main window", {-30, 15}, {0, 0}}};
  for (const auto& m : moves) {
    SCOPED_TRACE(m.what);
    RECT r;
    GetWindowRect(main, &r);
    SetWindowPos(main, nullptr, r.left + m.main.x, r.top + m.main.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetWindowRect(part, &r);
    SetWindowPos(part, nullptr, r.left + m.part.x, r.top + m.part.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(PumpUntil(partWhereTheModelHasIt));
  }
  // Hidden with the model, and with its owner.
  ShowWindow(part, SW_HIDE);
  EXPECT_TRUE(PumpUntil([&] { return !Viewable(partX); }));
  ShowWindow(part, SW_SHOWNA);
  EXPECT_TRUE(PumpUntil([&] { return Viewable(partX); }));
  ShowWindow(main, SW_HIDE);
  EXPECT_TRUE(PumpUntil([&] { return !Viewable(partX) && !Viewable(mainX); }));
}

TEST_F(X11Desktop, MinimisingIconifiesAndTheWindowManagerRestores) {
  for (bool managed : {true, false}) {
    SCOPED_TRACE(managed ? "with a window manager" : "without a window manager");
    seen_.clear();
    FakeWindowManager wm;
    if (managed) {
      ASSERT_TRUE(wm.Start());
    }
    HWND h = Make({200, 150, 400, 300});
    Window xid = XOf(h);
    ASSERT_TRUE(xid);
    ShowWindow(h, SW_MINIMIZE);
    EXPECT_TRUE(PumpUntil([&] { return !Viewable(xid); }));
    if (managed) {
      EXPECT_EQ(wm.Iconified(), std::vector<Window>{xid});
      // The user brings it back from the task bar: the window restores itself.
      wm.Restore(xid);
      EXPECT_TRUE(PumpUntil([&] { return !IsIconic(h); }));
      auto commands = SeenOf(WM_SYSCOMMAND);
      ASSERT_EQ(commands.size(), 1u);
      EXPECT_EQ(commands[0].wp & 0xFFF0, static_cast<WPARAM>(SC_RESTORE));
    } else {
      // Nothing could restore it but the program.
      ShowWindow(h, SW_RESTORE);
      EXPECT_TRUE(SeenOf(WM_SYSCOMMAND).empty());
    }
    EXPECT_TRUE(PumpUntil([&] { return Viewable(xid); }));
    // Minimised again after the restore, as often as the user likes.
    ShowWindow(h, SW_MINIMIZE);
    EXPECT_TRUE(PumpUntil([&] { return !Viewable(xid); }));
    ShowWindow(h, SW_RESTORE);
    EXPECT_TRUE(PumpUntil([&] { return Viewable(xid); }));
    uitest::Pump();
    EXPECT_EQ(SeenOf(WM_SYSCOMMAND).size(), managed ? 1u : 0u);
    DestroyWindow(h);
    windows_.clear();
  }
}

TEST_F(X11Desktop, TranslucentWindowsCarryAlphaOnlyWhileACompositorRuns) {
  HWND h = Make({100, 100, 164, 164}, WS_EX_LAYERED);
  // Half-transparent red beside a transparent half.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = 64;
  bi.bmiHeader.biHeight = -64;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_TRUE(dib);
  auto* px = static_cast<std::uint32_t*>(bits);
  for (int i = 0; i < 64 * 64; ++i) px[i] = (i % 64) < 32 ? 0x80800000u : 0;
  GdiFlush();
  ASSERT_TRUE(uitest::PushLayered(h, dib, POINT{100, 100}, SIZE{64, 64}));
  DeleteObject(dib);
  ASSERT_TRUE(automation::WaitIdle(h));
  ASSERT_TRUE(plat::ui::x11::HasAlphaVisual()) << "Xvfb offers a 32-bit visual";
  // What X holds: depth, the half-red pixel, the transparent one.
  auto shows = [&](int depth, std::uint32_t red, std::uint32_t clear) {
    return PumpUntil([&] {
      Window xid = plat::ui::x11::XWindowOf(h);
      XWindowAttributes a{};
      if (!xid || !XGetWindowAttributes(TestDisplay(), xid, &a) || a.depth != depth) return false;
      cairo_surface_t* got = Grab(xid);
      if (!got) return false;
      bool ok = PixelAt(got, 0, 0) == red && PixelAt(got, 40, 0) == clear;
      cairo_surface_destroy(got);
      return ok;
    }, 5000);
  };
  EXPECT_FALSE(plat::ui::CompositorRunning());
  EXPECT_TRUE(shows(24, 0xFF800000u, 0xFF000000u)) << "opaque, over black";
  FakeCompositor compositor;
  ASSERT_TRUE(compositor.Start());
  EXPECT_TRUE(PumpUntil([] { return plat::ui::CompositorRunning(); }));
  EXPECT_TRUE(shows(32, 0x80800000u, 0u)) << "alpha reaches the server";
  compositor.Stop();
  EXPECT_TRUE(PumpUntil([] { return !plat::ui::CompositorRunning(); }));
  EXPECT_TRUE(shows(24, 0xFF800000u, 0xFF000000u));
}

}  // namespace
