// The static control: text, pictures, frames and owner-drawn statics. It lets the
// mouse through to its parent unless SS_NOTIFY asks for clicks.
#include "platform/ui/ControlLook.h"
#include "platform/ui/Controls.h"

namespace plat::ui {
namespace {

// The image handle is only held, not freed here: whoever replaces it gets the old one back from
// the message and decides what becomes of it.
struct StaticState : ControlState {
  HANDLE image = nullptr;
  UINT imageType = IMAGE_BITMAP;
};

void Paint(HWND h, StaticState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT r;
  GetClientRect(h, &r);
  DWORD style = static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE));
  // The type is one value in the low bits, to be compared whole, while SS_CENTERIMAGE, SS_NOPREFIX
  // and SS_SUNKEN are flags tested on the full style.
  UINT type = style & SS_TYPEMASK;
  HGDIOBJ oldFont = SelectObject(dc, ControlFont(h));
  if (type == SS_OWNERDRAW) {
    DRAWITEMSTRUCT dis{ODT_STATIC, static_cast<UINT>(GetDlgCtrlID(h)), 0, ODA_DRAWENTIRE,
                       IsWindowEnabled(h) ? 0u : static_cast<UINT>(ODS_DISABLED), h, dc, r, 0};
    SendMessageW(GetParent(h), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
  } else if (type == SS_BLACKRECT || type == SS_WHITERECT) {
    FillRect(dc, &r, reinterpret_cast<HBRUSH>(GetStockObject(type == SS_BLACKRECT ? BLACK_BRUSH : WHITE_BRUSH)));
  } else if (type == SS_ETCHEDHORZ) {
    DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
  } else {
    HBRUSH b = ParentColours(h, dc, WM_CTLCOLORSTATIC);
    // Without a brush from the parent the background is left as it is.
    if (b) FillRect(dc, &r, b);
    if (type == SS_BITMAP && s.image) {
      BITMAP bm{};
      GetObjectW(reinterpret_cast<HBITMAP>(s.image), sizeof bm, &bm);
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, reinterpret_cast<HBITMAP>(s.image));
      int x = 0, y = 0;
      if (style & SS_CENTERIMAGE) {
        // An image larger than the control gets a negative origin and loses both sides equally: 80
        // wide in 50 gives -15.
        x = (r.right - bm.bmWidth) / 2;
        y = (r.bottom - bm.bmHeight) / 2;
      }
      BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
      SelectObject(mem, old);
      DeleteDC(mem);
    } else if (type == SS_ICON && s.image) {
      DrawIconEx(dc, 0, 0, reinterpret_cast<HICON>(s.image), 0, 0, 0, nullptr, DI_NORMAL);
    } else if (type != SS_BITMAP && type != SS_ICON) {
      // Only text types come here; a bitmap or icon type without an image draws nothing more. For
      // text SS_CENTERIMAGE means centred in height, which DrawTextW does only for a single line.
      UINT fmt = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
      if (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE) fmt |= DT_SINGLELINE;
      else if (style & SS_CENTERIMAGE) fmt |= DT_SINGLELINE | DT_VCENTER;
      else fmt |= DT_WORDBREAK;
      if (style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
      std::wstring text = TextOf(h);
      if (IsWindowEnabled(h)) DrawTextW(dc, text.c_str(), -1, &r, fmt);
      else DrawControlText(dc, text, r, fmt, false);
    }
  }
  if (style & SS_SUNKEN) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
  SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

// A label drawn without a background (its parent gave it a hollow brush) shows what its
// parent painted beneath it: the parent paints that part again first, or the old text
// would stay under the new one.
void ShowParentBeneath(HWND h) {
  HWND parent = GetParent(h);
  if (!parent || !(GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD) || !IsWindowVisible(h)) return;
  RECT r;
  GetWindowRect(h, &r);
  // The rectangle is passed as its two corner points, from screen coordinates into those of the
  // parent's client area, which InvalidateRect expects.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  InvalidateRect(parent, &r, TRUE);
}

}  // namespace

LRESULT StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto s = StateOf<StaticState>(h);
  if (!s) return 0;
  switch (msg) {
    case WM_PAINT: Paint(h, *s); return 0;
    // Reports the background as erased, since Paint fills it itself where it needs to.
    case WM_ERASEBKGND: return 1;
    case WM_NCHITTEST:
      // HTTRANSPARENT hands the mouse to the window beneath, so the click cases below are met only
      // with SS_NOTIFY.
      if (!(GetWindowLongPtrW(h, GWL_STYLE) & SS_NOTIFY)) return HTTRANSPARENT;
      return DefWindowProcW(h, msg, wp, lp);
    case WM_LBUTTONDOWN: NotifyCommand(h, STN_CLICKED); return 0;
    case WM_LBUTTONDBLCLK: NotifyCommand(h, STN_DBLCLK); return 0;
    case WM_SETTEXT: {
      // The new text is stored first, because the repaint asked for next reads it back through
      // TextOf.
      LRESULT r = DefWindowProcW(h, msg, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      ShowParentBeneath(h);
      return r;
    }
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case STM_SETIMAGE:
    case STM_SETICON: {
      HANDLE old = s->image;
      // STM_SETICON carries the icon in wParam; STM_SETIMAGE carries the image in lParam and its
      // type in wParam.
      s->image = reinterpret_cast<HANDLE>(msg == STM_SETICON ? wp : lp);
      s->imageType = msg == STM_SETICON ? static_cast<UINT>(IMAGE_ICON) : static_cast<UINT>(wp);
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
    case STM_GETICON: return reinterpret_cast<LRESULT>(s->image);
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace plat::ui
