// The system menu of a window: the standard items in the window's own copy, their
// states following the window when it opens, the choice posted back as WM_SYSCOMMAND.
#include <utility>

#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

namespace plat::ui {
namespace {

// A null text marks a separator. The command serves both as the menu id that UpdateStates looks up
// and as the value posted with WM_SYSCOMMAND.
struct StandardItem {
  UINT command;
  const wchar_t* text;
};

constexpr StandardItem kItems[] = {
    {SC_RESTORE, L"还原(&R)"},   {SC_MOVE, L"移动(&M)"},     {SC_SIZE, L"大小(&S)"},
    {SC_MINIMIZE, L"最小化(&N)"}, {SC_MAXIMIZE, L"最大化(&X)"}, {0, nullptr},
    {SC_CLOSE, L"关闭(&C)\tAlt+F4"},
};

HMENU StandardMenu() {
  HMENU menu = CreatePopupMenu();
  for (const StandardItem& item : kItems)
    AppendMenuW(menu, item.text ? MF_STRING : MF_SEPARATOR, item.command, item.text);
  return menu;
}

// What the window's style and state allow now.
void UpdateStates(HMENU menu, HWND hwnd) {
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  const bool iconic = IsIconic(hwnd), zoomed = IsZoomed(hwnd), normal = !iconic && !zoomed;
  // For a minimized window with both boxes, restore and maximize are allowed while move, size and
  // minimize are grey. SC_CLOSE is not in the list, so its state is left alone.
  const std::pair<UINT, bool> allowed[] = {
      {SC_RESTORE, !normal},
      {SC_MOVE, normal},
      {SC_SIZE, normal && (style & WS_THICKFRAME)},
      {SC_MINIMIZE, !iconic && (style & WS_MINIMIZEBOX)},
      {SC_MAXIMIZE, !zoomed && (style & WS_MAXIMIZEBOX)},
  };
  for (const auto& [command, on] : allowed) EnableMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
}

}  // namespace

void OpenSystemMenu(HWND hwnd, POINT screen) {
  HWND root = RootOf(hwnd);
  if (!root || !(GetWindowLongPtrW(root, GWL_STYLE) & WS_SYSMENU)) return;
  HMENU menu = GetSystemMenu(root, FALSE);
  if (!menu) return;
  // The states are set before WM_INITMENU goes out, so the window has the last word on its items.
  UpdateStates(menu, root);
  SendMessageW(root, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
  UINT command = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, screen.x, screen.y, 0, root, nullptr));
  // The command is 0 when the menu is dismissed without a choice, and the window may have gone
  // while the menu was open.
  if (command && IsWindow(root)) PostMessageW(root, WM_SYSCOMMAND, command, MAKELPARAM(screen.x, screen.y));
}

}  // namespace plat::ui

using namespace plat::ui;

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  auto w = Lookup(hwnd);
  if (!w) return nullptr;
  HMENU dropped = nullptr, menu = nullptr;
  {
    Guard g(UiLock());
    // Reverting only drops the window's copy and returns null; the next call without `revert`
    // builds a new standard menu.
    if (revert)
      dropped = std::exchange(w->systemMenu, nullptr);
    else if (!w->systemMenu)
      w->systemMenu = StandardMenu();
    menu = w->systemMenu;
  }
  if (dropped) DestroyMenu(dropped);
  return menu;
}
