#pragma once
// The notification area: Shell_NotifyIconW keeps the program's icons in a process-wide
// model (owner window, id, callback message, icon, tip) that a presenter or a test reads.
#include <string>
#include <vector>

#include "platform/win/Types.h"

#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002
#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004

struct NOTIFYICONDATAW {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  WCHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  WCHAR szInfo[256];
  UINT uVersion;
  WCHAR szInfoTitle[64];
  DWORD dwInfoFlags;
};
typedef NOTIFYICONDATAW* PNOTIFYICONDATAW;

// Adds, changes or removes an icon (keyed by window and id); FALSE when NIM_ADD finds the
// icon present, or NIM_MODIFY/NIM_DELETE find it missing.
BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data);
#define Shell_NotifyIcon Shell_NotifyIconW

namespace plat {
struct TrayIcon {
  HWND owner;
  UINT id;
  UINT callbackMessage;
  HICON icon;
  std::wstring tip;
};
std::vector<TrayIcon> TrayIcons();  // the icons shown now, in the order they were added
// Called on the changing thread after every change of the icons (a presenter that shows
// them on a display); null to stop.
void SetTrayObserver(void (*observer)());
}  // namespace plat
