/*
 * Builds and maintains menus whose items carry the address of a BCMenuData record as their item
 * data, while m_MenuList owns those records in item order. LoadMenu copies a resource into a tree
 * of BCMenu objects through AddOwnerDrawItem, and SyncWithMenu matches the records again after the
 * live menu was changed from outside. OwnerDrawMessage takes the owner window's messages and finds
 * the menu that must measure or draw. Images, popup handles and live menus sit in one process-wide
 * store, so a command's image is shared by every menu that shows it.
 */
#include "BCMenu.h"

#include <algorithm>
#include <cwctype>
#include <sstream>

#include "platform/ui/ResourceStore.h"

namespace {

// Process-wide state shared by every menu (UI thread only).
struct Shared {
  std::vector<MenuImage> images;   // the shared image list
  std::vector<UINT_PTR> imageIds;  // entry k: the command of image k
  std::vector<HMENU> subMenus;     // every popup a BCMenu added
  std::vector<BCMenu*> menus;      // live menus, to find one by handle or item
};
// Built on first use, so a menu constructed during static initialisation already finds it.
Shared& G() {
  static Shared s;
  return s;
}

std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

// Family 7 is system version 5.1 alone; every other family draws with classicDrawMode.
bool XpLook() { return BCMenu::s_windowsFamily == 7 && !IsClassicMenuTheme(); }
int DrawMode() { return XpLook() ? BCMenu::lunaDrawMode : BCMenu::classicDrawMode; }
bool ShadedXp() { return DrawMode() == 1 && BCMenu::lunaShadedImages; }

// The caller owns the font and must delete it; null means the system metrics could not be read.
HFONT MenuFont() {
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof m;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) return nullptr;
  return CreateFontIndirectW(&m.lfMenuFont);
}

int TextWidth(HDC dc, const std::wstring& s) {
  SIZE size{};
  GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
  return size.cx;
}

// One item of a live menu.
struct LiveItem {
  UINT type = 0, state = 0;
  UINT_PTR id = 0;
  HMENU sub = nullptr;
  std::wstring text;
};
// An item that cannot be read comes back blank, with id 0 and no submenu. Text beyond 511
// characters is cut off.
LiveItem ReadItem(HMENU menu, int position) {
  LiveItem it;
  MENUITEMINFOW mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
  if (!GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &mi)) return it;
  it.type = mi.fType;
  it.state = mi.fState;
  it.id = mi.wID;
  it.sub = mi.hSubMenu;
  wchar_t text[512] = {};
  GetMenuStringW(menu, static_cast<UINT>(position), text, 511, MF_BYPOSITION);
  it.text = text;
  return it;
}

}  // namespace

// The codes are labels and not a ranking of age: 0 and 2 to 4 belong to the line whose GetVersion
// has the high bit set, 5 to 7 are versions 4, 5.0 and 5.1 of the other line. 1 stands for
// anything else there, including versions above 5.1, so a test such as "family > 1" leaves those
// out.
int MenuWindowsFamily() {
  DWORD v = GetVersion();
  if (v & 0x80000000u) {
    if ((v & 0xFF) < 4) return 0;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExW(&info)) return 2;
    if (info.dwMajorVersion == 4 && info.dwMinorVersion == 10) return 3;
    if (info.dwMajorVersion == 4 && info.dwMinorVersion == 90) return 4;
    return 2;
  }
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info)) return 1;
  if (info.dwMajorVersion == 4) return 5;
  if (info.dwMajorVersion == 5 && info.dwMinorVersion == 0) return 6;
  if (info.dwMajorVersion == 5 && info.dwMinorVersion == 1) return 7;
  return 1;
}

bool IsClassicMenuTheme() {
  // The registry is read once per process, so a theme changed later is not noticed. A missing key
  // is remembered as "not classic".
  static int tested = 0, result = 0;
  if (tested) return result != 0;
  tested = 1;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Plus!\\Themes\\Current", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return false;
  wchar_t text[130] = {};  // 260 bytes
  // One character is held back from the buffer, so the text ends in a zero even when the stored
  // value has none.
  DWORD size = sizeof text - sizeof(wchar_t);
  if (RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &size) == ERROR_SUCCESS) {
    std::wstring v = Lower(text), tail = L"windows classic.theme";
    // Only the end of the value is compared, so the folder in front does not matter. The length
    // test comes first because the subtraction would wrap on a shorter value.
    result = v.size() >= tail.size() && v.compare(v.size() - tail.size(), tail.size(), tail) == 0;
  }
  RegCloseKey(key);
  return result != 0;
}

int BCMenu::s_windowsFamily = MenuWindowsFamily();

BCMenu::BCMenu() { G().menus.push_back(this); }

// A virtual call from a destructor stays in this class, so a derived DestroyMenu does not run
// here. The object leaves the live list last, and OwnerDrawMessage can no longer reach it.
BCMenu::~BCMenu() {
  DestroyMenu();
  auto& m = G().menus;
  m.erase(std::remove(m.begin(), m.end(), this), m.end());
}

// Gives null both for a handle without a permanent CMenu object and for one whose object is
// another kind of menu.
BCMenu* BCMenu::FromHandle(HMENU menu) { return dynamic_cast<BCMenu*>(CMenu::FromHandlePermanent(menu)); }

bool BCMenu::IsSharedSubmenu(HMENU menu) {
  const auto& s = G().subMenus;
  return menu && std::find(s.begin(), s.end(), menu) != s.end();
}

BCMenu* BCMenu::GetSubBCMenu(int position) {
  if (!m_hMenu) return nullptr;
  return FromHandle(::GetSubMenu(m_hMenu, position));
}

// Returns the first match. Where a command has three entries, that is the plain image, with the
// faded and the shadow image right behind it.
int BCMenu::GlobalImageIndex(UINT_PTR id) {
  const auto& ids = G().imageIds;
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == id) return static_cast<int>(i);
  return -1;
}

// Three neighbours with the same command mark a set. With ids 5, 5, 5 index 0 passes, while index
// 1 fails because 1 + 2 lies past the end.
bool BCMenu::HasImageVariants(int index) {
  const auto& ids = G().imageIds;
  if (index < 0 || static_cast<size_t>(index) + 2 >= ids.size()) return false;
  return ids[index] == ids[index + 1] && ids[index] == ids[index + 2];
}

int BCMenu::ToolbarImageIndex(UINT_PTR id, int toolbarId) {
  // A toolbar resource lists its buttons' commands in order (0: a separator, which has
  // no image); the images sit in the bitmap of the same id, one per button.
  const auto* bytes = plat::ui::ResourceBytes(L"TOOLBAR", static_cast<unsigned>(toolbarId));
  if (!bytes) return -1;
  std::istringstream in(std::string(bytes->begin(), bytes->end()));
  long long command = 0;
  int image = 0;
  // Reading ends with the data or at the first token that is not a number.
  while (in >> command) {
    // With the list 101 0 102, command 102 is image 1, since the zero is skipped without being
    // counted.
    if (command == 0) continue;
    if (static_cast<UINT_PTR>(command) == id) return image;
    ++image;
  }
  return -1;
}

// Stores one image of the list under a command and returns its index, or -1 for an index outside
// the list. The images and imageIds vectors must grow together, since entry k of one describes
// entry k of the other.
int BCMenu::AddToGlobalImages(const std::vector<MenuImage>& list, int index, UINT_PTR id) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return -1;
  auto& g = G();
  const MenuImage& image = list[index];
  const int at = GlobalImageIndex(id);
  const bool shaded = ShadedXp();
  if (at < 0) {
    const int first = static_cast<int>(g.images.size());
    g.images.push_back(image);
    g.imageIds.push_back(id);
    if (shaded) {
      g.images.push_back(MakeFadedImage(image));
      g.imageIds.push_back(id);
      g.images.push_back(MakeShadowImage(image, XpLook()));
      g.imageIds.push_back(id);
    }
    return first;
  }
  // A known command is overwritten in place, so the global_offset values that items already hold
  // stay valid. Variants are refreshed only where they exist; an entry stored without them gains
  // none.
  g.images[at] = image;
  if (HasImageVariants(at)) {
    g.images[at + 1] = MakeFadedImage(image);
    g.images[at + 2] = MakeShadowImage(image, XpLook());
  }
  return at;
}

bool BCMenu::AddOwnerDrawItem(LPCWSTR text, UINT flags, UINT_PTR id, int toolbarId) {
  if (!m_hMenu) return false;
  // Id 0 without MF_POPUP means a separator, whatever else the flags say; only MF_BYPOSITION
  // survives.
  if (id == 0 && !(flags & MF_POPUP))
    flags = MF_SEPARATOR | MF_OWNERDRAW | (flags & MF_BYPOSITION);
  else
    flags |= MF_OWNERDRAW;
  // For a popup the id is the submenu's handle, not a command.
  if (flags & MF_POPUP) {
    G().subMenus.push_back(reinterpret_cast<HMENU>(id));
    m_SubMenus.push_back(reinterpret_cast<HMENU>(id));
  }
  auto* data = new BCMenuData;
  data->text = text ? text : L"";
  // Without a toolbar the item can still get an image, if its command was stored earlier by
  // another item.
  if (toolbarId < 0) {
    data->global_offset = GlobalImageIndex(id);
  } else {
    int image = ToolbarImageIndex(id, toolbarId);
    if (image >= 0) {
      std::vector<MenuImage> list = AddResourceImage(toolbarId, m_iconX, m_iconY,
                                                     m_bitmapBackgroundFlag ? m_bitmapBackground
                                                                            : GetSysColor(COLOR_BTNFACE));
      data->global_offset = AddToGlobalImages(list, image, id);
    }
  }
  data->nFlags = flags;
  data->nID = id;
  m_MenuList.push_back(data);
  // With MF_OWNERDRAW the last argument is item data, not text. Windows hands this address back
  // when measuring and drawing, so the record must live as long as the item.
  BOOL ok = AppendMenuW(m_hMenu, flags, id, reinterpret_cast<LPCWSTR>(data));
  if (m_loadmenu) PlainTopLevelPopups();
  return ok != FALSE;
}

// The new record goes to the end of m_MenuList whatever the position, and the item's earlier
// record stays in the list. SyncWithMenu is what brings the list back into item order.
BCMenuData* BCMenu::ModifyOwnerDrawItem(int position, UINT flags, UINT_PTR id, LPCWSTR text) {
  auto* data = new BCMenuData;
  data->text = text ? text : L"";
  data->nFlags = flags;
  data->nID = id;
  data->global_offset = GlobalImageIndex(id);
  data->syncflag = 1;
  m_MenuList.push_back(data);
  ModifyMenuW(m_hMenu, static_cast<UINT>(position), flags | MF_BYPOSITION | MF_OWNERDRAW, id,
              reinterpret_cast<LPCWSTR>(data));
  return data;
}

// Pads each label that has an accelerator with spaces until it is as wide as the widest label plus
// one space. With 4-pixel spaces and a widest label of 50 pixels the target is 54: a 30-pixel
// label gets six spaces, the widest one gets one.
void BCMenu::AlignAccelerators() {
  HDC dc = ::GetDC(nullptr);
  HFONT font = MenuFont();
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  int widest = 0;
  for (BCMenuData* d : m_MenuList) {
    std::wstring label = d->text.substr(0, d->text.find(L'\t')) + L" ";
    widest = std::max(widest, TextWidth(dc, label));
  }
  for (BCMenuData* d : m_MenuList) {
    size_t tab = d->text.find(L'\t');
    if (tab == std::wstring::npos) continue;
    std::wstring label = d->text.substr(0, tab);
    // A label that never grows (no width) stops at the widest's length in characters.
    for (size_t guard = 0; TextWidth(dc, label) < widest && guard < 512; ++guard) label += L' ';
    d->text = label + d->text.substr(tab);
  }
  // The font must leave the DC before it is deleted.
  if (old) SelectObject(dc, old);
  if (font) DeleteObject(font);
  ::ReleaseDC(nullptr, dc);
}

// Tells how far the live positions are shifted against m_MenuList, for example by items that
// others inserted in front. If record 0 is found at position 2, the offset is 2. It is 0 for a
// menu not filled by LoadMenu and when no text matches.
int BCMenu::MenuPositionOffset() {
  if (!m_loadmenu || !m_hMenu) return 0;
  const int count = ::GetMenuItemCount(m_hMenu);
  for (int pos = 0; pos < count; ++pos) {
    std::wstring text = ReadItem(m_hMenu, pos).text;
    if (text.empty()) continue;
    for (size_t i = 0; i < m_MenuList.size(); ++i)
      if (m_MenuList[i]->text == text) return pos - static_cast<int>(i);
  }
  return 0;
}

void BCMenu::PlainTopLevelPopups() {
  const int offset = MenuPositionOffset();
  for (size_t i = 0; i < m_MenuList.size(); ++i) {
    const int pos = offset + static_cast<int>(i);
    HMENU sub = ::GetSubMenu(m_hMenu, pos);
    if (!sub) continue;
    // Without MF_OWNERDRAW the popup becomes a text item that the system draws. The record's flags
    // are changed along with it, so that the two agree.
    m_MenuList[i]->nFlags = MF_BYPOSITION | MF_POPUP;
    ModifyMenuW(m_hMenu, static_cast<UINT>(pos), MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sub),
                m_MenuList[i]->text.c_str());
  }
}

BOOL BCMenu::LoadMenu(UINT id) { return LoadMenu(MAKEINTRESOURCEW(id)); }

BOOL BCMenu::LoadMenu(LPCWSTR name) {
  // The resource is loaded before the old menu is destroyed, so a missing resource leaves this
  // menu as it was.
  HMENU source = ::LoadMenuW(nullptr, name);
  if (!source) return FALSE;
  DestroyMenu();
  if (!CMenu::CreateMenu()) {
    ::DestroyMenu(source);
    return FALSE;
  }
  // Each popup of the resource becomes a BCMenu of owner-drawn items, nested as loaded;
  // a finished popup lines up its accelerators.
  struct Loader {
    static void Fill(BCMenu& target, HMENU from) {
      const int count = ::GetMenuItemCount(from);
      for (int pos = 0; pos < count; ++pos) {
        LiveItem it = ReadItem(from, pos);
        UINT flags = it.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
        if (it.type & MFT_SEPARATOR) flags |= MF_SEPARATOR;
        if (it.sub) {
          auto* sub = new BCMenu;
          sub->CreatePopupMenu();
          sub->checkmaps = target.checkmaps;
          sub->checkmapsshare = 1;
          sub->selectcheck = target.selectcheck;
          sub->unselectcheck = target.unselectcheck;
          // This list owns the submenu object, while AddOwnerDrawItem below records only its
          // handle.
          target.m_SubMenuObjects.push_back(sub);
          target.AddOwnerDrawItem(it.text.c_str(), flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub->m_hMenu), -1);
          Fill(*sub, it.sub);
          sub->AlignAccelerators();
        } else {
          // Separators are passed with id 0, which AddOwnerDrawItem takes as the sign of a
          // separator.
          target.AddOwnerDrawItem(it.text.c_str(), flags, (it.type & MFT_SEPARATOR) ? 0 : it.id, -1);
        }
      }
    }
  };
  Loader::Fill(*this, source);
  AlignAccelerators();
  ::DestroyMenu(source);
  // The top level shows plain items (a menu bar draws its own).
  for (size_t i = 0; i < m_MenuList.size(); ++i) {
    // The menu was just built from empty, so record i is the item at position i and no offset is
    // needed.
    BCMenuData* d = m_MenuList[i];
    HMENU sub = ::GetSubMenu(m_hMenu, static_cast<int>(i));
    if (sub) {
      d->nFlags = MF_BYPOSITION | MF_POPUP;
      ModifyMenuW(m_hMenu, static_cast<UINT>(i), MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sub),
                  d->text.c_str());
    } else {
      d->nFlags = MF_BYPOSITION;
      ModifyMenuW(m_hMenu, static_cast<UINT>(i), MF_BYPOSITION | ((d->nID == 0) ? MF_SEPARATOR : 0), d->nID,
                  d->text.c_str());
    }
  }
  // Set only now, because AddOwnerDrawItem would otherwise call PlainTopLevelPopups for each item
  // while the menu is being filled. Submenus keep 0.
  m_loadmenu = 1;
  return TRUE;
}

// Marks one record per call, the first unclaimed one, so a command that occurs twice needs two
// calls.
void BCMenu::ClaimItemById(UINT_PTR id) {
  for (BCMenuData* d : m_MenuList)
    if (!d->syncflag && d->nID == id) {
      d->syncflag = 1;
      return;
    }
}

// Frees each record whose syncflag is 0. No live item may still carry such a record, since its
// item data would then point to freed memory.
void BCMenu::DeleteUnclaimedItems() {
  std::vector<BCMenuData*> kept;
  for (BCMenuData* d : m_MenuList) {
    if (d->syncflag) {
      kept.push_back(d);
    } else {
      delete d->bitmap;
      delete d;
    }
  }
  m_MenuList.swap(kept);
}

// Rebuilds m_MenuList from the live menu. Records that match an item are kept and updated, items
// without one get a new record, and the rest are freed. With records A, B, C and live items A, C,
// B is deleted and the list becomes A, C.
void BCMenu::SyncWithMenu() {
  if (!m_hMenu) return;
  for (BCMenuData* d : m_MenuList) d->syncflag = 0;
  std::vector<BCMenuData*> ordered;
  const int count = ::GetMenuItemCount(m_hMenu);
  for (int pos = 0; pos < count; ++pos) {
    LiveItem it = ReadItem(m_hMenu, pos);
    const UINT_PTR key = it.sub ? reinterpret_cast<UINT_PTR>(it.sub) : ((it.type & MFT_SEPARATOR) ? 0 : it.id);
    BCMenuData* found = nullptr;
    // Claimed records are passed over, so equal keys pair up in order: the first separator takes
    // the first record of id 0, the second the next.
    for (BCMenuData* d : m_MenuList)
      if (!d->syncflag && d->nID == key) {
        found = d;
        break;
      }
    const UINT state = it.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    if (found) {
      found->syncflag = 1;
      // An item that yields no text keeps the label its record already has.
      if (!it.text.empty()) found->text = it.text;
      if (it.sub) {
        found->nFlags = state | MF_BYPOSITION | MF_OWNERDRAW | MF_POPUP;
      } else if (it.type & MFT_SEPARATOR) {
        found->nFlags = MF_SEPARATOR | MF_BYPOSITION | MF_OWNERDRAW;
      } else {
        found->nFlags = state | MF_BYPOSITION | MF_OWNERDRAW;
      }
      ModifyMenuW(m_hMenu, static_cast<UINT>(pos), found->nFlags, key, reinterpret_cast<LPCWSTR>(found));
    } else {
      UINT flags = it.sub ? state | MF_BYPOSITION | MF_OWNERDRAW | MF_POPUP
                          : (it.type & MFT_SEPARATOR) ? MF_SEPARATOR | MF_BYPOSITION | MF_OWNERDRAW
                                                      : state | MF_BYPOSITION | MF_OWNERDRAW;
      found = ModifyOwnerDrawItem(pos, flags, key, it.text.c_str());
      found->nFlags = flags;
      found->syncflag = 1;
    }
    ordered.push_back(found);
  }
  // This must come before the assignment: the unclaimed records are reachable only through the old
  // list.
  DeleteUnclaimedItems();
  m_MenuList = ordered;
}

bool BCMenu::ItemText(UINT idOrPosition, std::wstring& out, bool byPosition) {
  if (byPosition) {
    if (idOrPosition >= m_MenuList.size()) return false;
    out = m_MenuList[idOrPosition]->text;
    return true;
  }
  // By command the submenus are searched too, while by position only this menu's own list counts.
  // On failure the output text is left untouched.
  int pos = 0;
  BCMenu* m = FindCommandMenu(idOrPosition, pos);
  if (!m) return false;
  out = m->m_MenuList[pos]->text;
  return true;
}

// Searches this menu's own items first, then each submenu in depth. Popups are skipped because
// their nID is a handle that could equal a command. The position is relative to the returned menu
// and is set only on success.
BCMenu* BCMenu::FindCommandMenu(UINT id, int& position) {
  for (size_t i = 0; i < m_MenuList.size(); ++i) {
    if (!(m_MenuList[i]->nFlags & MF_POPUP) && m_MenuList[i]->nID == id) {
      position = static_cast<int>(i);
      return this;
    }
  }
  for (BCMenu* sub : m_SubMenuObjects)
    if (BCMenu* found = sub->FindCommandMenu(id, position)) return found;
  return nullptr;
}

LRESULT BCMenu::MatchMnemonic(UINT character, UINT menuFlags, HMENU menu) {
  BCMenu* m = FromHandle(menu);
  if (!m || !(menuFlags & MF_POPUP)) return 0;
  // Only a differing item count triggers the sync; a change that keeps the count is not noticed
  // here.
  if (static_cast<size_t>(::GetMenuItemCount(menu)) != m->m_MenuList.size()) m->SyncWithMenu();
  // The character S becomes "&s" and matches "&Save" as well as "Save &Selection"; the first item
  // in order wins.
  const std::wstring key = Lower(std::wstring(L"&") + static_cast<wchar_t>(character));
  for (size_t i = 0; i < m->m_MenuList.size(); ++i)
    if (Lower(m->m_MenuList[i]->text).find(key) != std::wstring::npos)
      return MAKELRESULT(static_cast<WORD>(i), MNC_EXECUTE);
  return 0;
}

BOOL BCMenu::DestroyMenu() {
  auto& shared = G().subMenus;
  shared.erase(std::remove(shared.begin(), shared.end(), m_hMenu), shared.end());
  for (HMENU sub : m_SubMenus) shared.erase(std::remove(shared.begin(), shared.end(), sub), shared.end());
  // The submenus' objects go first: their handles die with this menu's.
  struct Detach {
    static void Tree(BCMenu* m) {
      m->Detach();  // destroyed with the top handle below
      for (BCMenu* s : m->m_SubMenuObjects) Tree(s);
    }
  };
  for (BCMenu* sub : m_SubMenuObjects) {
    // The whole subtree gives up its handles first. Deleting the object runs its own DestroyMenu,
    // which without a handle frees only records and objects, so no handle is destroyed twice.
    Detach::Tree(sub);
    delete sub;
  }
  m_SubMenuObjects.clear();
  m_SubMenus.clear();
  for (BCMenuData* d : m_MenuList) {
    delete d->bitmap;
    delete d;
  }
  m_MenuList.clear();
  checkmaps = nullptr;
  m_loadmenu = 0;
  // Destroying the top handle also destroys the popups attached to it. A menu without a handle
  // counts as success.
  return m_hMenu ? CMenu::DestroyMenu() : TRUE;
}

void BCMenu::MeasureItem(LPMEASUREITEMSTRUCT mis) {
  auto* d = reinterpret_cast<BCMenuData*>(mis->itemData);
  if (!d) return;
  // PaintItemXP uses the same spacing, and the two must change together.
  const int spacing = ShadedXp() ? 7 : 4;
  if (d->nFlags & MF_SEPARATOR) {
    // Width 0 leaves the popup's width to its other items.
    mis->itemWidth = 0;
    mis->itemHeight = static_cast<UINT>(std::max((m_iconY + spacing) / 2, GetSystemMetrics(SM_CYMENU) / 2));
    return;
  }
  HDC dc = ::GetDC(nullptr);
  HFONT font = s_windowsFamily > 1 ? MenuFont() : nullptr;
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  const int extent = s_windowsFamily != 0 ? TextWidth(dc, d->text) : 0;
  if (old) SelectObject(dc, old);
  if (font) DeleteObject(font);
  ::ReleaseDC(nullptr, dc);
  // In the XP style the extra is 16 + 7 + 8 = 31 pixels by default, which is just where
  // PaintItemXP starts the text. The 3D style adds 2 * 16 + 1 = 33.
  mis->itemWidth = static_cast<UINT>(extent + (DrawMode() == 1 ? m_iconX + spacing + 8 : 2 * m_iconX + 1));
  mis->itemHeight = static_cast<UINT>(std::max(GetSystemMetrics(SM_CYMENU), m_iconY + spacing));
}

bool BCMenu::OwnerDrawMessage(UINT msg, LPARAM lp) {
  if (msg == WM_MEASUREITEM) {
    auto* mis = reinterpret_cast<LPMEASUREITEMSTRUCT>(lp);
    if (!mis || mis->CtlType != ODT_MENU || !mis->itemData) return false;
    // This message does not name the menu, so the item data is looked up among the records of
    // every live menu. It is only compared as an address until a match proves that it is a
    // BCMenuData.
    for (BCMenu* m : G().menus)
      for (BCMenuData* d : m->m_MenuList)
        if (reinterpret_cast<ULONG_PTR>(d) == mis->itemData) {
          m->MeasureItem(mis);
          return true;
        }
    return false;
  }
  if (msg == WM_DRAWITEM) {
    auto* dis = reinterpret_cast<LPDRAWITEMSTRUCT>(lp);
    if (!dis || dis->CtlType != ODT_MENU) return false;
    // For menu items hwndItem holds the menu's handle, so no search is needed.
    BCMenu* m = FromHandle(reinterpret_cast<HMENU>(dis->hwndItem));
    if (!m) return false;
    m->DrawItem(dis);
    return true;
  }
  return false;
}

// The images the drawing code reads.
const MenuImage* SharedMenuImage(int index) {
  // An index of -1 gives null, which the drawing code treats as "no image". The pointer lasts only
  // until the shared list next grows.
  const auto& images = G().images;
  return index >= 0 && static_cast<size_t>(index) < images.size() ? &images[index] : nullptr;
}
bool MenuXpLook() { return XpLook(); }
int MenuDrawMode() { return DrawMode(); }
bool MenuShadedXp() { return ShadedXp(); }
