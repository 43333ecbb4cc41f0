/*
 * Stateless drawing and window helpers built on GDI: frames, borders and keyed pictures, plus hit
 * testing, window alpha and button shading. Callers pass in the window or device context for each
 * call; only RedrawFrameAfter opens a window context of its own, which it hands to
 * DrawDialogFrame.
 */
#include "DialogStyle.h"

namespace {

constexpr COLORREF kFrameBrushColour = 0xFF6D00;
constexpr COLORREF kFrameColour = 0xE16A41;

}  // namespace

void DrawDialogFrame(const CWnd* dialog, CDC* windowDc) {
  if (!dialog || !dialog->m_hWnd || !::IsWindow(dialog->m_hWnd) || !windowDc) return;
  CRect window;
  dialog->GetWindowRect(&window);
  CBrush brush(kFrameBrushColour);
  CBrush* old = windowDc->SelectObject(&brush);
  // A window context has its origin at the window's top-left corner, not the client area's, so the
  // rectangle starts at 0,0.
  windowDc->Draw3dRect(0, 0, window.Width(), window.Height(), kFrameColour, kFrameColour);
  windowDc->SelectObject(old);
}

void RedrawFrameAfter(CWnd& dialog, UINT msg) {
  if (msg != WM_MOVE && msg != WM_NOTIFY && msg != WM_NCPAINT && msg != WM_NCACTIVATE) return;
  if (!dialog.m_hWnd || !::IsWindow(dialog.m_hWnd)) return;
  CWindowDC window(&dialog);
  DrawDialogFrame(&dialog, &window);
}

void DrawDialogBorder(CDC& dc, const RECT& client, COLORREF colour) {
  const int w = client.right - client.left, h = client.bottom - client.top;
  dc.FillSolidRect(client.left, client.top, 2, h, colour);
  dc.FillSolidRect(client.left, client.bottom - 2, w, 2, colour);
  dc.FillSolidRect(client.right - 2, client.top, 2, h, colour);
  dc.FillSolidRect(client.left, client.top, w, 2, colour);
}

LRESULT CaptionBandHitTest(const CWnd& dialog, CPoint screen, LRESULT defaultHit, int band) {
  // Borders, buttons and other non-client hits keep their own behaviour.
  if (defaultHit != HTCLIENT) return defaultHit;
  CRect window;
  dialog.GetWindowRect(&window);
  // With the window top at 200 and a band of 50, y = 249 is caption and y = 250 is still client.
  return screen.y < window.top + band ? HTCAPTION : defaultHit;
}

void ApplyDialogAlpha(CWnd& dialog, BYTE alpha) {
  // The layered style has to be set first, because SetLayeredWindowAttributes fails on a window
  // without it.
  dialog.ModifyStyleEx(0, WS_EX_LAYERED);
  dialog.SetLayeredWindowAttributes(0, alpha, LWA_ALPHA);
}

void ShadeDialogButton(CShadeButtonST& button, UINT kind, COLORREF colour, COLORREF textIn, COLORREF textOut) {
  button.BuildShade(kind, 8, 15, 100, colour);
  button.SetStateColor(CButtonST::BTNST_COLOR_FG_IN, textIn);
  button.SetStateColor(CButtonST::BTNST_COLOR_FG_OUT, textOut);
}

void DrawKeyedPicture(CDC& dc, const CImage& picture, int x, int y, int w, int h, COLORREF key) {
  if (picture.IsNull() || w <= 0 || h <= 0) return;
  // The picture goes over a copy of what lies beneath it, so its own transparent pixels
  // keep that; the key colour is then left out when the copy comes back.
  CDC scratch;
  scratch.CreateCompatibleDC(&dc);
  CBitmap canvas;
  canvas.CreateCompatibleBitmap(&dc, w, h);
  CBitmap* old = scratch.SelectObject(&canvas);
  scratch.BitBlt(0, 0, w, h, &dc, x, y, SRCCOPY);
  picture.Draw(scratch, 0, 0, w, h);
  // A background pixel that already has the key colour is skipped too, which changes nothing, as
  // the target still holds that colour.
  dc.TransparentBlt(x, y, w, h, &scratch, 0, 0, w, h, key);
  // The canvas is destroyed before the scratch context, so it must be deselected here first.
  scratch.SelectObject(old);
}
