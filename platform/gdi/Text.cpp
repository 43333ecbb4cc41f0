// Text through pango: fonts by LOGFONT, resolved by fontconfig with our alias file
// (so "宋体" and "微软雅黑" find the CJK fonts we install), DrawText and friends.
#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/FontConfig.h"
#include "platform/gdi/TextCaret.h"
#include "platform/win/Lock.h"

using namespace plat::gdi;

namespace {

// pango and fontconfig objects are shared by every thread that draws.
plat::RecursiveLock& TextLock() {
  static plat::RecursiveLock m;
  return m;
}

// Made once, by the first text or by the loader StartFontLoad starts, whichever comes
// first; the other waits for it (the load is the same work either way).
PangoFontMap* FontMap() {
  static PangoFontMap* map = [] {
    FcConfig* config = FcInitLoadConfigAndFonts();
    std::string aliases = plat::gdi::FontAliasFile();
    if (!aliases.empty()) FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(aliases.c_str()), FcFalse);
    // The configuration is fontconfig's default before the font map exists: the font map
    // starts a thread of pango's own that initialises the default, which then finds this
    // one, made before that thread began, instead of loading a second one beside it.
    FcConfigSetCurrent(config);
    PangoFontMap* m = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(m), config);
    FcConfigDestroy(config);
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(m), 96.0);
    return m;
  }();
  return map;
}

// The loader's thread, joined at the program's exit before anything it uses goes.
struct FontLoader {
  std::thread thread;
  ~FontLoader() {
    if (thread.joinable()) thread.join();
  }
};

}  // namespace

void plat::gdi::StartFontLoad() {
  // The resource store the load reads is made first, so it outlives the loader's joining.
  FontAliasFile();
  static FontLoader loader{std::thread([] {
    pthread_setname_np(pthread_self(), "trelm-fonts");
    FontMap();
  })};
}

namespace {

PangoFontDescription* Describe(const LOGFONTW& lf) {
  PangoFontDescription* d = pango_font_description_new();
  std::string family = Utf8(lf.lfFaceName);
  pango_font_description_set_family(d, family.empty() ? "宋体" : family.c_str());
  int px = lf.lfHeight == 0 ? 12 : std::abs(static_cast<int>(lf.lfHeight));
  pango_font_description_set_absolute_size(d, px * PANGO_SCALE);
  int weight = lf.lfWeight == 0 ? FW_NORMAL : static_cast<int>(lf.lfWeight);
  pango_font_description_set_weight(d, static_cast<PangoWeight>(std::clamp(weight, 100, 1000)));
  pango_font_description_set_style(d, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

LOGFONTW FontOf(DeviceContext& dc) {
  auto f = Find<Font>(dc.s.font);
  if (!f) f = Find<Font>(GetStockObject(SYSTEM_FONT));
  return f->lf;
}

// A layout for text in a DC's font; drawing contexts get the cairo context's
// transformation, measuring ones a neutral context.
PangoLayout* Layout(cairo_t* cr, const LOGFONTW& lf, const std::string& text) {
  PangoContext* ctx = pango_font_map_create_context(FontMap());
  cairo_font_options_t* opts = cairo_font_options_create();
  cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_FULL);
  cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(ctx, opts);
  cairo_font_options_destroy(opts);
  if (cr) pango_cairo_update_context(cr, ctx);
  PangoLayout* layout = pango_layout_new(ctx);
  g_object_unref(ctx);
  PangoFontDescription* d = Describe(lf);
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  PangoAttrList* attrs = pango_attr_list_new();
  // A word broken over two lines shows no hyphen the text does not hold.
  pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
  if (lf.lfUnderline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (lf.lfStrikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  return layout;
}

// The text as drawn; `mnemonics` gets the positions (in the result) of the letters an
// "&" marks, which are drawn underlined.
std::wstring Prepare(const wchar_t* text, int count, UINT format, std::vector<size_t>* mnemonics = nullptr) {
  std::wstring s = text ? (count < 0 ? std::wstring(text) : std::wstring(text, std::min<size_t>(count, std::wcslen(text)))) : L"";
  std::wstring out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    wchar_t c = s[i];
    if (!(format & DT_NOPREFIX) && c == L'&') {
      if (i + 1 < s.size() && s[i + 1] == L'&') {
        out += L'&';
        ++i;
      } else if (mnemonics && i + 1 < s.size() && s[i + 1] != L'\r' && s[i + 1] != L'\n') {
        mnemonics->push_back(out.size());
      }
      continue;
    }
    if (c == L'\r') {
      if (!(format & DT_SINGLELINE) && !(i + 1 < s.size() && s[i + 1] == L'\n')) out += L'\n';
      continue;
    }
    if (c == L'\n' && (format & DT_SINGLELINE)) continue;
    out += c;
  }
  return out;
}

// Underlines the marked letters, as menus and buttons show them: a one-pixel line under
// each, below the baseline of its line (drawn here, since not every font says where its
// underline goes). The layout was shown at (x, y).
void UnderlineMnemonics(cairo_t* cr, PangoLayout* layout, double x, double y, const std::wstring& text,
                        const std::vector<size_t>& positions) {
  for (size_t at : positions) {
    if (at >= text.size()) continue;
    const int index = static_cast<int>(Utf8(text.substr(0, at).c_str()).size());
    PangoRectangle letter;
    pango_layout_index_to_pos(layout, index, &letter);
    int baseline = pango_layout_get_baseline(layout);
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
      PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
      if (index >= line->start_index && index < line->start_index + line->length) {
        baseline = pango_layout_iter_get_baseline(iter);
        break;
      }
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    const double left = x + PANGO_PIXELS(std::min(letter.x, letter.x + letter.width));
    const double width = PANGO_PIXELS(std::abs(letter.width));
    cairo_rectangle(cr, left, y + PANGO_PIXELS(baseline) + 1, width, 1);
    cairo_fill(cr);
  }
}

struct Measured {
  int width = 0;
  int height = 0;
  int baseline = 0;
};

Measured Measure(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  Measured m;
  m.width = logical.width;
  m.height = logical.height;
  m.baseline = pango_layout_get_baseline(layout) / PANGO_SCALE;
  return m;
}

// The width a DrawTextW layout is bound to, 0 for none.
int LayoutWidth(PangoLayout* layout, UINT format, int width) {
  if (width <= 0) return 0;
  if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    return width;
  }
  if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) {
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    return width;
  }
  return 0;
}

}  // namespace

namespace {

// The byte offset in the laid-out text (as Prepare and Utf8 make it) of every position
// 0..n between the characters of `text`.
std::vector<int> LaidOutOffsets(const std::wstring& text, UINT format) {
  std::vector<int> at(text.size() + 1, 0);
  int bytes = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    at[i] = bytes;
    const wchar_t c = text[i];
    if (!(format & DT_NOPREFIX) && c == L'&') {
      if (i + 1 < text.size() && text[i + 1] == L'&') {
        at[++i] = bytes;
        bytes += 1;
      }
      continue;
    }
    if (c == L'\r') {
      if (!(format & DT_SINGLELINE) && !(i + 1 < text.size() && text[i + 1] == L'\n')) bytes += 1;
      continue;
    }
    if (c == L'\n' && (format & DT_SINGLELINE)) continue;
    bytes += static_cast<int>(Utf8(&text[i], 1).size());
  }
  at[text.size()] = bytes;
  return at;
}

// A measuring layout of `text` bound and aligned as DrawTextW would draw it in `rc`.
PangoLayout* LaidOut(DeviceContext& dc, const std::wstring& text, const RECT& rc, UINT format) {
  PangoLayout* layout = Layout(nullptr, FontOf(dc), Utf8(Prepare(text.c_str(), -1, format).c_str()));
  LayoutWidth(layout, format, rc.right - rc.left);
  PangoAlignment align = (format & DT_CENTER) ? PANGO_ALIGN_CENTER : (format & DT_RIGHT) ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
  pango_layout_set_alignment(layout, align);
  return layout;
}

}  // namespace

bool plat::gdi::TextCaretRect(HDC h, const std::wstring& text, const RECT& rc, UINT format, int index, RECT* caret) {
  auto dc = FindDC(h);
  if (!dc || !caret) return false;
  std::lock_guard g(TextLock());
  index = std::clamp(index, 0, static_cast<int>(text.size()));
  const std::string whole = Utf8(Prepare(text.c_str(), -1, format).c_str());
  const std::string before = Utf8(Prepare(text.c_str(), index, format).c_str());
  PangoLayout* layout = LaidOut(*dc, text, rc, format);
  PangoRectangle strong;
  pango_layout_get_cursor_pos(layout, static_cast<int>(std::min(before.size(), whole.size())), &strong, nullptr);
  g_object_unref(layout);
  const int x = rc.left + PANGO_PIXELS(strong.x), y = rc.top + PANGO_PIXELS(strong.y);
  *caret = RECT{x, y, x + 1, y + std::max(1, PANGO_PIXELS(strong.height))};
  return true;
}

std::vector<RECT> plat::gdi::TextRangeRects(HDC h, const std::wstring& text, const RECT& rc, UINT format, int from,
                                            int to) {
  std::vector<RECT> rects;
  auto dc = FindDC(h);
  const int n = static_cast<int>(text.size());
  from = std::clamp(from, 0, n);
  to = std::clamp(to, 0, n);
  if (!dc || from >= to) return rects;
  std::lock_guard g(TextLock());
  const std::vector<int> at = LaidOutOffsets(text, format);
  const int first = at[static_cast<size_t>(from)], last = at[static_cast<size_t>(to)];
  PangoLayout* layout = LaidOut(*dc, text, rc, format);
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    const int start = std::max(first, line->start_index), end = std::min(last, line->start_index + line->length);
    // A range that runs on past the line's end takes its line break along, as a space.
    const bool onward = last > line->start_index + line->length;
    if (start > end || (start == end && !onward)) continue;
    int top = 0, bottom = 0;
    pango_layout_iter_get_line_yrange(iter, &top, &bottom);
    int* ranges = nullptr;
    int count = 0;
    pango_layout_line_get_x_ranges(line, start, end, &ranges, &count);
    int left = 0, right = 0;
    if (count > 0) {
      left = std::numeric_limits<int>::max();
      right = std::numeric_limits<int>::min();
    } else {
      // An empty line whose break is selected.
      pango_layout_line_index_to_x(line, start, FALSE, &left);
      right = left;
    }
    for (int i = 0; i < count; ++i) {
      left = std::min(left, ranges[2 * i]);
      right = std::max(right, ranges[2 * i + 1]);
    }
    g_free(ranges);
    int l = rc.left + PANGO_PIXELS(left), r = rc.left + PANGO_PIXELS(right);
    if (onward) r += std::max(1, PANGO_PIXELS(pango_layout_get_baseline(layout)) / 3);
    if (r > l) rects.push_back(RECT{l, rc.top + PANGO_PIXELS(top), r, rc.top + PANGO_PIXELS(bottom)});
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  g_object_unref(layout);
  return rects;
}

int plat::gdi::TextIndexAt(HDC h, const std::wstring& text, const RECT& rc, UINT format, POINT p) {
  auto dc = FindDC(h);
  if (!dc || text.empty()) return 0;
  std::lock_guard g(TextLock());
  const std::vector<int> at = LaidOutOffsets(text, format);
  PangoLayout* layout = LaidOut(*dc, text, rc, format);
  int index = 0, trailing = 0;
  pango_layout_xy_to_index(layout, (p.x - rc.left) * PANGO_SCALE, (p.y - rc.top) * PANGO_SCALE, &index, &trailing);
  // Past the middle of a character: the position after it.
  const char* laidOut = pango_layout_get_text(layout);
  const char* after = g_utf8_offset_to_pointer(laidOut + index, trailing);
  const int byte = static_cast<int>(after - laidOut);
  g_object_unref(layout);
  const auto position = std::lower_bound(at.begin(), at.end(), byte) - at.begin();
  return static_cast<int>(std::min<std::ptrdiff_t>(position, static_cast<std::ptrdiff_t>(text.size())));
}

int DrawTextW(HDC h, LPCWSTR text, int count, LPRECT rc, UINT format) {
  auto dc = FindDC(h);
  if (!dc || !rc) return 0;
  std::lock_guard g(TextLock());
  std::vector<size_t> mnemonics;
  const std::wstring prepared = Prepare(text, count, format, &mnemonics);
  std::string utf8 = Utf8(prepared.c_str());
  LOGFONTW lf = FontOf(*dc);
  cairo_t* cr = (format & DT_CALCRECT) ? nullptr : dc->Begin();
  PangoLayout* layout = Layout(cr, lf, utf8);
  int rw = rc->right - rc->left, rh = rc->bottom - rc->top;
  LayoutWidth(layout, format, rw);
  PangoAlignment align = (format & DT_CENTER) ? PANGO_ALIGN_CENTER : (format & DT_RIGHT) ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
  pango_layout_set_alignment(layout, align);
  Measured m = Measure(layout);
  if (utf8.empty()) {
    // An empty text still has the height of one line.
    pango_layout_set_text(layout, " ", 1);
    m.height = Measure(layout).height;
    m.width = 0;
  }
  if (format & DT_CALCRECT) {
    rc->right = rc->left + m.width;
    rc->bottom = rc->top + m.height;
    g_object_unref(layout);
    return m.height;
  }
  if (!cr) {
    g_object_unref(layout);
    return m.height;
  }
  bool fixedWidth = pango_layout_get_width(layout) > 0;
  double x = rc->left;
  if (!fixedWidth) {
    if (format & DT_CENTER) x = rc->left + (rw - m.width) / 2.0;
    else if (format & DT_RIGHT) x = rc->right - m.width;
  }
  double y = rc->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) y = rc->top + (rh - m.height) / 2;
    else if (format & DT_BOTTOM) y = rc->bottom - m.height;
  }
  x = static_cast<int>(x);
  if (!(format & DT_NOCLIP)) {
    cairo_rectangle(cr, rc->left, rc->top, rw, rh);
    cairo_clip(cr);
  }
  if (dc->s.bkMode == OPAQUE) {
    SetSourceColour(cr, dc->s.bkColour);
    double bx = fixedWidth ? rc->left : x;
    cairo_rectangle(cr, bx, y, fixedWidth ? rw : m.width, m.height);
    cairo_fill(cr);
  }
  SetSourceColour(cr, dc->s.textColour);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  if (!(format & DT_HIDEPREFIX)) UnderlineMnemonics(cr, layout, x, y, prepared, mnemonics);
  g_object_unref(layout);
  dc->Done(cr);
  return m.height;
}

BOOL ExtTextOutW(HDC h, int x, int y, UINT options, const RECT* rc, LPCWSTR text, UINT count, const INT*) {
  auto dc = FindDC(h);
  if (!dc) return FALSE;
  std::lock_guard g(TextLock());
  cairo_t* cr = dc->Begin();
  if (!cr) return FALSE;
  if (rc && (options & ETO_OPAQUE)) {
    SetSourceColour(cr, dc->s.bkColour);
    cairo_rectangle(cr, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top);
    cairo_fill(cr);
  }
  if (rc && (options & ETO_CLIPPED)) {
    cairo_rectangle(cr, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top);
    cairo_clip(cr);
  }
  std::string utf8 = text ? Utf8(text, static_cast<int>(std::min<size_t>(count, std::wcslen(text)))) : "";
  PangoLayout* layout = Layout(cr, FontOf(*dc), utf8);
  Measured m = Measure(layout);
  UINT align = dc->s.textAlign;
  double px = x, py = y;
  if ((align & TA_CENTER) == TA_CENTER) px -= m.width / 2.0;
  else if (align & TA_RIGHT) px -= m.width;
  if ((align & TA_BASELINE) == TA_BASELINE) py -= m.baseline;
  else if (align & TA_BOTTOM) py -= m.height;
  if (dc->s.bkMode == OPAQUE && !(options & ETO_OPAQUE)) {
    SetSourceColour(cr, dc->s.bkColour);
    cairo_rectangle(cr, px, py, m.width, m.height);
    cairo_fill(cr);
  }
  SetSourceColour(cr, dc->s.textColour);
  cairo_move_to(cr, static_cast<int>(px), static_cast<int>(py));
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  dc->Done(cr);
  return TRUE;
}

BOOL TextOutW(HDC h, int x, int y, LPCWSTR text, int count) {
  return ExtTextOutW(h, x, y, 0, nullptr, text, count < 0 ? 0 : static_cast<UINT>(count), nullptr);
}

BOOL GetTextExtentPoint32W(HDC h, LPCWSTR text, int count, LPSIZE size) {
  auto dc = FindDC(h);
  if (!dc || !size) return FALSE;
  std::lock_guard g(TextLock());
  std::string utf8 = text ? Utf8(text, std::max(0, std::min<int>(count, static_cast<int>(std::wcslen(text))))) : "";
  PangoLayout* layout = Layout(nullptr, FontOf(*dc), utf8.empty() ? " " : utf8);
  Measured m = Measure(layout);
  g_object_unref(layout);
  *size = {utf8.empty() ? 0 : m.width, m.height};
  return TRUE;
}

BOOL GetTextMetricsW(HDC h, TEXTMETRICW* tm) {
  auto dc = FindDC(h);
  if (!dc || !tm) return FALSE;
  std::lock_guard g(TextLock());
  LOGFONTW lf = FontOf(*dc);
  PangoLayout* layout = Layout(nullptr, lf, "x");
  Measured m = Measure(layout);
  pango_layout_set_text(layout, "中", -1);
  Measured wide = Measure(layout);
  g_object_unref(layout);
  *tm = {};
  tm->tmHeight = m.height;
  tm->tmAscent = m.baseline;
  tm->tmDescent = m.height - m.baseline;
  tm->tmAveCharWidth = m.width;
  tm->tmMaxCharWidth = wide.width;
  tm->tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
  tm->tmItalic = lf.lfItalic;
  tm->tmUnderlined = lf.lfUnderline;
  tm->tmStruckOut = lf.lfStrikeOut;
  tm->tmCharSet = lf.lfCharSet;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  return TRUE;
}

int GetTextFaceW(HDC h, int count, LPWSTR face) {
  auto dc = FindDC(h);
  if (!dc) return 0;
  LOGFONTW lf = FontOf(*dc);
  int n = static_cast<int>(std::wcslen(lf.lfFaceName));
  if (face && count > 0) {
    int c = std::min(n, count - 1);
    std::wmemcpy(face, lf.lfFaceName, c);
    face[c] = 0;
  }
  return n + 1;
}

namespace plat::gdi {

std::string ResolvedFamily(const wchar_t* face) {
  std::lock_guard g(TextLock());
  LOGFONTW lf{};
  lf.lfHeight = -12;
  std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  PangoFontDescription* d = Describe(lf);
  PangoContext* ctx = pango_font_map_create_context(FontMap());
  PangoFont* font = pango_font_map_load_font(FontMap(), ctx, d);
  std::string family;
  if (font) {
    PangoFontDescription* real = pango_font_describe(font);
    family = pango_font_description_get_family(real);
    pango_font_description_free(real);
    g_object_unref(font);
  }
  g_object_unref(ctx);
  pango_font_description_free(d);
  return family;
}

}  // namespace plat::gdi

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its configuration and font cache for the life of the process and
// frees nothing at exit; the leak checker need not report them.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif
