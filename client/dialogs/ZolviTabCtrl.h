#pragma once
// The vertical, owner-drawn tab control of the settings window and the health toolbox:
// one tab a page (a child dialog kept as the tab's item data), drawn with an icon and a
// label on a pale column; the selected tab opens into its page. A change of tab tells
// the main window of the user's activity and the toolbox that its hint box must go.
#include <vector>

#include "platform/gdi/AtlImage.h"
#include "platform/ui/AfxControls.h"

class CZolviTabCtrl : public CTabCtrl {
 public:
  // Looks for the main window by its title; there may be none.
  CZolviTabCtrl();

  // Creates the control owner-drawn, whatever style is asked.
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // Adds a tab at the end for `page` with `label`; the icon list (owned by the caller,
  // index i for tab i) replaces the one held. The first page shows, later ones hide.
  void AddPage(CWnd* page, LPCWSTR label, const std::vector<CImage*>& icons);
  // The page of tab `index`, or null.
  CWnd* PageAt(int index) const;
  int PageCount() const { return m_nPageCount; }

  // Tab size while it is laid out (before the first paint) and while painting.
  static constexpr int kTabHeight = 30;
  static constexpr int kTabWidthAtStart = 163;
  static constexpr int kTabWidth = 122;
  // Message 0x606 to the toolbox: a tab changed.
  static constexpr UINT kToolboxTabChanged = 0x606;

  std::vector<CImage*> m_icons;
  int m_nPageCount = 0;
  HWND m_hMainWnd = nullptr;
  HWND m_hToolboxWnd = nullptr;

 protected:
  // One tab: its icon and its label, bold when selected.
  void DrawTabItem(CDC& dc, int item);

  afx_msg void OnSelChanging(NMHDR* nm, LRESULT* result);
  afx_msg void OnSelChange(NMHDR* nm, LRESULT* result);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()
};
