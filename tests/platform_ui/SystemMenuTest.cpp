// The system menu: the window's own copy of the standard items, what the program adds
// to it, and its opening by a right click on the caption or Alt+Space, the choice
// coming back as WM_SYSCOMMAND.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

#include "platform/ui/Automation.h"
#include "platform/ui/Menu.h"
#include "tests/platform_ui/UiTestSupport.h"

namespace at = plat::ui::automation;

namespace {

constexpr UINT kAbout = 16;
constexpr int kBand = 40;  // the top band the window drags by

std::vector<UINT> ItemIds(HMENU menu) {
  std::vector<UINT> ids;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) ids.push_back(GetMenuItemID(menu, i));
  return ids;
}

// A borderless window dragged by its top band, as the helper programs' dialogs are,
// that keeps the system commands it receives.
struct BandWindow {
  std::vector<WPARAM> commands;
  HWND hwnd = uitest::MakeWindow(
      [this](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg == WM_NCHITTEST) {
          POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
          ScreenToClient(h, &p);
          return p.y < kBand ? HTCAPTION : HTCLIENT;
        }
        if (msg == WM_SYSCOMMAND && (wp & 0xFFF0) == kAbout) {
          commands.push_back(wp);
          return 0;
        }
        return DefWindowProcW(h, msg, wp, lp);
      },
      WS_POPUP | WS_VISIBLE | WS_SYSMENU | WS_MINIMIZEBOX, RECT{100, 100, 500, 300});
  ~BandWindow() { DestroyWindow(hwnd); }
};

// Waits on another thread for the menu window; when it comes, `act` runs on it. True
// when a menu opened.
HANDLE WatchForMenu(int waitMs, std::atomic<bool>& opened, std::function<void(HWND)> act) {
  return uitest::WatchForMenu(waitMs, [&opened, act](HWND win) {
    opened = true;
    act(win);
  });
}

void Finish(HANDLE watcher) {
  WaitForSingleObject(watcher, 20000);
  CloseHandle(watcher);
  uitest::Pump();  // the posted choice
}

}  // namespace

TEST(SystemMenu, IsTheWindowsOwnCopyUntilReverted) {
  BandWindow w;
  HMENU menu = GetSystemMenu(w.hwnd, FALSE);
  ASSERT_TRUE(IsMenu(menu));
  const std::vector<UINT> standard{SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, 0, SC_CLOSE};
  EXPECT_EQ(ItemIds(menu), standard);
  EXPECT_EQ(GetSystemMenu(w.hwnd, FALSE), menu);
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kAbout, L"关于 DriverAid(&A)...");
  EXPECT_EQ(GetMenuItemCount(GetSystemMenu(w.hwnd, FALSE)), 9);

  EXPECT_EQ(GetSystemMenu(w.hwnd, TRUE), nullptr);
  EXPECT_FALSE(IsMenu(menu));
  HMENU fresh = GetSystemMenu(w.hwnd, FALSE);
  EXPECT_EQ(ItemIds(fresh), standard);
  DestroyWindow(w.hwnd);
  EXPECT_FALSE(IsMenu(fresh));
  EXPECT_EQ(GetSystemMenu(w.hwnd, FALSE), nullptr);
}

TEST(SystemMenu, OpensByRightClickOnTheCaptionOrAltSpace) {
  struct Case {
    const char* name;
    std::function<void(HWND)> open;
  };
  const Case cases[] = {
      {"right click on the caption",
       [](HWND h) {
         at::MouseDown(h, POINT{200, 10}, true);
         at::MouseUp(h, POINT{200, 10}, true);
       }},
      {"Alt+Space", [](HWND h) { at::KeyWith(h, VK_MENU, VK_SPACE); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BandWindow w;
    HMENU menu = GetSystemMenu(w.hwnd, FALSE);
    AppendMenuW(menu, MF_STRING, kAbout, L"关于 DriverAid(&A)...");
    std::atomic<bool> opened{false};
    UINT minimise = 0, maximise = 0;
    HANDLE watcher = WatchForMenu(20000, opened, [&](HWND win) {
      // The states follow the window's style while the menu is open.
      minimise = GetMenuState(menu, SC_MINIMIZE, MF_BYCOMMAND);
      maximise = GetMenuState(menu, SC_MAXIMIZE, MF_BYCOMMAND);
      at::Type(win, L"a");
    });
    c.open(w.hwnd);
    uitest::Pump();
    Finish(watcher);
    EXPECT_TRUE(opened);
    EXPECT_EQ(w.commands, std::vector<WPARAM>{kAbout});
    EXPECT_FALSE(minimise & MF_GRAYED);
    EXPECT_TRUE(maximise & MF_GRAYED);
  }
}

TEST(SystemMenu, StaysClosedForTheClientAreaAndWithoutTheSystemMenuStyle) {
  BandWindow w;
  BandWindow plain;
  SetWindowLongPtrW(plain.hwnd, GWL_STYLE, WS_POPUP | WS_VISIBLE);
  struct Case {
    const char* name;
    HWND hwnd;
    POINT at;
  } cases[] = {{"client area", w.hwnd, POINT{200, 100}}, {"no WS_SYSMENU", plain.hwnd, POINT{200, 10}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> opened{false};
    HANDLE watcher = WatchForMenu(500, opened, [](HWND win) { at::Key(win, VK_ESCAPE); });
    at::MouseDown(c.hwnd, c.at, true);
    at::MouseUp(c.hwnd, c.at, true);
    uitest::Pump();
    Finish(watcher);
    EXPECT_FALSE(opened);
  }
  EXPECT_TRUE(w.commands.empty());
}
