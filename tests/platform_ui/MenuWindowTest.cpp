// The menu window as TrackPopupMenu opens it: as tall as its rows inside its frame, also
// when a program takes the frame off (as the client's pull-down menu does), and its
// texts in the desktop's menu face with the letters of a Latin word evenly set.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Automation.h"
#include "platform/ui/Menu.h"
#include "tests/platform_ui/UiTestSupport.h"

namespace at = plat::ui::automation;

namespace {

constexpr UINT kRowHeight = 30;
constexpr int kRows = 5;

// What a program that draws its menus flat does to their windows: no border, and the
// frame's width and height taken off the size asked for.
WNDPROC g_flatPrevious = nullptr;
HHOOK g_flatHook = nullptr;

LRESULT FlatMenuProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CREATE) {
    const LRESULT r = CallWindowProcW(g_flatPrevious, h, msg, wp, lp);
    SetWindowLongPtrW(h, GWL_STYLE, GetWindowLongPtrW(h, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_BORDER));
    SetWindowLongPtrW(h, GWL_EXSTYLE, GetWindowLongPtrW(h, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_DLGMODALFRAME));
    return r;
  }
  if (msg == WM_WINDOWPOSCHANGING) {
    auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
    if (!(pos->flags & SWP_NOSIZE)) {
      pos->cx -= 2 * GetSystemMetrics(SM_CXBORDER) + 4;
      pos->cy -= 2 * GetSystemMetrics(SM_CYBORDER) + 4;
    }
  }
  return CallWindowProcW(g_flatPrevious, h, msg, wp, lp);
}

LRESULT FlatHook(int code, WPARAM wp, LPARAM lp) {
  const auto* call = reinterpret_cast<const CWPSTRUCT*>(lp);
  if (code == HC_ACTION && call->message == WM_CREATE) {
    wchar_t cls[16] = {};
    GetClassNameW(call->hwnd, cls, 16);
    if (std::wstring(cls) == L"#32768")
      g_flatPrevious = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(call->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FlatMenuProc)));
  }
  return CallNextHookEx(g_flatHook, code, wp, lp);
}

// Opens `menu` from `owner` and runs `look` on another thread with the open menu window,
// which it then closes.
void WhileOpen(HWND owner, HMENU menu, const std::function<void(HWND)>& look) {
  std::atomic<bool> opened{false};
  HANDLE watcher = uitest::WatchForMenu(20000, [&](HWND win) {
    opened = true;
    look(win);
    at::Key(win, VK_ESCAPE);
  });
  TrackPopupMenu(menu, TPM_RETURNCMD, 200, 200, 0, owner, nullptr);
  WaitForSingleObject(watcher, 20000);
  CloseHandle(watcher);
  EXPECT_TRUE(opened);
}

}  // namespace

TEST(MenuWindow, IsAsTallAsItsRowsWithItsFrameOrWithout) {
  HWND owner = uitest::MakeWindow([](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_MEASUREITEM) {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      mis->itemWidth = 120;
      mis->itemHeight = kRowHeight;
      return TRUE;
    }
    if (msg == WM_DRAWITEM) return TRUE;
    return DefWindowProcW(h, msg, wp, lp);
  });
  HMENU menu = CreatePopupMenu();
  for (int i = 0; i < kRows; ++i) AppendMenuW(menu, MF_OWNERDRAW, static_cast<UINT_PTR>(100 + i), nullptr);
  struct Case {
    const char* name;
    bool flat;
    int frame;  // on each side
  };
  for (const Case& c : {Case{"with its frame", false, 3}, Case{"frame taken off", true, 0}}) {
    SCOPED_TRACE(c.name);
    if (c.flat) g_flatHook = SetWindowsHookExW(WH_CALLWNDPROC, &FlatHook, nullptr, GetCurrentThreadId());
    RECT window{}, client{};
    WhileOpen(owner, menu, [&](HWND win) {
      GetWindowRect(win, &window);
      GetClientRect(win, &client);
    });
    if (c.flat) UnhookWindowsHookEx(g_flatHook);
    EXPECT_EQ(client.bottom - client.top, kRows * static_cast<int>(kRowHeight)) << "every row whole";
    EXPECT_EQ(window.bottom - window.top, kRows * static_cast<int>(kRowHeight) + 2 * c.frame);
    EXPECT_EQ(window.right - window.left, 120 + 2 * c.frame);
  }
  DestroyMenu(menu);
  DestroyWindow(owner);
}

TEST(MenuWindow, ALatinWordInAMenuKeepsItsLettersTogether) {
  HWND owner = uitest::MakeWindow([](HWND h, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(h, msg, wp, lp); });
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 1, L"Zolvi");
  // Columns of ink across the word, from its first to its last.
  std::vector<bool> ink;
  WhileOpen(owner, menu, [&](HWND win) {
    at::SavePng(win, uitest::OutputPath("menu_latin_word.png"));
    at::Snapshot shot(win);
    for (int x = 0; x < shot.Width(); ++x) {
      bool any = false;
      for (int y = 0; y < shot.Height(); ++y) {
        const at::Pixel p = shot.At(x, y);
        any = any || (p.r < 110 && p.g < 110 && p.b < 110 && x > 8 && x < shot.Width() - 8 && y > 3 && y < shot.Height() - 3);
      }
      ink.push_back(any);
    }
  });
  const auto first = std::find(ink.begin(), ink.end(), true);
  const auto last = std::find(ink.rbegin(), ink.rend(), true).base();
  ASSERT_LT(first, last);
  int widestGap = 0;
  for (auto it = first, gapStart = first; it != last; ++it) {
    if (*it) gapStart = it + 1;
    else widestGap = std::max(widestGap, static_cast<int>(it - gapStart + 1));
  }
  EXPECT_LE(widestGap, 2) << "no letter set apart from the next";
  DestroyMenu(menu);
  DestroyWindow(owner);
}
