#pragma once
// The main window's owner-drawn pull-down menu: every item of an attached menu is drawn
// with its icon from an image list, in the client's flat colours.
#include <vector>

#include "platform/ui/Afx.h"

class CCustomMenu : public CMenu {
 public:
  struct Item {
    CString text;
    int id = 0;          // the command; 0 a separator, -1 a pop-up inside a pop-up, -2 a top-level pop-up
    int image = -1;      // index in the image list, -1 none
  };

  // Makes every item of the menu (and of its pop-ups) owner-drawn; the image list gives
  // the icons: entry 0 is the checked mark, an item's icon is entry (its index + 1).
  BOOL Attach(HMENU menu, CImageList* images);
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
  void DrawItem(LPDRAWITEMSTRUCT dis) override;

  const std::vector<Item>& Items() const { return m_items; }
  static constexpr size_t kMaxItems = 50;

 private:
  void AttachItems(HMENU menu, bool topLevel);
  std::vector<Item> m_items;
  int m_nextImage = 0;
  CImageList* m_pImages = nullptr;
};
