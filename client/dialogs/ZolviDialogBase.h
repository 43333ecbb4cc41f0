#pragma once
// The base of the client's borderless dialogs: a background bitmap the window is sized
// to, painted in one order (background through a memory DC, the layered alpha while the
// application's fade-in switch is set, a 2-pixel border in the look's colour 6, the
// dialog's own drawing, the outer frame), the fade-in on timer 11, the drag by a free
// point, the close button 1048 and the looks of the text labels. The fade keeps its
// length (the fade step per timer period) however late the ticks come, and runs only
// where the desktop draws translucency: elsewhere the dialog shows whole at once.
#include "LabelLooks.h"
#include "MemDC.h"
#include "MyBitButton.h"
#include "platform/ui/AfxDialog.h"

class CZolviDialogBase : public CDialog {
 public:
  // `backgroundId` names the bitmap resource painted under everything (0: none).
  CZolviDialogBase(UINT templateId, CWnd* parent, UINT backgroundId);

  // The outer one-pixel frame on the window's device context.
  void DrawDialogFrame(CDC* windowDc) const;

  // Fade state: the alpha the window shows (0 to 255) and whether it still grows.
  int m_nAlpha = 0;
  int m_bFading = 1;
  // Program time (GetTickCount) when the fade began and when it ended (0: not yet).
  DWORD m_dwFadeStart = 0;
  DWORD m_dwFadeEnd = 0;

  static constexpr UINT kFadeTimer = 11;
  static constexpr UINT kFadeTimerPeriodMs = 1;
  static constexpr int kCloseButtonId = 1048;

 protected:
  // The window's big and small icon from an icon resource.
  void SetDialogIcon(UINT iconId);
  // Loads the background bitmap; false when the resource is missing (nothing is drawn).
  bool LoadBackground();
  // Sizes the window to the background bitmap at (0, 0) and centres it.
  void SizeToBackground();
  // The close button 1048 at `rect`, sized to its bitmap once loaded.
  void CreateCloseButton(const RECT& rect);
  // A close button of another id: text "关", the close bitmaps, sized to them.
  void CreateCloseButton(CMyBitButton& button, const RECT& rect, int id);
  // Starts timer 11 when the application's dialog fade-in switch is set and the desktop
  // composes translucent windows; without a compositor the fade ends at once (opaque).
  void StartFadeIn();
  // The alpha painting applies: the fade state's, or 255 for a dialog without one.
  BYTE CurrentAlpha() const { return m_bHasFadeState ? static_cast<BYTE>(m_nAlpha) : 255; }
  // Places a control in client pixels.
  void PlaceControl(int id, int x, int y, int w, int h);

  // Step 4 of the painting, on the memory DC that already holds background and border.
  virtual void PaintContent(CMemDC& memory) {}
  // Whether a left press at a client point drags the window.
  virtual bool IsDragPoint(CPoint client) const { return m_bDragAnywhere; }

  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnCloseButton();

  UINT m_nBackgroundId;
  CBitmap m_bmpBackground;
  CMyBitButton m_btnClose;
  CLabelLooks m_labels;
  HICON m_hIcon = nullptr;
  // Set by a derived constructor: a dialog without a fade state shows alpha 255; one
  // that drags by any free point.
  bool m_bHasFadeState = true;
  bool m_bDragAnywhere = false;

  DECLARE_MESSAGE_MAP()
};
