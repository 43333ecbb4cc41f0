/*
 * Gives menu handles an object with inline calls that forward m_hMenu to Win32. Creating and
 * loading go through Attach, which makes the object the permanent wrapper that FromHandle finds
 * for that handle. The destructor destroys the menu unless Detach released it first.
 */
#pragma once
// CMenu: an owned HMENU with the menu calls; owner-drawn menus override DrawItem and
// MeasureItem, which their owner window's WM_DRAWITEM and WM_MEASUREITEM reach.
#include "platform/gdi/AfxGdi.h"
#include "platform/ui/Menu.h"

class CWnd;

class CMenu {
 public:
  CMenu() = default;
  virtual ~CMenu();
  // Two objects holding one handle would both destroy it.
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;
  HMENU m_hMenu = nullptr;
  operator HMENU() const { return m_hMenu; }
  HMENU GetSafeHmenu() const { return m_hMenu; }

  static CMenu* FromHandle(HMENU menu);           // permanent or temporary wrapper
  static CMenu* FromHandlePermanent(HMENU menu);  // the object attached to it, or null
  // The permanent menu that holds an item with this command (for WM_MEASUREITEM).
  static CMenu* FindOwnerOfItem(UINT id);
  // Takes ownership. A null handle is refused, which is how a failed create or load below comes
  // back as FALSE.
  BOOL Attach(HMENU menu);
  // After this the caller owns the handle and must destroy it.
  HMENU Detach();

  BOOL CreateMenu() { return Attach(::CreateMenu()); }
  BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
  BOOL LoadMenu(UINT id) { return Attach(::LoadMenuW(nullptr, MAKEINTRESOURCEW(id))); }
  BOOL LoadMenu(LPCWSTR name) { return Attach(::LoadMenuW(nullptr, name)); }
  BOOL DestroyMenu();

  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCWSTR item = nullptr) { return ::AppendMenuW(m_hMenu, flags, id, item); }
  BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id = 0, LPCWSTR item = nullptr) {
    return ::InsertMenuW(m_hMenu, position, flags, id, item);
  }
  BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR id = 0, LPCWSTR item = nullptr) {
    return ::ModifyMenuW(m_hMenu, position, flags, id, item);
  }
  // Also destroys a submenu opened by the item, whereas RemoveMenu only unhooks it and leaves its
  // handle usable.
  BOOL DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
  BOOL RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
  // A failed count of -1 comes out as 4294967295, so check for it before looping.
  UINT GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
  UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
  // Null when the item opens no submenu. The wrapper belongs to the map or to its attached owner,
  // so callers must not delete it.
  CMenu* GetSubMenu(int position) const { return FromHandle(::GetSubMenu(m_hMenu, position)); }
  int GetMenuString(UINT item, LPWSTR buffer, int size, UINT flags) const {
    return ::GetMenuStringW(m_hMenu, item, buffer, size, flags);
  }
  int GetMenuString(UINT item, CString& out, UINT flags) const;
  UINT GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
  UINT CheckMenuItem(UINT item, UINT check) { return ::CheckMenuItem(m_hMenu, item, check); }
  UINT EnableMenuItem(UINT item, UINT enable) { return static_cast<UINT>(::EnableMenuItem(m_hMenu, item, enable)); }
  BOOL GetMenuItemInfo(UINT item, LPMENUITEMINFO info, BOOL byPosition = FALSE) {
    return ::GetMenuItemInfoW(m_hMenu, item, byPosition, info);
  }
  BOOL SetMenuItemInfo(UINT item, LPMENUITEMINFO info, BOOL byPosition = FALSE) {
    return ::SetMenuItemInfoW(m_hMenu, item, byPosition, info);
  }
  BOOL SetMenuItemBitmaps(UINT item, UINT flags, const CBitmap* unchecked, const CBitmap* checked) {
    return ::SetMenuItemBitmaps(m_hMenu, item, flags, unchecked ? static_cast<HBITMAP>(*unchecked) : nullptr,
                                checked ? static_cast<HBITMAP>(*checked) : nullptr);
  }
  // With TPM_RETURNCMD in flags the result is the chosen command id, not a success flag.
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr);
  BOOL SetMenuInfo(LPCMENUINFO info) { return ::SetMenuInfo(m_hMenu, info); }
  BOOL GetMenuInfo(LPMENUINFO info) const { return ::GetMenuInfo(m_hMenu, info); }

  // Temporary wrappers reach these empty versions, so an owner-drawn menu needs its derived object
  // attached.
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
};
