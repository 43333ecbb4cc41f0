#pragma once
// The client's owner-drawn push button: flat, with an optional icon, six state colours, a
// fill colour or a copy of the parent's background behind it, hover tracking,
// check-box behaviour and an optional drop-down menu.
#include "BCMenu.h"
#include "OwnerDrawButton.h"

class CButtonST : public COwnerDrawButton {
 public:
  enum {
    BTNST_COLOR_BK_IN = 0,
    BTNST_COLOR_FG_IN,
    BTNST_COLOR_BK_OUT,
    BTNST_COLOR_FG_OUT,
    BTNST_COLOR_BK_FOCUS,
    BTNST_COLOR_FG_FOCUS,
    BTNST_MAX_COLORS
  };
  static constexpr DWORD BTNST_OK = 0, BTNST_INVALIDRESOURCE = 1, BTNST_INVALIDINDEX = 3;

  CButtonST();
  ~CButtonST() override;

  DWORD SetStateColor(int index, COLORREF colour, BOOL repaint = TRUE);
  DWORD EnableBorder(BOOL enable, BOOL repaint = TRUE);
  DWORD SetFillColor(COLORREF colour);
  DWORD SetFixedLayout(BOOL enable, int iconX, int textXOffset, int textYOffset);
  DWORD UseTransparentBackground(BOOL repaint = TRUE);
  DWORD SetChecked(BOOL checked, BOOL repaint = TRUE);
  BOOL IsChecked() const { return m_bChecked; }
  // Icons by resource id; a second id of -2 asks for a grey copy of the first.
  DWORD SetIconResource(int iconIn, int iconOut = 0);
  DWORD SetIcons(HICON iconIn, HICON iconOut);
  // The drop-down menu: its first submenu opens under the button, and the chosen command
  // is posted to `commandTarget`.
  BCMenu& Menu() { return m_menu; }
  void SetMenuTarget(HWND commandTarget) { m_hParentWndMenu = commandTarget; }
  void SetURL(LPCWSTR url);
  void SetBtnCursor(HCURSOR cursor) { m_hCursor = cursor; }

  void DrawItem(LPDRAWITEMSTRUCT dis) override;

  // The look's switches (the client keeps the defaults but for the border).
  BOOL m_bIsFlat = TRUE;
  BOOL m_bDrawFlatFocus = FALSE;
  BOOL m_bAlwaysTrack = TRUE;

 protected:
  virtual DWORD PaintFace(HDC dc, const RECT& rect);
  virtual DWORD PaintFrame(HDC dc, const RECT& rect);
  void PreSubclassWindow() override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void OnClicked() override;

  BOOL m_bMouseOnButton = FALSE;
  BOOL m_bIsPressed = FALSE;
  BOOL m_bIsFocused = FALSE;
  BOOL m_bIsDisabled = FALSE;

 private:
  struct IconInfo {
    HICON icon = nullptr;
    int width = 0, height = 0;
  };
  void EndHover();
  void CaptureParentPixels(HDC dc, const RECT& rect);
  void DropBackground();
  void FreeIcons();
  void PlaceImage(HDC dc, bool hasText, RECT& item, RECT& textRect);
  HFONT CheckBoxFont();

  BOOL m_bDrawTransparentFlag = FALSE;
  BOOL m_bIsDefault = FALSE;
  BOOL m_bIsCheckBox = FALSE;
  BOOL m_bDrawBorder = TRUE;
  COLORREF m_crColors[BTNST_MAX_COLORS];
  HWND m_hParentWndMenu = nullptr;
  BOOL m_bMenuDisplayed = FALSE;
  COLORREF m_crFill = 0;
  BOOL m_bFixedLayout = FALSE;
  int m_nIconX = 0, m_nTextXOffset = 0, m_nTextYOffset = 0;
  BCMenu m_menu;
  HCURSOR m_hCursor = nullptr;
  HDC m_dcBk = nullptr;
  HBITMAP m_bmpBk = nullptr;
  HGDIOBJ m_pbmpOldBk = nullptr;
  BOOL m_bChecked = FALSE;
  UINT m_nTypeStyle = 31;
  wchar_t m_szURL[260] = {};
  IconInfo m_iconIn, m_iconOut;
  BOOL m_bTracking = FALSE;
  HFONT m_checkFont = nullptr;
};
