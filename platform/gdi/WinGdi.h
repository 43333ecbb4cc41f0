/*
 * Gives drawing code written for Windows the constants, structures and calls it compiles against;
 * the only bodies here are small inline forwarders. Calls on an object of any kind have one plain
 * function taking HGDIOBJ, and templates limited by GdiHandle cast the other handle types and pass
 * them on to it. Drawing works through state kept by the DC: code selects an object, draws with
 * it, then selects back the one SelectObject returned before deleting its own.
 */
#pragma once
// The GDI surface the system draws with: device contexts, pens, brushes, fonts,
// bitmaps (including DIB sections), regions, paths, text and blits. Realised on
// cairo and pango (platform/gdi/*.cpp); handles index a process-wide object table.
#include <type_traits>

#include "platform/gdi/Geometry.h"

// The handle types (HDC, HPEN, HBRUSH, HFONT, HBITMAP, HRGN, HICON, HGDIOBJ, ...) and
// RGB come from platform/win/Types.h. Calls that take any GDI object accept every
// handle type, as they do on Windows where all of them convert to HGDIOBJ.
template <class H>
concept GdiHandle = std::is_same_v<H, HPEN> || std::is_same_v<H, HBRUSH> || std::is_same_v<H, HFONT> ||
                    std::is_same_v<H, HBITMAP> || std::is_same_v<H, HRGN> || std::is_same_v<H, HPALETTE> ||
                    std::is_same_v<H, HDC> || std::is_same_v<H, HICON> || std::is_same_v<H, HGDIOBJ> ||
                    std::is_same_v<H, HANDLE>;
// Changes the static type only, so the result names the same object. The concept compares exact
// types: a handle type missing from its list is rejected at compile time, and HGDIOBJ itself
// passes through unchanged.
template <GdiHandle H>
inline HGDIOBJ ToGdiObj(H h) { return reinterpret_cast<HGDIOBJ>(h); }

// RGB leaves the top byte zero (white is 0x00FFFFFF), so none of these three values can be
// mistaken for a colour it makes. CLR_INVALID and CLR_NONE are equal, so only the context tells
// them apart.
#define CLR_INVALID 0xFFFFFFFF
#define CLR_NONE 0xFFFFFFFF
#define CLR_DEFAULT 0xFF000000

// Pens, brushes, stock objects.
inline constexpr int PS_SOLID = 0,
    PS_DASH = 1,
    PS_DOT = 2,
    PS_DASHDOT = 3,
    PS_DASHDOTDOT = 4,
    PS_NULL = 5,
    PS_INSIDEFRAME = 6;
// BS_NULL and BS_HOLLOW are one value, so a switch may hold a case for just one of them. The same
// goes for NULL_BRUSH and HOLLOW_BRUSH below.
inline constexpr int BS_SOLID = 0,
    BS_NULL = 1,
    BS_HOLLOW = 1,
    BS_HATCHED = 2,
    BS_PATTERN = 3;
// Brushes, pens and fonts share one number range, which is how GetStockObject can tell the kind
// from a single int. The numbers have gaps, so they cannot be looped over.
inline constexpr int WHITE_BRUSH = 0,
    LTGRAY_BRUSH = 1,
    GRAY_BRUSH = 2,
    DKGRAY_BRUSH = 3,
    BLACK_BRUSH = 4,
    NULL_BRUSH = 5,
    HOLLOW_BRUSH = 5,
    WHITE_PEN = 6,
    BLACK_PEN = 7,
    NULL_PEN = 8,
    SYSTEM_FONT = 13,
    DEFAULT_GUI_FONT = 17,
    DC_BRUSH = 18,
    DC_PEN = 19;
// What lbHatch holds depends on lbStyle: for BS_PATTERN it carries the bitmap's handle, which is
// why it is as wide as a pointer.
struct LOGBRUSH { UINT lbStyle; COLORREF lbColor; ULONG_PTR lbHatch; };
// The width is a POINT, but GDI reads only its x.
struct LOGPEN { UINT lopnStyle; POINT lopnWidth; COLORREF lopnColor; };

// Fonts.
inline constexpr int FW_DONTCARE = 0,
    FW_THIN = 100,
    FW_LIGHT = 300,
    FW_NORMAL = 400,
    FW_MEDIUM = 500,
    FW_SEMIBOLD = 600,
    FW_BOLD = 700,
    FW_HEAVY = 900;
// The default charset is 1, not 0: a LOGFONTW that was merely zeroed asks for ANSI_CHARSET.
inline constexpr int DEFAULT_CHARSET = 1,
    ANSI_CHARSET = 0,
    GB2312_CHARSET = 134;
inline constexpr int OUT_DEFAULT_PRECIS = 0,
    CLIP_DEFAULT_PRECIS = 0,
    DEFAULT_QUALITY = 0,
    ANTIALIASED_QUALITY = 4,
    CLEARTYPE_QUALITY = 5,
    DEFAULT_PITCH = 0,
    FF_DONTCARE = 0,
    FF_SWISS = 0x20;
#define LF_FACESIZE 32
// In GDI a negative lfHeight asks for a character height and a positive one for a cell height,
// which includes the internal leading. The face name holds at most 31 characters and its
// terminator. Where wchar_t is four bytes, as on Linux, the name takes 128 bytes instead of
// Windows' 64, so the structure cannot be exchanged as raw bytes with Windows data.
struct LOGFONTW {
  LONG lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
  BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision, lfClipPrecision, lfQuality, lfPitchAndFamily;
  wchar_t lfFaceName[LF_FACESIZE];
};
typedef LOGFONTW LOGFONT;
typedef LOGFONTW* LPLOGFONT;
// tmHeight is tmAscent plus tmDescent and already includes the internal leading; the external
// leading is extra space between lines. With ascent 12, descent 3 and external leading 1, the
// height is 15 and lines stand 16 apart.
struct TEXTMETRICW {
  LONG tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading, tmAveCharWidth, tmMaxCharWidth, tmWeight;
  LONG tmOverhang, tmDigitizedAspectX, tmDigitizedAspectY;
  wchar_t tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar;
  BYTE tmItalic, tmUnderlined, tmStruckOut, tmPitchAndFamily, tmCharSet;
};
typedef TEXTMETRICW TEXTMETRIC;

// Bitmaps and DIBs.
inline constexpr int BI_RGB = 0,
    BI_BITFIELDS = 3;
inline constexpr int DIB_RGB_COLORS = 0,
    DIB_PAL_COLORS = 1;
// bmWidthBytes is the step from one row to the next, which can exceed the pixels' own bytes: DIB
// rows are padded to four bytes, so 5 pixels of 24 bits need 15 bytes but step by 16.
struct BITMAP { LONG bmType, bmWidth, bmHeight, bmWidthBytes; WORD bmPlanes, bmBitsPixel; void* bmBits; };
// Blue comes first, whereas a COLORREF has red in its lowest byte. Copying one onto the other as a
// whole number swaps red and blue.
struct RGBQUAD { BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved; };
#pragma pack(push, 2)
// The packing keeps this at the 14 bytes it has in a bitmap file (2 + 4 + 2 + 2 + 4). With natural
// alignment bfSize would move from offset 2 to 4 and the size would grow to 16.
struct BITMAPFILEHEADER { WORD bfType; DWORD bfSize; WORD bfReserved1, bfReserved2; DWORD bfOffBits; };
#pragma pack(pop)
// A positive biHeight means the rows are stored bottom-up, a negative one top-down. Code that
// needs the number of rows must take the absolute value.
struct BITMAPINFOHEADER {
  DWORD biSize; LONG biWidth, biHeight; WORD biPlanes, biBitCount; DWORD biCompression, biSizeImage;
  LONG biXPelsPerMeter, biYPelsPerMeter; DWORD biClrUsed, biClrImportant;
};
// The one-element array only marks where the colour table starts; callers allocate room for the
// rest. A 256-colour image needs 40 + 256 * 4 = 1064 bytes. With BI_BITFIELDS the colour masks
// stand there instead.
struct BITMAPINFO { BITMAPINFOHEADER bmiHeader; RGBQUAD bmiColors[1]; };
typedef BITMAPINFO* LPBITMAPINFO;
// The BITMAP comes first, so a pointer to this structure also addresses a valid BITMAP.
struct DIBSECTION { BITMAP dsBm; BITMAPINFOHEADER dsBmih; DWORD dsBitfields[3]; HANDLE dshSection; DWORD dsOffset; };

// Raster operations (ternary codes as GDI numbers them).
inline constexpr DWORD SRCCOPY = 0x00CC0020,
    SRCPAINT = 0x00EE0086,
    SRCAND = 0x008800C6,
    SRCINVERT = 0x00660046,
    SRCERASE = 0x00440328,
    NOTSRCCOPY = 0x00330008,
    NOTSRCERASE = 0x001100A6,
    MERGECOPY = 0x00C000CA,
    MERGEPAINT = 0x00BB0226,
    PATCOPY = 0x00F00021,
    PATPAINT = 0x00FB0A09,
    PATINVERT = 0x005A0049,
    DSTINVERT = 0x00550009,
    BLACKNESS = 0x00000042,
    WHITENESS = 0x00FF0062;
inline constexpr int BLACKONWHITE = 1,
    WHITEONBLACK = 2,
    COLORONCOLOR = 3,
    HALFTONE = 4,
    STRETCH_HALFTONE = 4;
inline constexpr int TRANSPARENT = 1,
    OPAQUE = 2;
// These combine the pen or brush with what is already drawn, with no source bitmap involved.
// R2_XORPEN undoes itself when the same shape is drawn twice: 0x0F ^ 0xFF is 0xF0, and 0xF0 ^ 0xFF
// is 0x0F again.
inline constexpr int R2_BLACK = 1,
    R2_NOT = 6,
    R2_XORPEN = 7,
    R2_COPYPEN = 13,
    R2_WHITE = 16;
// The rules differ where an outline crosses itself: the middle of a five-pointed star drawn in one
// stroke stays empty with ALTERNATE and is filled with WINDING.
inline constexpr int ALTERNATE = 1,
    WINDING = 2;
inline constexpr int MM_TEXT = 1;
inline constexpr int AC_SRC_OVER = 0,
    AC_SRC_ALPHA = 1;
// With AC_SRC_ALPHA the source's colours must already be multiplied by their alpha: pure red at
// alpha 128 is stored as red 128. SourceConstantAlpha scales the whole source on top of that, and
// 255 leaves it as it is.
struct BLENDFUNCTION { BYTE BlendOp, BlendFlags, SourceConstantAlpha, AlphaFormat; };

// Regions.
inline constexpr int RGN_AND = 1,
    RGN_OR = 2,
    RGN_XOR = 3,
    RGN_DIFF = 4,
    RGN_COPY = 5;
// An empty region is a success with the value 1. Testing a result for non-zero therefore detects
// failure, not emptiness; compare with NULLREGION for that.
inline constexpr int ERROR_RGN = 0,
    NULLREGION = 1,
    SIMPLEREGION = 2,
    COMPLEXREGION = 3;
#define RGN_ERROR ERROR_RGN

// Text.
inline constexpr UINT DT_TOP = 0,
    DT_LEFT = 0,
    DT_CENTER = 1,
    DT_RIGHT = 2,
    DT_VCENTER = 4,
    DT_BOTTOM = 8,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_EXPANDTABS = 0x40,
    DT_NOCLIP = 0x100,
    DT_CALCRECT = 0x400,
    DT_NOPREFIX = 0x800,
    DT_EDITCONTROL = 0x2000,
    DT_PATH_ELLIPSIS = 0x4000,
    DT_END_ELLIPSIS = 0x8000,
    DT_WORD_ELLIPSIS = 0x40000,
    DT_HIDEPREFIX = 0x100000;
// These are fields, not single bits: TA_CENTER contains TA_RIGHT's bit and TA_BASELINE contains
// TA_BOTTOM's. To test for right alignment, compare (align & TA_CENTER) with TA_RIGHT.
inline constexpr UINT TA_LEFT = 0,
    TA_TOP = 0,
    TA_RIGHT = 2,
    TA_CENTER = 6,
    TA_BOTTOM = 8,
    TA_BASELINE = 24;
inline constexpr UINT ETO_OPAQUE = 2,
    ETO_CLIPPED = 4;

// Edges and frames.
inline constexpr UINT BDR_RAISEDOUTER = 1,
    BDR_SUNKENOUTER = 2,
    BDR_RAISEDINNER = 4,
    BDR_SUNKENINNER = 8,
    EDGE_RAISED = 5,
    EDGE_SUNKEN = 10,
    EDGE_ETCHED = 6,
    EDGE_BUMP = 9,
    BF_LEFT = 1,
    BF_TOP = 2,
    BF_RIGHT = 4,
    BF_BOTTOM = 8,
    BF_RECT = 15,
    BF_MIDDLE = 0x800,
    BF_FLAT = 0x4000,
    BF_ADJUST = 0x2000;
// DrawState.
inline constexpr UINT DST_TEXT = 1,
    DST_PREFIXTEXT = 2,
    DST_ICON = 3,
    DST_BITMAP = 4,
    DSS_NORMAL = 0,
    DSS_DISABLED = 0x20,
    DSS_MONO = 0x80;
inline constexpr int LOGPIXELSX = 88,
    LOGPIXELSY = 90,
    HORZRES = 8,
    VERTRES = 10,
    BITSPIXEL = 12,
    PLANES = 14,
    RASTERCAPS = 38,
    NUMCOLORS = 24;
// A bit to look for in what GetDeviceCaps returns for RASTERCAPS, not an index to pass to it.
inline constexpr int RC_PALETTE = 0x100;
inline constexpr int OBJ_PEN = 1,
    OBJ_BRUSH = 2,
    OBJ_DC = 3,
    OBJ_FONT = 6,
    OBJ_BITMAP = 7,
    OBJ_REGION = 8,
    OBJ_MEMDC = 10;
inline constexpr int GDI_ERROR_HANDLE = 0;
// All bits set rather than null, so a null test does not catch it. It is a macro because a
// reinterpret_cast cannot initialise a constexpr.
#define HGDI_ERROR (reinterpret_cast<HGDIOBJ>(-1))

// Icons.
struct ICONINFO { BOOL fIcon; DWORD xHotspot, yHotspot; HBITMAP hbmMask, hbmColor; };
// DI_NORMAL is DI_MASK and DI_IMAGE together.
inline constexpr int DI_MASK = 1,
    DI_IMAGE = 2,
    DI_NORMAL = 3;

// Objects.
HGDIOBJ GetStockObject(int which);
BOOL DeleteObject(HGDIOBJ obj);
// Returns the object that was selected before. Callers keep it and select it back, since an object
// should not be deleted while a DC still uses it.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
int GetObjectW(HGDIOBJ obj, int size, void* out);
// Passes its arguments on so that the overload is chosen per call. The GetObjectW template for
// typed handles is declared further down, so this call finds it only through the handle type's own
// namespace, when the template is instantiated.
template <class... A>
inline int GetObject(A... a) { return GetObjectW(a...); }
DWORD GetObjectType(HGDIOBJ obj);
// Excluding HGDIOBJ leaves that type to the plain function, so the inner call ends there instead
// of coming back here. A bare nullptr is no GdiHandle and goes to the plain function too.
template <GdiHandle H> requires(!std::is_same_v<H, HGDIOBJ>)
inline HGDIOBJ SelectObject(HDC dc, H obj) { return SelectObject(dc, ToGdiObj(obj)); }
template <GdiHandle H> requires(!std::is_same_v<H, HGDIOBJ>)
inline BOOL DeleteObject(H obj) { return DeleteObject(ToGdiObj(obj)); }
template <GdiHandle H> requires(!std::is_same_v<H, HGDIOBJ>)
inline int GetObjectW(H obj, int size, void* out) { return GetObjectW(ToGdiObj(obj), size, out); }
template <GdiHandle H> requires(!std::is_same_v<H, HGDIOBJ>)
inline DWORD GetObjectType(H obj) { return GetObjectType(ToGdiObj(obj)); }
HPEN CreatePen(int style, int width, COLORREF colour);
HPEN CreatePenIndirect(const LOGPEN* lp);
HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
HFONT CreateFontIndirectW(const LOGFONTW* lf);
// A reference to the function, not a macro, so a class may have a member of this name without it
// being rewritten. GetTextExtentPoint32 below is a macro and does replace the word everywhere.
inline constexpr auto& CreateFontIndirect = CreateFontIndirectW;
// The arguments follow LOGFONTW's fields one for one and in the same order. Most are plain
// integers, so two swapped neighbours still compile.
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face);
inline constexpr auto& CreateFont = CreateFontW;

// Device contexts.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
int SaveDC(HDC dc);
// Takes the number SaveDC returned, or a negative one counted back from the latest save: -1 undoes
// the last SaveDC.
BOOL RestoreDC(HDC dc, int saved);
int GetDeviceCaps(HDC dc, int index);
COLORREF SetTextColor(HDC dc, COLORREF c);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF c);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetROP2(HDC dc, int rop);
int SetPolyFillMode(HDC dc, int mode);
int SetStretchBltMode(HDC dc, int mode);
UINT SetTextAlign(HDC dc, UINT align);
COLORREF SetDCBrushColor(HDC dc, COLORREF c);
COLORREF SetDCPenColor(HDC dc, COLORREF c);
// In MM_TEXT a device coordinate is the logical one minus the window origin plus the viewport
// origin. With window origin 10 and viewport origin 100, logical x 15 lands on device x 105, and
// DPtoLP turns 105 back into 15.
BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT old);
BOOL GetWindowOrgEx(HDC dc, LPPOINT out);
BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT old);
BOOL GetViewportOrgEx(HDC dc, LPPOINT out);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT old);
BOOL DPtoLP(HDC dc, LPPOINT pts, int count);
BOOL LPtoDP(HDC dc, LPPOINT pts, int count);
int SetMapMode(HDC dc, int mode);
BOOL GdiFlush();

// Drawing.
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT old);
BOOL LineTo(HDC dc, int x, int y);
// The right and bottom edges are exclusive, as in a RECT: from 0 to 10 the shape covers pixels 0
// to 9.
BOOL Rectangle(HDC dc, int l, int t, int r, int b);
BOOL RoundRect(HDC dc, int l, int t, int r, int b, int w, int h);
BOOL Ellipse(HDC dc, int l, int t, int r, int b);
BOOL Polygon(HDC dc, const POINT* pts, int count);
BOOL Polyline(HDC dc, const POINT* pts, int count);
BOOL Arc(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye);
BOOL Pie(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye);
int FillRect(HDC dc, const RECT* r, HBRUSH brush);
int FrameRect(HDC dc, const RECT* r, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT* r);
// Drawn by inverting, so a second call with the same rectangle removes it. Calls must be paired.
BOOL DrawFocusRect(HDC dc, const RECT* r);
// The rectangle is not const because BF_ADJUST shrinks it to the area inside the edge.
BOOL DrawEdge(HDC dc, LPRECT r, UINT edge, UINT flags);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF c);
BOOL SetPixelV(HDC dc, int x, int y, COLORREF c);
COLORREF GetPixel(HDC dc, int x, int y);
// There is no source bitmap, so only operations that need none fit, such as PATCOPY, DSTINVERT or
// BLACKNESS.
BOOL PatBlt(HDC dc, int x, int y, int w, int h, DWORD rop);
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop);
BOOL TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, UINT keyColour);
BOOL AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, BLENDFUNCTION blend);

// Text.
int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT r, UINT format);
inline constexpr auto& DrawText = DrawTextW;
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
inline constexpr auto& TextOut = TextOutW;
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* r, LPCWSTR text, UINT count, const INT* dx);
inline constexpr auto& ExtTextOut = ExtTextOutW;
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size);
#define GetTextExtentPoint32 GetTextExtentPoint32W
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* tm);
inline constexpr auto& GetTextMetrics = GetTextMetricsW;
int GetTextFaceW(HDC dc, int count, LPWSTR face);

// Bitmaps.
HBITMAP CreateCompatibleBitmap(HDC dc, int w, int h);
HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bitsPerPixel, const void* bits);
// The pixel memory returned through `bits` belongs to the bitmap and goes with it. Call GdiFlush
// before touching the pixels directly, so that pending drawing has reached them.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
int GetDIBits(HDC dc, HBITMAP bmp, UINT start, UINT lines, void* bits, LPBITMAPINFO info, UINT usage);
int SetDIBits(HDC dc, HBITMAP bmp, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
int StretchDIBits(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop);
LONG GetBitmapBits(HBITMAP bmp, LONG size, void* out);
BOOL GetBitmapDimensionEx(HBITMAP bmp, LPSIZE size);

// Regions and paths.
HRGN CreateRectRgn(int l, int t, int r, int b);
HRGN CreateRectRgnIndirect(const RECT* r);
HRGN CreateRoundRectRgn(int l, int t, int r, int b, int w, int h);
HRGN CreateEllipticRgn(int l, int t, int r, int b);
HRGN CreatePolygonRgn(const POINT* pts, int count, int mode);
// `dst` must already be a region: its content is replaced, and no new handle is made. RGN_COPY
// uses `a` alone.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
BOOL SetRectRgn(HRGN rgn, int l, int t, int r, int b);
int OffsetRgn(HRGN rgn, int dx, int dy);
int GetRgnBox(HRGN rgn, LPRECT r);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* r);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL FillRgn(HDC dc, HRGN rgn, HBRUSH brush);
BOOL FrameRgn(HDC dc, HRGN rgn, HBRUSH brush, int w, int h);
// The DC takes a copy, so the caller still owns the region and deletes it. A null region removes
// the clipping.
int SelectClipRgn(HDC dc, HRGN rgn);
int ExtSelectClipRgn(HDC dc, HRGN rgn, int mode);
int IntersectClipRect(HDC dc, int l, int t, int r, int b);
int ExcludeClipRect(HDC dc, int l, int t, int r, int b);
int GetClipBox(HDC dc, LPRECT r);
// Its result is not one of the region codes above: 1 means there is a clip region, 0 that there is
// none, and -1 an error.
int GetClipRgn(HDC dc, HRGN rgn);
// Drawing calls up to EndPath are recorded, not shown. FillPath, StrokePath, StrokeAndFillPath and
// PathToRegion then use the path up, so each needs a newly recorded one.
BOOL BeginPath(HDC dc);
BOOL EndPath(HDC dc);
BOOL AbortPath(HDC dc);
BOOL CloseFigure(HDC dc);
BOOL FillPath(HDC dc);
BOOL StrokePath(HDC dc);
BOOL StrokeAndFillPath(HDC dc);
HRGN PathToRegion(HDC dc);
BOOL AngleArc(HDC dc, int x, int y, DWORD radius, float start, float sweep);
BOOL ArcTo(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye);

// Icons.
HICON CreateIconIndirect(ICONINFO* info);
// Fills in new bitmaps for the mask and colour, which the caller must delete.
BOOL GetIconInfo(HICON icon, ICONINFO* info);
BOOL DestroyIcon(HICON icon);
HICON CopyIcon(HICON icon);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int w, int h, UINT step, HBRUSH flicker, UINT flags);
BOOL DestroyCursor(HCURSOR cursor);

// System colours (the classic scheme, fixed).
inline constexpr int COLOR_SCROLLBAR = 0,
    COLOR_BACKGROUND = 1,
    COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4,
    COLOR_WINDOW = 5,
    COLOR_WINDOWFRAME = 6,
    COLOR_MENUTEXT = 7,
    COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9,
    COLOR_ACTIVEBORDER = 10,
    COLOR_INACTIVEBORDER = 11,
    COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_INACTIVECAPTIONTEXT = 19,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
    COLOR_INFOTEXT = 23,
    COLOR_INFOBK = 24,
    COLOR_HOTLIGHT = 26,
    COLOR_MENUHILIGHT = 29,
    COLOR_MENUBAR = 30,
    COLOR_3DFACE = COLOR_BTNFACE,
    COLOR_3DSHADOW = COLOR_BTNSHADOW,
    COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT,
    COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT,
    COLOR_BTNHILIGHT = COLOR_BTNHIGHLIGHT;
DWORD GetSysColor(int index);
// The system owns these brushes; callers do not delete them.
HBRUSH GetSysColorBrush(int index);
