/*
 * Wraps geometry records and drawing handles in classes whose methods mostly forward inline to the
 * global GDI functions. A pen, brush, font, bitmap or region starts without a handle, usually
 * gains one through a Create or Load method ending in Attach, and is then selected into a CDC.
 * Selecting returns a wrapper of the previous object, which callers select again before their own
 * is destroyed. Nothing here throws on a failed GDI call, so callers check the returned value or
 * the handle.
 */
#pragma once
// The MFC-shaped drawing classes: CPoint, CSize, CRect and the GDI object and device
// context wrappers over the GDI layer. Objects own their handles and free them in
// their destructors; FromHandle gives temporary wrappers of handles owned elsewhere.
#include "platform/gdi/WinGdi.h"
#include "platform/win/Windows.h"

// Adds no fields or virtual methods, so it keeps the layout of SIZE and can be passed wherever one
// is expected.
class CSize : public tagSIZE {
 public:
  CSize() : tagSIZE{0, 0} {}
  CSize(int x, int y) : tagSIZE{x, y} {}
  CSize(SIZE s) : tagSIZE(s) {}
  CSize(POINT p) : tagSIZE{p.x, p.y} {}
  bool operator==(SIZE s) const { return cx == s.cx && cy == s.cy; }
  bool operator!=(SIZE s) const { return !(*this == s); }
  CSize operator+(SIZE s) const { return {cx + s.cx, cy + s.cy}; }
  CSize operator-(SIZE s) const { return {cx - s.cx, cy - s.cy}; }
  CSize operator-() const { return {-cx, -cy}; }
  void operator+=(SIZE s) { cx += s.cx; cy += s.cy; }
  void operator-=(SIZE s) { cx -= s.cx; cy -= s.cy; }
};

// Must stay free of extra fields and virtual methods: CRect's corner accessors reinterpret pairs
// of its edges as a CPoint.
class CPoint : public tagPOINT {
 public:
  CPoint() : tagPOINT{0, 0} {}
  CPoint(int x0, int y0) : tagPOINT{x0, y0} {}
  CPoint(POINT p) : tagPOINT(p) {}
  CPoint(SIZE s) : tagPOINT{s.cx, s.cy} {}
  // Unpacks a mouse message's position as signed 16-bit halves: 0xFFFE0005 gives x 5 and y -2. It
  // is explicit so that a plain integer does not turn into a point unnoticed.
  explicit CPoint(LPARAM lp) : tagPOINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)} {}
  void Offset(int dx, int dy) { x += dx; y += dy; }
  void Offset(POINT p) { Offset(p.x, p.y); }
  void Offset(SIZE s) { Offset(s.cx, s.cy); }
  void SetPoint(int x0, int y0) { x = x0; y = y0; }
  bool operator==(POINT p) const { return x == p.x && y == p.y; }
  bool operator!=(POINT p) const { return !(*this == p); }
  CPoint operator+(SIZE s) const { return {x + s.cx, y + s.cy}; }
  CPoint operator+(POINT p) const { return {x + p.x, y + p.y}; }
  CPoint operator-(SIZE s) const { return {x - s.cx, y - s.cy}; }
  // The distance between two points is a size: (10,8) - (4,3) gives 6 by 5. Subtracting a SIZE
  // instead gives a point.
  CSize operator-(POINT p) const { return {x - p.x, y - p.y}; }
  CPoint operator-() const { return {-x, -y}; }
  void operator+=(SIZE s) { Offset(s); }
  void operator+=(POINT p) { Offset(p); }
  void operator-=(SIZE s) { Offset(-s.cx, -s.cy); }
  void operator-=(POINT p) { Offset(-p.x, -p.y); }
};

// The right and bottom edges lie just outside the area, so a width is plainly right - left. The
// constructors keep edges as given, even when reversed; NormalizeRect puts them in order.
class CRect : public tagRECT {
 public:
  CRect() : tagRECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : tagRECT{l, t, r, b} {}
  CRect(const RECT& r) : tagRECT(r) {}
  // A null pointer gives the all-zero rectangle.
  CRect(LPCRECT r) : tagRECT(r ? *r : RECT{0, 0, 0, 0}) {}
  // Takes a corner and an extent: (10,20) with 30 by 40 gives 10, 20, 40, 60. The two-point
  // constructor takes both corners instead.
  CRect(POINT p, SIZE s) : tagRECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
  CRect(POINT tl, POINT br) : tagRECT{tl.x, tl.y, br.x, br.y} {}
  // Negative while left is greater than right.
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return {Width(), Height()}; }
  // Returns a view into this rectangle, not a copy, so assigning to it moves the corner and
  // changes the size. The cast needs left and top to be adjacent, as right and bottom must be
  // below.
  CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(&left); }
  CPoint& BottomRight() { return *reinterpret_cast<CPoint*>(&right); }
  const CPoint& TopLeft() const { return *reinterpret_cast<const CPoint*>(&left); }
  const CPoint& BottomRight() const { return *reinterpret_cast<const CPoint*>(&right); }
  // Integer division drops the fraction, so edges 0 and 5 give 2.
  CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }
  BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
  // Stricter than IsRectEmpty: 5, 5, 5, 5 has no area and is empty, but it is not null.
  BOOL IsRectNull() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
  // Points on the left and top edges count as inside, those on the right and bottom edges as
  // outside.
  BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
  void SetRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
  void SetRect(POINT tl, POINT br) { ::SetRect(this, tl.x, tl.y, br.x, br.y); }
  void SetRectEmpty() { ::SetRectEmpty(this); }
  void CopyRect(LPCRECT r) { ::CopyRect(this, r); }
  BOOL EqualRect(LPCRECT r) const { return ::EqualRect(this, r); }
  // Moves both sides of an axis, so the width grows by twice x: 10, 10, 20, 20 inflated by 2 and 3
  // becomes 8, 7, 22, 23.
  void InflateRect(int x, int y) { ::InflateRect(this, x, y); }
  void InflateRect(SIZE s) { ::InflateRect(this, s.cx, s.cy); }
  // Here the sides have separate amounts, and positive values move them outward.
  void InflateRect(int l, int t, int r, int b) { left -= l; top -= t; right += r; bottom += b; }
  void DeflateRect(int x, int y) { ::InflateRect(this, -x, -y); }
  void DeflateRect(SIZE s) { ::InflateRect(this, -s.cx, -s.cy); }
  void DeflateRect(int l, int t, int r, int b) { left += l; top += t; right -= r; bottom -= b; }
  void OffsetRect(int x, int y) { ::OffsetRect(this, x, y); }
  void OffsetRect(POINT p) { ::OffsetRect(this, p.x, p.y); }
  void OffsetRect(SIZE s) { ::OffsetRect(this, s.cx, s.cy); }
  // The right edge must be set first because Width() reads the old left. Edges 10 and 30 moved to
  // 100 give 120 and 100; in the other order right would stay 30.
  void MoveToX(int x) { right = x + Width(); left = x; }
  void MoveToY(int y) { bottom = y + Height(); top = y; }
  void MoveToXY(int x, int y) { MoveToX(x); MoveToY(y); }
  void MoveToXY(POINT p) { MoveToXY(p.x, p.y); }
  // The axes are handled separately: 30, 5, 10, 20 becomes 10, 5, 30, 20.
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  BOOL IntersectRect(LPCRECT a, LPCRECT b) { return ::IntersectRect(this, a, b); }
  BOOL UnionRect(LPCRECT a, LPCRECT b) { return ::UnionRect(this, a, b); }
  // Cuts b away only where the rest is still a rectangle, that is, where b spans a's full width or
  // height; otherwise the result is a.
  BOOL SubtractRect(LPCRECT a, LPCRECT b) { return ::SubtractRect(this, a, b); }
  bool operator==(const RECT& r) const { return ::EqualRect(this, &r); }
  bool operator!=(const RECT& r) const { return !::EqualRect(this, &r); }
  void operator+=(POINT p) { OffsetRect(p); }
  // Shifts the rectangle by s; the size does not grow.
  void operator+=(SIZE s) { OffsetRect(s); }
  void operator-=(POINT p) { OffsetRect(-p.x, -p.y); }
  void operator-=(SIZE s) { OffsetRect(-s.cx, -s.cy); }
  // This rectangle is both source and destination, so ::IntersectRect has to cope with overlapping
  // arguments.
  void operator&=(const RECT& r) { ::IntersectRect(this, this, &r); }
  void operator|=(const RECT& r) { ::UnionRect(this, this, &r); }
  CRect operator+(POINT p) const { CRect c(*this); c.OffsetRect(p); return c; }
  CRect operator-(POINT p) const { CRect c(*this); c.OffsetRect(-p.x, -p.y); return c; }
  CRect operator&(const RECT& r) const { CRect c; ::IntersectRect(&c, this, &r); return c; }
  // The smallest rectangle around both: 0, 0, 10, 10 with 20, 20, 30, 30 gives 0, 0, 30, 30,
  // including the gap between them.
  CRect operator|(const RECT& r) const { CRect c; ::UnionRect(&c, this, &r); return c; }
};

class CDC;

// Owner of one GDI handle, with null meaning none. Copying is deleted because two owners would
// both delete the same object.
class CGdiObject {
 public:
  CGdiObject() = default;
  // Reads m_hObject as the derived destructor left it, so a derived class can keep the handle
  // alive by clearing the member.
  virtual ~CGdiObject() { DeleteObject(); }
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  HGDIOBJ m_hObject = nullptr;
  // Lends the handle without giving it up; use Detach to take ownership away.
  operator HGDIOBJ() const { return m_hObject; }
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  // Takes ownership of h and deletes the object held before.
  BOOL Attach(HGDIOBJ h);
  // The caller becomes responsible for deleting the returned handle.
  HGDIOBJ Detach();
  BOOL DeleteObject();
  int GetObject(int size, void* out) const { return ::GetObjectW(m_hObject, size, out); }
  BOOL CreateStockObject(int which);
  // A wrapper of a handle owned elsewhere; valid while the handle is.
  static CGdiObject* FromHandle(HGDIOBJ h);
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  // A constructor cannot report failure; GetSafeHandle is null if the pen could not be made.
  CPen(int style, int width, COLORREF c) { CreatePen(style, width, c); }
  // The new pen is made before Attach deletes the old one, so the same CPen can be set up again,
  // and a failure keeps the old pen.
  BOOL CreatePen(int style, int width, COLORREF c) { return Attach(ToGdiObj(::CreatePen(style, width, c))); }
  operator HPEN() const { return reinterpret_cast<HPEN>(m_hObject); }
  static CPen* FromHandle(HPEN h);
};

// Declared early because CBrush takes a pointer to it.
class CBitmap;

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF c) { CreateSolidBrush(c); }
  BOOL CreateSolidBrush(COLORREF c) { return Attach(ToGdiObj(::CreateSolidBrush(c))); }
  BOOL CreatePatternBrush(CBitmap* bitmap);
  // Makes a brush of its own from the present system colour. It can be deleted like others, but
  // does not follow a later change of that colour.
  BOOL CreateSysColorBrush(int index) { return Attach(ToGdiObj(::CreateSolidBrush(::GetSysColor(index)))); }
  operator HBRUSH() const { return reinterpret_cast<HBRUSH>(m_hObject); }
  static CBrush* FromHandle(HBRUSH h);
};

class CFont : public CGdiObject {
 public:
  BOOL CreateFontIndirect(const LOGFONTW* lf) { return Attach(ToGdiObj(::CreateFontIndirectW(lf))); }
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                  BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality, BYTE pitch,
                  LPCWSTR face) {
    return Attach(ToGdiObj(::CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                                         charSet, outPrecision, clipPrecision, quality, pitch, face)));
  }
  // A font of pointSize tenths of a point at the DC's (or the screen's) resolution.
  BOOL CreatePointFont(int pointSize, LPCWSTR face, CDC* dc = nullptr);
  // The height in lf is read as tenths of a point, not pixels; its sign is dropped.
  BOOL CreatePointFontIndirect(const LOGFONTW* lf, CDC* dc = nullptr);
  int GetLogFont(LOGFONTW* lf) const { return GetObject(sizeof(LOGFONTW), lf); }
  operator HFONT() const { return reinterpret_cast<HFONT>(m_hObject); }
  static CFont* FromHandle(HFONT h);
};

class CBitmap : public CGdiObject {
 public:
  BOOL LoadBitmap(UINT id);
  BOOL LoadBitmap(LPCWSTR name);
  BOOL CreateCompatibleBitmap(CDC* dc, int w, int h);
  BOOL CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
    return Attach(ToGdiObj(::CreateBitmap(w, h, planes, bpp, bits)));
  }
  // Gives the pixel size and format; GetBitmapDimension returns the separate dimension that
  // SetBitmapDimensionEx stores.
  int GetBitmap(BITMAP* bm) const { return GetObject(sizeof(BITMAP), bm); }
  CSize GetBitmapDimension() const;
  operator HBITMAP() const { return reinterpret_cast<HBITMAP>(m_hObject); }
  static CBitmap* FromHandle(HBITMAP h);
};

class CRgn : public CGdiObject {
 public:
  BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(ToGdiObj(::CreateRectRgn(l, t, r, b))); }
  BOOL CreateRectRgnIndirect(LPCRECT r) { return Attach(ToGdiObj(::CreateRectRgnIndirect(r))); }
  // w and h are the width and height of the ellipse that rounds the corners.
  BOOL CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
    return Attach(ToGdiObj(::CreateRoundRectRgn(l, t, r, b, w, h)));
  }
  BOOL CreateEllipticRgn(int l, int t, int r, int b) { return Attach(ToGdiObj(::CreateEllipticRgn(l, t, r, b))); }
  BOOL CreatePolygonRgn(const POINT* pts, int n, int mode) { return Attach(ToGdiObj(::CreatePolygonRgn(pts, n, mode))); }
  // Needs a path finished with EndPath in the DC; converting it uses the path up.
  BOOL CreateFromPath(CDC* dc);
  // Writes into the region this object already holds, so create one first, even an empty one. The
  // result is the kind of region or ERROR, not a BOOL. b may be null for RGN_COPY, but a may not.
  int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    return ::CombineRgn(*this, *a, b ? static_cast<HRGN>(*b) : nullptr, mode);
  }
  int CopyRgn(const CRgn* src) { return ::CombineRgn(*this, *src, nullptr, RGN_COPY); }
  BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
  BOOL PtInRegion(POINT p) const { return ::PtInRegion(*this, p.x, p.y); }
  int OffsetRgn(int dx, int dy) { return ::OffsetRgn(*this, dx, dy); }
  int GetRgnBox(LPRECT r) const { return ::GetRgnBox(*this, r); }
  // Changes the existing region in place, whereas CreateRectRgn replaces the handle.
  void SetRectRgn(int l, int t, int r, int b) { ::SetRectRgn(*this, l, t, r, b); }
  operator HRGN() const { return reinterpret_cast<HRGN>(m_hObject); }
  static CRgn* FromHandle(HRGN h);
};

// Owner of one device context, deleted with DeleteDC on destruction. A DC that must be given back
// another way, such as one from GetDC, has to be detached first or wrapped with FromHandle.
class CDC {
 public:
  CDC() = default;
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;
  HDC m_hDC = nullptr;
  // Attach, Detach and FromHandle keep this equal to m_hDC. The methods here pass m_hDC, for
  // queries as well as for drawing.
  HDC m_hAttribDC = nullptr;
  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return m_hDC; }
  BOOL Attach(HDC dc);
  HDC Detach();
  static CDC* FromHandle(HDC dc);
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();
  // Constant, so callers that branch on it take their screen path.
  BOOL IsPrinting() const { return FALSE; }
  // Returns the level to give RestoreDC, which also undoes states saved after it; -1 restores the
  // latest one.
  int SaveDC() { return ::SaveDC(m_hDC); }
  BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

  // Keep the returned pointer and select it back before the pen is destroyed, because an object
  // still selected into a DC should not be deleted. The overloads below follow the same rule.
  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  CFont* SelectObject(CFont* font);
  CBitmap* SelectObject(CBitmap* bitmap);
  // Unlike the other overloads this returns the kind of region, not a previous object. The DC
  // works with a copy, so rgn may be destroyed afterwards.
  int SelectObject(CRgn* rgn) { return SelectClipRgn(rgn); }
  CGdiObject* SelectObject(CGdiObject* obj);
  HGDIOBJ SelectObject(HGDIOBJ obj) { return ::SelectObject(m_hDC, obj); }
  CGdiObject* SelectStockObject(int which);
  CFont* GetCurrentFont() const;
  CBitmap* GetCurrentBitmap() const;
  CPen* GetCurrentPen() const;
  CBrush* GetCurrentBrush() const;

  // Returns the previous colour, so a caller can put it back; the other setters of this group
  // return the old setting likewise.
  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int GetBkMode() const { return ::GetBkMode(m_hDC); }
  int SetROP2(int rop) { return ::SetROP2(m_hDC, rop); }
  int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
  int SetPolyFillMode(int mode) { return ::SetPolyFillMode(m_hDC, mode); }
  UINT SetTextAlign(UINT align) { return ::SetTextAlign(m_hDC, align); }
  int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
  CPoint SetWindowOrg(int x, int y) { POINT p; ::SetWindowOrgEx(m_hDC, x, y, &p); return p; }
  CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
  CPoint GetWindowOrg() const { POINT p; ::GetWindowOrgEx(m_hDC, &p); return p; }
  CPoint SetViewportOrg(int x, int y) { POINT p; ::SetViewportOrgEx(m_hDC, x, y, &p); return p; }
  CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
  CPoint GetViewportOrg() const { POINT p; ::GetViewportOrgEx(m_hDC, &p); return p; }
  // Returns the origin from before the shift, which SetViewportOrg can restore.
  CPoint OffsetViewportOrg(int dx, int dy) { POINT p; ::OffsetViewportOrgEx(m_hDC, dx, dy, &p); return p; }
  void LPtoDP(LPPOINT p, int n = 1) const { ::LPtoDP(m_hDC, p, n); }
  void DPtoLP(LPPOINT p, int n = 1) const { ::DPtoLP(m_hDC, p, n); }
  // Treats the rectangle as two points, left/top and right/bottom, hence the count of 2. After a
  // mapping that flips an axis, the edges can come out reversed.
  void LPtoDP(LPRECT r) const { ::LPtoDP(m_hDC, reinterpret_cast<LPPOINT>(r), 2); }
  void DPtoLP(LPRECT r) const { ::DPtoLP(m_hDC, reinterpret_cast<LPPOINT>(r), 2); }

  CPoint MoveTo(int x, int y) { POINT p; ::MoveToEx(m_hDC, x, y, &p); return p; }
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  // Draws from the current position up to but not including the end point, then moves the position
  // there.
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  // Outlined with the selected pen and filled with the selected brush; the right and bottom edges
  // are excluded.
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  BOOL Rectangle(LPCRECT r) { return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom); }
  BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
  BOOL RoundRect(LPCRECT r, POINT p) { return ::RoundRect(m_hDC, r->left, r->top, r->right, r->bottom, p.x, p.y); }
  BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
  BOOL Ellipse(LPCRECT r) { return ::Ellipse(m_hDC, r->left, r->top, r->right, r->bottom); }
  // Joins the last point to the first and fills the shape; Polyline does neither.
  BOOL Polygon(const POINT* pts, int n) { return ::Polygon(m_hDC, pts, n); }
  BOOL Polyline(const POINT* pts, int n) { return ::Polyline(m_hDC, pts, n); }
  // The first four values bound the ellipse; the other two pairs are points whose lines from the
  // centre mark where the arc starts and ends.
  BOOL Arc(int l, int t, int r, int b, int xs, int ys, int xe, int ye) { return ::Arc(m_hDC, l, t, r, b, xs, ys, xe, ye); }
  // Also draws a line from the current position to the start of the arc and leaves the position at
  // its end.
  BOOL ArcTo(int l, int t, int r, int b, int xs, int ys, int xe, int ye) { return ::ArcTo(m_hDC, l, t, r, b, xs, ys, xe, ye); }
  BOOL AngleArc(int x, int y, int radius, float start, float sweep) { return ::AngleArc(m_hDC, x, y, radius, start, sweep); }
  BOOL Pie(int l, int t, int r, int b, int xs, int ys, int xe, int ye) { return ::Pie(m_hDC, l, t, r, b, xs, ys, xe, ye); }
  void FillRect(LPCRECT r, CBrush* brush) { ::FillRect(m_hDC, r, brush ? static_cast<HBRUSH>(*brush) : nullptr); }
  // Fills with a colour the way MFC does it: the background colour changes too.
  void FillSolidRect(LPCRECT r, COLORREF c);
  // Takes an extent, not a second corner. Draw3dRect passes negative extents to reach the pixel
  // before x or y.
  void FillSolidRect(int x, int y, int w, int h, COLORREF c);
  // Draws the border with a brush, one unit wide; the selected pen plays no part.
  void FrameRect(LPCRECT r, CBrush* brush) { ::FrameRect(m_hDC, r, brush ? static_cast<HBRUSH>(*brush) : nullptr); }
  // Inverting the same area twice restores it.
  void InvertRect(LPCRECT r) { ::InvertRect(m_hDC, r); }
  void Draw3dRect(LPCRECT r, COLORREF topLeft, COLORREF bottomRight);
  void Draw3dRect(int x, int y, int w, int h, COLORREF topLeft, COLORREF bottomRight);
  // The rectangle is writable because BF_ADJUST in flags shrinks it to the area inside the edge.
  BOOL DrawEdge(LPRECT r, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, r, edge, flags); }
  // Drawn by XOR, so a second call with the same rectangle removes it.
  void DrawFocusRect(LPCRECT r) { ::DrawFocusRect(m_hDC, r); }
  COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
  COLORREF SetPixel(POINT p, COLORREF c) { return ::SetPixel(m_hDC, p.x, p.y, c); }
  // Reports just success, whereas SetPixel returns the colour actually drawn.
  BOOL SetPixelV(int x, int y, COLORREF c) { return ::SetPixelV(m_hDC, x, y, c); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  COLORREF GetPixel(POINT p) const { return ::GetPixel(m_hDC, p.x, p.y); }

  // With DT_CALCRECT nothing is drawn and r receives the measured size. A count of -1 means the
  // text runs to its terminator.
  int DrawText(LPCWSTR text, int count, LPRECT r, UINT format) { return ::DrawTextW(m_hDC, text, count, r, format); }
  int DrawText(const CString& text, LPRECT r, UINT format) { return ::DrawTextW(m_hDC, text, text.GetLength(), r, format); }
  BOOL TextOut(int x, int y, LPCWSTR text, int count) { return ::TextOutW(m_hDC, x, y, text, count); }
  BOOL TextOut(int x, int y, const CString& text) { return ::TextOutW(m_hDC, x, y, text, text.GetLength()); }
  // dx optionally gives the advance for each character; null uses the font's own spacing.
  BOOL ExtTextOut(int x, int y, UINT options, LPCRECT r, LPCWSTR text, UINT count, const INT* dx = nullptr) {
    return ::ExtTextOutW(m_hDC, x, y, options, r, text, count, dx);
  }
  BOOL ExtTextOut(int x, int y, UINT options, LPCRECT r, const CString& text, const INT* dx = nullptr) {
    return ::ExtTextOutW(m_hDC, x, y, options, r, text, static_cast<UINT>(text.GetLength()), dx);
  }
  CSize GetTextExtent(LPCWSTR text, int count) const;
  CSize GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }
  CSize GetOutputTextExtent(const CString& text) const { return GetTextExtent(text); }
  BOOL GetTextMetrics(TEXTMETRICW* tm) const { return ::GetTextMetricsW(m_hDC, tm); }

  // src may be null for raster operations that use no source, such as PATCOPY.
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, rop);
  }
  BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, rop);
  }
  // Source pixels of the colour key are skipped, so the destination shows through.
  BOOL TransparentBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, UINT key) {
    return ::TransparentBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, key);
  }
  BOOL AlphaBlend(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, BLENDFUNCTION blend) {
    return ::AlphaBlend(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, blend);
  }
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }

  // Null removes the clip region, so drawing reaches the whole surface again.
  int SelectClipRgn(CRgn* rgn) { return ::SelectClipRgn(m_hDC, rgn ? static_cast<HRGN>(*rgn) : nullptr); }
  // Combines rgn with the present clip region as mode says; null is meaningful just with RGN_COPY.
  int SelectClipRgn(CRgn* rgn, int mode) { return ::ExtSelectClipRgn(m_hDC, rgn ? static_cast<HRGN>(*rgn) : nullptr, mode); }
  // Can only narrow the clip area; widen it again with SelectClipRgn or by restoring a saved
  // state.
  int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
  int IntersectClipRect(LPCRECT r) { return ::IntersectClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
  int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
  int ExcludeClipRect(LPCRECT r) { return ::ExcludeClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
  int GetClipBox(LPRECT r) const { return ::GetClipBox(m_hDC, r); }
  // Both pointers are dereferenced and must not be null, unlike the brush of FillRect.
  BOOL FillRgn(CRgn* rgn, CBrush* brush) { return ::FillRgn(m_hDC, *rgn, *brush); }
  BOOL FrameRgn(CRgn* rgn, CBrush* brush, int w, int h) { return ::FrameRgn(m_hDC, *rgn, *brush, w, h); }
  // Drawing calls from here to EndPath are recorded instead of shown. The finished path can then
  // be filled, stroked or turned into a region.
  BOOL BeginPath() { return ::BeginPath(m_hDC); }
  BOOL EndPath() { return ::EndPath(m_hDC); }
  BOOL AbortPath() { return ::AbortPath(m_hDC); }
  BOOL CloseFigure() { return ::CloseFigure(m_hDC); }
  BOOL FillPath() { return ::FillPath(m_hDC); }
  BOOL StrokePath() { return ::StrokePath(m_hDC); }
  // Does both in one step because FillPath and StrokePath each discard the path, leaving nothing
  // for a second call.
  BOOL StrokeAndFillPath() { return ::StrokeAndFillPath(m_hDC); }

  BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
  BOOL DrawIcon(POINT p, HICON icon) { return ::DrawIcon(m_hDC, p.x, p.y, icon); }
  // The overloads add the flag for their kind of image, so flags needs just the state, such as
  // DSS_DISABLED. The brush matters for DSS_MONO.
  BOOL DrawState(CPoint p, CSize s, HICON icon, UINT flags, HBRUSH brush = nullptr);
  BOOL DrawState(CPoint p, CSize s, HBITMAP bitmap, UINT flags, HBRUSH brush = nullptr);
  BOOL DrawState(CPoint p, CSize s, LPCWSTR text, UINT flags, BOOL prefix = TRUE, int count = 0, HBRUSH brush = nullptr);
};
