#pragma once
// A picture button: a PNG of the program's resources over a copy of the parent's
// background, with an alternate picture, brighter hover looks and a grey disabled look.
// The plain look is composed on the first paint, every other look when it is first shown;
// later paints copy one.
#include <cstdint>
#include <string>
#include <vector>

#include "GdiPlusBitmap.h"
#include "MemDC.h"
#include "OwnerDrawButton.h"

class CGdipButton : public COwnerDrawButton {
 public:
  enum { STD_TYPE = 0, ALT_TYPE = 1, DIS_TYPE = 2 };

  CGdipButton() = default;
  ~CGdipButton() override;

  BOOL LoadNormalImage(UINT id, LPCWSTR type, HINSTANCE instance = nullptr, int iconSize = 16);
  BOOL LoadAlternateImage(UINT id, LPCWSTR type);
  void SelectImage(int kind);
  // The parent hands over the DC it has just painted its background into.
  void CaptureParentBackground(HDC parentBackground);
  void DrawItem(LPDRAWITEMSTRUCT dis) override;

  bool IsPrepared() const { return m_bPrepared != 0; }

 protected:
  void PreSubclassWindow() override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  // A composed state image in a memory DC.
  struct StateImage {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    void Free();
    bool Empty() const { return dc == nullptr; }
  };
  enum Look { kStretched, kBright, kGrey };

  void PrepareImages(HDC dc);
  void PrepareAlternate();
  void Compose(StateImage& into, const CGdiPlusBitmap& picture, Look look, int w, int h);
  void FreeImages();
  void CopyBackground(HDC from, int x, int y, int w, int h);

  int m_bHaveAltImage = 0;
  int m_bPrepared = 0;
  int m_bIsDisabled = 0;
  int m_bIsToggle = 0;
  int m_bIsHovering = 0;
  int m_bIsTracking = 0;
  int m_nCurType = STD_TYPE;
  CGdiPlusBitmapResource* m_pAltImage = nullptr;
  UINT m_altId = 0;
  std::wstring m_altType;
  CGdiPlusBitmapResource* m_pStdImage = nullptr;
  StateImage m_dcBk, m_dcStd, m_dcStdP, m_dcStdH, m_dcAlt, m_dcAltP, m_dcAltH, m_dcGS;
  StateImage* m_pCurBtn = nullptr;
  std::vector<std::uint32_t> m_background;  // premultiplied ARGB, client size
  int m_bgWidth = 0, m_bgHeight = 0;
};
