#include "PictureEx.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "GifBlocks.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/gdi/PictureCache.h"
#include "platform/win/Lock.h"

namespace {

// The part of a w x h block at (x, y) of a surface that lies on it, as offsets into the
// block: columns [x0, x1), rows [y0, y1).
struct Span {
  int x0, y0, x1, y1;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
  Span Within(const Span& other) const {
    return {std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1), std::min(y1, other.y1)};
  }
};
Span OnSurface(cairo_surface_t* s, int x, int y, int w, int h) {
  return {std::max(0, -x), std::max(0, -y), std::min(w, cairo_image_surface_get_width(s) - x),
          std::min(h, cairo_image_surface_get_height(s) - y)};
}

std::uint32_t* PixelRow(cairo_surface_t* s, int y) {
  return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) +
                                          static_cast<size_t>(y) * cairo_image_surface_get_stride(s));
}

// A block of w x h pixels from `from` at (fx, fy) to `to` at (tx, ty), as far as both
// surfaces reach: in place of what was there, or over it (premultiplied alpha).
void CopyBlock(cairo_surface_t* from, int fx, int fy, cairo_surface_t* to, int tx, int ty, int w, int h, bool over) {
  const Span span = OnSurface(from, fx, fy, w, h).Within(OnSurface(to, tx, ty, w, h));
  if (span.Empty()) return;
  cairo_surface_flush(from);
  cairo_surface_flush(to);
  for (int y = span.y0; y < span.y1; ++y) {
    const std::uint32_t* in = PixelRow(from, fy + y) + fx;
    std::uint32_t* out = PixelRow(to, ty + y) + tx;
    for (int x = span.x0; x < span.x1; ++x) {
      const std::uint32_t p = in[x], a = p >> 24;
      if (!over || a == 255) {
        out[x] = p;
      } else if (a) {
        std::uint32_t blended = 0;
        for (int shift = 0; shift < 32; shift += 8)
          blended |= (((p >> shift) & 0xFF) + (((out[x] >> shift) & 0xFF) * (255 - a) + 127) / 255) << shift;
        out[x] = blended;
      }
    }
  }
  cairo_surface_mark_dirty_rectangle(to, tx + span.x0, ty + span.y0, span.x1 - span.x0, span.y1 - span.y0);
}

// A w x h block of a surface at (x, y) in one opaque colour.
void FillBlock(cairo_surface_t* to, int x, int y, int w, int h, COLORREF colour) {
  const Span span = OnSurface(to, x, y, w, h);
  if (span.Empty()) return;
  const std::uint32_t pixel = 0xFF000000u | (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
  cairo_surface_flush(to);
  for (int row = span.y0; row < span.y1; ++row) std::fill_n(PixelRow(to, y + row) + x + span.x0, span.x1 - span.x0, pixel);
  cairo_surface_mark_dirty_rectangle(to, x + span.x0, y + span.y0, span.x1 - span.x0, span.y1 - span.y0);
}

}  // namespace

// Everything the animation thread touches. `lock` guards the surfaces, the changed
// area and the origin against the painting thread; the flags and the index are read by
// both sides.
//
// The animation thread draws its frames with plain pixel copies, never with cairo's
// drawing: cairo hands the clips, patterns and contexts of its drawing from one thread to
// the next through pools of its own, under atomics ThreadSanitizer cannot see in a library
// it did not build, so a frame drawn with cairo here left memory that the UI thread's next
// drawing used without an order ThreadSanitizer knew of.
struct CPictureEx::Canvas {
  plat::Lock lock;
  cairo_surface_t* offscreen = nullptr;
  cairo_surface_t* saved = nullptr;  // the area under a frame with disposal 3
  // What of the surface changed since the window was last told, so that a frame repaints
  // only where it drew; and where the window shows the surface's (0, 0) (its paint
  // rectangle's corner, as the painting last took it).
  RECT changed{};
  POINT origin{};
  std::vector<PictureFrame> frames;
  bool hasBrush = false;  // no background brush unless one is given: fills draw nothing
  COLORREF brush = 0;
  std::atomic<bool> stop{false};
  std::atomic<bool> running{false};
  std::atomic<int> index{0};
  HWND window = nullptr;
  HANDLE stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);

  ~Canvas() {
    for (auto& f : frames) cairo_surface_destroy(f.picture);
    if (saved) cairo_surface_destroy(saved);
    if (offscreen) cairo_surface_destroy(offscreen);
    CloseHandle(stopEvent);
  }
  void Fill(int x, int y, int w, int h) {
    if (!hasBrush || !offscreen) return;
    FillBlock(offscreen, x, y, w, h, brush);
    Changed(x, y, w, h);
  }
  void Changed(int x, int y, int w, int h) {
    const RECT r{x, y, x + w, y + h};
    UnionRect(&changed, &changed, &r);
  }
  // The window's part that changed, in its coordinates; empty when none did.
  RECT TakeChanged() {
    std::lock_guard g(lock);
    RECT r = std::exchange(changed, RECT{});
    OffsetRect(&r, -origin.x, -origin.y);
    return r;
  }
  // Keeps what a frame with disposal 3 covers, for its disposal.
  void Save(const PictureFrame& f) {
    if (saved) cairo_surface_destroy(saved);
    saved = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, f.width), std::max(1, f.height));
    CopyBlock(offscreen, f.left, f.top, saved, 0, 0, f.width, f.height, false);
  }
  // Undoes what the frame at `i` asked for once its time is over.
  void Dispose(int i) {
    const PictureFrame& f = frames[static_cast<size_t>(i)];
    std::lock_guard g(lock);
    if (f.disposal == 2) Fill(f.left, f.top, f.width, f.height);
    if (f.disposal == 3 && saved) {
      CopyBlock(saved, 0, 0, offscreen, f.left, f.top, f.width, f.height, false);
      cairo_surface_destroy(saved);
      saved = nullptr;
      Changed(f.left, f.top, f.width, f.height);
    }
  }
  // A frame over the surface, at its place and in its own size.
  void DrawFrame(const PictureFrame& f) {
    if (f.width <= 0 || f.height <= 0) return;
    CopyBlock(f.picture, 0, 0, offscreen, f.left, f.top, f.width, f.height, true);
    Changed(f.left, f.top, f.width, f.height);
  }
  // Draws a picture at (x, y) stretched to w x h from its full extent (the UI thread's).
  void Draw(cairo_surface_t* picture, int x, int y, int w, int h) {
    int pw = cairo_image_surface_get_width(picture), ph = cairo_image_surface_get_height(picture);
    if (pw <= 0 || ph <= 0 || w <= 0 || h <= 0) return;
    cairo_t* cr = cairo_create(offscreen);
    cairo_translate(cr, x, y);
    cairo_scale(cr, static_cast<double>(w) / pw, static_cast<double>(h) / ph);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    Changed(x, y, w, h);
  }
};

BEGIN_MESSAGE_MAP(CPictureEx, CStatic)
  ON_WM_PAINT()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CPictureEx::CPictureEx() : m_canvas(std::make_shared<Canvas>()) {}

CPictureEx::~CPictureEx() { UnloadPicture(); }

DWORD CPictureEx::FrameDisplayMs(int delay) { return delay > 4 ? static_cast<DWORD>(delay) * 10 : 100; }

BOOL CPictureEx::LoadResourcePicture(UINT id, LPCWSTR type) {
  const auto* bytes = plat::ui::ResourceBytes(type, id);
  if (!bytes || bytes->empty()) return FALSE;
  return Load(bytes->data(), static_cast<DWORD>(bytes->size()), plat::gdi::DecodeOwnImage);
}

BOOL CPictureEx::LoadResourcePicture(LPCWSTR name, LPCWSTR type) {
  const auto* bytes = plat::ui::ResourceBytes(type, plat::ui::ResourceName(name));
  if (!bytes || bytes->empty()) return FALSE;
  return Load(bytes->data(), static_cast<DWORD>(bytes->size()), plat::gdi::DecodeOwnImage);
}

BOOL CPictureEx::LoadPicture(const BYTE* data, DWORD size) { return Load(data, size, plat::gdi::DecodeImage); }

BOOL CPictureEx::Load(const BYTE* data, DWORD size, Decoder decode) {
  UnloadPicture();
  if (!data || size == 0) return FALSE;
  if (size >= 3 && std::memcmp(data, "GIF", 3) == 0) return LoadGif(data, size, decode);
  m_still = decode(data, size);
  if (!m_still) return FALSE;
  // Pictures here carry no resolution of their own: 96 pixels per inch, so the size
  // through HIMETRIC and back is the pixel size.
  m_PictureSize = {cairo_image_surface_get_width(m_still), cairo_image_surface_get_height(m_still)};
  if (!CreateOffscreen()) {
    UnloadPicture();
    return FALSE;
  }
  return TRUE;
}

BOOL CPictureEx::LoadGif(const BYTE* data, DWORD size, Decoder decode) {
  m_bIsGIF = TRUE;
  std::size_t first = gif::FirstBlock(data, size);
  if (first == 0) {
    UnloadPicture();
    return FALSE;
  }
  m_PictureSize = {data[6] | (data[7] << 8), data[8] | (data[9] << 8)};
  std::vector<gif::Frame> spans;
  gif::Frame f;
  for (std::size_t at = first; gif::NextFrame(data, size, at, f); at = f.end) spans.push_back(f);
  if (spans.empty()) {
    UnloadPicture();
    return FALSE;
  }
  if (spans.size() == 1) {
    m_still = decode(data, size);
  } else {
    // Each frame becomes a GIF of its own: the header and global colour table, the
    // frame's blocks, the trailer.
    for (const gif::Frame& s : spans) {
      std::vector<BYTE> one(data, data + first);
      one.insert(one.end(), data + s.start, data + s.end);
      one.push_back(0x3B);
      cairo_surface_t* screen = decode(one.data(), one.size());
      if (!screen) continue;
      PictureFrame pf{nullptr, s.width, s.height, s.left, s.top, s.delay, s.disposal};
      // The decoder places the frame on the logical screen; keep the frame's own area,
      // which for a frame that covers the screen is the decoded picture itself.
      if (s.left == 0 && s.top == 0 && s.width == cairo_image_surface_get_width(screen) &&
          s.height == cairo_image_surface_get_height(screen)) {
        pf.picture = screen;
      } else {
        pf.picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, s.width), std::max(1, s.height));
        cairo_t* cr = cairo_create(pf.picture);
        cairo_set_source_surface(cr, screen, -s.left, -s.top);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(screen);
      }
      m_canvas->frames.push_back(pf);
    }
  }
  if (!m_still && m_canvas->frames.empty()) {
    UnloadPicture();
    return FALSE;
  }
  if (!CreateOffscreen()) {
    UnloadPicture();
    return FALSE;
  }
  return TRUE;
}

BOOL CPictureEx::CreateOffscreen() {
  if (m_PictureSize.cx <= 0 || m_PictureSize.cy <= 0) return FALSE;
  if (m_hWnd)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, m_PictureSize.cx, m_PictureSize.cy, SWP_NOMOVE | SWP_NOZORDER);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_PictureSize.cx, m_PictureSize.cy);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return FALSE;
  }
  COLORREF menu = GetSysColor(COLOR_MENU);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, GetRValue(menu) / 255.0, GetGValue(menu) / 255.0, GetBValue(menu) / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::lock_guard g(m_canvas->lock);
  m_canvas->offscreen = s;
  m_canvas->window = m_hWnd;
  m_bIsInitialized = TRUE;
  return TRUE;
}

BOOL CPictureEx::ShowPicture() {
  if (!m_bIsInitialized) return FALSE;
  Canvas& c = *m_canvas;
  if (m_bIsGIF && c.frames.size() > 1) {
    if (m_hThread) return FALSE;  // already playing
    c.window = m_hWnd;
    auto* hold = new std::shared_ptr<Canvas>(m_canvas);
    m_hThread = CreateThread(nullptr, 0, PictureThread, hold, CREATE_SUSPENDED, nullptr);
    if (!m_hThread) {
      delete hold;
      return FALSE;
    }
    SetThreadPriority(m_hThread, THREAD_PRIORITY_LOWEST);
    ResumeThread(m_hThread);
    return FALSE;
  }
  if (!m_still) return FALSE;
  {
    std::lock_guard g(c.lock);
    c.Draw(m_still, 0, 0, m_PictureSize.cx, m_PictureSize.cy);
  }
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
  return TRUE;
}

DWORD WINAPI CPictureEx::PictureThread(LPVOID param) {
  std::unique_ptr<std::shared_ptr<Canvas>> hold(static_cast<std::shared_ptr<Canvas>*>(param));
  RunAnimation(**hold);
  return 0;
}

void CPictureEx::RunAnimation(Canvas& c) {
  c.running = true;
  const int count = static_cast<int>(c.frames.size());
  c.Dispose(c.index);  // a stop may have left the current frame on the surface
  while (!c.stop) {
    const int i = c.index;
    const PictureFrame& f = c.frames[static_cast<size_t>(i)];
    {
      std::lock_guard g(c.lock);
      if (f.disposal == 3) c.Save(f);
      c.DrawFrame(f);
    }
    // Only where the frame and the last disposal drew; a window already gone just refuses.
    if (const RECT changed = c.TakeChanged(); !IsRectEmpty(&changed)) ::InvalidateRect(c.window, &changed, FALSE);
    if (c.stop) break;
    WaitForSingleObject(c.stopEvent, FrameDisplayMs(f.delay));
    if (c.stop) break;
    c.Dispose(i);
    if (i + 1 >= count) {
      c.index = 0;
      std::lock_guard g(c.lock);
      c.Fill(0, 0, cairo_image_surface_get_width(c.offscreen), cairo_image_surface_get_height(c.offscreen));
    } else {
      c.index = i + 1;
    }
  }
  c.running = false;
}

void CPictureEx::StopAnimation() {
  if (!m_hThread) return;
  // The thread keeps its own hold on the canvas and ends at its next look at the stop,
  // which the event makes at once: the UI thread does not wait for it. The control goes on
  // with a canvas of its own that shows the same frame and shares the frames' pictures.
  CloseHandle(std::exchange(m_hThread, nullptr));
  Canvas& c = *m_canvas;
  c.running = false;
  c.stop = true;
  SetEvent(c.stopEvent);
  auto next = std::make_shared<Canvas>();
  for (PictureFrame f : c.frames) {
    cairo_surface_reference(f.picture);
    next->frames.push_back(f);
  }
  next->hasBrush = c.hasBrush;
  next->brush = c.brush;
  next->window = c.window;
  next->index = c.index.load();
  {
    std::lock_guard g(c.lock);
    next->origin = c.origin;
    next->offscreen = plat::gdi::CopyImageSurface(c.offscreen);
    next->saved = plat::gdi::CopyImageSurface(c.saved);
  }
  m_canvas = std::move(next);
}

void CPictureEx::UnloadPicture() {
  StopAnimation();
  if (m_still) cairo_surface_destroy(m_still);
  m_still = nullptr;
  m_canvas = std::make_shared<Canvas>();
  m_PictureSize = {};
  m_bIsGIF = FALSE;
  m_bIsInitialized = FALSE;
}

BOOL CPictureEx::IsPlaying() const { return m_canvas->running ? TRUE : FALSE; }
int CPictureEx::GetFrameCount() const { return static_cast<int>(m_canvas->frames.size()); }
int CPictureEx::GetCurrentFrame() const { return m_canvas->index; }

PictureFrame CPictureEx::GetFrame(int index) const {
  if (index < 0 || index >= GetFrameCount()) return {};
  PictureFrame f = m_canvas->frames[static_cast<size_t>(index)];
  f.picture = nullptr;
  return f;
}

void CPictureEx::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  Canvas& c = *m_canvas;
  {
    std::lock_guard g(c.lock);
    const bool cropped = m_PaintRect.right - m_PaintRect.left > 0;
    c.origin = cropped ? POINT{m_PaintRect.left, m_PaintRect.top} : POINT{};
    if (m_bIsInitialized && c.offscreen) {
      HBITMAP bitmap = plat::gdi::BitmapFromSurface(c.offscreen);
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, bitmap);
      if (cropped)
        BitBlt(dc, 0, 0, m_PaintRect.right - m_PaintRect.left, m_PaintRect.bottom - m_PaintRect.top, mem,
               m_PaintRect.left, m_PaintRect.top, SRCCOPY);
      else
        BitBlt(dc, 0, 0, m_PictureSize.cx, m_PictureSize.cy, mem, 0, 0, SRCCOPY);
      SelectObject(mem, old);
      DeleteDC(mem);
      DeleteObject(bitmap);
    }
  }
  ::EndPaint(m_hWnd, &ps);
}

void CPictureEx::OnDestroy() {
  StopAnimation();
  CStatic::OnDestroy();
}
