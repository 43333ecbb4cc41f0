/*
 * Keeps a process-wide list of tray icons, changed only through Shell_NotifyIconW and read as a
 * copy through TrayIcons. Change finds an entry by owner and id and edits it under TrayLock; the
 * observer runs after the lock is released, and only when the change succeeded.
 */
#include "platform/shell/Tray.h"
#include "platform/win/Lock.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <mutex>

namespace {

plat::Lock& TrayLock() {
  static plat::Lock m;
  return m;
}
std::vector<plat::TrayIcon>& Icons() {
  static std::vector<plat::TrayIcon> icons;
  return icons;
}

// Atomic because it is set and read without TrayLock.
std::atomic<void (*)()> g_observer{nullptr};

void Apply(plat::TrayIcon& icon, const NOTIFYICONDATAW& d) {
  if (d.uFlags & NIF_MESSAGE) icon.callbackMessage = d.uCallbackMessage;
  if (d.uFlags & NIF_ICON) icon.icon = d.hIcon;
  // wcsnlen stops at 128, so a tip that fills szTip without a terminator is not read past its end.
  if (d.uFlags & NIF_TIP) icon.tip.assign(d.szTip, wcsnlen(d.szTip, 128));
}

bool Change(DWORD message, const NOTIFYICONDATAW& data) {
  std::lock_guard<plat::Lock> g(TrayLock());
  auto& icons = Icons();
  auto it = std::find_if(icons.begin(), icons.end(),
                         [&](const plat::TrayIcon& i) { return i.owner == data.hWnd && i.id == data.uID; });
  switch (message) {
    case NIM_ADD: {
      if (it != icons.end()) return false;
      // Fields whose flag is missing from uFlags keep these empty values.
      plat::TrayIcon icon{data.hWnd, data.uID, 0, nullptr, {}};
      Apply(icon, data);
      icons.push_back(icon);
      return true;
    }
    case NIM_MODIFY:
      if (it == icons.end()) return false;
      Apply(*it, data);
      return true;
    case NIM_DELETE:
      if (it == icons.end()) return false;
      icons.erase(it);
      return true;
    default: return false;
  }
}

}  // namespace

BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data) {
  if (!data || !Change(message, *data)) return FALSE;
  // Outside the lock: the observer reads the icons again.
  if (auto observer = g_observer.load()) observer();
  return TRUE;
}

namespace plat {
std::vector<TrayIcon> TrayIcons() {
  std::lock_guard<plat::Lock> g(TrayLock());
  return Icons();
}
void SetTrayObserver(void (*observer)()) { g_observer = observer; }
}  // namespace plat
