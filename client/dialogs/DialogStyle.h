#pragma once
// The drawing steps every dialog of the client shares, for the dialogs that derive from
// CZolviDialogBase and for any other window that wants the same look.
#include "ShadeButtonST.h"
#include "platform/gdi/AtlImage.h"
#include "platform/ui/AfxWnd.h"

// The outer one-pixel frame over the whole window rectangle, on the window's device
// context; nothing when the dialog has no window.
void DrawDialogFrame(const CWnd* dialog, CDC* windowDc);

// After a move or a non-client paint the frame's neighbourhood has been drawn over: for
// those messages the frame goes back on top.
void RedrawFrameAfter(CWnd& dialog, UINT msg);

// The 2-pixel border along the four edges of the client area (left, bottom, right, top).
void DrawDialogBorder(CDC& dc, const RECT& client, COLORREF colour);

// A borderless dialog moves by its top band: a hit in the top `band` pixels of the window
// that the default handling gives to the client area answers as the caption.
LRESULT CaptionBandHitTest(const CWnd& dialog, CPoint screen, LRESULT defaultHit, int band = 50);

// Makes the window layered and applies a constant alpha.
void ApplyDialogAlpha(CWnd& dialog, BYTE alpha);

// The dialogs' shaded buttons: a shade of `kind` (granularity 8, highlight 15, colouring
// 100) in `colour`, with the text colours inside and outside the button.
void ShadeDialogButton(CShadeButtonST& button, UINT kind, COLORREF colour, COLORREF textIn, COLORREF textOut);

// Draws a picture stretched to w x h with `key` as its transparent colour; pixels the
// picture's own alpha leaves transparent show what was there, too.
void DrawKeyedPicture(CDC& dc, const CImage& picture, int x, int y, int w, int h, COLORREF key);
