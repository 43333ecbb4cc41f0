#pragma once
// The frame the settings window and the health toolbox share: background 145, a title
// that other windows find it by, the close button 1036, the vertical tab control down
// the left with one child dialog a tab, tab icons from PNG resources, the dragging band
// at the top, and the caption label of the template that never shows.
#include <memory>
#include <vector>

#include "ZolviDialogBase.h"
#include "ZolviTabCtrl.h"
#include "platform/gdi/AtlImage.h"

class CZolviTabbedDialog : public CZolviDialogBase {
 public:
  struct Frame {
    int tabId;           // the tab control of the template
    int hiddenLabelId;   // the template's caption label ("- 设置"), kept out of sight
    bool moveTabAt96;    // the tab control moves to (12, 70) at 96 DPI, else off it
    RECT insets96;       // page rectangle inside the tab control: left, top, right, bottom
    RECT insetsOther;    // the same off 96 DPI
  };

  static constexpr int kCloseId = 1036;
  static constexpr UINT kBackground = 145;

  // The page rectangle (tab control client coordinates) for a tab control of `tabWindow`
  // size, by the frame's insets.
  static CRect PageRectFor(const CRect& tabClient, const Frame& frame, bool at96);

  CZolviTabCtrl m_tabCtrl;

 protected:
  CZolviTabbedDialog(UINT templateId, CWnd* parent, const Frame& frame);

  void DoDataExchange(CDataExchange* dx) override;
  // Title, background, fade-in, close button, tab control place and tab size.
  void SetUpFrame(LPCWSTR title);
  // Loads the tab icons by PNG resource id (a missing one stays empty: its tab shows no
  // icon).
  void LoadTabIcons(const std::vector<UINT>& ids);
  CImage* TabIcon(UINT id);
  // Creates `page` from its own template as a child of the tab control, moves it to the
  // page rectangle (widened by `grow`: left, top, right, bottom added outwards) and adds
  // its tab; the icon list grows with the tabs, so tab i has icon i. False when the page
  // could not be made.
  bool AddTabPage(CDialog& page, LPCWSTR label, UINT iconId, const RECT& grow = RECT{0, 0, 0, 0});
  CRect PageRect() const;

  void PaintContent(CMemDC& memory) override;
  bool IsDragPoint(CPoint) const override { return false; }

  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

  Frame m_frame;
  CMyBitButton m_btnCloseTabbed;
  CFont m_fontTitle;
  std::vector<std::pair<UINT, std::unique_ptr<CImage>>> m_iconImages;
  std::vector<CImage*> m_iconList;
};
