#pragma once
// A CButtonST whose face is a generated palette picture: the client's dialog button, a
// block of the theme colour that turns lighter under the mouse.
#include "ButtonST.h"
#include "CeXDib.h"

class CShadeButtonST : public CButtonST {
 public:
  enum { SHS_NOISE = 0, SHS_DIAGSHADE, SHS_HSHADE, SHS_VSHADE, SHS_HBUMP, SHS_VBUMP, SHS_SOFTBUMP, SHS_HARDBUMP,
         SHS_METAL };

  // Builds the normal and hover faces at the button's current size.
  void BuildShade(UINT kind = SHS_SOFTBUMP, UINT granularity = 8, UINT highlight = 10, UINT colouring = 0,
                  COLORREF colour = RGB(0, 0, 0));
  const CCeXDib& NormalFace() const { return m_dNormal; }
  const CCeXDib& HoverFace() const { return m_dOver; }

  // The palette indices of a face of `kind` for a W x H picture (rows from the bottom).
  static void FillShade(CCeXDib& dib, UINT kind, int granularity, int width, int height);

 protected:
  DWORD PaintFace(HDC dc, const RECT& rect) override;
  DWORD PaintFrame(HDC dc, const RECT& rect) override;

 private:
  CCeXDib m_dNormal, m_dOver;
};
