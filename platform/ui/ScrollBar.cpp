// The standard scroll bars of a window: their values, their place in the window's frame
// beside the client area, their drawing, and the mouse loop of a press on one. A press
// on an arrow scrolls a line, on the track a page, and the thumb follows the pointer
// (SB_THUMBTRACK while it moves, SB_THUMBPOSITION where it is let go).
#include <algorithm>

#include "platform/ui/ControlLook.h"
#include "platform/ui/Window.h"

namespace plat::ui {
namespace {

// Least thumb length in pixels. A track shorter than this leaves the bar disabled, so the clamp of
// the thumb between this and the track length has its bounds in order.
constexpr int kMinThumb = 8;

bool IsStandardBar(int bar) { return bar == SB_HORZ || bar == SB_VERT; }
DWORD StyleBit(int bar) { return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL; }

// The highest position: the last page ends at the maximum.
int Limit(const ScrollBarState& s) { return std::max(s.min, s.max - std::max<int>(static_cast<int>(s.page) - 1, 0)); }

// Brings a state back into order after a change of any field. The steps build on each other: the
// range bounds the page, and both together bound the position.
void Clamp(ScrollBarState& s) {
  if (s.max < s.min) s.max = s.min;
  // A page covers at most the whole range: with 0..99 a page of 200 becomes 100, and Limit then
  // leaves 0 as the only position.
  s.page = std::min<UINT>(s.page, static_cast<UINT>(s.max - s.min + 1));
  s.pos = std::clamp(s.pos, s.min, Limit(s));
}

// The range needs a bar when it holds more than one page.
bool Needed(const ScrollBarState& s) {
  // A page of 0 stands for no page size, so any range of more than one position counts. Otherwise
  // 0..99 needs a bar with a page of 99 but not with a page of 100.
  return s.page == 0 ? s.max > s.min : s.max - s.min + 1 > static_cast<int>(s.page);
}

// A bar in window coordinates: its arrows, its track and its thumb.
struct Geometry {
  bool shown = false;
  bool enabled = false;
  bool vertical = true;
  RECT area{}, back{}, forward{}, track{}, thumb{};
};

// Along the bar: the coordinate that grows with the position.
int Along(const RECT& r, bool vertical, bool start) {
  return vertical ? (start ? r.top : r.bottom) : (start ? r.left : r.right);
}

// Takes the position from the caller, so a drag can be laid out before the state holds its result.
// It does not lock: the overload below holds UiLock around it.
Geometry GeometryOf(const Window& w, int bar, int position) {
  Geometry g;
  g.vertical = bar == SB_VERT;
  g.shown = (FrameScrollStyle(w) & StyleBit(bar)) != 0;
  if (!g.shown) return g;
  const ScrollBarState& s = w.scroll[bar];
  const int thick = GetSystemMetrics(g.vertical ? SM_CXVSCROLL : SM_CYHSCROLL);
  const RECT& c = w.client;
  // The bar lies just outside the client rectangle and is only as long as the client side, so with
  // two bars the corner between them belongs to neither.
  g.area = g.vertical ? RECT{c.right, c.top, c.right + thick, c.bottom} : RECT{c.left, c.bottom, c.right, c.bottom + thick};
  const int length = g.vertical ? g.area.bottom - g.area.top : g.area.right - g.area.left;
  // On a short bar the arrows share the length instead of overlapping: 20 pixels with a thickness
  // of 17 give two arrows of 10 and no track.
  const int arrow = std::min(thick, length / 2);
  const int start = Along(g.area, g.vertical, true), end = Along(g.area, g.vertical, false);
  auto span = [&](int from, int to) {
    return g.vertical ? RECT{g.area.left, from, g.area.right, to} : RECT{from, g.area.top, to, g.area.bottom};
  };
  g.back = span(start, start + arrow);
  g.forward = span(end - arrow, end);
  g.track = span(start + arrow, end - arrow);
  const int trackLength = std::max(0, length - 2 * arrow);
  g.enabled = Needed(s) && trackLength >= kMinThumb;
  if (!g.enabled) return g;
  const int range = s.max - s.min + 1;
  // The thumb takes the share of the track that the page has of the range: a page of 10 in 0..99
  // on a track of 200 gives 20 pixels. The product needs 64 bits, as a large range would overflow
  // an int.
  int thumb = s.page ? static_cast<int>(static_cast<long long>(trackLength) * static_cast<int>(s.page) / range) : thick;
  thumb = std::clamp(thumb, kMinThumb, trackLength);
  const int steps = Limit(s) - s.min;
  // The free part of the track is spread over the steps. In that example 180 free pixels cover 90
  // steps, so position 45 puts the thumb at 90 and position 90 at 180, where it touches the end.
  const int offset = steps > 0 ? static_cast<int>(static_cast<long long>(trackLength - thumb) * (position - s.min) / steps) : 0;
  g.thumb = span(start + arrow + offset, start + arrow + offset + thumb);
  return g;
}

// During a drag the thumb is placed by trackPos, not pos, so it follows the pointer even while the
// owner has not set a new position.
Geometry GeometryOf(HWND hwnd, int bar) {
  auto w = Lookup(hwnd);
  if (!w) return {};
  Guard g(UiLock());
  const ScrollBarState& s = w->scroll[bar];
  return GeometryOf(*w, bar, s.tracking ? s.trackPos : s.pos);
}

// The frame of a window is drawn again at its next paint.
void InvalidateFrame(HWND hwnd) {
  auto w = Lookup(hwnd);
  if (!w) return;
  Guard g(UiLock());
  w->ncPaint = true;
  if (auto q = QueueOf(w->threadId)) q->cv.notify_all();
}

void DrawArrow(HDC dc, const RECT& box, bool vertical, bool forward, bool enabled) {
  DrawButtonFace(dc, box, false, false);
  HBRUSH ink = GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  // A small triangle pointing along the bar, one line of pixels per step.
  for (int i = 0; i < 4; ++i) {
    // Half the width of the line: forward runs 3, 2, 1, 0 and ends in the tip, back runs the other
    // way.
    const int half = forward ? 3 - i : i;
    RECT line = vertical ? RECT{cx - half, cy - 2 + i, cx + half + 1, cy - 1 + i}
                         : RECT{cx - 2 + i, cy - half, cx - 1 + i, cy + half + 1};
    FillRect(dc, &line, ink);
  }
}

void PaintBar(HDC dc, const Geometry& g) {
  if (!g.shown) return;
  HBRUSH trough = CreateSolidBrush(RGB(240, 240, 240));
  FillRect(dc, &g.area, trough);
  DeleteObject(trough);
  DrawArrow(dc, g.back, g.vertical, false, g.enabled);
  DrawArrow(dc, g.forward, g.vertical, true, g.enabled);
  if (g.enabled) DrawButtonFace(dc, g.thumb, false, false);
}

// The message has room for 16 bits of position: 70000 arrives as 4464. During a drag GetScrollInfo
// with SIF_TRACKPOS gives the full value. Call this without UiLock held, since the window
// procedure runs inside the call and may come back to these functions.
void SendScroll(HWND hwnd, int bar, UINT code, int pos) {
  SendMessageW(hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)), 0);
}

// The position whose thumb starts at `thumbStart` along the track.
int PositionAt(HWND hwnd, int bar, const Geometry& g, int thumbStart) {
  auto w = Lookup(hwnd);
  if (!w) return 0;
  Guard lock(UiLock());
  const ScrollBarState& s = w->scroll[bar];
  const int trackStart = Along(g.track, g.vertical, true);
  const int free = (Along(g.track, g.vertical, false) - trackStart) - (Along(g.thumb, g.vertical, false) - Along(g.thumb, g.vertical, true));
  const int steps = Limit(s) - s.min;
  // With no free track or no steps only the lowest position is left, and `free` would be a zero
  // divisor below.
  if (free <= 0 || steps <= 0) return s.min;
  // A pointer past either end holds the thumb at that end. With 180 free pixels and 90 steps,
  // offset 91 gives (8190 + 90) / 180 = 46.
  const int offset = std::clamp(thumbStart - trackStart, 0, free);
  // Rounded to the nearest position, so the thumb stays where the pointer left it.
  return s.min + static_cast<int>((static_cast<long long>(offset) * steps + free / 2) / free);
}

void SetTracking(HWND hwnd, int bar, bool tracking, int pos) {
  auto w = Lookup(hwnd);
  if (!w) return;
  {
    Guard g(UiLock());
    w->scroll[bar].tracking = tracking;
    w->scroll[bar].trackPos = pos;
  }
  InvalidateFrame(hwnd);
}

}  // namespace

// A control can turn its frame bars off whatever its style bits say; layout, drawing and presses
// all follow, as they go by this value.
DWORD FrameScrollStyle(const Window& w) {
  if (w.control && !w.control->FrameScrollBars()) return 0;
  return w.style & (WS_VSCROLL | WS_HSCROLL);
}

void PaintScrollBars(HWND hwnd, HDC windowDc) {
  auto w = Lookup(hwnd);
  if (!w) return;
  Geometry vertical = GeometryOf(hwnd, SB_VERT), horizontal = GeometryOf(hwnd, SB_HORZ);
  PaintBar(windowDc, vertical);
  PaintBar(windowDc, horizontal);
  if (vertical.shown && horizontal.shown) {
    RECT corner{vertical.area.left, horizontal.area.top, vertical.area.right, horizontal.area.bottom};
    FillRect(windowDc, &corner, GetSysColorBrush(COLOR_BTNFACE));
  }
}

void TrackScrollBar(HWND hwnd, UINT hit, POINT screen) {
  const int bar = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
  // The layout is taken once, at the press, and serves the whole drag, so pointer positions are
  // measured against a thumb that does not move.
  const Geometry g = GeometryOf(hwnd, bar);
  if (!g.enabled) return;
  RECT wr;
  GetWindowRect(hwnd, &wr);
  const POINT p{screen.x - wr.left, screen.y - wr.top};
  const int at = g.vertical ? p.y : p.x;
  const bool onThumb = PtInRect(&g.thumb, p);
  int code = SB_ENDSCROLL;
  // The codes for up and down have the same values as those for left and right, so one set serves
  // both bars.
  if (PtInRect(&g.back, p)) code = SB_LINEUP;
  else if (PtInRect(&g.forward, p)) code = SB_LINEDOWN;
  else if (!onThumb && PtInRect(&g.track, p)) code = at < Along(g.thumb, g.vertical, true) ? SB_PAGEUP : SB_PAGEDOWN;
  else if (!onThumb) return;
  if (!onThumb) SendScroll(hwnd, bar, static_cast<UINT>(code), 0);

  // How far into the thumb the press fell. Kept through the drag so the thumb does not jump to the
  // pointer: pressed at 47 on a thumb starting at 40, grab is 7, and a pointer at 60 puts the
  // start at 53.
  const int grab = at - Along(g.thumb, g.vertical, true);
  int position = GetScrollPos(hwnd, bar);
  if (onThumb) SetTracking(hwnd, bar, true, position);
  RunMouseLoop(hwnd, [&](const MSG& m) {
    if (m.message != WM_MOUSEMOVE && m.message != WM_LBUTTONUP) return MouseLoopStep::Dispatch;
    if (onThumb) {
      const int now = (g.vertical ? m.pt.y - wr.top : m.pt.x - wr.left) - grab;
      const int next = PositionAt(hwnd, bar, g, now);
      // A move within the same position sends nothing, but the release reports even when nothing
      // moved.
      if (next != position || m.message == WM_LBUTTONUP) {
        position = next;
        SetTracking(hwnd, bar, m.message != WM_LBUTTONUP, position);
        SendScroll(hwnd, bar, m.message == WM_LBUTTONUP ? SB_THUMBPOSITION : SB_THUMBTRACK, position);
      }
    }
    return m.message == WM_LBUTTONUP ? MouseLoopStep::End : MouseLoopStep::Handled;
  });
  // A scroll handler may have destroyed the window during the loop.
  if (IsWindow(hwnd)) {
    if (onThumb) SetTracking(hwnd, bar, false, position);
    SendScroll(hwnd, bar, SB_ENDSCROLL, 0);
  }
}

}  // namespace plat::ui

using namespace plat::ui;

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  auto w = Lookup(hwnd);
  if (!w || bar == SB_CTL) return FALSE;
  DWORD bits = bar == SB_BOTH ? (WS_VSCROLL | WS_HSCROLL) : StyleBit(bar);
  DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  DWORD wanted = show ? (style | bits) : (style & ~bits);
  // Stops here when the bar already is as wanted. A size handler that sets the scroll range again,
  // set off by the SetWindowPos below, thus ends instead of going round.
  if (wanted == style) return TRUE;
  SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(wanted));
  // The client area gives up or takes back the bar's strip.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  auto w = Lookup(hwnd);
  if (!w || !info || !IsStandardBar(bar)) return 0;
  int pos;
  bool needed;
  {
    // The lock covers the state only. ShowScrollBar below can send messages to the window, so it
    // runs after the lock is released.
    Guard g(UiLock());
    ScrollBarState& s = w->scroll[bar];
    if (info->fMask & SIF_RANGE) s.min = info->nMin, s.max = info->nMax;
    if (info->fMask & SIF_PAGE) s.page = info->nPage;
    if (info->fMask & SIF_POS) s.pos = info->nPos;
    // A new range or page can move the position too: 0..99 at 90 with a page of 10 goes to 70 when
    // the page becomes 30.
    Clamp(s);
    pos = s.pos;
    // With SIF_DISABLENOSCROLL a bar that is not needed stays in place, and GeometryOf lays it out
    // as disabled.
    needed = Needed(s) || (info->fMask & SIF_DISABLENOSCROLL);
  }
  // A standard bar shows while its range holds more than a page.
  if (info->fMask & (SIF_RANGE | SIF_PAGE)) ShowScrollBar(hwnd, bar, needed);
  if (redraw) InvalidateFrame(hwnd);
  return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  auto w = Lookup(hwnd);
  if (!w || !info || !IsStandardBar(bar)) return FALSE;
  Guard g(UiLock());
  const ScrollBarState& s = w->scroll[bar];
  if (info->fMask & SIF_RANGE) info->nMin = s.min, info->nMax = s.max;
  if (info->fMask & SIF_PAGE) info->nPage = s.page;
  if (info->fMask & SIF_POS) info->nPos = s.pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s.tracking ? s.trackPos : s.pos;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  const int old = GetScrollPos(hwnd, bar);
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
  SCROLLINFO si{sizeof si, SIF_RANGE, min, max, 0, 0, 0};
  // The window and bar are checked here because SetScrollInfo returns a position, and its 0 can
  // mean failure or position 0.
  return Lookup(hwnd) && IsStandardBar(bar) ? (SetScrollInfo(hwnd, bar, &si, redraw), TRUE) : FALSE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max) {
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(hwnd, bar, &si)) return FALSE;
  if (min) *min = si.nMin;
  if (max) *max = si.nMax;
  return TRUE;
}
