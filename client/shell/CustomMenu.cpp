/*
 * Turns the items of a menu and its pop-ups into owner-drawn ones and paints them. Attach walks
 * the menu depth first, records each item's text, kind and icon index in m_items, and gives
 * Windows a pointer to that record as the item data. Windows passes the pointer back when it
 * measures or draws an item, so the records must stay in place for as long as the menu can be
 * shown.
 */
#include "CustomMenu.h"

#include "platform/win/CodePage.h"

namespace {
constexpr COLORREF kSeparator = RGB(255, 255, 255);
// A COLORREF keeps blue in the high byte: 0xB5EBFF is red 255, green 235, blue 181.
constexpr COLORREF kBarSelected = 0xB5EBFF;
constexpr COLORREF kBar = 0xFCD3BA;
constexpr COLORREF kItemSelected = 0xE6E6E6;
constexpr COLORREF kItem = RGB(255, 255, 255);
constexpr COLORREF kDisabledText = 0x7F7F7F;
}  // namespace

BOOL CCustomMenu::Attach(HMENU menu, CImageList* images) {
  if (!menu) return FALSE;
  if (m_hMenu) Detach();
  CMenu::Attach(menu);
  m_pImages = images;
  m_items.clear();
  m_items.reserve(kMaxItems);  // item data points into the vector: it must never move
  m_nextImage = 0;
  AttachItems(menu, true);
  return TRUE;
}

void CCustomMenu::AttachItems(HMENU menu, bool topLevel) {
  const int count = ::GetMenuItemCount(menu);
  // The cap counts the items of every level together and keeps push_back within the reserved
  // storage; items past the fiftieth keep their normal drawing.
  for (int i = 0; i < count && m_items.size() < kMaxItems; ++i) {
    Item item;
    // The text is read before ModifyMenuW below puts the record's pointer in its place.
    wchar_t text[256] = {};
    ::GetMenuStringW(menu, static_cast<UINT>(i), text, 255, MF_BYPOSITION);
    item.text = text;
    HMENU sub = ::GetSubMenu(menu, i);
    const UINT id = ::GetMenuItemID(menu, i);
    // The pop-up test comes first because GetMenuItemID gives -1 for a pop-up, not a command.
    if (sub) {
      item.id = topLevel ? -2 : -1;
      if (!topLevel) item.image = m_nextImage++;
    } else if (id == 0 || (::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR)) {
      item.id = 0;
    } else {
      item.id = static_cast<int>(id);
      item.image = m_nextImage++;
    }
    m_items.push_back(item);
    const UINT kind = sub ? MF_POPUP : (item.id == 0 ? MF_SEPARATOR : 0);
    ::ModifyMenuW(menu, static_cast<UINT>(i), MF_BYPOSITION | MF_OWNERDRAW | kind,
                  sub ? reinterpret_cast<UINT_PTR>(sub) : id, reinterpret_cast<LPCWSTR>(&m_items.back()));
    if (sub) AttachItems(sub, false);
  }
}

void CCustomMenu::MeasureItem(LPMEASUREITEMSTRUCT mis) {
  const auto* item = reinterpret_cast<const Item*>(mis->itemData);
  if (!item) return;
  mis->itemHeight = item->id == 0 ? 1 : 30;
  // Eight pixels a byte of the text in the ANSI code page: a Chinese glyph is two bytes
  // and twice as wide as a Latin letter.
  const auto bytes = plat::WideToGbk(std::wstring_view(item->text.GetString(), static_cast<size_t>(item->text.GetLength()))).size();
  // Two Chinese glyphs make 4 bytes, so 8 * 4 + 52 = 84 pixels; the 52 covers the 33-pixel text
  // indent and a margin.
  mis->itemWidth = static_cast<UINT>(8 * bytes + 52);
}

void CCustomMenu::DrawItem(LPDRAWITEMSTRUCT dis) {
  const auto* item = reinterpret_cast<const Item*>(dis->itemData);
  if (!item) return;
  CDC* dc = CDC::FromHandle(dis->hDC);
  CRect r(dis->rcItem);
  dc->SetBkMode(TRANSPARENT);
  const bool selected = (dis->itemState & ODS_SELECTED) != 0;
  if (item->id == 0) {
    CPen pen(PS_SOLID, 1, kSeparator);
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(r.left + 30, r.top);
    dc->LineTo(r.right, r.top);
    // The pen must be out of the device context before its destructor deletes it.
    dc->SelectObject(old);
    return;
  }
  if (item->id == -2) {
    if (selected) {
      dc->FillSolidRect(&r, kBarSelected);
      dc->Draw3dRect(&r, kDisabledText, kDisabledText);
    } else {
      dc->FillSolidRect(&r, kBar);
    }
    dc->DrawText(item->text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    return;
  }
  CRect fill = r;
  if (selected) {
    fill.DeflateRect(1, 1);
    dc->FillSolidRect(&r, kItem);
    dc->FillSolidRect(&fill, kItemSelected);
  } else {
    dc->FillSolidRect(&r, kItem);
  }
  dc->SetTextColor((dis->itemState & (ODS_GRAYED | ODS_DISABLED)) ? kDisabledText : RGB(0, 0, 0));
  CRect text = r;
  if (item->image >= 0) text.left += 33;
  dc->DrawText(item->text, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  // The first item with an icon has image 0 and draws entry 1 of the list.
  if (item->image >= 0 && m_pImages && m_pImages->m_hImageList)
    ImageList_Draw(m_pImages->m_hImageList, item->image + 1, dis->hDC, r.left + 8, r.top + 7, ILD_TRANSPARENT);
}
