#include "platform/shell/Tray.h"

#include <algorithm>
#include <cwchar>
#include <mutex>

namespace {

std::mutex& TrayLock() {
  static std::mutex m;
  return m;
}
std::vector<plat::TrayIcon>& Icons() {
  static std::vector<plat::TrayIcon> icons;
  return icons;
}

void Apply(plat::TrayIcon& icon, const NOTIFYICONDATAW& d) {
  if (d.uFlags & NIF_MESSAGE) icon.callbackMessage = d.uCallbackMessage;
  if (d.uFlags & NIF_ICON) icon.icon = d.hIcon;
  if (d.uFlags & NIF_TIP) icon.tip.assign(d.szTip, wcsnlen(d.szTip, 128));
}

}  // namespace

BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data) {
  if (!data) return FALSE;
  std::lock_guard<std::mutex> g(TrayLock());
  auto& icons = Icons();
  auto it = std::find_if(icons.begin(), icons.end(),
                         [&](const plat::TrayIcon& i) { return i.owner == data->hWnd && i.id == data->uID; });
  switch (message) {
    case NIM_ADD: {
      if (it != icons.end()) return FALSE;
      plat::TrayIcon icon{data->hWnd, data->uID, 0, nullptr, {}};
      Apply(icon, *data);
      icons.push_back(icon);
      return TRUE;
    }
    case NIM_MODIFY:
      if (it == icons.end()) return FALSE;
      Apply(*it, *data);
      return TRUE;
    case NIM_DELETE:
      if (it == icons.end()) return FALSE;
      icons.erase(it);
      return TRUE;
    default: return FALSE;
  }
}

namespace plat {
std::vector<TrayIcon> TrayIcons() {
  std::lock_guard<std::mutex> g(TrayLock());
  return Icons();
}
}  // namespace plat
