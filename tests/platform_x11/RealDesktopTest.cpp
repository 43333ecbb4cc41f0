// The windows on a real desktop from Debian's packages, on the test's own Xvfb: a small
// window manager (openbox) and a system tray (trayer) along the screen's foot. The tray
// gives the icon its full size; the icon's menu opens wholly on the work area; a modal
// dialog stays above the other windows of its owner and takes the activation of a click
// on the window it disabled; another program's window that the disabled window brings
// forward comes in front; a window whose frame reaches its place late still opens where
// it was put; every window says what it is (WM_CLASS, WM_NAME).
#include <gtest/gtest.h>
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/Icons.h"
#include "platform/shell/Process.h"
#include "platform/shell/Tray.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/x11/X11Presenter.h"
#include "platform/win/CodePage.h"
#include "tests/platform_ui/UiTestSupport.h"
#include "tests/platform_x11/FakeDesktop.h"
#include "tests/platform_x11/X11TestSupport.h"
#include "tests/support/RunSeed.h"
#include "testkit/demo/DesktopPrograms.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

using namespace x11test;
namespace automation = plat::ui::automation;

constexpr UINT kTrayMessage = WM_APP + 1;
const wchar_t kTip[] = L"Zolvi网客户端";

// A window in a colour of its own with its title written on it, so a picture shows which
// lies above which.
HWND Plain(RECT r, const wchar_t* title, HWND owner = nullptr, DWORD style = WS_POPUP | WS_VISIBLE,
           uitest::Proc proc = nullptr, COLORREF colour = RGB(255, 255, 255)) {
  return uitest::MakeWindow(
      [proc, colour](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_PAINT) {
          PAINTSTRUCT ps;
          HDC dc = BeginPaint(h, &ps);
          RECT c;
          GetClientRect(h, &c);
          HBRUSH b = CreateSolidBrush(colour);
          FillRect(dc, &c, b);
          DeleteObject(b);
          FrameRect(dc, &c, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
          wchar_t text[64] = {};
          GetWindowTextW(h, text, 64);
          LOGFONTW lf{};
          lf.lfHeight = -14;
          wcscpy(lf.lfFaceName, L"宋体");
          HFONT font = CreateFontIndirectW(&lf);
          HGDIOBJ old = SelectObject(dc, font);
          SetBkMode(dc, TRANSPARENT);
          DrawTextW(dc, text, -1, &c, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
          SelectObject(dc, old);
          DeleteObject(font);
          EndPaint(h, &ps);
          return 0;
        }
        return proc ? proc(h, m, w, l) : DefWindowProcW(h, m, w, l);
      },
      style, r, owner, title);
}

Window XOf(HWND h) {
  Window xid = 0;
  if (!PumpUntil([&] { return (xid = plat::ui::x11::XWindowOf(h)) != 0 && Viewable(xid); })) PrintMappingRecord();
  return xid;
}

// The top-level window of a class, once there is a visible one.
HWND FindByClass(const std::wstring& cls) {
  HWND found = nullptr;
  PumpUntil([&] {
    struct Search {
      std::wstring cls;
      HWND found;
    } search{cls, nullptr};
    EnumWindows(
        [](HWND h, LPARAM lp) -> BOOL {
          auto* s = reinterpret_cast<Search*>(lp);
          wchar_t name[64] = {};
          GetClassNameW(h, name, 64);
          if (s->cls == name && IsWindowVisible(h)) s->found = h;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return (found = search.found) != nullptr;
  });
  return found;
}

RECT RootRect(Window xid) {
  XWindowAttributes a{};
  XGetWindowAttributes(TestDisplay(), xid, &a);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(TestDisplay(), xid, DefaultRootWindow(TestDisplay()), 0, 0, &x, &y, &child);
  return RECT{x, y, x + a.width, y + a.height};
}

class RealDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(TestDisplay()) << "Xvfb did not start"; }
};

TEST_F(RealDesktop, TrayIconTakesItsSizeAndItsMenuOpensWhollyOnTheWorkArea) {
  DesktopProgram wm(DesktopProgram::kWindowManager), tray(DesktopProgram::kTray);
  ASSERT_TRUE(wm.Running() && tray.Running()) << "openbox and trayer (scripts/setup)";
  ASSERT_TRUE(PumpUntil([] { return plat::ui::WorkArea().bottom < 600; })) << "the tray's strut";
  const RECT work = plat::ui::WorkArea();
  UiThread ui;
  HWND owner = nullptr;
  POINT clicked{};
  ui.Call([&] {
    owner = Plain({40, 40, 340, 240}, L"Zolvi网数据上传工具", nullptr, WS_POPUP | WS_VISIBLE,
                  [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                    if (m == kTrayMessage && l == WM_RBUTTONUP) {
                      HMENU menu = CreatePopupMenu();
                      AppendMenuW(menu, MF_STRING, 1, L"显示Zolvi网客户端");
                      AppendMenuW(menu, MF_STRING, 2, L"进入Zolvi网首页");
                      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
                      AppendMenuW(menu, MF_STRING, 3, L"退出");
                      GetCursorPos(&clicked);
                      TrackPopupMenu(menu, TPM_LEFTBUTTON, clicked.x, clicked.y, 0, h, nullptr);
                      DestroyMenu(menu);
                      return 0;
                    }
                    return DefWindowProcW(h, m, w, l);
                  });
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = owner;
    nid.uID = 1;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = kTrayMessage;
    nid.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wcsncpy(nid.szTip, kTip, 127);
    Shell_NotifyIconW(NIM_ADD, &nid);
  });
  // Docked by the tray, at the size its hints ask (toolkit trays give 1x1 without them).
  Window icon = 0;
  ASSERT_TRUE(PumpUntil([&] {
    icon = FindByProperty(DefaultRootWindow(TestDisplay()), "_NET_WM_NAME", plat::WideToUtf8(kTip));
    return icon && Viewable(icon) && RootRect(icon).right - RootRect(icon).left >= 16;
  })) << "the icon has its size in the tray";
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(TestDisplay(), icon, &hints, &supplied));
  EXPECT_TRUE(hints.flags & PMinSize);
  EXPECT_GE(hints.min_width, 16);
  // A right click on it as a user's: the menu opens above the point, on the work area.
  const RECT at = RootRect(icon);
  ClickScreen((at.left + at.right) / 2, (at.top + at.bottom) / 2, Button3);
  HWND menu = FindByClass(L"#32768");
  ASSERT_TRUE(menu);
  ASSERT_TRUE(WaitShown(menu));
  EXPECT_TRUE(SaveScreen("tray_menu_on_work_area.png"));
  RECT r;
  GetWindowRect(menu, &r);
  EXPECT_GE(r.left, work.left);
  EXPECT_GE(r.top, work.top);
  EXPECT_LE(r.right, work.right);
  EXPECT_LE(r.bottom, work.bottom);
  EXPECT_LE(r.bottom, clicked.y) << "flipped above the point";
  SendKey(XOf(menu), XK_Escape);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(menu); }));
  ui.Call([&] {
    NOTIFYICONDATAW nid{};
    nid.hWnd = owner;
    nid.uID = 1;
    Shell_NotifyIconW(NIM_DELETE, &nid);
  });
}

TEST_F(RealDesktop, ModalDialogStaysAboveItsOwnersOtherWindowsAndTakesAClickOnTheOwner) {
  DesktopProgram wm(DesktopProgram::kWindowManager);
  ASSERT_TRUE(wm.Running()) << "openbox (scripts/setup)";
  UiThread ui;
  HWND owner = nullptr, popup = nullptr, dialog = nullptr;
  ui.Call([&] {
    owner = Plain({60, 60, 560, 460}, L"Zolvi网数据上传工具", nullptr, WS_POPUP | WS_VISIBLE, nullptr,
                  RGB(200, 220, 255));
    // As the progress overlay: owned by the main window, shown when progress comes.
    popup = Plain({250, 230, 370, 270}, L"62%", owner, WS_POPUP, nullptr, RGB(255, 200, 120));
    dialog = Plain({150, 150, 470, 370}, L"健康工具箱", owner, WS_POPUP, nullptr, RGB(230, 255, 230));
  });
  Window ownerX = XOf(owner);
  ui.Post([&] { plat::ui::RunModal(dialog, owner, nullptr); });
  Window dialogX = XOf(dialog);
  ASSERT_TRUE(ownerX && dialogX);
  EXPECT_TRUE(PumpUntil([&] { return ActiveWindow() == dialogX; }));
  // Progress arrives while the dialog is open.
  ui.Call([&] { ShowWindow(popup, SW_SHOW); });
  Window popupX = XOf(popup);
  EXPECT_TRUE(PumpUntil([&] { return StackedAbove(dialogX, popupX) && StackedAbove(popupX, ownerX); }))
      << "the dialog above the popup shown after it";
  // A click on the disabled owner, where the dialog leaves it free, as a user's.
  ClickScreen(100, 420);
  EXPECT_TRUE(PumpUntil([&] { return ActiveWindow() == dialogX && StackedAbove(dialogX, popupX); }))
      << "the dialog, not its disabled owner, is active and in front";
  EXPECT_TRUE(WaitShown(dialog));
  EXPECT_TRUE(SaveScreen("modal_dialog_above_popup.png"));
  ui.Call([&] { EndDialog(dialog, IDOK); });
}

// The client's frame (a tool window around the main window, as its shadow) takes a click
// where it shows beside the main window: the window manager raises it, and the main window
// and the dialog it owns come back above it.
TEST_F(RealDesktop, AClickOnTheFrameLeavesTheWindowItSurroundsAndItsDialogAboveIt) {
  DesktopProgram wm(DesktopProgram::kWindowManager);
  ASSERT_TRUE(wm.Running()) << "openbox (scripts/setup)";
  UiThread ui;
  HWND frame = nullptr, main = nullptr, dialog = nullptr;
  ui.Call([&] {
    frame = Plain({50, 50, 550, 450}, L"Zolvi网数据上传工具", nullptr, WS_POPUP, nullptr, RGB(90, 90, 90));
    SetWindowLongPtrW(frame, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
    ShowWindow(frame, SW_SHOW);
    main = Plain({80, 80, 520, 420}, L"Zolvi网数据上传工具", frame, WS_POPUP | WS_VISIBLE, nullptr, RGB(200, 220, 255));
    dialog = Plain({200, 200, 400, 300}, L"提示", main, WS_POPUP | WS_VISIBLE, nullptr, RGB(230, 255, 230));
  });
  const Window frameX = XOf(frame), mainX = XOf(main), dialogX = XOf(dialog);
  ASSERT_TRUE(frameX && mainX && dialogX);
  auto inOrder = [&] { return StackedAbove(mainX, frameX) && StackedAbove(dialogX, mainX); };
  ASSERT_TRUE(PumpUntil(inOrder));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ui.Call([&] { SetForegroundWindow(main); });
    // Active on the display too, as a person sees it before the click: until the
    // program's activation has reached the server, a click could come before it.
    ASSERT_TRUE(PumpUntil([&] { return ActiveWindow() == mainX && GetForegroundWindow() == main; }));
    // The frame's margin, as a user's click.
    ClickScreen(60, 60 + 100 * round);
    // The manager has raised and focused it, and the program has heard of it.
    ASSERT_TRUE(PumpUntil([&] { return ActiveWindow() == frameX && GetForegroundWindow() == frame; }))
        << "the click reached the frame";
    EXPECT_TRUE(PumpUntil(inOrder)) << "the frame beneath the window it surrounds";
  }
  EXPECT_TRUE(SaveScreen("frame_clicked.png"));
}

TEST_F(RealDesktop, AnotherProgramsWindowBroughtForwardByTheDisabledWindowComesInFront) {
  DesktopProgram wm(DesktopProgram::kWindowManager);
  ASSERT_TRUE(wm.Running()) << "openbox (scripts/setup)";
  const char* helperTitle = "Zolvi网驱动安装助手";
  // The helper: another program, over part of the window it disabled.
  std::vector<std::string> args{XPROC_PEER, "window", helperTitle, "300", "150", "360", "240"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  setenv("DISPLAY", DisplayName().c_str(), 1);
  pid_t helper = 0;
  ASSERT_EQ(posix_spawn(&helper, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  Window helperX = 0;
  ASSERT_TRUE(PumpUntil([&] {
    helperX = FindByProperty(DefaultRootWindow(TestDisplay()), "_NET_WM_NAME", helperTitle);
    return helperX && Viewable(helperX) && FindWindowW(nullptr, plat::Utf8ToWide(helperTitle).c_str());
  }));
  UiThread ui;
  HWND main = nullptr;
  std::atomic<int> activations{0};
  ui.Call([&] {
    // As the client's main window: activated, it brings the helper forward.
    main = Plain({60, 60, 460, 360}, L"Zolvi网数据上传工具", nullptr, WS_POPUP | WS_VISIBLE,
                 [helperTitle, &activations](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                   if (m == WM_ACTIVATE && LOWORD(w) != WA_INACTIVE) {
                     ++activations;
                     if (HWND helper = FindWindowW(nullptr, plat::Utf8ToWide(helperTitle).c_str()))
                       SetForegroundWindow(helper);
                   }
                   return DefWindowProcW(h, m, w, l);
                 },
                 RGB(200, 220, 255));
  });
  Window mainX = XOf(main);
  ui.Call([&] { EnableWindow(main, FALSE); });
  // The user works in the helper, then clicks the dead window: the window manager raises
  // it, and the helper comes back in front.
  ClickScreen(620, 350);
  ASSERT_TRUE(PumpUntil([&] { return ActiveWindow() == helperX && StackedAbove(helperX, mainX); }));
  const int before = activations;
  ClickScreen(100, 100);
  ASSERT_TRUE(PumpUntil([&] { return activations > before; })) << "the click activated the window again";
  EXPECT_TRUE(PumpUntil([&] { return StackedAbove(helperX, mainX) && ActiveWindow() == helperX; }));
  EXPECT_TRUE(SaveScreen("helper_in_front_of_disabled_window.png"));
  kill(helper, SIGTERM);
  waitpid(helper, nullptr, 0);
}

TEST_F(RealDesktop, AWindowResizedWhileMinimisedIsPaintedWholeWhenRestored) {
  DesktopProgram wm(DesktopProgram::kWindowManager);
  ASSERT_TRUE(wm.Running()) << "openbox (scripts/setup)";
  UiThread ui;
  HWND h = nullptr;
  const COLORREF colour = RGB(120, 180, 255);
  ui.Call([&] { h = Plain({100, 100, 500, 400}, L"Zolvi网数据上传工具", nullptr, WS_POPUP | WS_VISIBLE, nullptr, colour); });
  Window x = XOf(h);
  ASSERT_TRUE(WaitShown(h));
  // As the client's close button does: the window shrinks step by step (painted small),
  // is minimised, and takes its full size again without being drawn.
  ui.Call([&] { MoveWindow(h, 100, 100, 30, 5, TRUE); });
  ASSERT_TRUE(automation::WaitIdle(h));
  ui.Call([&] {
    ShowWindow(h, SW_MINIMIZE);
    MoveWindow(h, 100, 100, 400, 300, FALSE);
  });
  ASSERT_TRUE(PumpUntil([&] {
    auto state = Longs(x, AtomOf("WM_STATE"));
    return !state.empty() && state[0] == IconicState;
  }));
  // Back from the task bar.
  x11test::RestoreFromTaskBar(x);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(x) && !IsIconic(h); }));
  ASSERT_TRUE(WaitShown(h));
  EXPECT_TRUE(SaveScreen("restored_window_painted_whole.png"));
  cairo_surface_t* shown = Grab(x);
  ASSERT_TRUE(shown);
  const std::uint32_t want = 0xFF000000u | (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
  int unpainted = 0;
  for (int py = 50; py < 300; py += 10)
    for (int px = 50; px < 400; px += 10)
      if ((py < 130 || py > 170) && !Near(PixelAt(shown, px, py), want)) ++unpainted;  // the title's band aside
  cairo_surface_destroy(shown);
  EXPECT_EQ(unpainted, 0);
}

// A window that shrinks step by step to nothing, as the client's close button has it, and
// takes its full size again before the window manager has answered the steps (a loaded
// machine; here the manager is stopped meanwhile). The X server keeps the last steps 1
// pixel high or wide: their late answers are the echoes of our own steps, not resizes by
// the user, and the window keeps its full size.
TEST_F(RealDesktop, AWindowShrunkToNothingKeepsTheSizeItTookAgainBeforeTheAnswers) {
  DesktopProgram wm(DesktopProgram::kWindowManager);
  ASSERT_TRUE(wm.Running()) << "openbox (scripts/setup)";
  UiThread ui;
  HWND h = nullptr;
  std::atomic<int> closes{0};
  const RECT full{100, 100, 500, 400};
  ui.Call([&] {
    h = Plain(full, L"Zolvi网数据上传工具", nullptr, WS_POPUP | WS_VISIBLE, [&closes](HWND w, UINT m, WPARAM wp, LPARAM l) {
      if (m == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_CLOSE) {
        ++closes;
        return LRESULT{0};
      }
      return DefWindowProcW(w, m, wp, l);
    });
  });
  const Window x = XOf(h);
  ASSERT_TRUE(WaitShown(h));

  ASSERT_EQ(kill(wm.Pid(), SIGSTOP), 0);
  auto move = [&](const RECT& r) {
    ui.Call([&] { MoveWindow(h, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE); });
    return automation::WaitIdle(h);
  };
  RECT r = full;
  bool moved = true;
  while (r.bottom > r.top) {
    r.top += 13;
    r.bottom = std::max(r.bottom - 13, r.top);
    moved = move(r) && moved;
  }
  while (r.right > r.left) {
    r.left += 24;
    r.right = std::max(r.right - 24, r.left);
    moved = move(r) && moved;
  }
  moved = move(full) && moved;
  ASSERT_EQ(kill(wm.Pid(), SIGCONT), 0);
  ASSERT_TRUE(moved);

  // The manager has answered every step once it has done what is asked after them.
  AskWindowManagerForState(x, "_NET_WM_STATE_ABOVE");
  ASSERT_TRUE(PumpUntil([&] {
    for (long atom : Longs(x, AtomOf("_NET_WM_STATE")))
      if (static_cast<Atom>(atom) == AtomOf("_NET_WM_STATE_ABOVE")) return true;
    return false;
  }));
  // And the window has taken every answer once it has what comes after them (a close of
  // the window manager's, which this window declines).
  CloseFromWindowManager(x);
  ASSERT_TRUE(PumpUntil([&] { return closes.load() > 0; }));
  ASSERT_TRUE(automation::WaitIdle(h));

  RECT model;
  GetWindowRect(h, &model);
  EXPECT_TRUE(EqualRect(&model, &full)) << model.right - model.left << "x" << model.bottom - model.top;
  EXPECT_TRUE(PumpUntil([&] {
    XWindowAttributes a{};
    return XGetWindowAttributes(TestDisplay(), x, &a) && a.width == 400 && a.height == 300;
  }));
  ui.Call([&] { DestroyWindow(h); });
}

TEST_F(RealDesktop, WindowOpensWhereItWasPutWhenItsFrameComesLate) {
  // The order that put a notice at the screen's corner: the manager frames the window at
  // the corner and moves the frame to its place only after the window has been shown.
  // Until then the window keeps the place it was given, also where the manager holds the
  // server while it frames the window (the corner was taken for a move the user made,
  // and the frame's placement for the echo of the window's own).
  for (const bool grabbing : {false, true}) {
    SCOPED_TRACE(grabbing ? "framed under a server grab" : "framed");
    FramingWindowManager wm(grabbing);
    ASSERT_TRUE(wm.Start());
    ASSERT_TRUE(PumpUntil([] { return XGetSelectionOwner(TestDisplay(), AtomOf("WM_S0")) != 0; }));
    UiThread ui;
    HWND owner = nullptr, notice = nullptr;
    const RECT centred{250, 225, 550, 375};
    ui.Call([&] {
      owner = Plain({200, 150, 600, 450}, L"设置");
      // As a dialog: made at the corner, centred over its owner, then shown.
      notice = Plain({0, 0, 300, 150}, L"提示", owner, WS_POPUP);
      MoveWindow(notice, centred.left, centred.top, 300, 150, TRUE);
      ShowWindow(notice, SW_SHOW);
    });
    Window noticeX = 0;
    ASSERT_TRUE(PumpUntil([&] {
      noticeX = plat::ui::x11::XWindowOf(notice);
      auto framed = wm.Framed();
      return noticeX && std::find(framed.begin(), framed.end(), noticeX) != framed.end();
    }));
    // Shown in its frame at the corner: everything the manager did so far has reached the
    // window (the picture comes after the frame's events).
    ASSERT_TRUE(WaitShown(notice));
    RECT model;
    GetWindowRect(notice, &model);
    EXPECT_TRUE(EqualRect(&model, &centred)) << "before the frame's placement: " << model.left << "," << model.top;
    wm.Place(noticeX);
    ASSERT_TRUE(PumpUntil([&] {
      const RECT shown = RootRect(noticeX);
      return EqualRect(&shown, &centred) != FALSE;
    }));
    GetWindowRect(notice, &model);
    EXPECT_TRUE(EqualRect(&model, &centred)) << model.left << "," << model.top;
    ui.Call([&] {
      DestroyWindow(notice);
      DestroyWindow(owner);
    });
    wm.Stop();
  }
}

TEST_F(RealDesktop, AManagersWordOlderThanTheWindowsMoveDoesNotTakeItBack) {
  // The manager tells where it had the window (a synthetic ConfigureNotify) after the
  // program moved it, before the server did the move: that word is overtaken by the move.
  FakeWindowManager wm;
  ASSERT_TRUE(wm.Start());
  ASSERT_TRUE(PumpUntil([] { return XGetSelectionOwner(TestDisplay(), AtomOf("WM_S0")) != 0; }));
  UiThread ui;
  HWND h = nullptr;
  ui.Call([&] { h = Plain({100, 100, 400, 300}, L"设置"); });
  ASSERT_TRUE(WaitShown(h));
  const Window x = plat::ui::x11::XWindowOf(h);
  ASSERT_TRUE(x);
  const RECT moved{300, 200, 600, 400};
  XGrabServer(TestDisplay());
  XSync(TestDisplay(), False);
  // A move changes no picture: the window goes to the display within the call.
  ui.Call([&] { MoveWindow(h, moved.left, moved.top, 300, 200, FALSE); });
  XEvent n{};
  n.xconfigure.type = ConfigureNotify;
  n.xconfigure.event = x;
  n.xconfigure.window = x;
  n.xconfigure.x = 40;
  n.xconfigure.y = 60;
  n.xconfigure.width = 300;
  n.xconfigure.height = 200;
  XSendEvent(TestDisplay(), x, False, StructureNotifyMask, &n);
  XUngrabServer(TestDisplay());
  XSync(TestDisplay(), False);
  EXPECT_TRUE(PumpUntil([&] {
    const RECT shown = RootRect(x);
    RECT model;
    GetWindowRect(h, &model);
    return EqualRect(&shown, &moved) && EqualRect(&model, &moved);
  }));
  RECT model;
  GetWindowRect(h, &model);
  EXPECT_TRUE(EqualRect(&model, &moved)) << model.left << "," << model.top;
  ui.Call([&] { DestroyWindow(h); });
  wm.Stop();
}

using testing_support::RunSeed;

// The openbox processes of a test, as a session has them: started, one replacing the one
// that runs (--replace), or ended; none waits for the manager to be ready.
class Managers {
 public:
  ~Managers() {
    if (current_) End();
  }
  bool Running() const { return current_ != 0; }
  void Start(bool replacing) {
    // Said by this one once it manages the screen.
    XDeleteProperty(TestDisplay(), DefaultRootWindow(TestDisplay()), AtomOf("_NET_SUPPORTING_WM_CHECK"));
    XSync(TestDisplay(), False);
    if (current_) replaced_.push_back(current_);
    current_ = desktop::StartOn(desktop::Program::kWindowManager, DisplayName(),
                                replacing ? std::vector<std::string>{"--replace"} : std::vector<std::string>{});
  }
  void End() {
    kill(current_, SIGTERM);
    waitpid(current_, nullptr, 0);
    current_ = 0;
  }
  // Once the one that runs manages the screen, or none holds it, and those it replaced
  // have gone.
  bool Settled() {
    Display* d = TestDisplay();
    const Atom selection = AtomOf("WM_S0");
    return PumpUntil([&] {
      std::erase_if(replaced_, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == pid; });
      if (!replaced_.empty()) return false;
      if (!current_) return XGetSelectionOwner(d, selection) == 0;
      return XGetSelectionOwner(d, selection) != 0 &&
             !Longs(DefaultRootWindow(d), AtomOf("_NET_SUPPORTING_WM_CHECK")).empty();
    });
  }

 private:
  pid_t current_ = 0;
  std::vector<pid_t> replaced_;
};

bool Managed(Window xid) {
  for (long w : Longs(DefaultRootWindow(TestDisplay()), AtomOf("_NET_CLIENT_LIST")))
    if (static_cast<Window>(w) == xid) return true;
  return false;
}

Window ParentOf(Window xid) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(TestDisplay(), xid, &root, &parent, &children, &count)) return 0;
  if (children) XFree(children);
  return parent;
}

// A session's window manager starts, is replaced (a desktop's restart) or ends around a
// window's map, a little before or after it (moments drawn from the run's seed;
// TRELM_SEED replays a run): the window is shown and painted every time, managed where a
// manager runs, and on the screen itself where none does. The window is a new one or one
// hidden and shown again.
TEST_F(RealDesktop, AWindowIsShownAndPaintedWhateverTheManagerDoesAroundItsMap) {
  const std::uint64_t seed = RunSeed();
  std::mt19937_64 draw(seed);
  constexpr int kRounds = 16;
  Managers managers;
  UiThread ui;
  HWND h = nullptr;
  Window x = 0;
  for (int round = 0; round < kRounds; ++round) {
    enum Change { kStart, kReplace, kEnd };
    const Change change = !managers.Running() ? kStart : draw() % 2 ? kReplace : kEnd;
    const bool fresh = !h || draw() % 2;
    // Milliseconds of real time from the change to the map (negative: the map first).
    const int lead = static_cast<int>(draw() % 81) - 40;
    static const char* const kChanges[] = {"started", "replaced", "ended"};
    SCOPED_TRACE("seed " + std::to_string(seed) + " (TRELM_SEED replays it), round " + std::to_string(round) +
                 ": the manager " + kChanges[change] + " " + std::to_string(std::abs(lead)) + " ms " +
                 (lead >= 0 ? "before" : "after") + " the map of a " + (fresh ? "new window" : "window shown again"));
    if (fresh) {
      if (h) ui.Call([&] { DestroyWindow(h); });
      ui.Call([&] { h = Plain({100 + 10 * round, 80, 460 + 10 * round, 320}, L"设置", nullptr, WS_POPUP); });
    } else {
      ui.Call([&] { ShowWindow(h, SW_HIDE); });
      ASSERT_TRUE(PumpUntil([&] { return !Viewable(x) && !Managed(x) && ParentOf(x) == DefaultRootWindow(TestDisplay()); }));
    }
    auto act = [&] {
      if (change == kEnd) managers.End();
      else managers.Start(change == kReplace);
    };
    auto map = [&] { ui.Call([&] { ShowWindow(h, SW_SHOW); }); };
    const auto apart = std::chrono::milliseconds(std::abs(lead));
    if (lead >= 0) {
      act();
      std::this_thread::sleep_for(apart);
      map();
    } else {
      map();
      std::this_thread::sleep_for(apart);
      act();
    }
    ASSERT_TRUE(managers.Settled()) << "openbox (scripts/setup)";
    ASSERT_TRUE(WaitShown(h));
    x = plat::ui::x11::XWindowOf(h);
    const bool managed = PumpUntil([&] {
      return Viewable(x) && (managers.Running() ? Managed(x) : ParentOf(x) == DefaultRootWindow(TestDisplay()));
    });
    if (!managed) PrintMappingRecord();
    ASSERT_TRUE(managed);
  }
  ui.Call([&] { DestroyWindow(h); });
}

TEST_F(RealDesktop, EveryWindowNamesItsClassAndItsTitleAsTextProperties) {
  struct {
    const wchar_t* title;
    const char* encoding;  // the type of WM_NAME
  } cases[] = {{L"Zolvi网数据上传工具", "COMPOUND_TEXT"}, {L"Zolvi Update", "STRING"}};
  for (auto& c : cases) {
    SCOPED_TRACE(plat::WideToUtf8(c.title));
    HWND h = Plain({20, 20, 220, 120}, c.title);
    Window xid = XOf(h);
    ASSERT_TRUE(xid);
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(TestDisplay(), xid, &hint));
    EXPECT_STREQ(hint.res_class, "trelm") << "the desktop entry's (trelm.desktop)";
    EXPECT_STREQ(hint.res_name, program_invocation_short_name);
    XFree(hint.res_name);
    XFree(hint.res_class);
    XTextProperty name{};
    ASSERT_TRUE(XGetWMName(TestDisplay(), xid, &name));
    char* encoding = XGetAtomName(TestDisplay(), name.encoding);
    EXPECT_STREQ(encoding, c.encoding);
    XFree(encoding);
    char** list = nullptr;
    int count = 0;
    ASSERT_EQ(Xutf8TextPropertyToTextList(TestDisplay(), &name, &list, &count), Success);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::string(list[0]), plat::WideToUtf8(c.title));
    XFreeStringList(list);
    XFree(name.value);
    EXPECT_EQ(Bytes(xid, AtomOf("_NET_WM_NAME")), plat::WideToUtf8(c.title));
    DestroyWindow(h);
  }
}

// The client starts its helpers by their Windows names ("DriverAid.exe", "trelmUpdate.exe");
// a desktop knows a program by its file's name, without the ending.
TEST_F(RealDesktop, AProgramStartedByItsWindowsNameNamesItsInstanceAsItsFile) {
  const char* title = "Zolvi helper";
  setenv("DISPLAY", DisplayName().c_str(), 1);
  ASSERT_GT(WinExec((std::string("xproc_peer.exe window \"") + title + "\" 20 20 200 100").c_str(), SW_SHOW), 31u)
      << "as the client starts DriverAid.exe, beside the test's program";
  Window xid = 0;
  ASSERT_TRUE(PumpUntil([&] { return (xid = FindByProperty(DefaultRootWindow(TestDisplay()), "_NET_WM_NAME", title)); }));
  XClassHint hint{};
  ASSERT_TRUE(XGetClassHint(TestDisplay(), xid, &hint));
  EXPECT_STREQ(hint.res_name, "xproc_peer");
  EXPECT_STREQ(hint.res_class, "trelm");
  XFree(hint.res_name);
  XFree(hint.res_class);
  CloseFromWindowManager(xid);
  EXPECT_TRUE(PumpUntil([&] { return !FindByProperty(DefaultRootWindow(TestDisplay()), "_NET_WM_NAME", title); }));
}

}  // namespace
