/*
 * Runs a button that paints itself from state gathered by its message handler. PreSubclassWindow
 * reads the original button style, notes check box and default roles, and switches the window to
 * owner drawing. WindowProc then keeps the hover, default and checked flags and invalidates on
 * changes, while DrawItem derives the pressed, focused and disabled flags and paints face, frame,
 * icon and text from them. A click toggles the check, opens the menu or opens the URL. The
 * parent's pixels are cached on the first transparent paint and reused until DropBackground clears
 * them.
 */
#include "ButtonST.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "DrawHelpers.h"
#include "AppLook.h"
#include "platform/shell/ShellApi.h"
#include "platform/ui/CommCtrl.h"

namespace {

constexpr auto FillWith = drawn::FillSolid;
constexpr auto FrameWith = drawn::FrameSolid;

// LineTo leaves out the end pixel, so callers pass an end one step beyond the last pixel wanted.
void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF c) {
  HPEN p = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ old = SelectObject(dc, p);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  SelectObject(dc, old);
  DeleteObject(p);
}

// A grey copy of an icon: each pixel's luminance, alpha kept.
HICON MakeGrayIcon(HICON icon) {
  ICONINFO ii{};
  // GetIconInfo hands over new bitmaps for colour and mask, which is why both are deleted at the
  // end.
  if (!icon || !GetIconInfo(icon, &ii)) return nullptr;
  BITMAP bm{};
  GetObjectW(ii.hbmColor, sizeof bm, &bm);
  HICON grey = nullptr;
  // An icon without a colour bitmap leaves bm zeroed, so the function returns null for it.
  if (bm.bmWidth > 0 && bm.bmHeight > 0) {
    BITMAPINFO bi = drawn::Argb32Info(bm.bmWidth, bm.bmHeight);
    std::vector<std::uint32_t> px(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
    HDC screen = ::GetDC(nullptr);
    if (GetDIBits(screen, ii.hbmColor, 0, bm.bmHeight, px.data(), &bi, DIB_RGB_COLORS)) {
      for (auto& p : px) {
        std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // Weights of 30, 59 and 11 percent: (200, 100, 50) gives (6000 + 5900 + 550) / 100 = 124
        // for all three channels.
        std::uint32_t l = (r * 30 + g * 59 + b * 11) / 100;
        p = (p & 0xFF000000u) | (l << 16) | (l << 8) | l;
      }
      void* bits = nullptr;
      HBITMAP colour = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
      if (colour && bits) {
        std::memcpy(bits, px.data(), px.size() * 4);
        ICONINFO out = ii;
        out.hbmColor = colour;
        // The new icon gets its own copies of the colour and mask bitmaps, so these can be deleted
        // afterwards. The original mask keeps the shape unchanged.
        grey = CreateIconIndirect(&out);
      }
      if (colour) DeleteObject(colour);
    }
    ::ReleaseDC(nullptr, screen);
  }
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  return grey;
}

}  // namespace

CButtonST::CButtonST() {
  // Even indices are backgrounds and odd ones text colours, matching the order of the BTNST_COLOR
  // values.
  for (int i = 0; i < BTNST_MAX_COLORS; ++i)
    m_crColors[i] = GetSysColor(i % 2 == 0 ? COLOR_BTNFACE : COLOR_BTNTEXT);
}

CButtonST::~CButtonST() {
  DropBackground();
  FreeIcons();
  // The button destroys the cursor given to SetBtnCursor, so that handle must not be shared or
  // used after the button is gone.
  if (m_hCursor) DestroyCursor(m_hCursor);
  if (m_checkFont) DeleteObject(m_checkFont);
  if (m_menu.GetSafeHmenu()) m_menu.DestroyMenu();
}

DWORD CButtonST::SetStateColor(int index, COLORREF colour, BOOL repaint) {
  if (index < 0 || index >= BTNST_MAX_COLORS) return BTNST_INVALIDINDEX;
  m_crColors[index] = colour;
  if (repaint) Invalidate();
  return BTNST_OK;
}

DWORD CButtonST::EnableBorder(BOOL enable, BOOL repaint) {
  m_bDrawBorder = enable;
  if (repaint) Invalidate();
  return BTNST_OK;
}

// Doesn't repaint; the new colour shows at the next paint. SetFixedLayout behaves the same way.
DWORD CButtonST::SetFillColor(COLORREF colour) {
  m_crFill = colour;
  return BTNST_OK;
}

DWORD CButtonST::SetFixedLayout(BOOL enable, int iconX, int textXOffset, int textYOffset) {
  m_bFixedLayout = enable;
  m_nIconX = iconX;
  m_nTextXOffset = textXOffset;
  m_nTextYOffset = textYOffset;
  return BTNST_OK;
}

// Dropping the cached copy makes the next paint capture the parent again, so a repeated call also
// refreshes a stale background.
DWORD CButtonST::UseTransparentBackground(BOOL repaint) {
  m_bDrawTransparentFlag = TRUE;
  DropBackground();
  if (repaint) Invalidate();
  return BTNST_OK;
}

// Ignored, though still answered with BTNST_OK, unless the button is a check box. That is decided
// in PreSubclassWindow, so a call before the window is attached has no effect.
DWORD CButtonST::SetChecked(BOOL checked, BOOL repaint) {
  if (m_bIsCheckBox) {
    m_bChecked = checked ? TRUE : FALSE;
    if (repaint) Invalidate();
  }
  return BTNST_OK;
}

void CButtonST::SetURL(LPCWSTR url) {
  // Null clears the URL, and a longer one is cut to 259 characters. wcsncpy writes no terminator
  // when it fills the limit, so the next line sets it.
  std::wcsncpy(m_szURL, url ? url : L"", 259);
  m_szURL[259] = 0;
}

void CButtonST::FreeIcons() {
  if (m_iconIn.icon) DestroyIcon(m_iconIn.icon);
  // Both slots may hold the same handle, which must be destroyed once.
  if (m_iconOut.icon && m_iconOut.icon != m_iconIn.icon) DestroyIcon(m_iconOut.icon);
  m_iconIn = m_iconOut = IconInfo{};
}

// An iconOut of 0 means no second icon, and the first is then drawn in both states. The loaded
// handles pass to SetIcons, which owns them from there.
DWORD CButtonST::SetIconResource(int iconIn, int iconOut) {
  HICON in = static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(iconIn), IMAGE_ICON, 0, 0, 0));
  HICON out = nullptr;
  if (iconOut == -2)
    out = MakeGrayIcon(in);
  else if (iconOut)
    out = static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(iconOut), IMAGE_ICON, 0, 0, 0));
  return SetIcons(in, out);
}

// Takes ownership of both handles, also on failure, when both are destroyed and the button is left
// without icons. The old icons are freed first, so handles the button already holds must not be
// passed in again. Null is accepted and leaves that slot empty.
DWORD CButtonST::SetIcons(HICON iconIn, HICON iconOut) {
  FreeIcons();
  auto measure = [](HICON icon, IconInfo& into) {
    if (!icon) return true;
    ICONINFO ii{};
    if (!GetIconInfo(icon, &ii)) return false;
    into.icon = icon;
    // The hotspot of an icon is its centre, so doubling it gives the size: a 32 pixel icon reports
    // 16.
    into.width = static_cast<int>(ii.xHotspot * 2);
    into.height = static_cast<int>(ii.yHotspot * 2);
    if (ii.hbmColor) DeleteObject(ii.hbmColor);
    if (ii.hbmMask) DeleteObject(ii.hbmMask);
    return true;
  };
  if (!measure(iconIn, m_iconIn) || !measure(iconOut, m_iconOut)) {
    if (iconIn) DestroyIcon(iconIn);
    if (iconOut && iconOut != iconIn) DestroyIcon(iconOut);
    m_iconIn = m_iconOut = IconInfo{};
    Invalidate();
    return BTNST_INVALIDRESOURCE;
  }
  Invalidate();
  return BTNST_OK;
}

void CButtonST::PreSubclassWindow() {
  const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE));
  m_nTypeStyle = style & 0x1F;
  if (m_nTypeStyle & 0x2) m_bIsCheckBox = TRUE;
  // The default role is kept in a flag because the style bits that carried it are about to be
  // replaced by BS_OWNERDRAW.
  if (m_nTypeStyle == BS_DEFPUSHBUTTON) {
    m_bIsDefault = TRUE;
    m_nTypeStyle = BS_PUSHBUTTON;
  }
  ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, (style & ~BS_TYPEMASK) | BS_OWNERDRAW);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

// Clears and repaints only when a hover was on, so the several messages that call it cause no
// needless painting.
void CButtonST::EndHover() {
  if (m_bIsFlat && m_bMouseOnButton) {
    m_bMouseOnButton = FALSE;
    Invalidate();
  }
}

void CButtonST::DropBackground() {
  if (m_dcBk) {
    // The original bitmap goes back first, since a bitmap still selected into a DC can't be
    // deleted. The handles are nulled below so that CaptureParentPixels sees an empty cache.
    if (m_pbmpOldBk) SelectObject(m_dcBk, m_pbmpOldBk);
    DeleteDC(m_dcBk);
  }
  if (m_bmpBk) DeleteObject(m_bmpBk);
  m_dcBk = nullptr;
  m_bmpBk = nullptr;
  m_pbmpOldBk = nullptr;
}

void CButtonST::CaptureParentPixels(HDC dc, const RECT& rect) {
  // The parent's pixels are read once, from the area under the button in the parent's client
  // coordinates; later paints copy from the cache. A move, resize or change of the parent's
  // picture shows only after DropBackground.
  if (!m_dcBk) {
    HWND parent = ::GetParent(m_hWnd);
    RECT r;
    ::GetWindowRect(m_hWnd, &r);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&r), 2);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    HDC parentDc = ::GetDC(parent);
    m_dcBk = CreateCompatibleDC(parentDc);
    m_bmpBk = CreateCompatibleBitmap(parentDc, client.right, client.bottom);
    m_pbmpOldBk = SelectObject(m_dcBk, m_bmpBk);
    BitBlt(m_dcBk, 0, 0, client.right, client.bottom, parentDc, r.left, r.top, SRCCOPY);
    ::ReleaseDC(parent, parentDc);
  }
  BitBlt(dc, 0, 0, rect.right - rect.left, rect.bottom - rect.top, m_dcBk, 0, 0, SRCCOPY);
}

DWORD CButtonST::PaintFace(HDC dc, const RECT& rect) {
  FillWith(dc, rect, m_crFill);
  return BTNST_OK;
}

DWORD CButtonST::PaintFrame(HDC dc, const RECT& rect) {
  if (m_bIsFlat) return BTNST_OK;
  if (m_bIsPressed) {
    FrameWith(dc, rect, GetSysColor(COLOR_BTNSHADOW));
    return BTNST_OK;
  }
  // Raised edges: highlight and light at the top left, dark shadow and shadow at the
  // bottom right.
  const RECT& r = rect;
  // Each line stops one pixel short of its end, and the next one starts on or covers that corner.
  Line(dc, r.left, r.bottom - 1, r.left, r.top, GetSysColor(COLOR_BTNHIGHLIGHT));
  Line(dc, r.left, r.top, r.right - 1, r.top, GetSysColor(COLOR_BTNHIGHLIGHT));
  Line(dc, r.left + 1, r.bottom - 2, r.left + 1, r.top + 1, GetSysColor(COLOR_3DLIGHT));
  Line(dc, r.left + 1, r.top + 1, r.right - 2, r.top + 1, GetSysColor(COLOR_3DLIGHT));
  Line(dc, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, GetSysColor(COLOR_3DDKSHADOW));
  Line(dc, r.right - 1, r.top, r.right - 1, r.bottom, GetSysColor(COLOR_3DDKSHADOW));
  Line(dc, r.left + 1, r.bottom - 2, r.right - 2, r.bottom - 2, GetSysColor(COLOR_BTNSHADOW));
  Line(dc, r.right - 2, r.top + 1, r.right - 2, r.bottom - 1, GetSysColor(COLOR_BTNSHADOW));
  return BTNST_OK;
}

HFONT CButtonST::CheckBoxFont() {
  if (!m_checkFont) {
    LOGFONTW lf{};
    HDC screen = ::GetDC(nullptr);
    // 90 tenths of a point, rounded: at 96 DPI (8640 + 360) / 720 = 12, so the height is -12. The
    // negative sign asks for character height rather than cell height. The font is made once and
    // kept until the destructor.
    lf.lfHeight = -((90 * GetDeviceCaps(screen, LOGPIXELSY) + 360) / 720);
    ::ReleaseDC(nullptr, screen);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::wcsncpy(lf.lfFaceName, L"宋体", LF_FACESIZE - 1);
    m_checkFont = CreateFontIndirectW(&lf);
  }
  return m_checkFont;
}

void CButtonST::PlaceImage(HDC dc, bool hasText, RECT& item, RECT& textRect) {
  // A check box that isn't pressed uses the out icon even under the pointer; a push button
  // switches to the in icon on hover or press. DrawItem has to set m_bIsPressed before this runs.
  const bool useOut = (m_bIsCheckBox && !m_bIsPressed) || (!m_bIsPressed && !m_bMouseOnButton);
  const IconInfo& icon = (useOut && m_iconOut.icon) ? m_iconOut : m_iconIn;
  if (!icon.icon) return;
  if (m_bFixedLayout) item.left = m_nIconX;
  int x, y = item.top + ((item.bottom - item.top) - icon.height) / 2;
  if (hasText) {
    x = item.left + 3;
    // Three pixels are left on each side of the icon: from item.left 0, a 16 pixel icon sits at 3
    // and the text area starts at 22.
    textRect.left = x + icon.width + 3;
  } else {
    x = item.left + ((item.right - item.left) - icon.width) / 2;
  }
  // The one pixel shift matches the one DrawItem gives the text, so icon and text move together.
  if (m_bIsPressed && !m_bIsCheckBox) {
    ++x;
    ++y;
  }
  DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon.icon), 0, x, y, icon.width, icon.height,
             DST_ICON | (m_bIsDisabled ? DSS_DISABLED : 0));
}

void CButtonST::DrawItem(LPDRAWITEMSTRUCT dis) {
  HDC dc = dis->hDC;
  // The button stays pressed while its menu is open, and a checked box counts as pressed too.
  m_bIsPressed = (dis->itemState & ODS_SELECTED) || m_bMenuDisplayed;
  if (m_bIsCheckBox) m_bIsPressed = m_bIsPressed || m_bChecked;
  m_bIsFocused = (dis->itemState & ODS_FOCUS) != 0;
  m_bIsDisabled = (dis->itemState & ODS_DISABLED) != 0;

  RECT work = dis->rcItem;
  if (!AppLook().m_bIs96Dpi) {
    work.left += 4;
    work.right -= 4;
  }
  // Font, colours and clip region changed below are all undone by the RestoreDC at the end, which
  // also takes the cached fonts out of the DC.
  const int saved = SaveDC(dc);
  SetBkMode(dc, TRANSPARENT);
  if (m_bIsCheckBox) {
    SelectObject(dc, CheckBoxFont());
    SetTextColor(dc, RGB(51, 51, 51));
  } else {
    // A region leaves out its right and bottom edges, hence the added 1. SelectClipRgn works on a
    // copy, so the region can be deleted at once.
    HRGN clip = CreateRoundRectRgn(work.left, work.top, work.right + 1, work.bottom + 1, 7, 7);
    SelectClipRgn(dc, clip);
    DeleteObject(clip);
    if (HFONT bold = AppLook().BoldTextFont()) SelectObject(dc, bold);
  }

  if (!m_bIsFlat && (m_bIsFocused || m_bIsDefault)) {
    FrameWith(dc, work, RGB(0, 0, 0));
    // The black frame takes one pixel, so everything drawn in work afterwards stays inside it.
    InflateRect(&work, -1, -1);
  }
  auto face = [&] {
    if (m_bDrawTransparentFlag)
      CaptureParentPixels(dc, dis->rcItem);
    else
      PaintFace(dc, work);
  };
  face();
  if (m_bIsPressed) {
    if (m_bIsFlat) {
      if (m_bDrawBorder) face();
    } else {
      PaintFrame(dc, work);
    }
  } else {
    if (!m_bIsFlat)
      PaintFrame(dc, work);
    else if (m_bMouseOnButton && m_bDrawBorder)
      face();
  }

  wchar_t title[256] = {};
  ::GetWindowTextW(m_hWnd, title, 255);
  const bool hasText = title[0] != 0;
  RECT item = dis->rcItem;
  RECT textRect = item;
  PlaceImage(dc, hasText, item, textRect);

  if (hasText) {
    if (m_bIsPressed && !m_bIsCheckBox) OffsetRect(&textRect, 1, 1);
    RECT centre = textRect;
    // DT_CALCRECT draws nothing; it shrinks the rectangle to the wrapped text so that it can be
    // placed below.
    DrawTextW(dc, title, -1, &centre, DT_WORDBREAK | DT_CENTER | DT_CALCRECT);
    if (m_bFixedLayout) {
      OffsetRect(&centre, m_nTextXOffset, m_nTextYOffset);
    } else {
      // Centres the measured text: 40 pixels of text in a 100 pixel area move right by 30. In the
      // fixed layout the given offsets apply from the area's top left instead.
      OffsetRect(&centre, ((textRect.right - textRect.left) - (centre.right - centre.left)) / 2,
                 ((textRect.bottom - textRect.top) - (centre.bottom - centre.top)) / 2);
    }
    if (!m_bIsDisabled) {
      if (!m_bIsCheckBox) {
        if (m_bMouseOnButton || m_bIsPressed) {
          SetTextColor(dc, m_crColors[BTNST_COLOR_FG_IN]);
          SetBkColor(dc, m_crColors[BTNST_COLOR_BK_IN]);
          face();
        } else {
          SetTextColor(dc, m_crColors[BTNST_COLOR_FG_OUT]);
          SetBkColor(dc, m_crColors[BTNST_COLOR_BK_OUT]);
        }
      }
      DrawTextW(dc, title, -1, &centre, DT_WORDBREAK | DT_CENTER);
    } else if (!m_bIsCheckBox) {
      RECT shifted = centre;
      // Disabled text is embossed: a highlight copy one pixel down and right, then the shadow copy
      // over it.
      OffsetRect(&shifted, 1, 1);
      SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
      DrawTextW(dc, title, -1, &shifted, DT_WORDBREAK | DT_CENTER);
      SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
      DrawTextW(dc, title, -1, &centre, DT_WORDBREAK | DT_CENTER);
    }
  }
  if ((!m_bIsFlat || m_bDrawFlatFocus) && m_bIsFocused) {
    RECT focus = work;
    InflateRect(&focus, -3, -3);
    DrawFocusRect(dc, &focus);
  }
  RestoreDC(dc, saved);
}

void CButtonST::OnClicked() {
  ::SetFocus(m_hWnd);
  // The click does one thing only: a check box never reaches the menu, and a button with a menu
  // never reaches the URL.
  if (m_bIsCheckBox) {
    m_bChecked = !m_bChecked;
    Invalidate();
    return;
  }
  if (m_menu.GetSafeHmenu()) {
    HMENU popup = ::GetSubMenu(m_menu.GetSafeHmenu(), 0);
    if (!popup) return;
    // Set and painted before the menu opens, because TrackPopupMenu doesn't return until the menu
    // closes.
    m_bMenuDisplayed = TRUE;
    Invalidate();
    ::UpdateWindow(m_hWnd);
    RECT r;
    ::GetWindowRect(m_hWnd, &r);
    const UINT command = static_cast<UINT>(
        ::TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, r.left, r.bottom, 0, m_hWnd, nullptr));
    m_bMenuDisplayed = FALSE;
    Invalidate();
    // With TPM_RETURNCMD the choice comes back as the result, 0 when nothing was chosen, and no
    // WM_COMMAND is sent by the menu itself. Posting lets this handler finish before the command
    // runs.
    if (command && m_hParentWndMenu) PostMessageW(m_hParentWndMenu, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    return;
  }
  if (m_szURL[0]) {
    SHELLEXECUTEINFOW sei{};
    sei.cbSize = sizeof sei;
    sei.fMask = SEE_MASK_DEFAULT;
    sei.lpVerb = L"open";
    sei.lpFile = m_szURL;
    sei.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&sei);
  }
}

LRESULT CButtonST::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // The second press of a fast double click is handled as an ordinary press, so quick clicking
    // loses none.
    case WM_LBUTTONDBLCLK: return COwnerDrawButton::WindowProc(WM_LBUTTONDOWN, wp, lp);
    case WM_MOUSEMOVE: {
      LRESULT r = DefWindowProc(msg, wp, lp);
      // A drag that enters with the left button already down starts no hover.
      if (((wp & MK_LBUTTON) && !m_bMouseOnButton) || !m_bIsFlat) return r;
      POINT p;
      GetCursorPos(&p);
      // While the mouse is captured, moves arrive even from outside the button, so the window
      // under the pointer is checked.
      if (::WindowFromPoint(p) == m_hWnd && (m_bAlwaysTrack || ::GetActiveWindow())) {
        if (!m_bMouseOnButton) {
          m_bMouseOnButton = TRUE;
          Invalidate();
          TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, m_hWnd, 0};
          // Leave tracking ends once WM_MOUSELEAVE is delivered, so it is requested again at the
          // start of each hover.
          TrackMouseEvent(&t);
        }
      } else {
        EndHover();
      }
      return r;
    }
    case WM_MOUSELEAVE: EndHover(); return 0;
    case WM_KILLFOCUS:
    case WM_CANCELMODE: {
      LRESULT r = DefWindowProc(msg, wp, lp);
      EndHover();
      return r;
    }
    case WM_ACTIVATE: {
      LRESULT r = DefWindowProc(msg, wp, lp);
      if (LOWORD(wp) == WA_INACTIVE) EndHover();
      return r;
    }
    case WM_ENABLE: {
      LRESULT r = DefWindowProc(msg, wp, lp);
      if (!wp) {
        HWND parent = ::GetParent(m_hWnd);
        // A disabled window that kept the focus would swallow keyboard input, so the focus goes to
        // the next tab stop, or to the parent if there is none other.
        if (::GetFocus() == m_hWnd) {
          HWND next = parent ? ::GetNextDlgTabItem(parent, m_hWnd, FALSE) : nullptr;
          ::SetFocus(next && next != m_hWnd ? next : parent);
        }
        EndHover();
      }
      Invalidate();
      return r;
    }
    case WM_SYSCOLORCHANGE: {
      LRESULT r = DefWindowProc(msg, wp, lp);
      // The cached parent pixels still show the old system colours; the next transparent paint
      // captures new ones.
      DropBackground();
      return r;
    }
    // The dialog manager uses this answer to find the default button, which the owner-draw style
    // no longer reveals.
    case WM_GETDLGCODE: return DefWindowProc(msg, wp, lp) | (m_bIsDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    // Dialogs send this to move the default role. The role is recorded in the flag, and the type
    // is forced back to BS_OWNERDRAW, without which the button would stop drawing itself.
    case BM_SETSTYLE: {
      const UINT type = static_cast<UINT>(wp) & BS_TYPEMASK;
      if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) m_bIsDefault = type == BS_DEFPUSHBUTTON;
      return DefWindowProc(msg, (wp & ~static_cast<WPARAM>(BS_TYPEMASK)) | BS_OWNERDRAW, lp);
    }
    case BM_SETCHECK:
      if (m_bIsCheckBox) {
        // The indeterminate state is stored as checked; there is no third state.
        m_bChecked = (wp == BST_CHECKED || wp == BST_INDETERMINATE);
        Invalidate();
      }
      return 0;
    case BM_GETCHECK: return m_bChecked;
    case WM_SETCURSOR:
      if (m_hCursor) {
        SetCursor(m_hCursor);
        return TRUE;
      }
      return DefWindowProc(msg, wp, lp);
    case WM_MENUCHAR:
      if (BCMenu::IsSharedSubmenu(reinterpret_cast<HMENU>(lp)))
        return BCMenu::MatchMnemonic(LOWORD(wp), HIWORD(wp), reinterpret_cast<HMENU>(lp));
      return DefWindowProc(msg, wp, lp);
    // The popup is opened with this window as its owner, so requests to measure and draw its items
    // arrive here. Those BCMenu doesn't handle go on to the default procedure.
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
      if (BCMenu::OwnerDrawMessage(msg, lp)) return TRUE;
      return DefWindowProc(msg, wp, lp);
    default: return COwnerDrawButton::WindowProc(msg, wp, lp);
  }
}
