// The drawing layer: raster operations, palette DIBs, regions and paths, text layout,
// pictures by content, the GDI+ colour matrix and layered windows.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Afx.h"
#include "platform/gdi/Gdiplus.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/WinUser.h"
#include "tests/platform_ui/PictureFiles.h"
#include "tests/platform_ui/UiTestSupport.h"

namespace at = plat::ui::automation;

namespace {

// A memory DC on a fresh 32-bit bitmap, filled with one colour.
struct Canvas {
  CDC dc;
  CBitmap bmp;
  // The bitmap is made compatible with the screen and not with the new memory DC: a fresh memory
  // DC holds a one-pixel monochrome bitmap, and a bitmap compatible with that would be monochrome
  // as well.
  Canvas(int w, int h, COLORREF fill) {
    CClientDC screen(nullptr);
    dc.CreateCompatibleDC(&screen);
    bmp.CreateCompatibleBitmap(&screen, w, h);
    dc.SelectObject(&bmp);
    dc.FillSolidRect(0, 0, w, h, fill);
  }
};

// Lets a file be written as a plain list of ints mixed with characters; each value is cut to its
// low eight bits, so the lists should stay within 0 to 255.
std::vector<std::uint8_t> Bytes(const std::vector<int>& v) { return std::vector<std::uint8_t>(v.begin(), v.end()); }

// The minimum keeps this a cut: a bare resize with a larger n would pad the picture with zeros.
std::vector<std::uint8_t> Prefix(std::vector<std::uint8_t> v, size_t n) {
  v.resize(std::min(n, v.size()));
  return v;
}

}  // namespace

TEST(Gdi, TernaryRasterOperationsCombinePatternSourceAndDestination) {
  struct Case {
    DWORD rop;
    COLORREF expected;
  };
  // Destination 0x00F0F0 (RGB 240,240,0 as COLORREF 0x00F0F0), source 0x0F0FF0, pattern 0x3333CC.
  const COLORREF dst = 0x0000F0F0, src = 0x000F0FF0, pat = 0x003333CC;
  // Between them the three colours hold all eight combinations of a pattern, source and
  // destination bit, so a wrong entry in an operation's truth table changes the result. The last
  // one takes the pattern where the source bit is set and the destination elsewhere, here
  // 0x03F3C0. The inverted destination is masked because ~ also sets the top byte, which is 0 in a
  // colour read back.
  const Case cases[] = {
      {SRCCOPY, src},           {SRCAND, src & dst},          {SRCPAINT, src | dst},
      {SRCINVERT, src ^ dst},   {PATCOPY, pat},               {DSTINVERT, ~dst & 0xFFFFFF},
      {BLACKNESS, 0},           {WHITENESS, 0xFFFFFF},        {0x00E20746, ((pat ^ dst) & src) ^ dst},  // DSPDxax
  };
  Canvas from(4, 4, src);
  for (const Case& c : cases) {
    // A fresh destination for each operation, as the one before has overwritten its pixels. The
    // source is only read and can be shared.
    Canvas to(4, 4, dst);
    CBrush brush(pat);
    to.dc.SelectObject(&brush);
    ASSERT_TRUE(to.dc.BitBlt(0, 0, 4, 4, &from.dc, 0, 0, c.rop));
    EXPECT_EQ(to.dc.GetPixel(2, 2), c.expected) << std::hex << c.rop;
  }
}

// A plain copy moves whole runs; MERGECOPY under a white brush (P & S = S) still goes
// through the per-pixel evaluator: both must leave the same pixels, wherever the clip,
// the origins and the edges of either bitmap cut the rectangle.
TEST(Gdi, PlainCopiesLeaveWhatThePerPixelEvaluatorLeaves) {
  struct Case {
    const char* name;
    POINT viewport;
    RECT clip;
    int x, y, w, h, sx, sy;
    bool self;
  };
  // The source is 10 by 8 and the destination 16 by 12, so the offsets decide what is cut. Past
  // its edges: x from -4, 12 wide, leaves columns 0 to 7, which read source columns 4 to 11, the
  // last two outside the source. Viewport moved: (1, 1) lands on device (6, -1), so row 0 reads
  // source row 1. Overlapping: the target starts inside the area being read, so a copy in the
  // wrong order would read pixels it has already written.
  const Case cases[] = {
      {"inside both", {0, 0}, {0, 0, 16, 12}, 2, 3, 8, 5, 1, 1, false},
      {"source cut on every side", {0, 0}, {0, 0, 16, 12}, 0, 0, 16, 12, -3, -2, false},
      {"destination past its edges", {0, 0}, {0, 0, 16, 12}, -4, 9, 12, 8, 0, 0, false},
      {"clipped", {0, 0}, {3, 2, 9, 7}, 0, 0, 16, 12, 0, 0, false},
      {"viewport moved", {5, -2}, {0, 0, 16, 12}, 1, 1, 10, 9, 2, 0, false},
      {"overlapping within one bitmap", {0, 0}, {0, 0, 16, 12}, 3, 2, 10, 8, 0, 0, true},
  };
  // 37 and 53 are odd, so no two pixels of these small pictures share both red and green, and a
  // copy that is off by a pixel shows. The seed sets source and destination apart: with 7, pixel
  // (1, 1) is (44, 60, 8).
  auto paint = [](Canvas& c, int w, int h, int seed) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) c.dc.SetPixel(x, y, RGB((x * 37 + seed) & 0xFF, (y * 53 + seed) & 0xFF, (x * y + seed) & 0xFF));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas from(10, 8, 0);
    paint(from, 10, 8, 7);
    Canvas fast(16, 12, 0), slow(16, 12, 0);
    paint(fast, 16, 12, 90);
    paint(slow, 16, 12, 90);
    CBrush white(RGB(255, 255, 255));
    for (auto [to, rop] : {std::pair{&fast, DWORD{SRCCOPY}}, std::pair{&slow, DWORD{MERGECOPY}}}) {
      to->dc.SelectObject(&white);
      // The clip is given in logical coordinates, so it is set while the origin is still (0, 0).
      // After the viewport moves, the same numbers would clip another part of the bitmap.
      to->dc.IntersectClipRect(&c.clip);
      to->dc.SetViewportOrg(c.viewport.x, c.viewport.y);
      // With `self` the DC is its own source, so its viewport would shift the source position too;
      // the one case that uses it leaves the viewport at (0, 0).
      ASSERT_TRUE(to->dc.BitBlt(c.x, c.y, c.w, c.h, c.self ? &to->dc : &from.dc, c.sx, c.sy, rop));
      // The origin and the clip are taken back before reading: GetPixel goes through both, and
      // would read shifted pixels or none outside the clip.
      to->dc.SetViewportOrg(0, 0);
      to->dc.SelectClipRgn(nullptr);
    }
    int differing = 0;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) differing += fast.dc.GetPixel(x, y) != slow.dc.GetPixel(x, y);
    EXPECT_EQ(differing, 0);
    // The copy did something: the two pictures are no longer what they were painted.
    Canvas before(16, 12, 0);
    // Without this comparison two blits that both did nothing would pass as equal. The same seed
    // paints the picture the destination had before the copy.
    paint(before, 16, 12, 90);
    int changed = 0;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) changed += fast.dc.GetPixel(x, y) != before.dc.GetPixel(x, y);
    EXPECT_GT(changed, 0);
  }
}

TEST(Gdi, MonochromeSourcesTakeTheTextAndBackgroundColours) {
  // Word-aligned rows, most significant bit first: the first pixel white (1), the rest black (0).
  const BYTE rows[4] = {0x80, 0x00, 0x00, 0x00};
  CBitmap mono;
  mono.CreateBitmap(2, 2, 1, 1, rows);
  CDC monoDC;
  monoDC.CreateCompatibleDC(nullptr);
  monoDC.SelectObject(&mono);
  Canvas to(2, 2, RGB(9, 9, 9));
  // The colours are set on the destination DC, since that is the one whose colours a blit from one
  // bit per pixel uses: a 1 bit becomes the background colour and a 0 bit the text colour.
  to.dc.SetTextColor(RGB(10, 20, 30));
  to.dc.SetBkColor(RGB(200, 100, 50));
  to.dc.BitBlt(0, 0, 2, 2, &monoDC, 0, 0, SRCCOPY);
  EXPECT_EQ(to.dc.GetPixel(0, 0), RGB(200, 100, 50));
  EXPECT_EQ(to.dc.GetPixel(1, 0), RGB(10, 20, 30));
}

TEST(Gdi, EightBitDibSectionDrawsThroughItsPalette) {
  // Bottom-up 8-bit DIB of 4 x 2 whose bottom row is index 1 and top row index 2.
  struct {
    // The colour table must follow the header directly. BITMAPINFO declares a single entry, so
    // this struct makes room for the 256 that an 8-bit bitmap may have, and is cast to it for the
    // call.
    BITMAPINFOHEADER h;
    RGBQUAD pal[256];
  } info{};
  // A positive height means that the rows run from the bottom up, and a count of 0 colours means
  // the full table of 256.
  info.h = {sizeof(BITMAPINFOHEADER), 4, 2, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
  info.pal[1] = {255, 0, 0, 0};    // blue
  info.pal[2] = {36, 146, 255, 0}; // an orange as blue-green-red
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_TRUE(dib);
  auto* p = static_cast<std::uint8_t*>(bits);
  // Rows are padded to four bytes; a row of four pixels needs no padding, so the second row in
  // memory, the top one, starts at byte 4.
  std::memset(p, 1, 4);      // bottom row
  std::memset(p + 4, 2, 4);  // top row
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  HGDIOBJ old = mem.SelectObject(ToGdiObj(dib));
  Canvas to(4, 2, 0);
  to.dc.BitBlt(0, 0, 4, 2, &mem, 0, 0, SRCCOPY);
  // The top row is index 2, whose entry is stored blue first as 36, 146, 255 and so reads back as
  // red 255, green 146, blue 36. A flipped picture or swapped channels would fail here or on the
  // next line.
  EXPECT_EQ(to.dc.GetPixel(0, 0), RGB(255, 146, 36));
  EXPECT_EQ(to.dc.GetPixel(0, 1), RGB(0, 0, 255));
  // The DIB has to leave the DC before it is deleted, as a bitmap still selected into a DC cannot
  // be deleted.
  mem.SelectObject(old);
  DeleteObject(dib);
}

TEST(Gdi, RoundedRegionsAndPathRegionsClipFills) {
  Canvas c(40, 20, RGB(0, 0, 0));
  CRgn round;
  // 41 and 21 are one past the canvas because a region leaves out its right and bottom edges. The
  // corner ellipse of 20 by 20 rounds with a radius of 10.
  round.CreateRoundRectRgn(0, 0, 41, 21, 20, 20);
  c.dc.SelectClipRgn(&round);
  CBrush white(RGB(255, 255, 255));
  c.dc.FillRect(CRect(0, 0, 40, 20), &white);
  // The clip is removed before reading, as GetPixel gives no colour for a point outside it, and
  // the corner checked next is such a point.
  c.dc.SelectClipRgn(nullptr);
  EXPECT_EQ(c.dc.GetPixel(0, 0), RGB(0, 0, 0)) << "corner outside the rounding";
  EXPECT_EQ(c.dc.GetPixel(20, 10), RGB(255, 255, 255));
  // A half disc as a path: the rectangle part outside it is what gets painted.
  Canvas bar(20, 20, RGB(0, 255, 0));
  bar.dc.BeginPath();
  bar.dc.MoveTo(10, 0);
  bar.dc.LineTo(0, 0);
  bar.dc.LineTo(0, 20);
  bar.dc.LineTo(10, 20);
  // Angles run counterclockwise from the right, so 270 degrees is the bottom point (10, 20), where
  // the last line ended. Sweeping back 180 degrees passes (0, 10) and ends at the top, (10, 0),
  // where the path began. What it encloses is the two left corners outside the disc.
  bar.dc.AngleArc(10, 10, 10, 270.0f, -180.0f);
  bar.dc.EndPath();
  CRgn corners;
  ASSERT_TRUE(corners.CreateFromPath(&bar.dc));
  bar.dc.FillRgn(&corners, &white);
  EXPECT_EQ(bar.dc.GetPixel(0, 0), RGB(255, 255, 255));
  // (8, 10) lies left of the centre but inside the disc, so it stays green: had the arc bulged to
  // the right, this point would be filled.
  EXPECT_EQ(bar.dc.GetPixel(8, 10), RGB(0, 255, 0));
  EXPECT_EQ(bar.dc.GetPixel(15, 10), RGB(0, 255, 0));
}

TEST(Gdi, DrawTextMeasuresWrapsAndCentres) {
  Canvas c(200, 60, RGB(255, 255, 255));
  CFont font;
  // The size is in tenths of a point: 90 is 9 points, 12 pixels at 96 DPI. Six characters are then
  // about 72 pixels wide, between the 50 and 100 expected below.
  font.CreatePointFont(90, L"宋体");
  c.dc.SelectObject(&font);
  CRect one(0, 0, 200, 0);
  int h = c.dc.DrawText(CString(L"数据上传成功"), &one, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_GT(one.Width(), 50);
  EXPECT_LT(one.Width(), 100);
  EXPECT_EQ(one.Height(), h);
  // DT_CALCRECT draws nothing and writes the measured size into the rectangle. In a width of 40
  // three characters of 12 pixels fit, 36 in all, so six need two lines.
  CRect wrapped(0, 0, 40, 0);
  c.dc.DrawText(CString(L"数据上传成功"), &wrapped, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_GE(wrapped.Height(), 2 * h) << "six characters do not fit in 40 pixels";
  EXPECT_LE(wrapped.Width(), 40);
  // Centred single-line text leaves the edges of its rectangle empty.
  c.dc.SetBkMode(TRANSPARENT);
  CRect box(0, 0, 200, 60);
  c.dc.DrawText(CString(L"中"), &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  // `inkLeft` counts the ink outside the middle box on all sides, not just on the left. A 12-pixel
  // character centred in 200 by 60 lies around (100, 30), well inside that box.
  int inkLeft = 0, inkCentre = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x) {
      if (c.dc.GetPixel(x, y) == RGB(255, 255, 255)) continue;
      (x > 85 && x < 115 && y > 15 && y < 45 ? inkCentre : inkLeft)++;
    }
  EXPECT_GT(inkCentre, 10);
  EXPECT_EQ(inkLeft, 0);
}

// 宋体 has no bold face of its own: a bold text in it is drawn once, from its outlines,
// not as its regular glyphs smeared a pixel wide (strokes run together and a bitmap
// size of the face becomes unreadable), at each size the client draws bold text in.
TEST(Gdi, ABoldTextInAFaceWithoutABoldIsNotItsRegularGlyphsSmeared) {
  const CString text(L"您好，欢迎给我们提出产品的使用感受或建议！");
  // Each size is checked separately, as a face may carry bitmap glyphs at some sizes and only
  // outlines at others.
  for (int px : {12, 14, 15}) {
    SCOPED_TRACE(std::to_string(px) + " px");
    // Where each weight leaves ink, row by row.
    auto ink = [&](int weight) {
      Canvas c(400, 30, RGB(255, 255, 255));
      CFont font;
      font.CreateFont(px, 0, 0, 0, weight, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, FF_SWISS, L"宋体");
      c.dc.SelectObject(&font);
      c.dc.SetBkMode(TRANSPARENT);
      c.dc.TextOut(2, 4, text);
      // One flag for each pixel, row after row, so (x, y) is at y * 400 + x. Pixels darker than
      // half count as ink, which leaves out the lighter edges of smoothed strokes.
      std::vector<bool> mask(400 * 30);
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 400; ++x) mask[y * 400 + x] = GetRValue(c.dc.GetPixel(x, y)) < 128;
      return mask;
    };
    const std::vector<bool> regular = ink(FW_NORMAL), bold = ink(FW_BOLD);
    int smeared = 0, differ = 0, inked = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 400; ++x) {
        // Models the smear: the regular glyphs drawn a second time one pixel to the right. The
        // test on x keeps column 0 from looking at the last pixel of the row above, or before the
        // start of the mask.
        const bool overprint = regular[y * 400 + x] || (x > 0 && regular[y * 400 + x - 1]);
        smeared += overprint;
        inked += bold[y * 400 + x];
        differ += overprint != bold[y * 400 + x];
      }
    ASSERT_GT(inked, 100);
    // The bold must differ from that model in more than a tenth of its pixels: with 1000 smeared
    // pixels, more than 100. A few stray differences are not enough to pass.
    EXPECT_GT(differ, smeared / 10) << differ << " of " << smeared << " pixels apart from the regular text smeared";
  }
}

TEST(Gdi, AWordBrokenOverLinesShowsNoHyphen) {
  // Letters of upright strokes only: a row of ink three pixels wide can only be a hyphen.
  Canvas c(60, 200, RGB(255, 255, 255));
  CFont font;
  font.CreatePointFont(120, L"微软雅黑");
  c.dc.SelectObject(&font);
  c.dc.SetBkMode(TRANSPARENT);
  // Forty letters without a space leave no word boundary to break at, so the lines have to be
  // broken inside the word, the place where a text layout might add a hyphen.
  const CString word(L'l', 40);
  CRect box(0, 0, 60, 200);
  const int height = c.dc.DrawText(word, &box, DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
  ASSERT_GE(height, 40) << "the word runs over several lines";
  int widest = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0, run = 0; x < 60; ++x) {
      // The run grows over neighbouring dark pixels and falls back to 0 at a light one; it also
      // starts anew on each row, so ink at the end of one row never joins the start of the next.
      run = GetRValue(c.dc.GetPixel(x, y)) < 128 ? run + 1 : 0;
      widest = std::max(widest, run);
    }
  EXPECT_LT(widest, 3);
}

namespace {

std::vector<std::uint8_t> MakeJpeg() { return picture_files::Jpeg(8, 8, 0, 128, 255); }

std::vector<std::uint8_t> MakeBmp() {
  // 2 x 1, 24 bits: a red pixel then a green one.
  std::vector<int> v = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0,
                        0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                        0, 0, 255, 0, 255, 0, 0, 0};
  return Bytes(v);
}

std::vector<std::uint8_t> MakeGif() {
  // 1 x 1, two colours, the pixel is colour 0 (red).
  return Bytes({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 255, 0, 0, 0, 0, 255, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0,
                0, 2, 2, 0x44, 0x01, 0, 0x3B});
}

}  // namespace

TEST(Pictures, DecodedByContentWhateverTheirName) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int w, h;
    BYTE r, g, b;
    // How far a channel may be off: JPEG is lossy, while the other two formats must give the exact
    // colour.
    int tolerance;
  };
  const Case cases[] = {
      {"gif", MakeGif(), 1, 1, 255, 0, 0, 0},
      {"bmp", MakeBmp(), 2, 1, 255, 0, 0, 0},
      {"jpeg", MakeJpeg(), 8, 8, 0, 128, 255, 6},
  };
  for (const Case& c : cases) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, c.bytes.size());
    std::memcpy(GlobalLock(block), c.bytes.data(), c.bytes.size());
    GlobalUnlock(block);
    IStream* stream = nullptr;
    // TRUE hands the memory block to the stream, which frees it with its last reference; that is
    // why the test never frees `block` itself.
    ASSERT_EQ(CreateStreamOnHGlobal(block, TRUE, &stream), S_OK);
    Gdiplus::Bitmap bmp(stream);
    // The test gives up its reference before the first use of the bitmap, so the bitmap must not
    // depend on the caller to keep the stream alive.
    stream->Release();
    ASSERT_EQ(bmp.GetLastStatus(), Gdiplus::Ok) << c.name;
    EXPECT_EQ(static_cast<int>(bmp.GetWidth()), c.w) << c.name;
    EXPECT_EQ(static_cast<int>(bmp.GetHeight()), c.h) << c.name;
    Gdiplus::Color px;
    bmp.GetPixel(0, 0, &px);
    EXPECT_NEAR(px.GetR(), c.r, c.tolerance) << c.name;
    EXPECT_NEAR(px.GetG(), c.g, c.tolerance) << c.name;
    EXPECT_NEAR(px.GetB(), c.b, c.tolerance) << c.name;
  }
}

// Every kind of PNG (grey, colour, palette, with an alpha channel or a transparent
// colour, 1 to 16 bits, interlaced) decodes to the premultiplied words the drawing code
// blends with: alpha in the top byte, each colour times alpha / 255 rounded.
TEST(Pictures, PngOfEveryKindDecodesToPremultipliedPixels) {
  using Layout = picture_files::PngLayout;
  struct Rgba {
    int r, g, b, a;
  };
  struct Case {
    const char* name;
    Layout layout;
    std::vector<Rgba> pixels;  // straight alpha, rows from the top
  };
  // One loop builds both the rows for the file and the pixels expected from it, so the two cannot
  // drift apart. Five by five is the smallest square in which each of the seven passes of PNG
  // interlacing has a pixel: the second starts at column 4 and the third at row 4.
  std::vector<std::vector<std::uint8_t>> interlacedRows;
  std::vector<Rgba> interlacedPixels;
  for (int y = 0; y < 5; ++y) {
    interlacedRows.emplace_back();
    for (int x = 0; x < 5; ++x) {
      const Rgba p{x * 50, y * 60, (x + y) * 25, (x * y * 37 + 20) % 256};
      interlacedRows.back().insert(interlacedRows.back().end(),
                                   {static_cast<std::uint8_t>(p.r), static_cast<std::uint8_t>(p.g),
                                    static_cast<std::uint8_t>(p.b), static_cast<std::uint8_t>(p.a)});
      interlacedPixels.push_back(p);
    }
  }
  // 16-bit samples are expected as their high byte, so 0x807F gives 0x80. Narrow samples are
  // packed from the top bit: 0x19 at two bits each is 0, 1, 2, 1. The palette has alpha for two of
  // its three colours, and the third counts as opaque.
  const std::vector<Case> cases = {
      {"rgb", {2, 2, PNG_COLOR_TYPE_RGB, 8, false, {{10, 20, 30, 200, 100, 0}, {0, 0, 0, 255, 255, 255}}, {}, {}},
       {{10, 20, 30, 255}, {200, 100, 0, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}},
      {"rgba", {3, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {{255, 0, 0, 255, 255, 255, 255, 0, 200, 100, 50, 128}}, {}, {}},
       {{255, 0, 0, 255}, {255, 255, 255, 0}, {200, 100, 50, 128}}},
      {"rgba16",
       {2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, false,
        {{0x12, 0x34, 0xAB, 0xCD, 0xFF, 0x00, 0x80, 0x7F, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}}, {}, {}},
       {{0x12, 0xAB, 0xFF, 0x80}, {0, 0, 255, 255}}},
      {"grey", {3, 1, PNG_COLOR_TYPE_GRAY, 8, false, {{0, 128, 255}}, {}, {}},
       {{0, 0, 0, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}}},
      {"grey1bit", {4, 1, PNG_COLOR_TYPE_GRAY, 1, false, {{0xA0}}, {}, {}},
       {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}}},
      {"greyAlpha", {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {{100, 255, 200, 64}}, {}, {}},
       {{100, 100, 100, 255}, {200, 200, 200, 64}}},
      {"palette",
       {4, 1, PNG_COLOR_TYPE_PALETTE, 2, false, {{0x19}}, {255, 0, 0, 0, 255, 0, 0, 0, 255}, {255, 128}},
       {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 255}, {0, 255, 0, 128}}},
      {"transparentColour",
       {2, 1, PNG_COLOR_TYPE_RGB, 8, false, {{0, 0, 255, 1, 2, 3}}, {}, {0, 0, 0, 0, 0, 255}},
       {{0, 0, 255, 0}, {1, 2, 3, 255}}},
      {"interlaced", {5, 5, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, interlacedRows, {}, {}}, interlacedPixels},
  };
  const auto premultiplied = [](const Rgba& p) {
    // Adding 127 before the division rounds to the nearest value. For (200, 100, 50) with alpha
    // 128 the colours become 100, 50 and 25, and the word is 0x80643219. With alpha 0 the whole
    // word is 0, whatever colour the file holds.
    const auto times = [&](int c) { return static_cast<std::uint32_t>((c * p.a + 127) / 255); };
    return static_cast<std::uint32_t>(p.a) << 24 | times(p.r) << 16 | times(p.g) << 8 | times(p.b);
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> file = picture_files::Png(c.layout);
    cairo_surface_t* surface = plat::gdi::DecodeImage(file.data(), file.size());
    ASSERT_NE(surface, nullptr) << c.name;
    ASSERT_EQ(cairo_image_surface_get_format(surface), CAIRO_FORMAT_ARGB32) << c.name;
    ASSERT_EQ(cairo_image_surface_get_width(surface), c.layout.width) << c.name;
    ASSERT_EQ(cairo_image_surface_get_height(surface), c.layout.height) << c.name;
    for (int y = 0; y < c.layout.height; ++y) {
      // Rows are found by the surface's stride, in bytes, which may be more than four times the
      // width. The words are read in the machine's own byte order, so alpha is in the top byte on
      // any machine.
      const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                               y * cairo_image_surface_get_stride(surface));
      for (int x = 0; x < c.layout.width; ++x)
        EXPECT_EQ(row[x], premultiplied(c.pixels[static_cast<std::size_t>(y * c.layout.width + x)]))
            << c.name << " at " << x << "," << y;
    }
    cairo_surface_destroy(surface);
  }
}

// A JPEG decodes opaque, its colours as libjpeg gives them.
TEST(Pictures, JpegDecodesToOpaquePixels) {
  const std::vector<std::uint8_t> file = picture_files::Jpeg(16, 8, 30, 160, 220);
  cairo_surface_t* surface = plat::gdi::DecodeImage(file.data(), file.size());
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(cairo_image_surface_get_width(surface), 16);
  ASSERT_EQ(cairo_image_surface_get_height(surface), 8);
  for (int y = 0; y < 8; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                             y * cairo_image_surface_get_stride(surface));
    for (int x = 0; x < 16; ++x) {
      // Alpha must be exact, since a picture without transparency that came out slightly
      // see-through would blend with its background; only the colours get the tolerance for lossy
      // coding.
      EXPECT_EQ(row[x] >> 24, 0xFFu) << x << "," << y;
      EXPECT_NEAR(static_cast<int>(row[x] >> 16 & 0xFF), 30, 6) << x << "," << y;
      EXPECT_NEAR(static_cast<int>(row[x] >> 8 & 0xFF), 160, 6) << x << "," << y;
      EXPECT_NEAR(static_cast<int>(row[x] & 0xFF), 220, 6) << x << "," << y;
    }
  }
  cairo_surface_destroy(surface);
}

// A PNG whose image data is cut off fails inside libpng's row reading: refused, with
// nothing left behind (the sanitizer's leak check sees what a failure leaks).
TEST(Pictures, PngCutInsideItsImageDataIsRefused) {
  cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
  std::uint32_t* pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(source));
  // The multiplication scatters the colours so that the picture compresses badly and there is
  // plenty of image data to cut. The shift by 8 clears the top byte, so the alpha of 0xFF stays
  // and the premultiplied colours equal the plain ones.
  for (int i = 0; i < 64 * 64; ++i) pixels[i] = 0xFF000000u | (static_cast<std::uint32_t>(i) * 2654435761u >> 8);
  // Cairo has to be told that the pixels were written behind its back before it uses the surface
  // again.
  cairo_surface_mark_dirty(source);
  std::vector<std::uint8_t> png;
  cairo_surface_write_to_png_stream(
      source,
      [](void* out, const unsigned char* data, unsigned int length) {
        // The file arrives in pieces, so each call appends to the vector passed as the closure.
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(out);
        bytes->insert(bytes->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(source);
  ASSERT_GT(png.size(), 1000u);
  // The whole file must decode first; otherwise a refusal below could come from something other
  // than the cut.
  cairo_surface_t* whole = plat::gdi::DecodeImage(png.data(), png.size());
  ASSERT_NE(whole, nullptr);
  cairo_surface_destroy(whole);
  const std::string text(png.begin(), png.end());
  const std::size_t idat = text.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  // Cuts 200 bytes into the image data, about halfway, and 20 bytes before the end. The closing
  // chunk takes 12 bytes and the checksum before it 4, so the last cut still removes four bytes of
  // image data.
  for (std::size_t cut : {idat + 4 + 200, idat + 4 + (png.size() - idat) / 2, png.size() - 20}) {
    // The copy is exactly as long as the cut, so a read past the cut leaves the heap block and
    // does not silently find the rest of the file.
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[cut]);
    std::memcpy(copy.get(), png.data(), cut);
    EXPECT_EQ(plat::gdi::DecodeImage(copy.get(), cut), nullptr) << cut;
  }
}

TEST(Pictures, DamagedDataIsRefusedWithoutReadingPastIt) {
  std::vector<std::uint8_t> png(std::begin("\x89PNG\r\n\x1a\n"), std::end("\x89PNG\r\n\x1a\n") - 1);
  // The prefixes are cuts of pictures that decode when whole, as the test by content shows, so it
  // is their missing tail that must be noticed. The other cases are too short or have no known
  // signature.
  const std::vector<std::vector<std::uint8_t>> cases = {
      {},
      png,                                            // signature only
      Prefix(MakeGif(), 20),
      Prefix(MakeBmp(), 58),
      Prefix(MakeJpeg(), 40),
      Bytes({'B', 'M', 0, 0}),
      Bytes({'x', 'y', 'z'}),
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // Exact-size heap copies, so the sanitizer sees any overread.
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[cases[i].size() + 1]);
    // An empty vector may hand out a null pointer, which memcpy must not be given even for a
    // length of 0.
    if (!cases[i].empty()) std::memcpy(copy.get(), cases[i].data(), cases[i].size());
    EXPECT_EQ(plat::gdi::DecodeImage(copy.get(), cases[i].size()), nullptr) << "case " << i;
  }
}

TEST(Pictures, ColourMatrixGreysAndBrightensAsTheImageButtonNeeds) {
  // The test's resources have to be in place before the lookup below, which searches the program
  // itself for picture 320.
  uitest::UseTestResources();
  HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(320), L"PNG");
  ASSERT_TRUE(res);
  DWORD size = SizeofResource(nullptr, res);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(block), LockResource(LoadResource(nullptr, res)), size);
  GlobalUnlock(block);
  IStream* stream = nullptr;
  // FALSE leaves the block with the test, which is why it is freed by hand further down, unlike
  // where the stream is made its owner.
  CreateStreamOnHGlobal(block, FALSE, &stream);
  std::unique_ptr<Gdiplus::Bitmap> dot(Gdiplus::Bitmap::FromStream(stream));
  stream->Release();
  GlobalFree(block);
  ASSERT_EQ(dot->GetLastStatus(), Gdiplus::Ok);
  struct Case {
    Gdiplus::ColorMatrix m;
    BYTE r, g, b;
  };
  // A matrix row is an input channel and a column an output one; the last row is added on top. For
  // the dot's pure red the first gives 255 * 0.3 = 76.5, so 77 in each channel. The second gives
  // 267.75 + 12.75 for red, held at 255, and 0 + 12.75, so 13, for green and blue.
  const Case cases[] = {
      {{{{0.3f, 0.3f, 0.3f, 0, 0}, {0.59f, 0.59f, 0.59f, 0, 0}, {0.11f, 0.11f, 0.11f, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}}},
       77, 77, 77},
      {{{{1.05f, 0, 0, 0, 0}, {0, 1.05f, 0, 0, 0}, {0, 0, 1.05f, 0, 0}, {0, 0, 0, 1, 0}, {0.05f, 0.05f, 0.05f, 0, 1}}},
       255, 13, 13},
  };
  for (const Case& c : cases) {
    Gdiplus::Bitmap canvas(16, 16);
    Gdiplus::Graphics g(&canvas);
    // The white background lets the corner check tell the two apart: the second matrix adds to the
    // colours of transparent pixels too, but their alpha stays 0 and so nothing of them may show.
    g.Clear(Gdiplus::Color(255, 255, 255));
    Gdiplus::ImageAttributes attr;
    attr.SetColorMatrix(&c.m);
    g.DrawImage(dot.get(), Gdiplus::Rect(0, 0, 16, 16), 0, 0, 16, 16, Gdiplus::UnitPixel, &attr);
    Gdiplus::Color centre, outside;
    canvas.GetPixel(8, 8, &centre);
    canvas.GetPixel(0, 0, &outside);
    EXPECT_NEAR(centre.GetR(), c.r, 2);
    EXPECT_NEAR(centre.GetG(), c.g, 2);
    EXPECT_NEAR(centre.GetB(), c.b, 2);
    EXPECT_EQ(outside.GetValue(), 0xFFFFFFFFu) << "transparent parts leave the background";
  }
}

TEST(LayeredWindows, PerPixelAlphaAndConstantAlphaCompose) {
  uitest::UseTestResources();
  // Headless, composition is exact (and the tray model is the tray): programs that ask
  // draw their translucent frames.
  EXPECT_TRUE(plat::ui::CompositorRunning());
  EXPECT_TRUE(plat::ui::TrayAvailable());
  // Per-pixel: the dot picture pushed with UpdateLayeredWindow.
  HWND shadow = uitest::MakeWindow([](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); },
                                   WS_POPUP | WS_VISIBLE, {50, 50, 66, 66}, nullptr, L"", WS_EX_LAYERED);
  HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(320), L"PNG");
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, SizeofResource(nullptr, res));
  std::memcpy(GlobalLock(block), LockResource(LoadResource(nullptr, res)), SizeofResource(nullptr, res));
  GlobalUnlock(block);
  IStream* stream = nullptr;
  CreateStreamOnHGlobal(block, TRUE, &stream);
  Gdiplus::Bitmap dot(stream);
  stream->Release();
  HBITMAP bmp = nullptr;
  // The background colour is fully transparent, so the bitmap keeps the picture's alpha and is not
  // flattened onto a solid colour.
  ASSERT_EQ(dot.GetHBITMAP(Gdiplus::Color(0, 0, 0, 0), &bmp), Gdiplus::Ok);
  ASSERT_TRUE(uitest::PushLayered(shadow, bmp, POINT{300, 200}, SIZE{16, 16}));
  DeleteObject(bmp);
  EXPECT_EQ(at::PixelAt(shadow, 8, 8), (at::Pixel{255, 0, 0, 255}));
  EXPECT_NEAR(at::PixelAt(shadow, 8, 3).a, 128, 2);
  EXPECT_EQ(at::PixelAt(shadow, 0, 0).a, 0);
  RECT r;
  GetWindowRect(shadow, &r);
  // The window was made at x = 50, so 300 shows that the push moved it as well as giving it its
  // picture.
  EXPECT_EQ(r.left, 300);
  // Constant alpha on a painted window, and a colour key.
  HWND fading = uitest::MakeWindow([](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); },
                                   WS_POPUP | WS_VISIBLE, {0, 0, 30, 30}, nullptr, L"", WS_EX_LAYERED);
  // Lets the window paint itself first, as the checks below read its own painted pixels through
  // the alpha and the key.
  uitest::Pump();
  SetLayeredWindowAttributes(fading, 0, 120, LWA_ALPHA);
  at::Pixel p = at::PixelAt(fading, 10, 10);
  EXPECT_EQ(p.a, 120);
  // The colour is read back without the alpha multiplied in: a premultiplied red would be 120 here
  // and not 255.
  EXPECT_EQ(p.r, 255);
  // Only the key is asked for, so the 255 is not used as an alpha. The window's pixels are white,
  // the key colour, and disappear altogether.
  SetLayeredWindowAttributes(fading, RGB(255, 255, 255), 255, LWA_COLORKEY);
  EXPECT_EQ(at::PixelAt(fading, 10, 10).a, 0);
  // On the screen, the half-transparent ring mixes with the desktop below.
  cairo_surface_t* screen = plat::ui::ComposeScreen(RGB(0, 0, 255));
  // Screen row 203 and column 308 are the window's place (300, 200) plus (8, 3), the
  // half-transparent pixel checked above. Over pure blue, red is 255 * 128 / 255 = 128 and the
  // blue left over is 127.
  auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(screen) + 203 * cairo_image_surface_get_stride(screen));
  std::uint32_t mixed = row[308];
  EXPECT_NEAR(static_cast<int>((mixed >> 16) & 0xFF), 128, 3);
  EXPECT_NEAR(static_cast<int>(mixed & 0xFF), 127, 3);
  cairo_surface_destroy(screen);
  DestroyWindow(shadow);
  DestroyWindow(fading);
}

TEST(LayeredWindows, PictureDrawnByGdiplusOnACompatibleBitmapKeepsItsAlpha) {
  // The shadow window's way: a compatible bitmap, GDI+ draws the picture on its DC,
  // UpdateLayeredWindow shows it with the picture's own transparency.
  uitest::UseTestResources();
  HWND w = uitest::MakeWindow([](HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(h, m, wp, lp); },
                              WS_POPUP | WS_VISIBLE, {0, 0, 16, 16}, nullptr, L"", WS_EX_LAYERED);
  HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(320), L"PNG");
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, SizeofResource(nullptr, res));
  std::memcpy(GlobalLock(block), LockResource(LoadResource(nullptr, res)), SizeofResource(nullptr, res));
  GlobalUnlock(block);
  IStream* stream = nullptr;
  CreateStreamOnHGlobal(block, TRUE, &stream);
  Gdiplus::Bitmap dot(stream);
  stream->Release();
  HDC screen = GetDC(w);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 16, 16);
  HGDIOBJ old = SelectObject(mem, bmp);
  {
    // The inner block ends the Graphics object before the DC's bitmap is handed on, so the drawing
    // is finished by the time UpdateLayeredWindow reads it.
    Gdiplus::Graphics g(mem);
    g.DrawImage(&dot, 0, 0, 16, 16);
  }
  POINT at{40, 40}, src{0, 0};
  SIZE size{16, 16};
  // The constant alpha of 200 multiplies the alpha of each pixel: the opaque centre becomes 255 *
  // 200 / 255 = 200, and the empty corner stays 0. Without AC_SRC_ALPHA the picture's own alpha
  // would be ignored.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 200, AC_SRC_ALPHA};
  ASSERT_TRUE(UpdateLayeredWindow(w, screen, &at, &size, mem, &src, 0, &blend, ULW_ALPHA));
  // The old bitmap goes back into the DC first, since one that is still selected cannot be
  // deleted. The pixels are read only after all of this is gone, so the window must have kept its
  // own copy.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(w, screen);
  at::Pixel centre = at::PixelAt(w, 8, 8), corner = at::PixelAt(w, 0, 0);
  EXPECT_EQ(centre.r, 255);
  EXPECT_NEAR(centre.a, 200, 1) << "the constant alpha of the blend applies on top";
  EXPECT_EQ(corner.a, 0);
  DestroyWindow(w);
}
