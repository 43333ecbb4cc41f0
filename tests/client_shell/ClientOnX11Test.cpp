// The client's frame on an X display (Xvfb, through the presenter), as a Linux user meets
// it: every way out of sight and back ends with the whole main window on the screen and
// taking clicks, with one task-bar entry, on desktops with and without a window manager,
// a tray and a compositor; without a tray the window manager's close ends the program.
// Every window it shows names itself and carries the program's icon, which the task bar draws.
// The pull-down menu is wide enough for its texts and as tall as its rows; the disconnect
// button without a compositor is drawn on the window beneath it. A key whose press closed
// a notice and whose release never came presses nothing in the windows the keyboard goes
// to after (the server repeats it there): the main window's clicks open what they open,
// and a click on a tab of the settings window leaves it standing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <cwchar>
#include <string>
#include <thread>
#include <tuple>

// The fake service's headers first: Xlib's macros (Success, ...) would rename its names.
#include "ClientOnX11Fixture.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/x11/X11Presenter.h"

#include "AppLook.h"
#include "ClientMessages.h"
#include "FakeDesktop.h"
#include "TopButtonDlg.h"
#include "TrelmApp.h"
#include "ZolviSetAllDlg.h"
#include "ZolviTip.h"
#include "ZolviTransparentDlg.h"
#include "platform/ui/OtherPrograms.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"
#include "platform/win/Lock.h"
#include "X11TestSupport.h"
#include "platform/ui/ControlLook.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace shelltest;
using x11test::AtomOf;
using x11test::Longs;

// Waits (real time, generously: the ThreadSanitizer build on a loaded machine) for a
// condition the X server answers.
bool Until(const std::function<bool()>& condition, int seconds = 60) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (condition()) return true;
    usleep(50000);
  }
  return condition();
}

bool HasState(Window xid, const char* state) {
  for (long atom : Longs(xid, AtomOf("_NET_WM_STATE")))
    if (static_cast<Atom>(atom) == AtomOf(state)) return true;
  return false;
}
bool SkipsTaskbar(Window xid) { return HasState(xid, "_NET_WM_STATE_SKIP_TASKBAR"); }

// The main window's X window, once it is on the screen; 0, and the presenter's mapping
// record printed, when it does not come.
Window ShownMain(ClientWindows& client) {
  Window main = 0;
  if (!Until([&] {
        main = plat::ui::x11::XWindowOf(client.MainHwnd());
        return main && x11test::Viewable(main);
      })) {
    x11test::PrintMappingRecord();
    return 0;
  }
  return main;
}

// Where an X window stands on the screen.
RECT OnScreen(Window xid) {
  Display* d = x11test::TestDisplay();
  XWindowAttributes a{};
  XGetWindowAttributes(d, xid, &a);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(d, xid, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  return RECT{x, y, x + a.width, y + a.height};
}

// The share of a picture's pixels that may differ from the window's own: the frame of an
// animation (the status picture) the display has not caught up with yet. A block over the
// window, a missing control or an unpainted window is far more.
constexpr double kAnimationShare = 0.015;

// Whether the screen shows, where the window stands, the window's own picture: nothing
// of another window over it or mixed into it.
bool ScreenShowsWindow(HWND hwnd) {
  Window xid = plat::ui::x11::XWindowOf(hwnd);
  if (!xid || !x11test::Viewable(xid)) return false;
  const RECT at = OnScreen(xid);
  cairo_surface_t* screen = x11test::Grab(DefaultRootWindow(x11test::TestDisplay()));
  cairo_surface_t* own = plat::ui::ComposeWindow(hwnd, false);
  const bool sized = screen && own && cairo_image_surface_get_width(own) == at.right - at.left &&
                     cairo_image_surface_get_height(own) == at.bottom - at.top;
  long differ = 0;
  for (int y = 0; sized && y < at.bottom - at.top; ++y)
    for (int x = 0; x < at.right - at.left; ++x)
      if (!x11test::Near(x11test::PixelAt(screen, at.left + x, at.top + y), x11test::PixelAt(own, x, y) | 0xFF000000u, 3))
        ++differ;
  if (screen) cairo_surface_destroy(screen);
  if (own) cairo_surface_destroy(own);
  return sized && differ <= kAnimationShare * (at.right - at.left) * (at.bottom - at.top);
}

// Whether the X window holds the window's own picture, but for an animation's share.
bool XWindowShowsWindow(HWND hwnd) {
  Window xid = plat::ui::x11::XWindowOf(hwnd);
  cairo_surface_t* shown = xid ? x11test::Grab(xid) : nullptr;
  cairo_surface_t* own = plat::ui::ComposeWindow(hwnd, false);
  const bool sized = shown && own && cairo_image_surface_get_width(shown) == cairo_image_surface_get_width(own) &&
                     cairo_image_surface_get_height(shown) == cairo_image_surface_get_height(own);
  const int w = sized ? cairo_image_surface_get_width(own) : 0, h = sized ? cairo_image_surface_get_height(own) : 0;
  long differ = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (!x11test::Near(x11test::PixelAt(shown, x, y), x11test::PixelAt(own, x, y) | 0xFF000000u, 2)) ++differ;
  if (shown) cairo_surface_destroy(shown);
  if (own) cairo_surface_destroy(own);
  return sized && differ <= kAnimationShare * w * h;
}

// Whether the X window of a part of the main window (the progress box) shows the part's
// picture over the main window's at the part's constant alpha, but for an animation's share.
bool ShowsBlendedOverMain(HWND part, HWND main) {
  Window xid = plat::ui::x11::XWindowOf(part);
  BYTE alpha = 255;
  COLORREF key = 0;
  DWORD flags = 0;
  ::GetLayeredWindowAttributes(part, &key, &alpha, &flags);
  RECT pr, mr;
  ::GetWindowRect(part, &pr);
  ::GetWindowRect(main, &mr);
  cairo_surface_t* shown = xid ? x11test::Grab(xid) : nullptr;
  cairo_surface_t* own = plat::ui::ComposeWindow(part, false);
  cairo_surface_t* beneath = plat::ui::ComposeWindow(main, false);
  const int w = pr.right - pr.left, h = pr.bottom - pr.top;
  const bool sized = shown && own && beneath && cairo_image_surface_get_width(shown) == w &&
                     cairo_image_surface_get_height(shown) == h;
  long differ = 0;
  for (int y = 0; sized && y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t top = x11test::PixelAt(own, x, y);
      const std::uint32_t under = x11test::PixelAt(beneath, pr.left - mr.left + x, pr.top - mr.top + y);
      std::uint32_t want = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8)
        want |= (((top >> shift) & 0xFF) * alpha + ((under >> shift) & 0xFF) * (255 - alpha) + 127) / 255 << shift;
      if (!x11test::Near(x11test::PixelAt(shown, x, y), want, 3)) ++differ;
    }
  for (cairo_surface_t* s : {shown, own, beneath})
    if (s) cairo_surface_destroy(s);
  return sized && alpha < 255 && differ <= kAnimationShare * w * h;
}

// For a failure's message: how the X window differs from the window's own picture.
std::string ShownDifference(HWND hwnd) {
  Window xid = plat::ui::x11::XWindowOf(hwnd);
  cairo_surface_t* shown = xid ? x11test::Grab(xid) : nullptr;
  cairo_surface_t* own = plat::ui::ComposeWindow(hwnd, false);
  std::string out = "X window " + std::to_string(xid) + (shown ? " viewable" : " not viewable");
  if (shown && own) {
    const int w = std::min(cairo_image_surface_get_width(shown), cairo_image_surface_get_width(own));
    const int h = std::min(cairo_image_surface_get_height(shown), cairo_image_surface_get_height(own));
    int differ = 0, top = h, bottom = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (!x11test::Near(x11test::PixelAt(shown, x, y), x11test::PixelAt(own, x, y) | 0xFF000000u, 2)) {
          ++differ;
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    out += " " + std::to_string(cairo_image_surface_get_width(shown)) + "x" +
           std::to_string(cairo_image_surface_get_height(shown)) + ", own picture " +
           std::to_string(cairo_image_surface_get_width(own)) + "x" + std::to_string(cairo_image_surface_get_height(own)) +
           ", " + std::to_string(differ) + " pixels differ in rows " + std::to_string(top) + "-" + std::to_string(bottom);
  }
  if (shown) cairo_surface_destroy(shown);
  if (own) cairo_surface_destroy(own);
  return out;
}

// The top-level X windows of this process that a task bar lists: those the window
// manager manages (or, without one, those mapped and not override-redirect) that are
// neither transient for another window nor skip the task bar.
std::vector<Window> Listed() {
  Display* d = x11test::TestDisplay();
  std::vector<Window> candidates;
  if (XGetSelectionOwner(d, AtomOf("WM_S0"))) {
    for (long w : Longs(DefaultRootWindow(d), AtomOf("_NET_CLIENT_LIST"))) candidates.push_back(static_cast<Window>(w));
  } else {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && !a.override_redirect)
        candidates.push_back(children[i]);
    }
    if (children) XFree(children);
  }
  std::vector<Window> entries;
  for (Window w : candidates) {
    auto pid = Longs(w, AtomOf("_NET_WM_PID"));
    Window owner = 0;
    if (!pid.empty() && pid[0] == static_cast<long>(::getpid()) && !SkipsTaskbar(w) && !XGetTransientForHint(d, w, &owner))
      entries.push_back(w);
  }
  return entries;
}
int TaskbarEntries() { return static_cast<int>(Listed().size()); }

// The window's ancestor among the root's children (its window manager's frame, or itself).
Window TopLevelOf(Window xid) {
  Display* d = x11test::TestDisplay();
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, xid, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (parent == root || !parent) return xid;
    xid = parent;
  }
}

// Whether a program the test started has ended (it is left to be waited for).
bool Ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

// X windows as a failure names them.
std::string Hex(const std::vector<Window>& windows) {
  std::ostringstream out;
  for (Window w : windows) out << (out.tellp() > 0 ? " 0x" : "0x") << std::hex << w;
  return out.str();
}

// Whether the X server shows `lower` beneath `upper`: their top-level ancestors in the
// root's stacking order (bottom first).
bool StandsBeneath(Window lower, Window upper) {
  Display* d = x11test::TestDisplay();
  const Window a = TopLevelOf(lower), b = TopLevelOf(upper);
  if (!a || !b || a == b) return false;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
  int at = -1, bt = -1;
  for (unsigned i = 0; i < count; ++i) {
    if (children[i] == a) at = static_cast<int>(i);
    if (children[i] == b) bt = static_cast<int>(i);
  }
  if (children) XFree(children);
  return at >= 0 && bt > at;
}

// The client's windows a window manager manages that lack their name (the window's text,
// which may not be empty) or the program's icon at every size of its resource, each with
// what it lacks; empty when every one has both.
std::string WithoutNameOrIcon() {
  Display* d = x11test::TestDisplay();
  const std::vector<x11test::IconSize> icon = x11test::ResourceIcon(217);
  std::map<Window, HWND> shown;  // the X windows of the model's top-level windows
  ::EnumWindows(
      [](HWND h, LPARAM shownAt) {
        if (const Window x = plat::ui::x11::XWindowOf(h)) (*reinterpret_cast<std::map<Window, HWND>*>(shownAt))[x] = h;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&shown));
  std::string lacking;
  for (long managed : Longs(DefaultRootWindow(d), AtomOf("_NET_CLIENT_LIST"))) {
    const Window x = static_cast<Window>(managed);
    if (Longs(x, AtomOf("_NET_WM_PID")) != std::vector<long>{static_cast<long>(::getpid())}) continue;
    const auto it = shown.find(x);
    if (it == shown.end()) {
      lacking += "; X window " + std::to_string(x) + " of no window";
      continue;
    }
    wchar_t text[128] = {};
    ::GetWindowTextW(it->second, text, 128);
    const std::string name = "; \"" + plat::WideToUtf8(text) + "\"";
    if (!*text || !x11test::Named(x, text)) lacking += name + " named \"" + x11test::NameOf(x) + "\"";
    std::string why;
    if (!x11test::PublishesIcon(x, icon, why)) lacking += name + " " + why;
  }
  return lacking;
}

// The frame's record of the client hidden in the tray, read where it is written.
int HiddenToTray(ClientWindows& client) {
  int hidden = -1;
  client.OnUiThread([&] { hidden = client.Shadow().m_bHiddenToTray; });
  return hidden;
}

// The client's tray icon as the tray docked it, 0 while none shows it.
Window TrayIcon() {
  return x11test::FindByProperty(DefaultRootWindow(x11test::TestDisplay()), "_NET_WM_NAME", "Zolvi网客户端");
}

// A click of the user's on a point of the main window (its client area).
void ClickMain(ClientWindows& client, CPoint point) {
  const RECT at = OnScreen(plat::ui::x11::XWindowOf(client.MainHwnd()));
  x11test::ClickScreen(at.left + point.x, at.top + point.y);
}

// A click on the middle of an X window.
void ClickMiddle(Window xid, unsigned button) {
  const RECT at = OnScreen(xid);
  x11test::ClickScreen((at.left + at.right) / 2, (at.top + at.bottom) / 2, button);
}

// The pull-down menu opens on a click of its button and closes on Escape: the window
// takes the user's input.
bool TakesClicks(ClientWindows& client) {
  ClickMain(client, client.Main().m_rcMenu.CenterPoint());
  HWND menu = nullptr;
  if (!Until([&] {
        menu = ::FindWindowW(L"#32768", nullptr);
        return menu && x11test::Viewable(plat::ui::x11::XWindowOf(menu));
      }))
    return false;
  x11test::SendKey(plat::ui::x11::XWindowOf(menu), XK_Escape);
  return Until([&] { return !::IsWindow(menu); });
}

// Every way out of sight and back, on the desktops a user may have: with and without a
// window manager (openbox), a tray (trayer) and a compositor (xcompmgr).
enum class Out { Minimise, Close, WindowManagersClose };
enum class Back { TrayClick, TrayMenu, TaskBar };
struct Way {
  const char* name;
  bool manager, tray, compositor;
  Out out;
  Back back;
};

class ClientWays : public ClientOnX11, public ::testing::WithParamInterface<Way> {};

TEST_P(ClientWays, EndWithTheWholeMainWindowPaintedAndUsable) {
  const Way& way = GetParam();
  std::optional<x11test::DesktopProgram> compositor, manager, tray;
  if (way.compositor) compositor.emplace(x11test::DesktopProgram::kCompositor);
  if (way.manager) manager.emplace(x11test::DesktopProgram::kWindowManager);
  if (way.tray) tray.emplace(x11test::DesktopProgram::kTray);
  for (auto* program : {&compositor, &manager, &tray})
    ASSERT_TRUE(!*program || (*program)->Running()) << "openbox, trayer, xcompmgr (scripts/setup)";
  ASSERT_TRUE(Until([&] {
    return plat::ui::TrayAvailable() == way.tray && plat::ui::CompositorRunning() == way.compositor;
  }));
  ClientWindows client;
  const Window main = ShownMain(client);
  ASSERT_TRUE(main);
  ASSERT_TRUE(Until([&] { return XWindowShowsWindow(client.MainHwnd()); }, 120)) << ShownDifference(client.MainHwnd());
  HWND frame = client.Shadow().m_hWnd;
  // The frame's soft shadow only where a compositor draws it; one task-bar entry.
  auto frameShown = [&] {
    Window x = plat::ui::x11::XWindowOf(frame);
    return x && x11test::Viewable(x);
  };
  EXPECT_EQ(Until(frameShown, way.compositor ? 30 : 1), way.compositor);
  EXPECT_TRUE(Until([] { return TaskbarEntries() == 1; })) << TaskbarEntries();
  EXPECT_EQ(Longs(main, AtomOf("_NET_WM_PID")), std::vector<long>{static_cast<long>(::getpid())});
  if (way.tray) {
    ASSERT_TRUE(Until([] { return TrayIcon() && x11test::Viewable(TrayIcon()); }));
  }

  switch (way.out) {
    case Out::Minimise: ClickMain(client, client.Main().m_rcMin.CenterPoint()); break;
    case Out::Close: ClickMain(client, client.Main().m_rcClose.CenterPoint()); break;
    case Out::WindowManagersClose: x11test::CloseFromWindowManager(main); break;
  }
  // Out of sight, and nothing of the client stands in its place. The client records that it
  // is hidden after it hid the windows: its own record is waited for, on its UI thread.
  EXPECT_TRUE(Until([&] { return !x11test::Viewable(main) && !frameShown(); }));
  if (way.out != Out::Minimise) {
    EXPECT_TRUE(Until([&] { return HiddenToTray(client) == 1; })) << HiddenToTray(client);
  }

  switch (way.back) {
    case Back::TrayClick: ClickMiddle(TrayIcon(), Button1); break;
    case Back::TrayMenu: {
      ClickMiddle(TrayIcon(), Button3);
      HWND menu = nullptr;
      ASSERT_TRUE(Until([&] {
        menu = ::FindWindowW(L"#32768", nullptr);
        return menu && x11test::Viewable(plat::ui::x11::XWindowOf(menu));
      }));
      // "显示Zolvi网客户端", the menu's first command.
      x11test::SendKey(plat::ui::x11::XWindowOf(menu), XK_Down);
      x11test::SendKey(plat::ui::x11::XWindowOf(menu), XK_Return);
      break;
    }
    case Back::TaskBar:
      // The entry is clicked once the window manager shows the window minimised: a click it
      // takes before that is undone by the minimise that follows.
      EXPECT_TRUE(Until([&] { return HasState(main, "_NET_WM_STATE_HIDDEN"); }));
      x11test::RestoreFromTaskBar(main);
      break;
  }
  EXPECT_TRUE(Until([&] {
    return x11test::Viewable(main) && ::IsWindowVisible(client.MainHwnd()) && !::IsIconic(client.MainHwnd()) &&
           !::IsIconic(frame);
  }));
  EXPECT_TRUE(Until([&] { return HiddenToTray(client) == 0; }));
  ASSERT_TRUE(Until([&] { return XWindowShowsWindow(client.MainHwnd()); }, 120)) << ShownDifference(client.MainHwnd());
  EXPECT_TRUE(Until([&] { return ScreenShowsWindow(client.MainHwnd()); })) << "the screen shows the whole main window";
  EXPECT_EQ(frameShown(), way.compositor);
  EXPECT_TRUE(x11test::SaveScreen(std::string("client_way_") + way.name + ".png"));
  EXPECT_EQ(TaskbarEntries(), 1);
  EXPECT_TRUE(TakesClicks(client));
  EXPECT_TRUE(client.Exit());
}

const Way kWays[] = {
    {"minimise_tray_click", false, true, false, Out::Minimise, Back::TrayClick},
    {"minimise_tray_menu", false, true, false, Out::Minimise, Back::TrayMenu},
    {"close_tray_click", false, true, false, Out::Close, Back::TrayClick},
    {"wm_close_tray_menu", false, true, false, Out::WindowManagersClose, Back::TrayMenu},
    {"openbox_minimise_tray_menu", true, true, false, Out::Minimise, Back::TrayMenu},
    {"openbox_minimise_tray_click", true, true, false, Out::Minimise, Back::TrayClick},
    {"openbox_minimise_task_bar", true, true, false, Out::Minimise, Back::TaskBar},
    {"openbox_close_tray_menu", true, true, false, Out::Close, Back::TrayMenu},
    {"openbox_no_tray_minimise_task_bar", true, false, false, Out::Minimise, Back::TaskBar},
    {"openbox_no_tray_close_task_bar", true, false, false, Out::Close, Back::TaskBar},
    {"compositor_openbox_minimise_tray_menu", true, true, true, Out::Minimise, Back::TrayMenu},
    {"compositor_close_tray_click", false, true, true, Out::Close, Back::TrayClick},
};
INSTANTIATE_TEST_SUITE_P(Desktops, ClientWays, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

// The client on a desktop with a window manager (openbox) and a task bar (tint2, along the
// screen's top), with and without a compositor, while a road runs: its worker has shown
// the progress box and the disconnect button. The progress box, the button and the frame's
// shadow stand beneath every dialog and notice the client opens, and the task bar lists
// one entry of the client, the main window's, whatever is open.
class ClientOnADesktop : public ClientOnX11, public ::testing::WithParamInterface<bool> {};

TEST_P(ClientOnADesktop, PartsOfTheMainWindowStayBeneathItsDialogsAndTheTaskBarListsOneEntry) {
  const bool composited = GetParam();
  std::optional<x11test::DesktopProgram> compositor;
  if (composited) compositor.emplace(x11test::DesktopProgram::kCompositor);
  x11test::DesktopProgram manager(x11test::DesktopProgram::kWindowManager);
  x11test::DesktopProgram taskBar(x11test::DesktopProgram::kTaskBar);
  ASSERT_TRUE(manager.Running() && taskBar.Running() && (!compositor || compositor->Running()))
      << "openbox, tint2, xcompmgr (scripts/setup)";
  ASSERT_TRUE(Until([&] { return plat::ui::CompositorRunning() == composited; }));
  ClientWindows client;
  const Window main = ShownMain(client);
  ASSERT_TRUE(main);
  ScriptedMainDlg& w = client.Main();
  w.useRealDialogs = true;
  w.useRealLoginDialog = true;

  // The road's worker shows its progress and the disconnect button, as during a read,
  // and shows them anew (hidden and shown) as a read's next step does.
  HWND progress = nullptr, button = nullptr;
  client.OnUiThread([&] {
    progress = w.m_pTransparentDlg->m_hWnd;
    button = w.m_pTopButtonDlg->m_hWnd;
  });
  std::vector<std::pair<const char*, Window>> parts;  // of the main window, beneath its dialogs
  auto showRoad = [&] {
    w.HideProgress();
    w.ShowDisconnectButton(false);
    w.ShowProgress();
    w.ShowProgressPercent(15);
    w.ShowDisconnectButton(true);
    parts.clear();
    for (auto [name, hwnd] : {std::pair{"progress box", progress}, std::pair{"disconnect button", button}}) {
      Window x = 0;
      if (!Until([&] { return (x = plat::ui::x11::XWindowOf(hwnd)) && x11test::Viewable(x); })) {
        ADD_FAILURE() << name << (::IsWindowVisible(hwnd) ? " shown" : " hidden") << " by the client, X window " << x;
        return false;
      }
      parts.push_back({name, x});
    }
    if (composited) {
      Window shadow = 0;
      if (!Until([&] { return (shadow = plat::ui::x11::XWindowOf(client.Shadow().m_hWnd)) && x11test::Viewable(shadow); }))
        return false;
      parts.push_back({"shadow", shadow});
    }
    return true;
  };
  ASSERT_TRUE(showRoad());
  const std::string way = composited ? "_composited" : "";
  auto oneEntry = [&] { return Listed() == std::vector<Window>{main} && x11test::TaskBarEntriesShown() == 1; };
  EXPECT_TRUE(Until(oneEntry)) << "during the road: " << TaskbarEntries() << " listed, "
                               << x11test::TaskBarEntriesShown() << " shown";
  EXPECT_TRUE(Until([&] { return XWindowShowsWindow(client.MainHwnd()); })) << ShownDifference(client.MainHwnd());
  // The progress box shows the window beneath it through it, compositor or not.
  EXPECT_TRUE(Until([&] { return ShowsBlendedOverMain(progress, client.MainHwnd()); }));
  // Its entry shows the program's icon, as the picture does at the screen's top.
  EXPECT_TRUE(Until([] { return x11test::TaskBarEntryIconSize(x11test::ResourceIcon(217)) > 0; }))
      << "the task bar's entry shows none of the icon's sizes";
  EXPECT_TRUE(Until([] { return WithoutNameOrIcon().empty(); })) << WithoutNameOrIcon();
  EXPECT_TRUE(x11test::SaveScreen("road" + way + ".png"));

  // Each dialog over the road, as the user opens it or the road asks for it.
  struct Opened {
    const char* name;
    const wchar_t* title;
    std::function<void()> open;
    std::function<void(HWND)> close;
  };
  std::future<void> notice;
  std::future<LRESULT> answer;
  const Opened dialogs[] = {
      {"notice", L"提示",
       [&] {
         notice = client.PostToUiThread([&] {
           CZolviTip tip(&w, L"数据上传成功！", 1, 0);
           tip.DoModal();
         });
       },
       [&](HWND h) {
         ::PostMessageW(h, WM_COMMAND, CZolviTip::IDC_OK_BUTTON, 0);
         EXPECT_EQ(notice.wait_for(std::chrono::seconds(60)), std::future_status::ready);
       }},
      {"settings", L"设置", [&] { answer = client.SendCode(UM_OPEN_TIME_SETTINGS); },
       [&](HWND h) {
         ::PostMessageW(h, WM_CLOSE, 0, 0);
         EXPECT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
       }},
      {"login", L"登录", [&] { answer = client.SendCode(UM_LOGIN_AND_BIND); },
       [&](HWND h) {
         at::Click(at::FindControl(h, 1036));
         EXPECT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
       }},
  };
  for (const Opened& d : dialogs) {
    SCOPED_TRACE(d.name);
    d.open();
    HWND dialog = at::WaitForWindow(d.title, 60000);
    ASSERT_TRUE(dialog);
    Window dialogX = 0;
    ASSERT_TRUE(Until([&] { return (dialogX = plat::ui::x11::XWindowOf(dialog)) && x11test::Viewable(dialogX); }));
    for (const bool again : {false, true}) {
      SCOPED_TRACE(again ? "the road's parts shown again while it is open" : "the road's parts shown before it opened");
      if (again) {
        ASSERT_TRUE(showRoad());
      }
      for (auto& [name, x] : parts) EXPECT_TRUE(Until([&] { return StandsBeneath(x, dialogX); })) << name;
      // Nothing of the client covers it (a compositor shows it once its fade has ended).
      EXPECT_TRUE(Until([&] { return ScreenShowsWindow(dialog); })) << "the screen shows the whole dialog";
      EXPECT_TRUE(Until(oneEntry)) << TaskbarEntries() << " listed, " << x11test::TaskBarEntriesShown() << " shown";
      // A window list, a switcher and a screen reader name it, and show it by the program's icon.
      EXPECT_TRUE(x11test::Named(dialogX, d.title)) << x11test::NameOf(dialogX);
      EXPECT_TRUE(Until([] { return WithoutNameOrIcon().empty(); })) << WithoutNameOrIcon();
      EXPECT_TRUE(x11test::SaveScreen(std::string("road_with_") + d.name + (again ? "_shown_again" : "") + way + ".png"));
      for (auto& [name, x] : parts) {
        const bool beneath = StandsBeneath(x, dialogX);
        EXPECT_TRUE(beneath) << name << " after the picture; the manager's stacking (bottom first): "
                             << Hex(x11test::ManagedStacking()) << ", the part 0x" << std::hex << x << ", the dialog 0x"
                             << dialogX << std::dec;
        if (!beneath) x11test::PrintMappingRecord();
      }
    }
    d.close(dialog);
    EXPECT_EQ(at::WaitForWindowGone(dialog, 60000), nullptr);
  }
  EXPECT_TRUE(Until(oneEntry)) << TaskbarEntries() << " listed, " << x11test::TaskBarEntriesShown() << " shown";
  EXPECT_TRUE(client.Exit());
}

INSTANTIATE_TEST_SUITE_P(Desktops, ClientOnADesktop, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "with_a_compositor" : "without_a_compositor");
                         });

// The buttons of a window a person clicks (its shown children of the button class), by
// their texts or ids, where they are on the screen.
std::vector<std::pair<std::wstring, RECT>> ButtonsOf(HWND window) {
  std::vector<std::pair<std::wstring, RECT>> buttons;
  EnumChildWindows(
      window,
      [](HWND h, LPARAM lp) -> BOOL {
        wchar_t cls[32] = {}, text[64] = {};
        GetClassNameW(h, cls, 32);
        if (std::wcscmp(cls, L"Button") != 0 || !IsWindowVisible(h)) return TRUE;
        GetWindowTextW(h, text, 64);
        RECT r;
        GetWindowRect(h, &r);
        reinterpret_cast<std::vector<std::pair<std::wstring, RECT>>*>(lp)->push_back(
            {*text ? std::wstring(text) : L"#" + std::to_wstring(GetDlgCtrlID(h)), r});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&buttons));
  return buttons;
}

// The main window comes up inside the work area the desktop leaves (a panel at the top, a
// dock at the foot) where it fits, else at the work area's top or left: a laptop's 1024x600
// screen with both leaves 548 pixels for its 560 (546 beside a 30-pixel task bar and a
// 24-pixel tray), and its buttons stay in reach. With a compositor its shadow surrounds it.
struct WorkAreaCase {
  const char* name;
  RECT work;
  bool composited;
  // False where the work area is smaller than the window by more than its footer band:
  // no place then shows both its title bar and its row of buttons.
  bool buttonsInReach = true;
};
void PrintTo(const WorkAreaCase& c, std::ostream* out) { *out << c.name; }
class MainWindowPlaced : public ClientOnX11, public ::testing::WithParamInterface<WorkAreaCase> {};

TEST_P(MainWindowPlaced, InsideTheWorkAreaWhereItFitsElseAtItsTop) {
  const WorkAreaCase& c = GetParam();
  Display* d = display_;
  const Window root = DefaultRootWindow(d);
  // As a window manager publishes it, for the one desktop there is.
  const long area[4] = {c.work.left, c.work.top, c.work.right - c.work.left, c.work.bottom - c.work.top};
  XChangeProperty(d, root, AtomOf("_NET_WORKAREA"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(area), 4);
  XSync(d, False);
  struct Unpublish {
    Display* d;
    ~Unpublish() {
      XDeleteProperty(d, DefaultRootWindow(d), AtomOf("_NET_WORKAREA"));
      XSync(d, False);
    }
  } unpublish{d};
  std::optional<x11test::DesktopProgram> compositor;
  if (c.composited) compositor.emplace(x11test::DesktopProgram::kCompositor);
  ASSERT_TRUE(!compositor || compositor->Running()) << "xcompmgr (scripts/setup)";
  ASSERT_TRUE(Until([&] {
    const RECT work = plat::ui::WorkArea();
    return EqualRect(&work, &c.work) && plat::ui::CompositorRunning() == c.composited;
  }));
  ClientWindows client;
  const Window main = ShownMain(client);
  ASSERT_TRUE(main);
  RECT r;
  ::GetWindowRect(client.MainHwnd(), &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  ASSERT_EQ(w, 800);
  ASSERT_EQ(h, 560);
  for (auto [start, end, size, low, high, what] :
       {std::tuple{r.left, r.right, w, c.work.left, c.work.right, "across"},
        std::tuple{r.top, r.bottom, h, c.work.top, c.work.bottom, "down"}}) {
    SCOPED_TRACE(what);
    if (size <= high - low) {
      EXPECT_GE(start, low);
      EXPECT_LE(end, high);
    } else {
      EXPECT_EQ(start, low) << "at the work area's start, its title and buttons in reach";
    }
  }
  // Where the X server shows it.
  EXPECT_TRUE(Until([&] {
    const RECT shown = OnScreen(main);
    return EqualRect(&shown, &r) != FALSE;
  }));
  EXPECT_EQ(client.Shadow().m_iInset > 0, c.composited);
  // Every button in reach: what lies beyond the work area's foot, where the window is
  // taller than it by no more than its footer band, is the foot of that band, below its
  // texts (the version, the service's number) and the last row of buttons. The title
  // bar's buttons stand at its top, which the checks above keep inside.
  if (c.buttonsInReach) {
    const auto buttons = ButtonsOf(client.MainHwnd());
    EXPECT_EQ(buttons.size(), 6u);
    for (const auto& [name, b] : buttons) {
      SCOPED_TRACE(plat::WideToUtf8(name));
      RECT in;
      EXPECT_TRUE(IntersectRect(&in, &b, &c.work) && EqualRect(&in, &b))
          << b.left << "," << b.top << " - " << b.right << "," << b.bottom;
    }
  }
  at::WaitIdle(client.MainHwnd());
  EXPECT_TRUE(x11test::SaveScreen(std::string("main_placed_") + c.name + ".png"));
  EXPECT_TRUE(client.Exit());
}

const WorkAreaCase kWorkAreas[] = {
    {"fits", {0, 30, 1366, 744}, false},
    {"fits_composited", {0, 30, 1366, 744}, true},
    {"laptop_548_high", {0, 26, 1366, 574}, false},
    {"laptop_548_high_composited", {0, 26, 1366, 574}, true},
    {"netbook_546_high", {0, 30, 1024, 576}, false},
    {"narrow_and_low", {100, 40, 860, 500}, false, false},
    {"just_fits", {200, 100, 1000, 660}, true},
};
INSTANTIATE_TEST_SUITE_P(WorkAreas, MainWindowPlaced, ::testing::ValuesIn(kWorkAreas),
                         [](const ::testing::TestParamInfo<WorkAreaCase>& info) { return std::string(info.param.name); });

TEST_F(ClientOnX11, WithoutATrayTheWindowManagersCloseEndsTheProgram) {
  ClientWindows client;
  const Window main = ShownMain(client);
  ASSERT_TRUE(main);
  // No compositor: the frame is drawn without its soft margin, and not at all.
  EXPECT_EQ(client.Shadow().m_iInset, 0);
  EXPECT_FALSE(plat::ui::x11::XWindowOf(client.Shadow().m_hWnd));
  EXPECT_FALSE(SkipsTaskbar(main));
  at::WaitIdle(client.MainHwnd());
  EXPECT_TRUE(plat::ui::SaveScreenPng(PngPath("client_on_x11_without_tray.png")));

  // The exit's own wait for the workers is no answer owed.
  client.StopWatching();
  x11test::CloseFromWindowManager(main);
  EXPECT_TRUE(Until([&] { return client.Ended(); }));
}

// A notice that opens while the main window repaints without pause (the road's animation
// on a slow machine keeps the UI thread busy painting): with a compositor it is drawn
// whole from its first frame and fades in on program time, done at 250 ms however few
// ticks the busy thread gives it; without one it stands opaque at once. Either way the
// screen then shows its own picture, nothing of the window beneath mixed in.
class NoticeWhileBusy : public ClientOnX11, public ::testing::WithParamInterface<bool> {};

TEST_P(NoticeWhileBusy, IsShownWholeWithinAQuarterSecondAndNeverMixed) {
  const bool composited = GetParam();
  std::optional<x11test::DesktopProgram> compositor;
  if (composited) compositor.emplace(x11test::DesktopProgram::kCompositor);
  x11test::DesktopProgram manager(x11test::DesktopProgram::kWindowManager);
  ASSERT_TRUE(manager.Running() && (!compositor || compositor->Running())) << "openbox, xcompmgr (scripts/setup)";
  ASSERT_TRUE(Until([&] { return plat::ui::CompositorRunning() == composited; }));
  ClientWindows client;
  ASSERT_TRUE(ShownMain(client));
  ASSERT_TRUE(x11test::WaitShown(client.MainHwnd()));

  std::atomic<bool> stop{false};
  std::thread busy([&] {
    while (!stop) {
      ::InvalidateRect(client.MainHwnd(), nullptr, FALSE);
      usleep(300);
    }
  });
  const plat::ClockHold hold;  // program time moves only as the test steps it
  std::atomic<CZolviTip*> open{nullptr};
  auto ended = client.PostToUiThread([&] {
    CZolviTip tip(&client.Main(), L"数据上传成功！", 0, 0);
    open = &tip;
    tip.DoModal();
    open = nullptr;
  });
  struct Fade {
    int alpha, fading;
    DWORD start, end;
  };
  auto fade = [&] {
    Fade f{};
    client.OnUiThread([&] {
      if (CZolviTip* tip = open) f = Fade{tip->m_nAlpha, tip->m_bFading, tip->m_dwFadeStart, tip->m_dwFadeEnd};
    });
    return f;
  };
  HWND notice = nullptr;
  Window noticeX = 0;
  ASSERT_TRUE(Until([&] {
    notice = ::FindWindowW(nullptr, L"提示");
    noticeX = notice ? plat::ui::x11::XWindowOf(notice) : 0;
    return noticeX && x11test::Viewable(noticeX);
  }));
  // Its first frame: the whole notice, at the alpha of the fade's start.
  auto showsOwnPicture = [&] {
    cairo_surface_t* shown = x11test::Grab(noticeX);
    cairo_surface_t* own = plat::ui::ComposeWindow(notice, false);
    bool same = shown && own && cairo_image_surface_get_width(shown) == cairo_image_surface_get_width(own) &&
                cairo_image_surface_get_height(shown) == cairo_image_surface_get_height(own);
    for (int y = 0; same && y < cairo_image_surface_get_height(own); ++y)
      for (int x = 0; same && x < cairo_image_surface_get_width(own); ++x)
        same = x11test::Near(x11test::PixelAt(shown, x, y), x11test::PixelAt(own, x, y) | 0xFF000000u, 3);
    if (shown) cairo_surface_destroy(shown);
    if (own) cairo_surface_destroy(own);
    return same;
  };
  EXPECT_TRUE(Until(showsOwnPicture)) << "drawn whole from its first frame";
  const auto opacity = [&] { return Longs(noticeX, AtomOf("_NET_WM_WINDOW_OPACITY")); };
  if (composited) {
    // Opaque from the start means the client saw no compositor: the record says when the
    // presenter last heard of one.
    if (fade().alpha != 0) {
      x11test::PrintMappingRecord();
      ADD_FAILURE() << "the compositor's selection is the window 0x" << std::hex
                    << XGetSelectionOwner(display_, AtomOf("_NET_WM_CM_S0")) << std::dec << "'s, xcompmgr "
                    << (Ended(compositor->Pid()) ? "has ended" : "runs");
    }
    EXPECT_EQ(fade().alpha, 0);
    EXPECT_EQ(opacity(), std::vector<long>{0});
    plat::StepClock(250);
  } else {
    // Nothing would draw the alpha: opaque at once.
    EXPECT_EQ(fade().alpha, 255);
    EXPECT_EQ(fade().end, fade().start);
  }
  EXPECT_TRUE(Until([&] { return fade().fading == 0; }));
  const Fade done = fade();
  EXPECT_EQ(done.alpha, 255);
  EXPECT_LE(done.end - done.start, 250u);
  EXPECT_TRUE(Until([&] { return opacity().empty(); })) << "the record of a fade that has ended";
  EXPECT_TRUE(Until([&] { return ScreenShowsWindow(notice); })) << "the screen shows the notice alone";
  EXPECT_TRUE(x11test::SaveScreen(composited ? "notice_while_busy_composited.png" : "notice_while_busy.png"));
  stop = true;
  busy.join();
  ::PostMessageW(notice, WM_COMMAND, CZolviTip::IDC_OK_BUTTON, 0);
  EXPECT_EQ(ended.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_TRUE(client.Exit());
}

INSTANTIATE_TEST_SUITE_P(Desktops, NoticeWhileBusy, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "with_a_compositor" : "without_a_compositor");
                         });

TEST_F(ClientOnX11, PullDownMenuIsWideEnoughForItsTextsAndTallEnoughForItsRows) {
  ClientWindows client;
  const Window main = ShownMain(client);
  ASSERT_TRUE(main);
  at::WaitIdle(client.MainHwnd());
  const CRect button = client.Main().m_rcMenu;
  at::ClickAt(client.MainHwnd(), button.CenterPoint());
  HWND menu = nullptr;
  ASSERT_TRUE(Until([&] {
    menu = ::FindWindowW(L"#32768", nullptr);
    return menu && x11test::Viewable(plat::ui::x11::XWindowOf(menu));
  }));
  ASSERT_TRUE(x11test::WaitShown(menu));
  EXPECT_TRUE(x11test::SaveScreen("pulldown_menu.png"));
  // Every text from the icon's column (33 pixels in) to its end inside the menu.
  RECT r;
  ::GetWindowRect(menu, &r);
  HDC dc = ::GetDC(menu);
  HGDIOBJ old = ::SelectObject(dc, plat::ui::DefaultControlFont());
  for (const wchar_t* text : {L"健康工具箱", L"代理服务器"}) {
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text, static_cast<int>(std::wcslen(text)), &size);
    EXPECT_GE(r.right - r.left - 2, 33 + size.cx) << plat::WideToUtf8(text);
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(menu, dc);
  // Every row whole: the menu's rows are 30 pixels high (a separator 1).
  HMENU items = reinterpret_cast<HMENU>(::SendMessageW(menu, MN_GETHMENU, 0, 0));
  ASSERT_TRUE(items);
  int rows = 0;
  for (int i = 0; i < ::GetMenuItemCount(items); ++i) rows += ::GetMenuItemID(items, i) == 0 ? 1 : 30;
  RECT inside;
  ::GetClientRect(menu, &inside);
  EXPECT_GE(rows, 5 * 30);
  EXPECT_EQ(inside.bottom - inside.top, rows);
  EXPECT_EQ(r.bottom - r.top, rows) << "no frame left around the rows";
  x11test::SendKey(plat::ui::x11::XWindowOf(menu), XK_Escape);
  EXPECT_TRUE(Until([&] { return !::IsWindow(menu); }));
  EXPECT_TRUE(client.Exit());
}

TEST_F(ClientOnX11, WithoutACompositorTheDisconnectButtonIsDrawnOnTheWindowBeneath) {
  ClientWindows client;
  const Window main = ShownMain(client);
  ASSERT_TRUE(main);
  ASSERT_FALSE(plat::ui::CompositorRunning());
  HWND button = nullptr;
  client.OnUiThread([&] {
    CTopButtonDlg* dlg = client.Main().m_pTopButtonDlg;
    ASSERT_TRUE(dlg && dlg->m_hWnd);
    button = dlg->m_hWnd;
    CRect r;
    client.Main().GetWindowRect(&r);
    dlg->MoveWindow(r.left + 381, r.top + 358, 80, 25);
    dlg->ShowWindow(SW_SHOWNA);
  });
  Window buttonX = 0;
  ASSERT_TRUE(Until([&] { return (buttonX = plat::ui::x11::XWindowOf(button)) && x11test::Viewable(buttonX); }));
  at::WaitIdle(button);
  RECT br, mr;
  ::GetWindowRect(button, &br);
  ::GetWindowRect(client.MainHwnd(), &mr);
  // Where the button's picture is keyed out, the X window shows the main window's pixel
  // (as the main window draws it: X keeps no picture of what the button covers).
  cairo_surface_t* model = plat::ui::ComposeWindow(button);
  ASSERT_TRUE(model);
  auto keyedShowBeneath = [&] {
    cairo_surface_t* shown = x11test::Grab(buttonX);
    cairo_surface_t* beneath = plat::ui::ComposeWindow(client.MainHwnd());
    bool ok = shown && beneath;
    int keyed = 0;
    for (int y = 0; ok && y < br.bottom - br.top; ++y)
      for (int x = 0; ok && x < br.right - br.left; ++x) {
        if (x11test::PixelAt(model, x, y) >> 24) continue;
        ++keyed;
        ok = x11test::Near(x11test::PixelAt(shown, x, y),
                           x11test::PixelAt(beneath, br.left - mr.left + x, br.top - mr.top + y), 3);
      }

    if (shown) cairo_surface_destroy(shown);
    if (beneath) cairo_surface_destroy(beneath);
    return ok && keyed > 0;
  };
  EXPECT_TRUE(Until(keyedShowBeneath));
  cairo_surface_destroy(model);
  EXPECT_TRUE(x11test::SaveScreen("disconnect_button_without_compositor.png"));
  client.OnUiThread([&] { ::ShowWindow(button, SW_HIDE); });
  EXPECT_TRUE(client.Exit());
}

// ---- a key whose release never came

// The key messages the client's UI thread took, in order.
plat::Lock g_keysTakenLock;
std::vector<std::pair<UINT, WPARAM>> g_keysTaken;

LRESULT CALLBACK TakeKeys(int code, WPARAM wp, LPARAM lp) {
  const auto* msg = reinterpret_cast<const MSG*>(lp);
  if (code >= 0 && msg && (wp & PM_REMOVE) && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP)) {
    std::lock_guard g(g_keysTakenLock);
    g_keysTaken.emplace_back(msg->message, msg->wParam);
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

// Return pressed through the server on a notice, which closes on it; its release never
// comes (it went to another program, say), so the server repeats the key to whatever
// window has the keyboard, as long as the test holds it.
class KeyNeverReleased : public ClientOnX11 {
 protected:
  void SetUp() override {
    ClientOnX11::SetUp();
    if (IsSkipped()) return;
    client_.emplace();
    ASSERT_TRUE(ShownMain(*client_));
    at::WaitIdle(client_->MainHwnd());
    {
      std::lock_guard g(g_keysTakenLock);
      g_keysTaken.clear();
    }
    client_->OnUiThread([&] { hook_ = ::SetWindowsHookExW(WH_GETMESSAGE, TakeKeys, nullptr, ::GetCurrentThreadId()); });
    auto closed = client_->PostToUiThread([&] {
      CZolviTip tip(&client_->Main(), L"数据上传成功！", 0, 0);
      tip.DoModal();
    });
    const Window notice = ShownTopLevel(L"提示");
    ASSERT_TRUE(notice);
    Focus(notice);
    XTestFakeKeyEvent(display_, Keycode(XK_Return), True, CurrentTime);
    XSync(display_, False);
    held_ = true;
    ASSERT_EQ(closed.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "Return closed the notice";
  }
  void TearDown() override {
    if (held_) {
      XTestFakeKeyEvent(display_, Keycode(XK_Return), False, CurrentTime);
      XSync(display_, False);
    }
    if (client_) {
      if (hook_) client_->OnUiThread([&] { ::UnhookWindowsHookEx(hook_); });
      EXPECT_TRUE(client_->Exit());
    }
  }

  KeyCode Keycode(KeySym key) const { return XKeysymToKeycode(display_, key); }

  // A top-level window of the client with this title, once it is on the screen.
  Window ShownTopLevel(const wchar_t* title) {
    Window xid = 0;
    Until([&] {
      HWND hwnd = plat::ui::FindOwnWindow(title);
      xid = hwnd ? plat::ui::x11::XWindowOf(hwnd) : 0;
      return xid && x11test::Viewable(xid);
    });
    return xid;
  }

  // The keyboard to `xid`, as a window manager gives it to the window clicked.
  void Focus(Window xid) {
    XSetInputFocus(display_, xid, RevertToParent, CurrentTime);
    XSync(display_, False);
    ASSERT_TRUE(Until([&] {
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(display_, &focus, &revert);
      return focus == xid;
    }));
  }

  // Waits until the server has repeated the held key to `xid` a few times, then until the
  // client's UI thread has taken everything the server sent before a key pressed after
  // them: what the repeats would do is done by then.
  void RepeatsReached(Window xid) {
    XSelectInput(display_, xid, KeyPressMask);
    int repeats = 0;
    ASSERT_TRUE(Until([&] {
      while (XPending(display_)) {
        XEvent e;
        XNextEvent(display_, &e);
        repeats += e.type == KeyPress && e.xkey.window == xid && e.xkey.keycode == Keycode(XK_Return);
      }
      return repeats >= 3;
    })) << "the server repeats the key";
    XSelectInput(display_, xid, NoEventMask);
    XTestFakeKeyEvent(display_, Keycode(XK_F4), True, CurrentTime);
    XTestFakeKeyEvent(display_, Keycode(XK_F4), False, CurrentTime);
    XSync(display_, False);
    ASSERT_TRUE(Until([&] {
      std::lock_guard g(g_keysTakenLock);
      return std::count(g_keysTaken.begin(), g_keysTaken.end(), std::pair<UINT, WPARAM>{WM_KEYUP, VK_F4}) > 0;
    })) << "the key pressed after the repeats";
  }

  // The Return presses the client took.
  long ReturnsTaken() const {
    std::lock_guard g(g_keysTakenLock);
    return std::count(g_keysTaken.begin(), g_keysTaken.end(), std::pair<UINT, WPARAM>{WM_KEYDOWN, VK_RETURN});
  }

  std::optional<ClientWindows> client_;
  HHOOK hook_ = nullptr;
  bool held_ = false;
};

TEST_F(KeyNeverReleased, TheMainWindowsClickOpensWhatItOpens) {
  // Its settings button, with nobody logged in and no pedometer, asks for the device.
  client_->OnUiThread([&] {
    client_->Main().realPages = true;
    client_->Main().m_iDeviceType = 0;
  });
  ASSERT_TRUE(client_->Main().LoginLinkText() == L"登录");
  HWND settings = at::FindControl(client_->MainHwnd(), 1006);
  ASSERT_NE(settings, nullptr);
  RECT button;
  ::GetWindowRect(settings, &button);
  x11test::ClickScreen((button.left + button.right) / 2, (button.top + button.bottom) / 2);
  const Window notice = ShownTopLevel(L"提示");
  ASSERT_TRUE(notice) << "the click opened nothing";
  Focus(notice);
  RepeatsReached(notice);
  EXPECT_EQ(ReturnsTaken(), 1) << "only the press that closed the first notice";
  HWND shown = plat::ui::FindOwnWindow(L"提示");
  ASSERT_NE(shown, nullptr) << "the repeats of the key closed what the click opened";
  ::PostMessageW(shown, WM_COMMAND, CZolviTip::IDC_OK_BUTTON, 0);
}

TEST_F(KeyNeverReleased, AClickOnASettingsTabLeavesTheWindowStanding) {
  client_->OnUiThread([&] {
    AppLook().m_bDialogFadeIn = 0;
    CTrelm_NewDlg& main = client_->Main();
    theApp.g_GixPort = L"COM9";
    main.m_iDeviceType = 2;
    std::strcpy(main.m_MachineInfo.model, "RX468");
    main.m_GixAllData.m_NextPrescription.recipenumber = 10;
    main.m_GixAllData.m_BindQueryInfo.clientrecipeStatus = 1;
  });
  std::atomic<INT_PTR> result{-1};
  auto closed = client_->PostToUiThread([&] {
    CZolviSetAllDlg window(&client_->Main(), 3, 0);
    result = window.DoModal();
  });
  const Window shown = ShownTopLevel(CZolviSetAllDlg::kTitle);
  ASSERT_TRUE(shown);
  HWND window = plat::ui::FindOwnWindow(CZolviSetAllDlg::kTitle);
  HWND tab = at::FindControl(window, CZolviSetAllDlg::IDC_TAB);
  ASSERT_NE(tab, nullptr);
  ASSERT_GE(::SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), 2);
  RECT item{};
  ::SendMessageW(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));  // "当前处方"
  ::MapWindowPoints(tab, nullptr, reinterpret_cast<POINT*>(&item), 2);
  x11test::ClickScreen((item.left + item.right) / 2, (item.top + item.bottom) / 2);
  Focus(shown);
  RepeatsReached(shown);
  EXPECT_EQ(ReturnsTaken(), 1) << "only the press that closed the notice";
  EXPECT_TRUE(::IsWindow(window)) << "the repeats of the key closed the settings window";
  EXPECT_EQ(::SendMessageW(tab, TCM_GETCURSEL, 0, 0), 1) << "the click chose the tab";
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(closed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

}  // namespace
