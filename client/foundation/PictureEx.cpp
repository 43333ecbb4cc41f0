#include "PictureEx.h"

#include <cstring>
#include <string>
#include <utility>

#include "GifBlocks.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/gdi/PictureCache.h"

// Everything the animation thread touches. `lock` guards the surfaces, the changed
// area and the origin against the painting thread; the flags and the index are read by
// both sides.
struct CPictureEx::Canvas {
  std::mutex lock;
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
    cairo_t* cr = cairo_create(offscreen);
    cairo_set_source_rgb(cr, GetRValue(brush) / 255.0, GetGValue(brush) / 255.0, GetBValue(brush) / 255.0);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_destroy(cr);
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
  // Undoes what the frame at `i` asked for once its time is over.
  void Dispose(int i) {
    const PictureFrame& f = frames[static_cast<size_t>(i)];
    std::lock_guard g(lock);
    if (f.disposal == 2) Fill(f.left, f.top, f.width, f.height);
    if (f.disposal == 3 && saved) {
      cairo_t* cr = cairo_create(offscreen);
      cairo_set_source_surface(cr, saved, f.left, f.top);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_rectangle(cr, f.left, f.top, f.width, f.height);
      cairo_fill(cr);
      cairo_destroy(cr);
      cairo_surface_destroy(saved);
      saved = nullptr;
      Changed(f.left, f.top, f.width, f.height);
    }
  }
  // Draws a picture at (x, y) stretched to w x h from its full extent.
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
      if (f.disposal == 3) {
        if (c.saved) cairo_surface_destroy(c.saved);
        c.saved = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, f.width), std::max(1, f.height));
        cairo_t* cr = cairo_create(c.saved);
        cairo_set_source_surface(cr, c.offscreen, -f.left, -f.top);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
      }
      c.Draw(f.picture, f.left, f.top, f.width, f.height);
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
  // The wait serves messages sent to this thread, and their handlers may stop or load this
  // control again: this stop keeps its own thread handle and hold on the canvas.
  const HANDLE thread = std::exchange(m_hThread, nullptr);
  const std::shared_ptr<Canvas> canvas = m_canvas;
  Canvas& c = *canvas;
  c.running = false;
  c.stop = true;
  SetEvent(c.stopEvent);
  const DWORD waited = WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
  if (waited != WAIT_OBJECT_0) {
    // The thread keeps its own hold on the canvas and ends on the stop flag; the
    // control starts over with an empty one rather than share it further.
    if (m_canvas == canvas) {
      m_canvas = std::make_shared<Canvas>();
      m_bIsInitialized = FALSE;
    }
    return;
  }
  ResetEvent(c.stopEvent);
  c.stop = false;
}

void CPictureEx::UnloadPicture() {
  // A handler run by the stop's wait may have started another animation.
  do StopAnimation();
  while (m_hThread);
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
