// BCMenu's two looks: the 3D style of the classic menus and the XP style.
#include <algorithm>
#include <string>

#include "BCMenu.h"
#include "DrawHelpers.h"
#include "MemDC.h"

// These four are defined in BCMenu.cpp and repeated here because BCMenu.h does not declare them; a
// changed signature has to be changed in both places.
const MenuImage* SharedMenuImage(int index);
bool MenuXpLook();
int MenuDrawMode();
bool MenuShadedXp();

namespace {

constexpr auto Fill = drawn::FillSolid;
constexpr auto Frame = drawn::FrameSolid;

// A raised or sunken one-pixel frame.
void Frame3D(HDC dc, const RECT& r, bool sunken) {
  COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
  COLORREF topLeft = sunken ? dark : light, bottomRight = sunken ? light : dark;
  // The top and left strips stop one pixel short, so the top right and bottom left corners take
  // the bottom right colour.
  Fill(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
  Fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
  Fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  Fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

void PaintBullet(HDC dc, int x, int y, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  HPEN p = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
  Ellipse(dc, x, y, x + 6, y + 6);
  // The old brush and pen go back into the DC first, since an object must not be deleted while it
  // is selected.
  SelectObject(dc, ob);
  SelectObject(dc, op);
  DeleteObject(b);
  DeleteObject(p);
}

void PaintTick(HDC dc, int x, int y, COLORREF c) {
  // Each entry is the top of one column, and each column is 3 pixels high. The stroke falls for
  // two columns to offset 4, then rises to 0, which fills 7 by 7 pixels.
  static constexpr int kRows[7] = {2, 3, 4, 3, 2, 1, 0};
  for (int i = 0; i < 7; ++i) Fill(dc, RECT{x + i, y + kRows[i], x + i + 1, y + kRows[i] + 3}, c);
}

// The lookup is by command, not by position. An item with its own checked bitmap counts as a radio
// item too, and one that cannot be read gets the tick.
bool IsRadio(HMENU menu, UINT id) {
  MENUITEMINFOW mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_FTYPE | MIIM_CHECKMARKS;
  if (!GetMenuItemInfoW(menu, id, FALSE, &mi)) return false;
  return (mi.fType & MFT_RADIOCHECK) || mi.hbmpChecked;
}

// Label and accelerator, split at the last tab.
void DrawItemText(HDC dc, const std::wstring& text, RECT box, int iconWidth, COLORREF colour) {
  size_t tab = text.rfind(L'\t');
  std::wstring label = tab == std::wstring::npos ? text : text.substr(0, tab);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  // Without DT_NOPREFIX an "&" in the label is not shown but underlines the letter after it.
  DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &box, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  if (tab != std::wstring::npos) {
    std::wstring accel = text.substr(tab + 1);
    RECT r = box;
    // The accelerator ends one icon width short of the item's right edge.
    r.right -= iconWidth;
    DrawTextW(dc, accel.c_str(), static_cast<int>(accel.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
  }
}

}  // namespace

void BCMenu::DrawItem(LPDRAWITEMSTRUCT dis) {
  if (!dis || !dis->itemData) return;
  // Palette devices get the 3D style even when the XP style is chosen.
  if ((GetDeviceCaps(dis->hDC, RASTERCAPS) & RC_PALETTE) || MenuDrawMode() != 1)
    DrawItem3D(dis);
  else
    DrawItemXP(dis);
}

void BCMenu::DrawItem3D(LPDRAWITEMSTRUCT dis) {
  auto* d = reinterpret_cast<BCMenuData*>(dis->itemData);
  HDC dc = dis->hDC;
  const RECT item = dis->rcItem;
  const COLORREF M = GetSysColor(MenuXpLook() ? COLOR_BTNFACE : COLOR_MENU);
  const int W = m_iconX, H = m_iconY;
  const bool disabled = (dis->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
  bool selected = (dis->itemState & ODS_SELECTED) != 0;
  const bool checked = (dis->itemState & ODS_CHECKED) != 0;
  // While classicSelectDisabled is 1 this changes nothing, and a disabled item keeps its
  // highlight.
  if (disabled && selected && !classicSelectDisabled) selected = false;
  const bool frames = s_windowsFamily > 1;

  if (d->nFlags & MF_SEPARATOR) {
    Fill(dc, item, M);
    RECT r = item;
    // DrawEdge with BF_TOP draws along the rectangle's top, so the top is moved to the item's
    // middle.
    r.top += (item.bottom - item.top) / 2;
    DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
    return;
  }
  const MenuImage* image = SharedMenuImage(d->global_offset);
  COLORREF textColour = GetSysColor(COLOR_MENUTEXT);
  if (!selected) {
    Fill(dc, item, M);
    Frame(dc, item, M);
  } else {
    RECT hl = item;
    // The highlight leaves the picture's box free: with 16-pixel icons it starts at 21, one pixel
    // past the box's right edge at 20.
    if (image || checked) hl.left += W + 5;
    Fill(dc, hl, GetSysColor(COLOR_HIGHLIGHT));
    textColour = GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  // Centres the box of H + 4 pixels: with H = 15 an item 23 high gives (23 - 19) / 2 = 2. A lower
  // item gives 0, so the box never starts above it.
  const int dy = std::max(0, static_cast<int>((item.bottom - item.top - H - 4) / 2));
  // The cell is the box without its one-pixel border, so filling it leaves room for Frame3D. The
  // image at offset 2 then has one more pixel of margin inside the cell.
  const RECT cell{item.left + 1, item.top + dy + 1, item.left + W + 3, item.top + dy + H + 3};
  const RECT box{item.left, item.top + dy, item.left + W + 4, item.top + dy + H + 4};
  if (image && !disabled) {
    if (selected) {
      Fill(dc, cell, M);
      // The selected image looks like a button: raised, or sunken when the item is checked.
      if (frames) Frame3D(dc, box, checked);
    } else if (checked) {
      Fill(dc, cell, TintTowardWhite(M, 0.6));
      if (frames) Frame3D(dc, box, true);
    } else {
      Fill(dc, cell, M);
      Frame(dc, cell, M);
    }
    DrawMenuImage(dc, item.left + 2, item.top + dy + 2, W, H, *image);
  } else if (image) {
    if (m_disableOldStyle)
      EmbossDisabledDib(dc, item.left + 2, item.top + dy + 2, W, H, *image, M);
    else
      EmbossDisabledMask(dc, item.left + 2, item.top + dy + 2, W, H, *image);
  } else if (checked) {
    const RECT check{item.left + 1, item.top + dy + 2, item.left + W + 1, item.top + dy + H + 2};
    Fill(dc, check, selected ? M : TintTowardWhite(M, 0.6));
    if (frames) Frame3D(dc, check, true);
    const COLORREF mark = GetSysColor(COLOR_MENUTEXT);
    if (IsRadio(m_hMenu, static_cast<UINT>(d->nID)))
      PaintBullet(dc, check.left + 5, check.top + 4, mark);
    else
      PaintTick(dc, check.left + 4, check.top + 4, mark);
  }

  RECT text{item.left + W + 9, item.top - 1, item.right, item.bottom - 1};
  if (!disabled) {
    DrawItemText(dc, d->text, text, W, textColour);
  } else if (selected) {
    DrawItemText(dc, d->text, text, W, M);
  } else {
    // The light copy is drawn first, one pixel right and down, and the grey text over it, which
    // makes the label look engraved.
    RECT shifted = text;
    OffsetRect(&shifted, 1, 1);
    DrawItemText(dc, d->text, shifted, W, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawItemText(dc, d->text, text, W, GetSysColor(COLOR_GRAYTEXT));
  }
}

void BCMenu::DrawItemXP(LPDRAWITEMSTRUCT dis) {
  // A disabled item is drawn off screen and copied in one piece.
  if (dis->itemState & (ODS_GRAYED | ODS_DISABLED)) {
    BCMenuMemDC mem(dis->hDC, dis->rcItem);
    // Only this copy gets the off-screen DC; the caller's structure stays as it was.
    DRAWITEMSTRUCT off = *dis;
    off.hDC = mem;
    PaintItemXP(&off, true);
  } else {
    PaintItemXP(dis, false);
  }
}

void BCMenu::PaintItemXP(LPDRAWITEMSTRUCT dis, bool disabled) {
  auto* d = reinterpret_cast<BCMenuData*>(dis->itemData);
  HDC dc = dis->hDC;
  const RECT item = dis->rcItem;
  const bool xp = MenuXpLook();
  const COLORREF G = xp ? GetSysColor(COLOR_BTNFACE) : TintTowardWhite(GetSysColor(COLOR_BTNFACE), 0.25);
  const COLORREF B = GetSysColor(COLOR_WINDOW), Hl = GetSysColor(COLOR_HIGHLIGHT);
  const COLORREF S = TintTowardWhite(Hl, xp ? 0.7 : 0.85);
  const int W = m_iconX, H = m_iconY;
  // Must match the spacing in MeasureItem, or the text no longer fits the measured width.
  const int spacing = MenuShadedXp() ? 7 : 4;
  const int gutter = W + spacing;
  // While lunaSelectDisabled is 0 a disabled item is never drawn as selected.
  const bool selected = (dis->itemState & ODS_SELECTED) != 0 && !(disabled && !lunaSelectDisabled);
  const bool checked = (dis->itemState & ODS_CHECKED) != 0;
  const RECT gutterRect{item.left, item.top, item.left + gutter, item.bottom};

  HFONT font = nullptr;
  HGDIOBJ oldFont = nullptr;
  // A disabled item is painted into the off-screen DC, so the menu font is selected here; an
  // enabled one uses the DC as it was handed over.
  if (disabled) {
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof m;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) font = CreateFontIndirectW(&m.lfMenuFont);
    if (font) oldFont = SelectObject(dc, font);
  }

  if (d->nFlags & MF_SEPARATOR) {
    Fill(dc, item, B);
    Fill(dc, gutterRect, G);
    Frame(dc, gutterRect, G);
    // The line starts beyond the gutter, so the gutter runs unbroken past a separator.
    RECT r{item.left + spacing + gutter, item.top + (item.bottom - item.top) / 2, item.right, item.bottom};
    DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
  } else {
    if (selected) {
      // The selection covers the full item, gutter included.
      Fill(dc, item, S);
      Frame(dc, item, Hl);
    } else {
      Fill(dc, item, B);
      Fill(dc, gutterRect, G);
      Frame(dc, item, B);
      Frame(dc, gutterRect, G);
    }
    auto place = [&](int w, int h) {
      // Centres a picture in the gutter, rounding up: a 16-pixel image in a gutter of 23 gets (23
      // - 16 + 1) / 2 = 4. An oversized picture starts at the edge.
      POINT p{item.left + std::max(0, static_cast<int>((gutter - w + 1) / 2)),
              item.top + std::max(0, static_cast<int>((item.bottom - item.top - h + 1) / 2))};
      return p;
    };
    const RECT cell{item.left + 1, item.top + 1, item.left + gutter - 1, item.bottom - 1};
    const MenuImage* image = SharedMenuImage(d->global_offset);
    if (image) {
      const POINT p = place(W, H);
      const bool variants = HasImageVariants(d->global_offset);
      if (disabled) {
        EmbossDisabledMask(dc, p.x, p.y, W, H, *image);
        if (selected) Frame(dc, item, Hl);
      } else if (selected) {
        Fill(dc, cell, S);
        if (checked) {
          Frame(dc, cell, Hl);
          DrawMenuImage(dc, p.x - 1, p.y - 1, W, H, *image);
        } else if (variants) {
          // The shadow, stored two entries after the image, goes one pixel right and down and the
          // image one pixel left and up, so the image seems to lift off. The shadow must be drawn
          // first.
          DrawMenuImage(dc, p.x + 1, p.y + 1, W, H, *SharedMenuImage(d->global_offset + 2));
          DrawMenuImage(dc, p.x - 1, p.y - 1, W, H, *image);
        } else {
          DrawMenuImage(dc, p.x, p.y, W, H, *image);
        }
      } else if (checked) {
        Fill(dc, cell, TintTowardWhite(Hl, 0.85));
        Frame(dc, cell, Hl);
        DrawMenuImage(dc, p.x - 1, p.y - 1, W, H, *image);
      } else {
        Fill(dc, cell, G);
        Frame(dc, cell, G);
        // At rest the faded copy, stored one entry after the image, is shown where there is one.
        DrawMenuImage(dc, p.x, p.y, W, H, variants ? *SharedMenuImage(d->global_offset + 1) : *image);
      }
    } else if (checked) {
      // The mark's box is 16 by 16 whatever the icon size, since the bullet and the tick have
      // fixed sizes.
      const POINT p = place(16, 16);
      const RECT box{p.x, p.y, p.x + 16, p.y + 16};
      Fill(dc, box, TintTowardWhite(Hl, 0.85));
      Frame(dc, box, Hl);
      const COLORREF mark = GetSysColor(COLOR_MENUTEXT);
      if (IsRadio(m_hMenu, static_cast<UINT>(d->nID)))
        PaintBullet(dc, box.left + 5, box.top + 4, mark);
      else
        PaintTick(dc, box.left + 4, box.top + 4, mark);
    }
    // The 8 pixels after the gutter are the same 8 that MeasureItem adds to the width.
    RECT text{item.left + gutter + 8, item.top - 1, item.right, item.bottom - 1};
    COLORREF colour = GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_MENUTEXT);
    if (!xp && !selected) colour = TintTowardWhite(colour, 0.4);
    DrawItemText(dc, d->text, text, W, colour);
  }
  // Both painting branches end here, so the font made above is deselected and freed for separators
  // too.
  if (oldFont) SelectObject(dc, oldFont);
  if (font) DeleteObject(font);
}
