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
Timeline* g_timeline = nullptr;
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
  hook_ = SetWindowsHookExW(WH_CALLWNDPROCRET, Hook, nullptr, GetWindowThreadProcessId(client.MainHwnd(), nullptr));
  std::lock_guard guard(g_lock);
  g_watch = this;
  g_hook = hook_;
  g_timeline = &timeline_;
  g_open.clear();
}

NoticeWatch::~NoticeWatch() {
  UnhookWindowsHookEx(hook_);
  std::lock_guard guard(g_lock);
  g_watch = nullptr;
  g_timeline = nullptr;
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
      if (ret->message == WM_DEVICECHANGE && ret->wParam == DBT_DEVICEARRIVAL) g_timeline->Add({Event::Arrival});
    }
  }
  return CallNextHookEx(next, code, wp, lp);
}

}  // namespace variation
