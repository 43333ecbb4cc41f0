/*
 * Holds the parts of the drawing wrappers that manage handles or combine several GDI calls. Owning
 * wrappers replace and free their handle through Attach, Detach and DeleteObject. Temporary
 * wrappers come from per-thread maps and drop the handle before the base destructor can free it.
 * FromHandle and the SelectObject family return the temporary kind, so callers must not delete
 * those pointers or hand them to another thread.
 */
#include "platform/gdi/AfxGdi.h"

#include <memory>
#include <unordered_map>

#include "platform/gdi/GdiObjects.h"
#include "platform/ui/ResourceStore.h"
#include "platform/ui/WinUser.h"

namespace {

// Temporary wrappers for handles owned elsewhere (what SelectObject hands back).
// One per handle and thread, kept while the handle lives; never owning it. Each thread
// has its own, as MFC's temporary maps are: two threads drawing with one stock object
// would otherwise set and read one wrapper at once.
template <class Wrapper, class Handle>
Wrapper* TemporaryFor(Handle h) {
  // Being local to a template, there is one map per wrapper type as well as per thread: a handle
  // wrapped as CPen and as CGdiObject has two separate wrappers.
  thread_local std::unordered_map<const void*, std::unique_ptr<Wrapper>> map;
  if (!h) return nullptr;
  // The sweep waits until more than 512 entries have gathered, so ordinary lookups do not pay for
  // it. Wrappers that stay keep their addresses, since the map holds pointers to them.
  if (map.size() > 512) {
    // Drops wrappers of handles that no longer exist.
    for (auto it = map.begin(); it != map.end();)
      it = plat::gdi::FindObject(it->first) ? std::next(it) : map.erase(it);
  }
  auto& slot = map[h];
  if (!slot) slot = std::make_unique<Wrapper>();
  return slot.get();
}

// A wrapper of the right class that lets go of the handle instead of deleting it.
template <class Base>
struct Temp : Base {
  // Runs before ~CGdiObject, whose DeleteObject then finds null and frees nothing.
  ~Temp() override { this->m_hObject = nullptr; }
};
struct TempDC : CDC {
  ~TempDC() override { m_hDC = nullptr; }
};

template <class T>
T* Wrap(HGDIOBJ h) {
  Temp<T>* t = TemporaryFor<Temp<T>>(h);
  // Written on each call, so a wrapper that was detached in the meantime refers to its handle
  // again.
  if (t) t->m_hObject = h;
  return t;
}

}  // namespace

// A null handle is refused before the old object is touched, so a failed creation passed in here
// leaves the wrapper as it was.
BOOL CGdiObject::Attach(HGDIOBJ h) {
  if (!h) return FALSE;
  DeleteObject();
  m_hObject = h;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() { return std::exchange(m_hObject, nullptr); }

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // Detach empties the member first, so the wrapper no longer holds the handle whatever
  // ::DeleteObject returns.
  return ::DeleteObject(Detach());
}

BOOL CGdiObject::CreateStockObject(int which) {
  // The old object goes first here, so unlike Attach a failure leaves the wrapper empty.
  DeleteObject();
  m_hObject = GetStockObject(which);
  return m_hObject != nullptr;
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ h) { return Wrap<CGdiObject>(h); }
CPen* CPen::FromHandle(HPEN h) { return Wrap<CPen>(ToGdiObj(h)); }
CBrush* CBrush::FromHandle(HBRUSH h) { return Wrap<CBrush>(ToGdiObj(h)); }
CFont* CFont::FromHandle(HFONT h) { return Wrap<CFont>(ToGdiObj(h)); }
CBitmap* CBitmap::FromHandle(HBITMAP h) { return Wrap<CBitmap>(ToGdiObj(h)); }
CRgn* CRgn::FromHandle(HRGN h) { return Wrap<CRgn>(ToGdiObj(h)); }

BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) {
  return bitmap && Attach(ToGdiObj(::CreatePatternBrush(*bitmap)));
}

BOOL CFont::CreatePointFont(int pointSize, LPCWSTR face, CDC* dc) {
  LOGFONTW lf{};
  // Still in tenths of a point; CreatePointFontIndirect converts it.
  lf.lfHeight = pointSize;
  lf.lfCharSet = DEFAULT_CHARSET;
  // The record starts zeroed and at most LF_FACESIZE - 1 characters are copied, so the name stays
  // terminated when a long one is cut.
  if (face) std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreatePointFontIndirect(&lf, dc);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONTW* in, CDC* dc) {
  if (!in) return FALSE;
  // Works on a copy, so the caller's height stays in tenths of a point.
  LOGFONTW lf = *in;
  // Without a DC 96 dpi is assumed. An inch has 72 points, hence 720 tenths: a height of 90 gives
  // 90 * 96 / 720 = 12, stored as -12 because a negative height means character height, not cell
  // height.
  int dpi = dc ? dc->GetDeviceCaps(LOGPIXELSY) : 96;
  // Tenths of a point to a character height in pixels.
  lf.lfHeight = -std::abs(MulDiv(lf.lfHeight, dpi, 720));
  return CreateFontIndirect(&lf);
}

BOOL CBitmap::LoadBitmap(UINT id) { return Attach(ToGdiObj(::LoadBitmapW(nullptr, MAKEINTRESOURCEW(id)))); }
BOOL CBitmap::LoadBitmap(LPCWSTR name) { return Attach(ToGdiObj(::LoadBitmapW(nullptr, name))); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int w, int h) {
  return Attach(ToGdiObj(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, w, h)));
}

CSize CBitmap::GetBitmapDimension() const {
  SIZE s{0, 0};
  ::GetBitmapDimensionEx(*this, &s);
  return s;
}

BOOL CRgn::CreateFromPath(CDC* dc) { return dc && Attach(ToGdiObj(::PathToRegion(*dc))); }

CDC::~CDC() {
  // Detach clears both handle members before the DC is deleted.
  if (m_hDC) ::DeleteDC(Detach());
}

// Does not delete a DC already held, unlike CGdiObject::Attach; detach or delete that one first.
BOOL CDC::Attach(HDC dc) {
  if (!dc) return FALSE;
  m_hDC = m_hAttribDC = dc;
  return TRUE;
}

HDC CDC::Detach() {
  m_hAttribDC = nullptr;
  return std::exchange(m_hDC, nullptr);
}

CDC* CDC::FromHandle(HDC dc) {
  TempDC* t = TemporaryFor<TempDC>(dc);
  if (t) t->m_hDC = t->m_hAttribDC = dc;
  return t;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  return ::DeleteDC(Detach());
}

// The overloads differ in the wrapper type they give the previous object. A null argument is
// passed on as a null handle.
CPen* CDC::SelectObject(CPen* pen) { return Wrap<CPen>(::SelectObject(m_hDC, pen ? pen->m_hObject : nullptr)); }
CBrush* CDC::SelectObject(CBrush* brush) { return Wrap<CBrush>(::SelectObject(m_hDC, brush ? brush->m_hObject : nullptr)); }
CFont* CDC::SelectObject(CFont* font) { return Wrap<CFont>(::SelectObject(m_hDC, font ? font->m_hObject : nullptr)); }
CBitmap* CDC::SelectObject(CBitmap* bitmap) { return Wrap<CBitmap>(::SelectObject(m_hDC, bitmap ? bitmap->m_hObject : nullptr)); }
CGdiObject* CDC::SelectObject(CGdiObject* obj) { return Wrap<CGdiObject>(::SelectObject(m_hDC, obj ? obj->m_hObject : nullptr)); }
CGdiObject* CDC::SelectStockObject(int which) { return Wrap<CGdiObject>(::SelectObject(m_hDC, GetStockObject(which))); }
CFont* CDC::GetCurrentFont() const { return Wrap<CFont>(::GetCurrentObject(m_hDC, OBJ_FONT)); }
CBitmap* CDC::GetCurrentBitmap() const { return Wrap<CBitmap>(::GetCurrentObject(m_hDC, OBJ_BITMAP)); }
CPen* CDC::GetCurrentPen() const { return Wrap<CPen>(::GetCurrentObject(m_hDC, OBJ_PEN)); }
CBrush* CDC::GetCurrentBrush() const { return Wrap<CBrush>(::GetCurrentObject(m_hDC, OBJ_BRUSH)); }

void CDC::FillSolidRect(LPCRECT r, COLORREF c) {
  ::SetBkColor(m_hDC, c);
  ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int w, int h, COLORREF c) {
  RECT r{x, y, x + w, y + h};
  FillSolidRect(&r, c);
}

void CDC::Draw3dRect(int x, int y, int w, int h, COLORREF topLeft, COLORREF bottomRight) {
  FillSolidRect(x, y, w - 1, 1, topLeft);
  FillSolidRect(x, y, 1, h - 1, topLeft);
  // The negative width puts the right edge before the left. For x 0 and w 10 it spans 10 to 9,
  // meaning column 9, so ExtTextOutW has to accept edges in either order. The top and left strips
  // stop one pixel short, leaving the shared corners to bottomRight.
  FillSolidRect(x + w, y, -1, h, bottomRight);
  FillSolidRect(x, y + h, w, -1, bottomRight);
}

void CDC::Draw3dRect(LPCRECT r, COLORREF topLeft, COLORREF bottomRight) {
  Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, topLeft, bottomRight);
}

CSize CDC::GetTextExtent(LPCWSTR text, int count) const {
  SIZE s{0, 0};
  ::GetTextExtentPoint32W(m_hDC, text, count, &s);
  return s;
}

BOOL CDC::DrawState(CPoint p, CSize s, HICON icon, UINT flags, HBRUSH brush) {
  return ::DrawStateW(m_hDC, brush, nullptr, reinterpret_cast<LPARAM>(icon), 0, p.x, p.y, s.cx, s.cy, flags | DST_ICON);
}

BOOL CDC::DrawState(CPoint p, CSize s, HBITMAP bitmap, UINT flags, HBRUSH brush) {
  return ::DrawStateW(m_hDC, brush, nullptr, reinterpret_cast<LPARAM>(bitmap), 0, p.x, p.y, s.cx, s.cy, flags | DST_BITMAP);
}

// The length goes down as 0, which DrawStateW takes as text that ends at its terminator. With
// prefix set, an ampersand underlines the next character instead of being drawn.
BOOL CDC::DrawState(CPoint p, CSize s, LPCWSTR text, UINT flags, BOOL prefix, int, HBRUSH brush) {
  return ::DrawStateW(m_hDC, brush, nullptr, reinterpret_cast<LPARAM>(text), 0, p.x, p.y, s.cx, s.cy,
                      flags | (prefix ? DST_PREFIXTEXT : DST_TEXT));
}
