/*
 * Keeps one NOTIFYICONDATAW for the icon's whole life and sends it to the shell to add, modify or
 * delete the icon. ChangeIcon must supply an icon before ShowIcon has any effect; changes made
 * while hidden are stored and used when it is shown.
 */
#include "SimpleTray.h"

#include <cwchar>

#include "platform/ui/AfxApp.h"

CSimpleTray::CSimpleTray() : m_nid{} { m_nid.cbSize = sizeof m_nid; }

CSimpleTray::~CSimpleTray() {
  if (!m_bShown) return;
  m_nid.uFlags = 0;
  Shell_NotifyIconW(NIM_DELETE, &m_nid);
  m_bShown = 0;
}

void CSimpleTray::CopyTip() {
  // The tip field holds 127 characters and its terminator.
  constexpr size_t kTip = sizeof m_nid.szTip / sizeof m_nid.szTip[0];
  std::wcsncpy(m_nid.szTip, m_strTip.GetString(), kTip - 1);
  m_nid.szTip[kTip - 1] = 0;
}

void CSimpleTray::ShowIcon() {
  if (!m_hIcon || m_bShown) return;
  CWnd* main = AfxGetMainWnd();
  m_nid.hWnd = main ? main->m_hWnd : nullptr;
  m_nid.uID = kIconId;
  m_nid.uCallbackMessage = kCallbackMessage;
  m_nid.hIcon = m_hIcon;
  CopyTip();
  // Flags name the fields the shell reads, so each call sets its own.
  m_nid.uFlags = NIF_TIP | NIF_ICON | NIF_MESSAGE;
  Shell_NotifyIconW(NIM_ADD, &m_nid);
  m_bShown = 1;
}

void CSimpleTray::ChangeIcon(HICON icon) {
  if (!icon) return;
  m_hIcon = icon;
  if (!m_bShown) return;
  m_nid.hIcon = icon;
  m_nid.uFlags = NIF_ICON;
  Shell_NotifyIconW(NIM_MODIFY, &m_nid);
}

void CSimpleTray::ChangeTooltip(LPCWSTR text) {
  m_strTip = text ? text : L"";
  if (!m_bShown) return;
  CopyTip();
  m_nid.uFlags = NIF_TIP;
  Shell_NotifyIconW(NIM_MODIFY, &m_nid);
}
