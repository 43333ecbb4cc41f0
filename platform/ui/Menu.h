#pragma once
// Menus: popup menus built in code or loaded from the resource store (type MENU), and
// TrackPopupMenu's modal menu loop in a "#32768" window, with owner-drawn items.
//
// Menu resource text:
//   POPUP "popMenu"
//     MENUITEM "显示Zolvi网客户端" 32777
//     MENUITEM SEPARATOR
//     MENUITEM "退出" 32775 GRAYED CHECKED
//   END
#include "platform/ui/WinUser.h"

inline constexpr UINT MF_INSERT = 0x0,
    MF_CHANGE = 0x80,
    MF_APPEND = 0x100,
    MF_DELETE = 0x200,
    MF_REMOVE = 0x1000,
    MF_BYCOMMAND = 0x0,
    MF_BYPOSITION = 0x400,
    MF_SEPARATOR = 0x800,
    MF_ENABLED = 0x0,
    MF_GRAYED = 0x1,
    MF_DISABLED = 0x2,
    MF_UNCHECKED = 0x0,
    MF_CHECKED = 0x8,
    MF_USECHECKBITMAPS = 0x200,
    MF_STRING = 0x0,
    MF_BITMAP = 0x4,
    MF_OWNERDRAW = 0x100,
    MF_POPUP = 0x10,
    MF_MENUBARBREAK = 0x20,
    MF_MENUBREAK = 0x40,
    MF_UNHILITE = 0x0,
    MF_HILITE = 0x80,
    MF_DEFAULT = 0x1000,
    MF_RIGHTJUSTIFY = 0x4000;
inline constexpr UINT MFT_STRING = 0x0,
    MFT_BITMAP = 0x4,
    MFT_MENUBARBREAK = 0x20,
    MFT_MENUBREAK = 0x40,
    MFT_OWNERDRAW = 0x100,
    MFT_RADIOCHECK = 0x200,
    MFT_SEPARATOR = 0x800;
inline constexpr UINT MFS_ENABLED = 0x0,
    MFS_GRAYED = 0x3,
    MFS_DISABLED = 0x3,
    MFS_CHECKED = 0x8,
    MFS_UNCHECKED = 0x0,
    MFS_HILITE = 0x80,
    MFS_DEFAULT = 0x1000;
inline constexpr UINT MIIM_STATE = 0x1,
    MIIM_ID = 0x2,
    MIIM_SUBMENU = 0x4,
    MIIM_CHECKMARKS = 0x8,
    MIIM_TYPE = 0x10,
    MIIM_DATA = 0x20,
    MIIM_STRING = 0x40,
    MIIM_BITMAP = 0x80,
    MIIM_FTYPE = 0x100;
inline constexpr UINT TPM_LEFTBUTTON = 0x0,
    TPM_RIGHTBUTTON = 0x2,
    TPM_LEFTALIGN = 0x0,
    TPM_CENTERALIGN = 0x4,
    TPM_RIGHTALIGN = 0x8,
    TPM_TOPALIGN = 0x0,
    TPM_VCENTERALIGN = 0x10,
    TPM_BOTTOMALIGN = 0x20,
    TPM_NONOTIFY = 0x80,
    TPM_RETURNCMD = 0x100;
inline constexpr UINT MNC_IGNORE = 0,
    MNC_CLOSE = 1,
    MNC_EXECUTE = 2,
    MNC_SELECT = 3;

struct MENUITEMINFOW {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPWSTR dwTypeData;
  UINT cch;
  HBITMAP hbmpItem;
};
typedef MENUITEMINFOW MENUITEMINFO;
typedef MENUITEMINFOW* LPMENUITEMINFO;
struct TPMPARAMS { UINT cbSize; RECT rcExclude; };
// The last item of a popup in a binary menu template.
inline constexpr UINT MF_END = 0x80;
inline constexpr DWORD MIM_MAXHEIGHT = 0x1, MIM_BACKGROUND = 0x2, MIM_HELPID = 0x4, MIM_MENUDATA = 0x8, MIM_STYLE = 0x10,
                       MIM_APPLYTOSUBMENUS = 0x80000000;
struct MENUINFO {
  DWORD cbSize;
  DWORD fMask;
  DWORD dwStyle;
  UINT cyMax;
  HBRUSH hbrBack;
  DWORD dwContextHelpID;
  ULONG_PTR dwMenuData;
};
typedef MENUINFO* LPMENUINFO;
typedef const MENUINFO* LPCMENUINFO;
BOOL SetMenuInfo(HMENU menu, LPCMENUINFO info);
BOOL GetMenuInfo(HMENU menu, LPMENUINFO info);
// Our windows have no menu bars; kept for callers that redraw one.
BOOL DrawMenuBar(HWND hwnd);

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);
inline constexpr auto& LoadMenu = LoadMenuW;
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR item);
inline constexpr auto& AppendMenu = AppendMenuW;
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR item);
inline constexpr auto& InsertMenu = InsertMenuW;
BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR item);
inline constexpr auto& ModifyMenu = ModifyMenuW;
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int size, UINT flags);
inline constexpr auto& GetMenuString = GetMenuStringW;
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFO info);
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info);
BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info);
inline constexpr auto& GetMenuItemInfo = GetMenuItemInfoW;
inline constexpr auto& SetMenuItemInfo = SetMenuItemInfoW;
inline constexpr auto& InsertMenuItem = InsertMenuItemW;
BOOL SetMenuItemBitmaps(HMENU menu, UINT item, UINT flags, HBITMAP unchecked, HBITMAP checked);
LONG GetMenuCheckMarkDimensions();
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, TPMPARAMS* params);
BOOL EndMenu();

// The window's system menu: its own copy of the standard items (restore, move, size,
// minimise, maximise, close), made on the first request, which the program may change;
// with `revert` the copy goes and null comes back. It opens for a right click on the
// caption and for Alt+Space on windows with WS_SYSMENU; the chosen item is posted to the
// window as WM_SYSCOMMAND.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);

namespace plat::ui {
// Opens the system menu of the window's top-level window at a screen point.
void OpenSystemMenu(HWND hwnd, POINT screen);
}  // namespace plat::ui
