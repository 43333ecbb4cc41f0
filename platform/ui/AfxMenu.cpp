/*
 * Keeps the link from menu handles to CMenu objects. Attach enters an object in the permanent map
 * and Detach removes it, under one shared lock. FromHandle looks there first and otherwise hands
 * out a temporary wrapper from a second map.
 */
#include "platform/ui/AfxMenu.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/ui/AfxWnd.h"
#include "platform/win/Lock.h"

namespace {

plat::Lock& lock() {
  static plat::Lock m;
  return m;
}

std::unordered_map<HMENU, CMenu*>& permanent() {
  static auto* m = new std::unordered_map<HMENU, CMenu*>;
  return *m;
}

// Clearing the handle first makes the base destructor's DestroyMenu do nothing, as a temporary
// wrapper does not own its menu.
struct TempMenu : CMenu {
  ~TempMenu() override { m_hMenu = nullptr; }
};

}  // namespace

CMenu::~CMenu() { DestroyMenu(); }

CMenu* CMenu::FromHandlePermanent(HMENU menu) {
  std::lock_guard g(lock());
  auto it = permanent().find(menu);
  return it == permanent().end() ? nullptr : it->second;
}

CMenu* CMenu::FromHandle(HMENU menu) {
  if (!menu || !::IsMenu(menu)) return nullptr;
  if (CMenu* p = FromHandlePermanent(menu)) return p;
  static auto* temps = new std::unordered_map<HMENU, std::unique_ptr<TempMenu>>;
  // Taken only after FromHandlePermanent has returned, because that call takes the same lock.
  std::lock_guard g(lock());
  auto& slot = (*temps)[menu];
  if (!slot) slot = std::make_unique<TempMenu>();
  slot->m_hMenu = menu;
  return slot.get();
}

CMenu* CMenu::FindOwnerOfItem(UINT id) {
  std::vector<std::pair<HMENU, CMenu*>> all;
  {
    std::lock_guard g(lock());
    all.assign(permanent().begin(), permanent().end());
  }
  for (auto& [h, m] : all) {
    int n = ::GetMenuItemCount(h);
    for (int i = 0; i < n; ++i)
      if (::GetMenuItemID(h, i) == id && !::GetSubMenu(h, i)) return m;
  }
  return nullptr;
}

BOOL CMenu::Attach(HMENU menu) {
  if (!menu) return FALSE;
  std::lock_guard g(lock());
  m_hMenu = menu;
  permanent()[menu] = this;
  return TRUE;
}

HMENU CMenu::Detach() {
  std::lock_guard g(lock());
  HMENU h = std::exchange(m_hMenu, nullptr);
  auto it = permanent().find(h);
  // Another object may have attached the same handle since; its entry must stay.
  if (it != permanent().end() && it->second == this) permanent().erase(it);
  return h;
}

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  return ::DestroyMenu(Detach());
}

int CMenu::GetMenuString(UINT item, CString& out, UINT flags) const {
  // The first call only measures; the extra character is for the terminator.
  int n = ::GetMenuStringW(m_hMenu, item, nullptr, 0, flags);
  ::GetMenuStringW(m_hMenu, item, out.GetBuffer(n + 1), n + 1, flags);
  out.ReleaseBuffer();
  return out.GetLength();
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect) {
  return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, rect);
}
