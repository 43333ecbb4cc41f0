#pragma once
// The client's notification-area icon: shown once, icon and tip changeable at any time,
// removed when the holder goes.
#include "platform/shell/Tray.h"
#include "platform/win/Windows.h"

class CSimpleTray {
 public:
  CSimpleTray();
  ~CSimpleTray();
  CSimpleTray(const CSimpleTray&) = delete;
  CSimpleTray& operator=(const CSimpleTray&) = delete;

  void ShowIcon();
  void ChangeIcon(HICON icon);
  void ChangeTooltip(LPCWSTR text);
  bool IsShown() const { return m_bShown != 0; }

  static constexpr UINT kIconId = 100;
  static constexpr UINT kCallbackMessage = 0x8001;  // WM_APP + 1

 private:
  void CopyTip();

  int m_bShown = 0;
  HICON m_hIcon = nullptr;
  NOTIFYICONDATAW m_nid;
  CString m_strTip;
};
