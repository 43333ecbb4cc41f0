#include "NoticeWatch.h"

#include <mutex>
#include <set>

#include "platform/ui/Dbt.h"
#include "platform/win/CodePage.h"

namespace variation {
namespace {

std::mutex g_lock;
NoticeWatch* g_watch = nullptr;  // under g_lock
HHOOK g_hook = nullptr;
HHOOK g_beforeHook = nullptr;
Timeline* g_timeline = nullptr;
shelltest::ScriptedMainDlg* g_main = nullptr;
int g_roadsAskedBefore = 0;  // at the start of the device change being handled
std::set<HWND> g_open;  // notices recorded as shown and not yet gone

// What a notice says: its text label, else every text its controls show.
std::string NoticeText(HWND notice) {
  HWND label = shelltest::at::FindControl(notice, 1015);
  std::wstring text = label ? shelltest::at::Text(label) : std::wstring();
  if (text.empty()) {
    EnumChildWindows(
        notice,
        [](HWND h, LPARAM lp) -> BOOL {
          const std::wstring part = shelltest::at::Text(h);
          auto* all = reinterpret_cast<std::wstring*>(lp);
          if (!part.empty()) *all += (all->empty() ? L"" : L" | ") + part;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
  }
  return plat::WideToUtf8(text);
}

}  // namespace

NoticeWatch::NoticeWatch(shelltest::ClientWindows& client, Timeline& timeline) : timeline_(timeline) {
  const DWORD uiThread = GetWindowThreadProcessId(client.MainHwnd(), nullptr);
  hook_ = SetWindowsHookExW(WH_CALLWNDPROCRET, Hook, nullptr, uiThread);
  beforeHook_ = SetWindowsHookExW(WH_CALLWNDPROC, BeforeHook, nullptr, uiThread);
  std::lock_guard guard(g_lock);
  g_watch = this;
  g_hook = hook_;
  g_beforeHook = beforeHook_;
  g_timeline = &timeline_;
  g_main = &client.Main();
  g_open.clear();
}

NoticeWatch::~NoticeWatch() {
  UnhookWindowsHookEx(hook_);
  UnhookWindowsHookEx(beforeHook_);
  std::lock_guard guard(g_lock);
  g_watch = nullptr;
  g_timeline = nullptr;
  g_main = nullptr;
}

// On the UI thread, before a window there handles a message.
LRESULT NoticeWatch::BeforeHook(int code, WPARAM wp, LPARAM lp) {
  const auto* call = reinterpret_cast<const CWPSTRUCT*>(lp);
  HHOOK next = nullptr;
  {
    std::lock_guard guard(g_lock);
    next = g_beforeHook;
    if (g_main && call->message == WM_DEVICECHANGE) g_roadsAskedBefore = g_main->m_iRoadsAsked;
  }
  return CallNextHookEx(next, code, wp, lp);
}

// On the UI thread, after each message a window there has handled.
LRESULT NoticeWatch::Hook(int code, WPARAM wp, LPARAM lp) {
  const auto* ret = reinterpret_cast<const CWPRETSTRUCT*>(lp);
  HHOOK next = nullptr;
  {
    std::lock_guard guard(g_lock);
    next = g_hook;
    if (g_timeline) {
      if (ret->message == WM_INITDIALOG && shelltest::at::Text(ret->hwnd) == L"提示") {
        g_open.insert(ret->hwnd);
        g_timeline->Add({Event::NoticeShown, 0, NoticeText(ret->hwnd), reinterpret_cast<std::uintptr_t>(ret->hwnd)});
      }
      if (ret->message == WM_DESTROY && g_open.erase(ret->hwnd))
        g_timeline->Add({Event::NoticeGone, 0, {}, reinterpret_cast<std::uintptr_t>(ret->hwnd)});
      // A device change that asked for a road: an arrival, or a removal that found
      // another device there.
      if (ret->message == WM_DEVICECHANGE && g_main && g_main->m_iRoadsAsked != g_roadsAskedBefore)
        g_timeline->Add({Event::Arrival});
    }
  }
  return CallNextHookEx(next, code, wp, lp);
}

}  // namespace variation
