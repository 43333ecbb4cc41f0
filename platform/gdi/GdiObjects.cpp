/*
 * Keeps GDI objects in one process-wide table that maps handle values to shared pointers, and
 * implements the calls that create, look up, describe and delete them. Creation calls build an
 * object and hand it to the table, which issues the handle; later calls turn the handle back into
 * a shared pointer, so an object stays alive while it is being used even if its handle is deleted
 * meanwhile. Stock objects and system brushes live in the same table but are built together on
 * first use and refuse deletion. The text conversions and rectangle arithmetic work on plain
 * values and need no table.
 */
#include "platform/gdi/GdiObjects.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/gdi/DeviceContext.h"
#include "platform/win/Lock.h"

namespace plat::gdi {
namespace {

// The lock guards both the map and the counter. Handles are numbers, not addresses, so a bad one
// is simply not found.
struct Table {
  plat::Lock lock;
  std::unordered_map<std::uintptr_t, std::shared_ptr<Object>> objects;
  std::uintptr_t next = 0x10000;
};

Table& table() {
  static Table* t = new Table;  // outlives static destructors of other modules
  return *t;
}

}  // namespace

// The counter only goes up, starting with 0x10004, so a stale handle misses instead of reaching a
// newer object, and null is not a handle issued at the start. The table holds one share of the
// object; whoever passed it in may keep another.
HGDIOBJ AddObject(std::shared_ptr<Object> obj) {
  auto& t = table();
  std::lock_guard g(t.lock);
  t.next += 4;
  t.objects[t.next] = std::move(obj);
  return reinterpret_cast<HGDIOBJ>(t.next);
}

// The shared pointer is copied while the lock is held, so the caller's object survives a
// RemoveObject on another thread. An unknown handle gives null.
std::shared_ptr<Object> FindObject(const void* h) {
  auto& t = table();
  std::lock_guard g(t.lock);
  auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(h));
  return it == t.objects.end() ? nullptr : it->second;
}

// Ends the handle, not necessarily the object, which lives until its last holder lets go. Locals
// are destroyed in reverse order, so doomed must be declared before the guard: the other way
// round, an object's destructor would run with the table still locked. Unknown handles and stock
// objects return false.
bool RemoveObject(const void* h) {
  std::shared_ptr<Object> doomed;  // released outside the lock
  auto& t = table();
  std::lock_guard g(t.lock);
  auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(h));
  if (it == t.objects.end() || it->second->stock) return false;
  doomed = std::move(it->second);
  t.objects.erase(it);
  return true;
}

std::shared_ptr<DeviceContext> FindDC(HDC dc) { return Find<DeviceContext>(dc); }

// Gives up one reference; a surface shared through BitmapFromSurface lives on with its other
// owner.
Bitmap::~Bitmap() {
  if (surface) cairo_surface_destroy(surface);
}

// The cairo region exists from construction on, so a new Region is empty rather than null.
Region::Region() : Object(OBJ_REGION), rgn(cairo_region_create()) {}
Region::~Region() { cairo_region_destroy(rgn); }

// Makes a bitmap without a handle; AddBitmap gives it one. The surface is at least 1x1 even when
// the recorded size is 0, so there is a surface to draw on, while loops over width and height do
// nothing. cairo hands out image surfaces zeroed, that is, transparent black.
std::shared_ptr<Bitmap> NewBitmap(int w, int h) {
  auto b = std::make_shared<Bitmap>();
  b->width = std::max(w, 0);
  b->height = std::max(h, 0);
  b->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1), std::max(h, 1));
  return b;
}

HBITMAP AddBitmap(std::shared_ptr<Bitmap> b) { return reinterpret_cast<HBITMAP>(AddObject(std::move(b))); }

// Shares the pixels instead of copying them: later changes to the surface show in the bitmap. The
// added reference belongs to the bitmap, and the caller still has to release its own. The surface
// must be an image surface for its size to be read.
HBITMAP BitmapFromSurface(cairo_surface_t* surface) {
  if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  auto b = std::make_shared<Bitmap>();
  b->width = cairo_image_surface_get_width(surface);
  b->height = cairo_image_surface_get_height(surface);
  b->surface = cairo_surface_reference(surface);
  b->keepsAlpha = true;
  return AddBitmap(b);
}

std::shared_ptr<Bitmap> BitmapOf(HBITMAP h) { return Find<Bitmap>(h); }

// Returns a new surface that the caller must destroy; the source is left as it was.
cairo_surface_t* CopyImageSurface(cairo_surface_t* from, cairo_format_t format) {
  if (!from) return nullptr;
  cairo_surface_t* to =
      cairo_image_surface_create(format, cairo_image_surface_get_width(from), cairo_image_surface_get_height(from));
  cairo_t* cr = cairo_create(to);
  cairo_set_source_surface(cr, from, 0, 0);
  // SOURCE writes the pixels as they are, with their alpha, instead of blending them onto the new
  // surface.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return to;
}

// The surface is borrowed: no reference is added, so it must not be destroyed by the caller and is
// good only while the bitmap lives. DIB bits are brought in first, so the picture is current at
// the time of the call.
cairo_surface_t* SurfaceOfBitmap(HBITMAP h) {
  auto b = BitmapOf(h);
  if (!b) return nullptr;
  b->SyncFromDib();
  return b->surface;
}

// The classic scheme; the client's drawn controls compute their looks from these.
COLORREF SysColour(int index) {
  switch (index) {
    case COLOR_SCROLLBAR: return RGB(200, 200, 200);
    case COLOR_BACKGROUND: return RGB(58, 110, 165);
    case COLOR_ACTIVECAPTION: return RGB(153, 180, 209);
    case COLOR_INACTIVECAPTION: return RGB(191, 205, 219);
    case COLOR_MENU: return RGB(240, 240, 240);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(100, 100, 100);
    case COLOR_MENUTEXT: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    case COLOR_3DLIGHT: return RGB(227, 227, 227);
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    case COLOR_HOTLIGHT: return RGB(0, 102, 204);
    case COLOR_MENUHILIGHT: return RGB(51, 153, 255);
    case COLOR_MENUBAR: return RGB(240, 240, 240);
    // Indices without an entry share the face grey, which lets Stock make a brush for each index
    // from 0 to 30 without gaps.
    default: return RGB(240, 240, 240);
  }
}

// A negative count means the text ends at its null; otherwise exactly count characters are
// converted, nulls included. Each wchar_t is taken as a whole code point, so U+5B8B becomes the
// bytes E5 AE 8B.
std::string Utf8(const wchar_t* text, int count) {
  std::string out;
  if (!text) return out;
  size_t n = count < 0 ? std::wcslen(text) : static_cast<size_t>(count);
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<std::uint32_t>(text[i]);
    // Surrogates and values above the Unicode range have no UTF-8 form and become U+FFFD; a
    // surrogate pair therefore turns into two of them.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Decodes UTF-8 without failing. A bad lead byte or a broken sequence costs one U+FFFD and one
// byte, and decoding resumes at the next byte, so text after the damage is kept. A string ending
// in E5 AE gives two replacements: the cut sequence, then the stray second byte.
std::wstring Wide(const std::string& s) {
  std::wstring out;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    std::uint32_t c;
    int extra;
    // The high bits of the first byte tell how many bytes follow, and the mask keeps its payload.
    if (b < 0x80) { c = b; extra = 0; }
    else if ((b >> 5) == 6) { c = b & 0x1F; extra = 1; }
    else if ((b >> 4) == 14) { c = b & 0x0F; extra = 2; }
    else if ((b >> 3) == 30) { c = b & 0x07; extra = 3; }
    else { out += L'\xFFFD'; ++i; continue; }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      // Following bytes must exist and start with the bits 10.
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) >> 6) != 2) { ok = false; break; }
      c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (!ok) { out += L'\xFFFD'; ++i; continue; }
    out += static_cast<wchar_t>(c);
    i += extra + 1;
  }
  return out;
}

}  // namespace plat::gdi

using namespace plat::gdi;

namespace {

// The flag is set before the object enters the table, so there is no moment at which RemoveObject
// would accept it.
HGDIOBJ MakeStock(std::shared_ptr<Object> o) {
  o->stock = true;
  return AddObject(std::move(o));
}

// Also the base for null, pattern and DC brushes, whose style replaces the colour. The result has
// no handle until it is added to the table.
std::shared_ptr<Brush> SolidBrush(COLORREF c, int style = BS_SOLID) {
  auto b = std::make_shared<Brush>();
  b->colour = c;
  b->style = style;
  return b;
}

std::shared_ptr<Pen> SolidPen(COLORREF c, int style = PS_SOLID) {
  auto p = std::make_shared<Pen>();
  p->colour = c;
  p->style = style;
  return p;
}

std::shared_ptr<Font> GuiFont() {
  auto f = std::make_shared<Font>();
  // A negative height asks for a character height of 12, not a cell height that includes internal
  // leading.
  f->lf.lfHeight = -12;
  f->lf.lfWeight = FW_NORMAL;
  f->lf.lfCharSet = GB2312_CHARSET;
  std::wcsncpy(f->lf.lfFaceName, L"宋体", LF_FACESIZE - 1);
  return f;
}

// Both arrays are indexed directly by the Windows constants. Stock numbers not filled in below,
// such as ANSI_VAR_FONT, stay null.
struct Stock {
  HGDIOBJ objects[20]{};
  HGDIOBJ sysBrushes[31]{};
  Stock() {
    objects[WHITE_BRUSH] = MakeStock(SolidBrush(RGB(255, 255, 255)));
    objects[LTGRAY_BRUSH] = MakeStock(SolidBrush(RGB(192, 192, 192)));
    objects[GRAY_BRUSH] = MakeStock(SolidBrush(RGB(128, 128, 128)));
    objects[DKGRAY_BRUSH] = MakeStock(SolidBrush(RGB(64, 64, 64)));
    objects[BLACK_BRUSH] = MakeStock(SolidBrush(RGB(0, 0, 0)));
    objects[NULL_BRUSH] = MakeStock(SolidBrush(0, BS_NULL));
    objects[WHITE_PEN] = MakeStock(SolidPen(RGB(255, 255, 255)));
    objects[BLACK_PEN] = MakeStock(SolidPen(RGB(0, 0, 0)));
    objects[NULL_PEN] = MakeStock(SolidPen(0, PS_NULL));
    objects[SYSTEM_FONT] = MakeStock(GuiFont());
    objects[DEFAULT_GUI_FONT] = MakeStock(GuiFont());
    auto dcBrush = SolidBrush(0);
    dcBrush->style = -1;  // resolved from the DC's brush colour
    objects[DC_BRUSH] = MakeStock(dcBrush);
    auto dcPen = SolidPen(0);
    // Same marker as for the brush: the 0 passed above is not the colour to draw with.
    dcPen->style = -1;
    objects[DC_PEN] = MakeStock(dcPen);
    for (int i = 0; i < 31; ++i) sysBrushes[i] = MakeStock(SolidBrush(SysColour(i)));
  }
};

// Built once, by the first caller, with C++ making other threads wait for it. It is not destroyed
// at exit, so handles remain usable in late destructors.
Stock& stock() {
  static Stock* s = new Stock;
  return *s;
}

}  // namespace

HGDIOBJ GetStockObject(int which) {
  if (which < 0 || which >= 20) return nullptr;
  return stock().objects[which];
}

DWORD GetSysColor(int index) { return SysColour(index); }

// The brush is shared and marked as stock, so a caller that passes it to DeleteObject gets FALSE
// and the handle stays good for others.
HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= 31) return nullptr;
  return reinterpret_cast<HBRUSH>(stock().sysBrushes[index]);
}

// Device contexts are refused here; they go through DeleteDC. Stock objects are turned down by
// RemoveObject. A bitmap still held by a pattern brush loses its handle but not its pixels.
BOOL DeleteObject(HGDIOBJ obj) {
  auto o = FindObject(obj);
  if (!o || o->type == OBJ_DC) return FALSE;
  return plat::gdi::RemoveObject(obj) ? TRUE : FALSE;
}

DWORD GetObjectType(HGDIOBJ obj) {
  auto o = FindObject(obj);
  if (!o) return 0;
  // Both kinds of DC carry the type OBJ_DC, so the memory flag has to tell them apart.
  if (auto dc = std::dynamic_pointer_cast<DeviceContext>(o)) return dc->memory ? OBJ_MEMDC : OBJ_DC;
  return static_cast<DWORD>(o->type);
}

// Finds the kind of object by casting and copies the matching Windows structure. A null buffer
// asks for the size needed; a buffer that is too small receives the first bytes, and the return
// value is the number copied. Types without a case here, such as regions, return 0.
int GetObjectW(HGDIOBJ obj, int size, void* out) {
  auto o = FindObject(obj);
  if (!o) return 0;
  if (auto b = std::dynamic_pointer_cast<Bitmap>(o)) {
    // The longer DIBSECTION is given only when the buffer has room for it. Otherwise, also for a
    // null buffer, a DIB is described by a plain BITMAP.
    if (b->isDib && out && size >= static_cast<int>(sizeof(DIBSECTION))) {
      DIBSECTION ds{};
      ds.dsBm = {0, b->width, b->height, b->dibStride, 1, static_cast<WORD>(b->bitsPerPixel), b->dibBits.get()};
      ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
      ds.dsBmih.biWidth = b->width;
      // The sign carries the row order, as in the header given to CreateDIBSection.
      ds.dsBmih.biHeight = b->topDown ? -b->height : b->height;
      ds.dsBmih.biPlanes = 1;
      ds.dsBmih.biBitCount = static_cast<WORD>(b->bitsPerPixel);
      std::memcpy(out, &ds, sizeof ds);
      return sizeof ds;
    }
    // For a bitmap that is not a DIB the row size is that of the 32-bit surface, matching what
    // GetBitmapBits copies, and there is no bits pointer.
    BITMAP bm{0, b->width, b->height, b->isDib ? b->dibStride : b->width * 4, 1,
              static_cast<WORD>(b->monochrome ? 1 : b->bitsPerPixel), b->isDib ? b->dibBits.get() : nullptr};
    if (!out) return sizeof bm;
    std::memcpy(out, &bm, std::min<size_t>(size, sizeof bm));
    return std::min<int>(size, sizeof bm);
  }
  if (auto f = std::dynamic_pointer_cast<Font>(o)) {
    if (!out) return sizeof(LOGFONTW);
    std::memcpy(out, &f->lf, std::min<size_t>(size, sizeof(LOGFONTW)));
    return std::min<int>(size, sizeof(LOGFONTW));
  }
  if (auto p = std::dynamic_pointer_cast<Pen>(o)) {
    LOGPEN lp{static_cast<UINT>(p->style), {p->width, 0}, p->colour};
    if (!out) return sizeof lp;
    std::memcpy(out, &lp, std::min<size_t>(size, sizeof lp));
    return std::min<int>(size, sizeof lp);
  }
  if (auto br = std::dynamic_pointer_cast<Brush>(o)) {
    LOGBRUSH lb{static_cast<UINT>(br->style), br->colour, 0};
    if (!out) return sizeof lb;
    std::memcpy(out, &lb, std::min<size_t>(size, sizeof lb));
    return std::min<int>(size, sizeof lb);
  }
  return 0;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  // The mask keeps the line style and drops the cap, join and pen type flags held in higher bits.
  // A width of 0 or less becomes 1 below.
  auto p = SolidPen(colour, style & 0xF);
  p->width = std::max(width, 1);
  return reinterpret_cast<HPEN>(AddObject(p));
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
  return lp ? CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF colour) { return reinterpret_cast<HBRUSH>(AddObject(SolidBrush(colour))); }

// The brush holds the Bitmap itself, so the caller may delete the bitmap handle at once; while
// both exist, changes to the bitmap show in the brush.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  auto bmp = BitmapOf(bitmap);
  if (!bmp) return nullptr;
  auto b = SolidBrush(0, BS_PATTERN);
  b->pattern = bmp;
  return reinterpret_cast<HBRUSH>(AddObject(b));
}

// Styles other than BS_NULL all give a solid brush of lbColor.
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  if (lb->lbStyle == BS_NULL) return reinterpret_cast<HBRUSH>(AddObject(SolidBrush(0, BS_NULL)));
  return CreateSolidBrush(lb->lbColor);
}

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  if (!lf) return nullptr;
  auto f = std::make_shared<Font>();
  f->lf = *lf;
  // The caller's face name may fill the whole array without a terminator, and later reads depend
  // on one.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return reinterpret_cast<HFONT>(AddObject(f));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // The structure starts zeroed and one character less than the array is copied, so the name stays
  // terminated. A null face leaves it empty.
  if (face) std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}

// Geometry helpers.
BOOL SetRect(LPRECT r, int l, int t, int rr, int b) {
  if (!r) return FALSE;
  *r = {l, t, rr, b};
  return TRUE;
}
BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT d, const RECT* s) {
  if (!d || !s) return FALSE;
  *d = *s;
  return TRUE;
}
// Null and inverted rectangles count as empty too.
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
// The right and bottom edges are outside: {0, 0, 10, 10} contains (9, 9) but not (10, 9).
BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx; r->right += dx; r->top += dy; r->bottom += dy;
  return TRUE;
}
// Negative amounts shrink and may turn the rectangle inside out: {0, 0, 10, 10} by -6 becomes {6,
// 6, 4, 4}, which IsRectEmpty reports as empty.
BOOL InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx; r->right += dx; r->top -= dy; r->bottom += dy;
  return TRUE;
}
// The result is built in a local, so d may be the same rectangle as a or b. Rectangles that merely
// touch do not intersect, and d is then cleared to zeros.
BOOL IntersectRect(LPRECT d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right), std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    SetRectEmpty(d);
    return FALSE;
  }
  *d = r;
  return TRUE;
}
BOOL UnionRect(LPRECT d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  // An empty rectangle is left out, or its coordinates would stretch the union although it covers
  // nothing.
  if (IsRectEmpty(a)) { *d = *b; return !IsRectEmpty(b); }
  if (IsRectEmpty(b)) { *d = *a; return TRUE; }
  *d = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
  return TRUE;
}
// Cuts b from a only where the rest is still one rectangle, meaning the overlap spans the full
// height or width and touches an edge. {0, 0, 10, 10} minus {6, 0, 20, 10} leaves {0, 0, 6, 10}; a
// hole in the middle leaves a unchanged. d may be a but must not be b, which the first assignment
// would overwrite before the overlap is taken.
BOOL SubtractRect(LPRECT d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  *d = *a;
  RECT i;
  if (!IntersectRect(&i, a, b)) return !IsRectEmpty(d);
  if (i.top == a->top && i.bottom == a->bottom) {
    // When b covers a completely this branch is taken too: left moves to the right edge, and the
    // empty result returns FALSE.
    if (i.left == a->left) d->left = i.right;
    else if (i.right == a->right) d->right = i.left;
  } else if (i.left == a->left && i.right == a->right) {
    if (i.top == a->top) d->top = i.bottom;
    else if (i.bottom == a->bottom) d->bottom = i.top;
  }
  return !IsRectEmpty(d);
}
// Rounds to the nearest integer, halves away from zero: 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5
// gives -3. A zero denominator or a result outside int returns -1, which can also be a genuine
// result.
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  // The product needs 64 bits: 100000 * 100000 / 100000 fits an int, its intermediate value does
  // not.
  long long v = static_cast<long long>(number) * numerator;
  long long half = (denominator < 0 ? -denominator : denominator) / 2;
  long long q = (v >= 0) == (denominator > 0) ? (v + (v >= 0 ? half : -half)) / denominator
                                              : (v - (v >= 0 ? -half : half)) / denominator;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int>(q);
}
