/*
 * Keeps menus as lists of items behind numeric handles and provides the Win32 menu calls on top of
 * them, including a popup window that lays out, draws and tracks one menu. The public functions
 * turn a handle into its Menu through MenuOf, and those that address a single item mostly go
 * through Locate, which returns a pointer into the item vector that is valid only until that
 * vector changes. TrackPopupMenuEx creates the window, fills in its MenuWindow state, has it laid
 * out and then pumps messages; MenuWindowProc ends that loop by calling Finish. The handle table
 * is shared under UiLock, while the open menu is recorded per thread.
 */
#include "platform/ui/Menu.h"

#include <algorithm>
#include <sstream>
#include <unordered_map>

#include "platform/ui/ControlLook.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Desktop.h"

namespace plat::ui {
namespace {

// An entry with sub set opens a popup: Locate does not match it by command id, GetMenuItemID
// reports -1 for it, and Selectable refuses it.
struct MenuItem {
  UINT type = MFT_STRING;  // MFT_ bits
  UINT state = 0;          // MFS_ bits
  UINT id = 0;
  HMENU sub = nullptr;
  std::wstring text;
  // The application's own value, passed back in WM_MEASUREITEM and WM_DRAWITEM for owner-drawn
  // items.
  ULONG_PTR data = 0;
  HBITMAP checked = nullptr;
  HBITMAP unchecked = nullptr;
  HBITMAP bitmap = nullptr;
};

// Held by shared_ptr, so code that has looked a menu up can finish with it even if DestroyMenu
// takes it out of the table meanwhile.
struct Menu {
  std::vector<MenuItem> items;
  bool popup = true;
  // Borrowed from the caller: SetMenuInfo stores it and DestroyMenu does not delete it.
  HBRUSH background = nullptr;  // MIM_BACKGROUND; null: the menu colour
  ULONG_PTR data = 0;
};

struct Table {
  std::unordered_map<std::uintptr_t, std::shared_ptr<Menu>> menus;
  // NewMenu adds 4 before use, so the first handle is 0x30004. Numbers are not handed out again
  // after DestroyMenu, so a stale handle is not found rather than naming a newer menu.
  std::uintptr_t next = 0x30000;
};

Table& table() {
  // Never freed, so menu calls made by static destructors at exit still find the table.
  static Table* t = new Table;
  return *t;
}

// The lock covers the lookup alone; the returned pointer then keeps the menu alive without it. An
// unknown handle gives null, and callers use that as their validity test.
std::shared_ptr<Menu> MenuOf(HMENU h) {
  Guard g(UiLock());
  auto it = table().menus.find(reinterpret_cast<std::uintptr_t>(h));
  return it == table().menus.end() ? nullptr : it->second;
}

HMENU NewMenu(bool popup) {
  Guard g(UiLock());
  auto m = std::make_shared<Menu>();
  m->popup = popup;
  table().next += 4;
  table().menus[table().next] = m;
  return reinterpret_cast<HMENU>(table().next);
}

// The item an API call names, by position or by command (searching popups too).
MenuItem* Locate(HMENU h, UINT item, UINT flags, std::shared_ptr<Menu>* owner = nullptr, int* index = nullptr) {
  auto m = MenuOf(h);
  if (!m) return nullptr;
  // A position counts within h itself; popups below it are not searched.
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = m;
    if (index) *index = static_cast<int>(item);
    // Points into the vector: inserting or erasing items in this menu makes it invalid.
    return &m->items[item];
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    MenuItem& it = m->items[i];
    // Popup entries and separators are passed over, whatever their id holds.
    if (!it.sub && it.id == item && !(it.type & MFT_SEPARATOR)) {
      if (owner) *owner = m;
      if (index) *index = static_cast<int>(i);
      return &it;
    }
    // Depth first, in item order, and the first match wins. owner and index then describe the
    // nested menu that holds the item, not h.
    if (it.sub)
      if (MenuItem* found = Locate(it.sub, item, flags, owner, index)) return found;
  }
  return nullptr;
}

// The text argument has three meanings: the application's data for an owner-drawn item, a bitmap
// handle for a bitmap item, and a string otherwise. It is copied only in the last case.
MenuItem FromFlags(UINT flags, UINT_PTR idOrSub, LPCWSTR text) {
  MenuItem it;
  if (flags & MF_SEPARATOR) it.type |= MFT_SEPARATOR;
  if (flags & MF_OWNERDRAW) {
    it.type |= MFT_OWNERDRAW;
    it.data = reinterpret_cast<ULONG_PTR>(text);
  } else if (flags & MF_BITMAP) {
    it.type |= MFT_BITMAP;
    it.bitmap = reinterpret_cast<HBITMAP>(const_cast<wchar_t*>(text));
  } else if (text) {
    it.text = text;
  }
  if (flags & MF_MENUBREAK) it.type |= MFT_MENUBREAK;
  // Greyed and disabled are not kept apart: either flag sets the full MFS_GRAYED value.
  if (flags & (MF_GRAYED | MF_DISABLED)) it.state |= MFS_GRAYED;
  if (flags & MF_CHECKED) it.state |= MFS_CHECKED;
  if (flags & MF_DEFAULT) it.state |= MFS_DEFAULT;
  if (flags & MF_POPUP) it.sub = reinterpret_cast<HMENU>(idOrSub);
  else it.id = static_cast<UINT>(idOrSub);
  return it;
}

UINT ToFlags(const MenuItem& it) {
  UINT f = 0;
  if (it.type & MFT_SEPARATOR) f |= MF_SEPARATOR;
  if (it.type & MFT_OWNERDRAW) f |= MF_OWNERDRAW;
  if (it.type & MFT_BITMAP) f |= MF_BITMAP;
  if (it.type & MFT_MENUBREAK) f |= MF_MENUBREAK;
  // MFS_GRAYED is more than one bit, so it is compared as a whole and not just tested for being
  // nonzero.
  if ((it.state & MFS_GRAYED) == MFS_GRAYED) f |= MF_GRAYED | MF_DISABLED;
  if (it.state & MFS_CHECKED) f |= MF_CHECKED;
  if (it.state & MFS_HILITE) f |= MF_HILITE;
  if (it.state & MFS_DEFAULT) f |= MF_DEFAULT;
  if (it.sub) f |= MF_POPUP;
  return f;
}

// Menu resources ---------------------------------------------------------------
bool ParseMenu(std::istringstream& in, HMENU into) {
  // Reads one statement a line. Nested calls share the stream, so the call for a POPUP consumes
  // its lines up to the matching END and the caller carries on behind it. The end of the input
  // closes a level too.
  for (std::string line; std::getline(in, line);) {
    size_t a = line.find_first_not_of(" \t\r");
    if (a == std::string::npos || line[a] == '#') continue;
    std::string rest = line.substr(a);
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ')) rest.pop_back();
    if (rest == "END") return true;
    std::string text;
    size_t q1 = rest.find('"'), q2 = q1 == std::string::npos ? q1 : rest.find('"', q1 + 1);
    // For MENUITEM "Open" 101 GRAYED the text is Open, and the part after the closing quote holds
    // the id 101 and the word GRAYED.
    if (q1 != std::string::npos && q2 != std::string::npos) text = rest.substr(q1 + 1, q2 - q1 - 1);
    std::string after = q2 == std::string::npos ? "" : rest.substr(q2 + 1);
    if (rest.rfind("POPUP", 0) == 0) {
      HMENU sub = CreatePopupMenu();
      // The popup is filled before it is attached to its parent, and a bad line inside it fails
      // the whole parse.
      if (!ParseMenu(in, sub)) return false;
      AppendMenuW(into, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), plat::Utf8ToWide(text).c_str());
    } else if (rest.rfind("MENUITEM SEPARATOR", 0) == 0) {
      // Separators are tested before plain items, because both begin with MENUITEM and the general
      // test would take this line as well.
      AppendMenuW(into, MF_SEPARATOR, 0, nullptr);
    } else if (rest.rfind("MENUITEM", 0) == 0) {
      std::istringstream words(after);
      UINT id = 0;
      // Stays 0 when no number follows the text.
      words >> id;
      UINT flags = MF_STRING;
      for (std::string w; words >> w;) {
        // Other words after the id are ignored and do not fail the parse.
        if (w == "GRAYED") flags |= MF_GRAYED;
        if (w == "CHECKED") flags |= MF_CHECKED;
      }
      AppendMenuW(into, flags, id, plat::Utf8ToWide(text).c_str());
    } else {
      return false;
    }
  }
  return true;
}

// The menu loop ------------------------------------------------------------------
struct MenuWindow : ControlState {
  HMENU menu = nullptr;
  HWND owner = nullptr;
  UINT flags = 0;
  // The screen point the caller asked for, before alignment; Layout derives the window position
  // from it.
  POINT at{};
  // One rectangle an item in client coordinates, in item order, rebuilt by Layout; drawing and hit
  // testing rely on the shared index.
  std::vector<RECT> rects;
  // Index of the highlighted item, or -1 for none.
  int hot = -1;
  // Set by Finish; the loop in TrackPopupMenuEx tests it after each message.
  bool done = false;
  // The chosen command id; 0 stands for a menu closed without a choice.
  UINT result = 0;
};

// A menu window's frame on each side, as the desktop draws it: a line and two pixels of
// the menu's colour inside it.
constexpr int kMenuFrame = 3;

bool Selectable(const MenuItem& it) { return !(it.type & MFT_SEPARATOR) && (it.state & MFS_GRAYED) != MFS_GRAYED && !it.sub; }

// Works in three steps: measures the items and stacks them from top to bottom, gives them all the
// width of the widest, then places the window around the requested point and within the work area.
// It must run before the first paint or hit test, which use its rectangles.
void Layout(HWND h, MenuWindow& s) {
  auto m = MenuOf(s.menu);
  if (!m) return;
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, MenuFont());
  s.rects.clear();
  int y = 0, width = 0;
  for (MenuItem& it : m->items) {
    int w = 0, hh = 0;
    if (it.type & MFT_OWNERDRAW) {
      // A popup entry has no command id, so the owner is given the low 32 bits of the submenu
      // handle to recognise it by.
      MEASUREITEMSTRUCT mis{ODT_MENU, 0, it.sub ? static_cast<UINT>(reinterpret_cast<UINT_PTR>(it.sub) & 0xFFFFFFFF) : it.id, 0, 0, it.data};
      SendMessageW(s.owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
      w = static_cast<int>(mis.itemWidth);
      hh = static_cast<int>(mis.itemHeight);
    } else if (it.type & MFT_SEPARATOR) {
      // Separators have a fixed height and no say in the width.
      hh = 8;
    } else {
      SIZE ext{0, 0};
      GetTextExtentPoint32W(dc, it.text.c_str(), static_cast<int>(it.text.size()), &ext);
      // PaintMenu takes 22 pixels on the left for the check mark and 8 on the right out of these
      // 48, which leaves 18 to spare.
      w = ext.cx + 48;
      hh = GetSystemMetrics(SM_CYMENU);
    }
    // The right edge is filled in below, once the widest item is known.
    s.rects.push_back(RECT{0, y, 0, y + hh});
    y += hh;
    width = std::max(width, w);
  }
  for (auto& r : s.rects) r.right = width;
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  // Sized with the menu frame whatever the window's style says by now: programs that take
  // the frame off a menu window take its size off with it (WM_WINDOWPOSCHANGING).
  int fw = width + 2 * kMenuFrame, fh = y + 2 * kMenuFrame;
  // Alignment says which part of the menu sits on the point: for x 500 and a width of 120, right
  // alignment starts at 380, centring at 440 and the default at 500.
  int x = s.at.x, yy = s.at.y;
  if (s.flags & TPM_RIGHTALIGN) x -= fw;
  else if (s.flags & TPM_CENTERALIGN) x -= fw / 2;
  if (s.flags & TPM_BOTTOMALIGN) yy -= fh;
  else if (s.flags & TPM_VCENTERALIGN) yy -= fh / 2;
  // Wholly on the work area: where the menu would run past an edge it opens on the other
  // side of the point (above it, left of it), as the desktop's own menus do.
  const RECT work = WorkArea();
  // With the work area ending at 1000, a menu 120 wide at x 950 would reach 1070, so it opens to
  // the left at 830. Centred menus are not flipped; the clamp below moves them.
  if (x + fw > work.right && !(s.flags & (TPM_RIGHTALIGN | TPM_CENTERALIGN))) x = s.at.x - fw;
  if (x < work.left && (s.flags & TPM_RIGHTALIGN)) x = s.at.x;
  if (yy + fh > work.bottom && !(s.flags & (TPM_BOTTOMALIGN | TPM_VCENTERALIGN))) yy = s.at.y - fh;
  if (yy < work.top && (s.flags & TPM_BOTTOMALIGN)) yy = s.at.y;
  // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
  // not allow; a menu wider than the work area starts at its left edge.
  x = std::clamp<int>(x, work.left, std::max<int>(work.left, work.right - fw));
  yy = std::clamp<int>(yy, work.top, std::max<int>(work.top, work.bottom - fh));
  SetWindowPos(h, nullptr, x, yy, fw, fh, SWP_NOZORDER | SWP_NOACTIVATE);
}

void PaintMenu(HWND h, MenuWindow& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT c;
  GetClientRect(h, &c);
  auto m = MenuOf(s.menu);
  FillRect(dc, &c, m && m->background ? m->background : GetSysColorBrush(COLOR_MENU));
  HGDIOBJ old = SelectObject(dc, MenuFont());
  SetBkMode(dc, TRANSPARENT);
  // Bounded by both lists, because the items may have changed since Layout built the rectangles.
  // The menu itself may be gone, in which case only the background is painted.
  for (size_t i = 0; m && i < m->items.size() && i < s.rects.size(); ++i) {
    const MenuItem& it = m->items[i];
    RECT r = s.rects[i];
    bool hot = static_cast<int>(i) == s.hot;
    bool grayed = (it.state & MFS_GRAYED) == MFS_GRAYED;
    if (it.type & MFT_OWNERDRAW) {
      // For menus the window field of the structure carries the menu handle, so the owner can tell
      // which menu is being drawn.
      DRAWITEMSTRUCT dis{ODT_MENU, 0, it.id, ODA_DRAWENTIRE, 0, reinterpret_cast<HWND>(s.menu), dc, r, it.data};
      if (hot) dis.itemState |= ODS_SELECTED;
      if (grayed) dis.itemState |= ODS_GRAYED | ODS_DISABLED;
      if (it.state & MFS_CHECKED) dis.itemState |= ODS_CHECKED;
      SendMessageW(s.owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
      continue;
    }
    if (it.type & MFT_SEPARATOR) {
      RECT line{r.left + 2, (r.top + r.bottom) / 2 - 1, r.right - 2, r.bottom};
      DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
      continue;
    }
    if (hot) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    // Grey wins over the highlight colour, so a disabled item stays recognisable under the
    // pointer.
    SetTextColor(dc, GetSysColor(grayed ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    if (it.state & MFS_CHECKED) {
      RECT mark{r.left + 2, r.top, r.left + 20, r.bottom};
      DrawTextW(dc, (it.type & MFT_RADIOCHECK) ? L"●" : L"✓", -1, &mark, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    std::wstring label = it.text, accel;
    // Text after the last tab is the shortcut, drawn at the right edge: "Open\tCtrl+O" splits into
    // Open and Ctrl+O.
    if (auto tab = label.rfind(L'\t'); tab != std::wstring::npos) {
      accel = label.substr(tab + 1);
      label.resize(tab);
    }
    RECT t{r.left + 22, r.top, r.right - 8, r.bottom};
    // DT_NOPREFIX is left out so that an '&' underlines the character after it, the mnemonic that
    // WM_CHAR looks for.
    DrawTextW(dc, label.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (!accel.empty()) DrawTextW(dc, accel.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    if (it.sub) DrawTextW(dc, L"›", -1, &t, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
  }
  SelectObject(dc, old);
  EndPaint(h, &ps);
}

void PaintMenuFrame(HWND h, const MenuWindow& s) {
  // Matches WM_NCCALCSIZE, which reserves room for the frame under the same condition; without the
  // border there is no strip to paint.
  if (!(GetWindowLongPtrW(h, GWL_STYLE) & WS_BORDER)) return;
  RECT r;
  GetWindowRect(h, &r);
  // Window DCs start at the window's own corner, so the screen rectangle is shifted to 0, 0.
  OffsetRect(&r, -r.left, -r.top);
  HDC dc = GetWindowDC(h);
  auto m = MenuOf(s.menu);
  // Cuts out the inside, so the fill below touches just the strip around the client area and not
  // the items.
  ExcludeClipRect(dc, r.left + kMenuFrame, r.top + kMenuFrame, r.right - kMenuFrame, r.bottom - kMenuFrame);
  FillRect(dc, &r, m && m->background ? m->background : GetSysColorBrush(COLOR_MENU));
  // Drawn after the fill, which would otherwise cover the line.
  FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
  ReleaseDC(h, dc);
}

int ItemAt(const MenuWindow& s, POINT p) {
  for (size_t i = 0; i < s.rects.size(); ++i)
    if (PtInRect(&s.rects[i], p)) return static_cast<int>(i);
  return -1;
}

// Only records the outcome. The window stays until the loop in TrackPopupMenuEx sees done and
// destroys it, so handlers may go on using it after this call.
void Finish(MenuWindow& s, UINT result) {
  s.done = true;
  s.result = result;
}

// Ignores an index out of range, such as the -1 of a miss, and items that cannot be chosen; the
// menu then stays open.
void Choose(MenuWindow& s, int index) {
  auto m = MenuOf(s.menu);
  if (!m || index < 0 || index >= static_cast<int>(m->items.size())) return;
  if (Selectable(m->items[static_cast<size_t>(index)])) Finish(s, m->items[static_cast<size_t>(index)].id);
}

// Non-null while a menu is open on this thread. It blocks a second one and gives EndMenu its
// target; it points to state owned elsewhere and is cleared when the loop ends.
thread_local MenuWindow* activeMenu = nullptr;

}  // namespace

LRESULT MenuWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto s = StateOf<MenuWindow>(h);
  if (!s) return 0;
  auto m = MenuOf(s->menu);
  // 0 when the menu was destroyed while its window is open, so the item loops below do not run on
  // a null m.
  int n = m ? static_cast<int>(m->items.size()) : 0;
  switch (msg) {
    // TrackPopupMenuEx sends this once the state is filled in; creating the window does not lay it
    // out.
    case MN_SIZEWINDOW: Layout(h, *s); return 0;
    case MN_GETHMENU: return reinterpret_cast<LRESULT>(s->menu);
    case WM_NCCALCSIZE:
      // In both forms of this message lp points to data that begins with the window rectangle, so
      // shrinking it in place sets the client area.
      if (GetWindowLongPtrW(h, GWL_STYLE) & WS_BORDER) InflateRect(reinterpret_cast<RECT*>(lp), -kMenuFrame, -kMenuFrame);
      return 0;
    case WM_NCPAINT: PaintMenuFrame(h, *s); return 0;
    case WM_PAINT: PaintMenu(h, *s); return 0;
    // A click does not activate the menu window, so the owner stays the active one.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_MOUSEMOVE: {
      int i = ItemAt(*s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      // Repaints only when the pointer reaches another item, not on each movement.
      if (i != s->hot) {
        s->hot = i;
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      // The window holds the capture, so presses outside it arrive here too and close the menu. A
      // press inside that hits no item does nothing.
      if (ItemAt(*s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}) < 0) {
        RECT c;
        GetClientRect(h, &c);
        if (!PtInRect(&c, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)})) Finish(*s, 0);
      }
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (msg == WM_RBUTTONUP && !(s->flags & TPM_RIGHTBUTTON)) return 0;
      // The choice is made on release, so the user can press, slide to another item and let go
      // there.
      Choose(*s, ItemAt(*s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}));
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_ESCAPE) Finish(*s, 0);
      else if (wp == VK_RETURN) Choose(*s, s->hot);
      else if ((wp == VK_DOWN || wp == VK_UP) && n > 0) {
        int i = s->hot;
        // The count limits the search to one round, so a menu of separators alone does not loop
        // forever.
        for (int k = 0; k < n; ++k) {
          // Wraps at both ends. The extra + n is needed because % keeps the sign: with 5 items, Up
          // from 0 gives (-1 + 5) % 5 = 4.
          i = ((wp == VK_DOWN ? i + 1 : i - 1) % n + n) % n;
          if (!(m->items[static_cast<size_t>(i)].type & MFT_SEPARATOR)) break;
        }
        s->hot = i;
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case WM_CHAR: {
      // The owner is asked first. Its answer holds an action in the high word and an item index in
      // the low word; an answer that names none of the three actions falls through to the mnemonic
      // search.
      LRESULT r = SendMessageW(s->owner, WM_MENUCHAR, MAKEWPARAM(wp, MF_POPUP), reinterpret_cast<LPARAM>(s->menu));
      if (HIWORD(r) == MNC_EXECUTE) Choose(*s, LOWORD(r));
      else if (HIWORD(r) == MNC_SELECT) s->hot = LOWORD(r), InvalidateRect(h, nullptr, TRUE);
      else if (HIWORD(r) == MNC_CLOSE) Finish(*s, 0);
      else if (m) {
        // The mnemonic after '&' in an item's text.
        wchar_t want = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(wp)));
        for (int i = 0; i < n; ++i) {
          const std::wstring& t = m->items[static_cast<size_t>(i)].text;
          auto amp = t.find(L'&');
          // Compares without regard to case and looks at the first '&' alone: "E&xit" answers to x
          // and X.
          if (amp != std::wstring::npos && amp + 1 < t.size() && static_cast<wchar_t>(std::towlower(t[amp + 1])) == want) {
            // The search stops at the first match even if that item is greyed, in which case the
            // menu stays open.
            Choose(*s, i);
            break;
          }
        }
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Without the capture, clicks outside would no longer arrive, so losing it to another window
      // cancels the menu.
      if (reinterpret_cast<HWND>(lp) != h) Finish(*s, 0);
      return 0;
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace plat::ui

using namespace plat::ui;

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }
BOOL IsMenu(HMENU h) { return MenuOf(h) != nullptr; }

BOOL DestroyMenu(HMENU h) {
  auto m = MenuOf(h);
  if (!m) return FALSE;
  // Takes the nested menus along, so a submenu handle must not be used after its parent was
  // destroyed; detach it with RemoveMenu to keep it.
  for (auto& it : m->items)
    if (it.sub) DestroyMenu(it.sub);
  Guard g(UiLock());
  table().menus.erase(reinterpret_cast<std::uintptr_t>(h));
  return TRUE;
}

HMENU LoadMenuW(HINSTANCE, LPCWSTR name) {
  const auto* bytes = ResourceBytes(L"MENU", ResourceName(name));
  if (!bytes) return nullptr;
  std::istringstream in(std::string(bytes->begin(), bytes->end()));
  HMENU bar = CreateMenu();
  if (!ParseMenu(in, bar)) {
    // Frees the bar together with the popups already attached to it.
    DestroyMenu(bar);
    return nullptr;
  }
  return bar;
}

BOOL InsertMenuW(HMENU h, UINT position, UINT flags, UINT_PTR idOrSub, LPCWSTR text) {
  auto m = MenuOf(h);
  if (!m) return FALSE;
  MenuItem it = FromFlags(flags, idOrSub, text);
  // MenuOf, reached through Locate below, takes the same lock again, so UiLock must allow a thread
  // to enter it twice.
  Guard g(UiLock());
  // Appending is the default; it also applies when the command given as position is not found in
  // this menu.
  size_t at = m->items.size();
  if (position != static_cast<UINT>(-1)) {
    // A position past the end is brought back to the end.
    if (flags & MF_BYPOSITION) at = std::min<size_t>(position, m->items.size());
    else {
      int index = -1;
      std::shared_ptr<Menu> owner;
      // An id found inside a nested popup does not count, because its index belongs to another
      // list.
      if (Locate(h, position, MF_BYCOMMAND, &owner, &index) && owner == m) at = static_cast<size_t>(index);
    }
  }
  m->items.insert(m->items.begin() + static_cast<long>(at), it);
  return TRUE;
}

BOOL AppendMenuW(HMENU h, UINT flags, UINT_PTR idOrSub, LPCWSTR text) {
  // A position of -1 means the end, whatever flags the caller passes.
  return InsertMenuW(h, static_cast<UINT>(-1), flags | MF_BYPOSITION, idOrSub, text);
}

BOOL ModifyMenuW(HMENU h, UINT position, UINT flags, UINT_PTR idOrSub, LPCWSTR text) {
  // flags does double duty here: it says how position is meant and also describes the new content.
  MenuItem* it = Locate(h, position, flags);
  if (!it) return FALSE;
  MenuItem updated = FromFlags(flags, idOrSub, text);
  // A popup keeps its submenu when it becomes a plain popup entry again.
  if ((flags & MF_POPUP) == 0 && it->sub && idOrSub == reinterpret_cast<UINT_PTR>(it->sub)) updated.sub = it->sub, updated.id = 0;
  // FromFlags leaves the check mark bitmaps null, so they are carried over; type, state and text
  // are replaced.
  updated.checked = it->checked;
  updated.unchecked = it->unchecked;
  *it = updated;
  return TRUE;
}

static BOOL Remove(HMENU h, UINT position, UINT flags, bool destroySub) {
  std::shared_ptr<Menu> owner;
  int index = -1;
  MenuItem* it = Locate(h, position, flags, &owner, &index);
  if (!it) return FALSE;
  // Copied before the erase, which makes it invalid.
  HMENU sub = it->sub;
  // owner may be a popup below h when the item was found by command.
  owner->items.erase(owner->items.begin() + index);
  if (destroySub && sub) DestroyMenu(sub);
  return TRUE;
}

// The two calls differ in what happens to a submenu: this one destroys it, while RemoveMenu leaves
// it alive for the caller to reuse or destroy.
BOOL DeleteMenu(HMENU h, UINT position, UINT flags) { return Remove(h, position, flags, true); }
BOOL RemoveMenu(HMENU h, UINT position, UINT flags) { return Remove(h, position, flags, false); }

int GetMenuItemCount(HMENU h) {
  auto m = MenuOf(h);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU h, int position) {
  auto m = MenuOf(h);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return static_cast<UINT>(-1);
  const MenuItem& it = m->items[static_cast<size_t>(position)];
  // Popup entries answer -1, the same as a bad position.
  return it.sub ? static_cast<UINT>(-1) : it.id;
}

HMENU GetSubMenu(HMENU h, int position) {
  auto m = MenuOf(h);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return nullptr;
  return m->items[static_cast<size_t>(position)].sub;
}

int GetMenuStringW(HMENU h, UINT item, LPWSTR buffer, int size, UINT flags) {
  MenuItem* it = Locate(h, item, flags);
  if (!it) return 0;
  // Without a buffer the full length is returned, so a caller can size one; it has to add a place
  // for the terminator.
  if (!buffer || size <= 0) return static_cast<int>(it->text.size());
  // Leaves room for the terminator: "Settings" into a buffer of 5 gives "Sett" and returns 4.
  int n = std::min<int>(static_cast<int>(it->text.size()), size - 1);
  std::wmemcpy(buffer, it->text.c_str(), n);
  buffer[n] = 0;
  return n;
}

UINT GetMenuState(HMENU h, UINT item, UINT flags) {
  MenuItem* it = Locate(h, item, flags);
  if (!it) return static_cast<UINT>(-1);
  UINT f = ToFlags(*it);
  // A popup also reports its number of entries from bit 8 upwards: three entries and no other
  // flags give 0x300 | MF_POPUP.
  if (it->sub) f |= static_cast<UINT>(GetMenuItemCount(it->sub)) << 8;
  return f;
}

DWORD CheckMenuItem(HMENU h, UINT item, UINT check) {
  // check holds both the lookup mode and the new state. The return value is the former state, or
  // -1 when there is no such item.
  MenuItem* it = Locate(h, item, check);
  if (!it) return static_cast<DWORD>(-1);
  DWORD old = (it->state & MFS_CHECKED) ? MF_CHECKED : MF_UNCHECKED;
  if (check & MF_CHECKED) it->state |= MFS_CHECKED;
  else it->state &= ~MFS_CHECKED;
  return old;
}

BOOL EnableMenuItem(HMENU h, UINT item, UINT enable) {
  MenuItem* it = Locate(h, item, enable);
  if (!it) return -1;
  // Taken before the change below, because callers get the previous state back.
  BOOL old = (it->state & MFS_GRAYED) == MFS_GRAYED ? MF_GRAYED : MF_ENABLED;
  if (enable & (MF_GRAYED | MF_DISABLED)) it->state |= MFS_GRAYED;
  else it->state &= ~MFS_GRAYED;
  return old;
}

BOOL CheckMenuRadioItem(HMENU h, UINT first, UINT last, UINT check, UINT flags) {
  for (UINT i = first; i <= last; ++i)
    if (MenuItem* it = Locate(h, i, flags)) {
      // Items in the range get the round mark and lose their check unless they are the chosen one,
      // which keeps the group exclusive. Ids without an item are skipped.
      it->type |= MFT_RADIOCHECK;
      if (i == check) it->state |= MFS_CHECKED;
      else it->state &= ~MFS_CHECKED;
    }
  return TRUE;
}

BOOL GetMenuItemInfoW(HMENU h, UINT item, BOOL byPosition, LPMENUITEMINFO info) {
  MenuItem* it = Locate(h, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!it || !info) return FALSE;
  if (info->fMask & (MIIM_FTYPE | MIIM_TYPE)) info->fType = it->type;
  if (info->fMask & MIIM_STATE) info->fState = it->state;
  if (info->fMask & MIIM_ID) info->wID = it->id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it->sub;
  if (info->fMask & MIIM_DATA) info->dwItemData = it->data;
  if (info->fMask & MIIM_CHECKMARKS) {
    info->hbmpChecked = it->checked;
    info->hbmpUnchecked = it->unchecked;
  }
  if (info->fMask & MIIM_BITMAP) info->hbmpItem = it->bitmap;
  if (info->fMask & (MIIM_STRING | MIIM_TYPE)) {
    // cch comes in as the buffer size with terminator and goes out as the copied length. With no
    // buffer it becomes the full length, so a caller can ask first, add 1, and ask again.
    if (info->dwTypeData && info->cch > 0) {
      UINT n = std::min<UINT>(static_cast<UINT>(it->text.size()), info->cch - 1);
      std::wmemcpy(info->dwTypeData, it->text.c_str(), n);
      info->dwTypeData[n] = 0;
      info->cch = n;
    } else {
      info->cch = static_cast<UINT>(it->text.size());
    }
  }
  return TRUE;
}

BOOL SetMenuItemInfoW(HMENU h, UINT item, BOOL byPosition, const MENUITEMINFOW* info) {
  MenuItem* it = Locate(h, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!it || !info) return FALSE;
  // The type is set before the text, because the test further down uses the new type to decide
  // whether dwTypeData is a string.
  if (info->fMask & (MIIM_FTYPE | MIIM_TYPE)) it->type = info->fType;
  // Replaces the whole state: a caller who wants to change one bit has to read the others first.
  if (info->fMask & MIIM_STATE) it->state = info->fState;
  if (info->fMask & MIIM_ID) it->id = info->wID;
  if (info->fMask & MIIM_SUBMENU) it->sub = info->hSubMenu;
  if (info->fMask & MIIM_DATA) it->data = info->dwItemData;
  if (info->fMask & MIIM_CHECKMARKS) {
    it->checked = info->hbmpChecked;
    it->unchecked = info->hbmpUnchecked;
  }
  if (info->fMask & MIIM_BITMAP) it->bitmap = info->hbmpItem;
  // For owner-drawn, bitmap and separator items dwTypeData is not a string to copy, so the text
  // stays as it was.
  if ((info->fMask & (MIIM_STRING | MIIM_TYPE)) && info->dwTypeData && !(it->type & (MFT_OWNERDRAW | MFT_BITMAP | MFT_SEPARATOR)))
    it->text = info->dwTypeData;
  return TRUE;
}

BOOL InsertMenuItemW(HMENU h, UINT item, BOOL byPosition, const MENUITEMINFOW* info) {
  // Works in two steps: puts in a blank item, then finds its index and lets SetMenuItemInfoW fill
  // it in.
  if (!info || !InsertMenuW(h, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, 0, L"")) return FALSE;
  auto m = MenuOf(h);
  // The menu is one longer by now. Position 10 in a menu of 3 was appended at index 3, and min(10,
  // 4 - 1) finds it there.
  UINT at = byPosition ? std::min<UINT>(item, static_cast<UINT>(m->items.size() - 1)) : static_cast<UINT>(m->items.size() - 1);
  if (!byPosition) {
    int index = -1;
    std::shared_ptr<Menu> owner;
    // The named item moved down by one when the blank was put in front of it, so the blank sits
    // just before it.
    if (Locate(h, item, MF_BYCOMMAND, &owner, &index) && owner == m && index > 0) at = static_cast<UINT>(index - 1);
  }
  return SetMenuItemInfoW(h, at, TRUE, info);
}

BOOL SetMenuItemBitmaps(HMENU h, UINT item, UINT flags, HBITMAP unchecked, HBITMAP checked) {
  MenuItem* it = Locate(h, item, flags);
  if (!it) return FALSE;
  it->unchecked = unchecked;
  it->checked = checked;
  return TRUE;
}

LONG GetMenuCheckMarkDimensions() { return MAKELONG(15, 15); }

BOOL SetMenuInfo(HMENU h, LPCMENUINFO info) {
  auto m = MenuOf(h);
  if (!m || !info) return FALSE;
  if (info->fMask & MIM_BACKGROUND) m->background = info->hbrBack;
  if (info->fMask & MIM_MENUDATA) m->data = info->dwMenuData;
  // info goes down unchanged, flag included, so the setting reaches popups at any depth.
  if (info->fMask & MIM_APPLYTOSUBMENUS)
    for (auto& it : m->items)
      if (it.sub) SetMenuInfo(it.sub, info);
  return TRUE;
}

BOOL GetMenuInfo(HMENU h, LPMENUINFO info) {
  auto m = MenuOf(h);
  if (!m || !info) return FALSE;
  if (info->fMask & MIM_BACKGROUND) info->hbrBack = m->background;
  if (info->fMask & MIM_MENUDATA) info->dwMenuData = m->data;
  // Neither a style nor a height limit is stored, so both are reported as 0.
  if (info->fMask & MIM_STYLE) info->dwStyle = 0;
  if (info->fMask & MIM_MAXHEIGHT) info->cyMax = 0;
  return TRUE;
}

BOOL DrawMenuBar(HWND hwnd) { return IsWindow(hwnd); }

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, TPMPARAMS*) {
  // Refuses to open a second menu on this thread while one is open.
  if (!IsMenu(menu) || !IsWindow(owner) || activeMenu) return FALSE;
  if (!(flags & TPM_NONOTIFY)) {
    SendMessageW(owner, WM_ENTERMENULOOP, TRUE, 0);
    // Sent before the window exists, so items the owner adds or changes in its handler are there
    // when Layout measures them.
    SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  }
  // Created without a size; MN_SIZEWINDOW below gives it its place and extent.
  HWND win = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME, WC_MENU, L"",
                             WS_POPUP | WS_BORDER, x, y, 0, 0, RootOf(owner), nullptr, nullptr, nullptr);
  if (!win) return FALSE;
  auto s = StateOf<MenuWindow>(win);
  // These fields must be set before MN_SIZEWINDOW, because Layout reads the menu, the owner, the
  // flags and the point.
  s->menu = menu;
  s->owner = owner;
  s->flags = flags;
  s->at = {x, y};
  activeMenu = s.get();
  SendMessageW(win, MN_SIZEWINDOW, flags, 0);
  // Shown without being activated, so the keyboard focus stays where it was; the loop below
  // redirects the keys instead.
  ShowWindow(win, SW_SHOWNA);
  // Sends mouse input outside the window here as well, which is how a click elsewhere closes the
  // menu.
  SetCapture(win);
  MSG m;
  bool quit = false;
  int quitCode = 0;
  while (!s->done && IsWindow(win)) {
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      // The quit message was meant for the outer loop. It is remembered and posted again once the
      // menu has been taken down.
      quit = true;
      quitCode = static_cast<int>(m.wParam);
      break;
    }
    // The menu has the keyboard while it is open, with Alt held or not.
    if (m.message >= WM_SYSKEYDOWN && m.message <= WM_SYSCHAR) m.message -= WM_SYSKEYDOWN - WM_KEYDOWN;
    // Keys go to the menu window whichever window has the focus. TranslateMessage posts the
    // character, which comes round this loop as WM_CHAR. Releases are dropped, so the focused
    // window does not see them without their presses.
    if (m.message == WM_KEYDOWN || m.message == WM_CHAR || m.message == WM_KEYUP) {
      if (m.message == WM_KEYDOWN) TranslateMessage(&m);
      if (m.message != WM_KEYUP) SendMessageW(win, m.message, m.wParam, m.lParam);
      continue;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  activeMenu = nullptr;
  // Must be copied before ReleaseCapture: that can bring WM_CAPTURECHANGED, whose handler calls
  // Finish with 0 and would wipe out the choice.
  UINT result = s->result;
  if (IsWindow(win)) {
    if (GetCapture() == win) ReleaseCapture();
    DestroyWindow(win);
  }
  if (!(flags & TPM_NONOTIFY)) SendMessageW(owner, WM_EXITMENULOOP, TRUE, 0);
  if (quit) PostQuitMessage(quitCode);
  // The caller gets the id as the return value and no WM_COMMAND is posted; 0 means nothing was
  // chosen.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(result);
  // Posted rather than sent, so the owner handles the command after WM_EXITMENULOOP, when the menu
  // window is gone.
  if (result) PostMessageW(owner, WM_COMMAND, result, 0);
  return result != 0;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

BOOL EndMenu() {
  if (!activeMenu) return FALSE;
  // Just marks the menu of the calling thread as cancelled; its window goes away when control
  // returns to the loop in TrackPopupMenuEx.
  Finish(*activeMenu, 0);
  return TRUE;
}
