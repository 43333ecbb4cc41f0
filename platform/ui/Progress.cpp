// The progress bar: a range, a position and a step, drawn as a filled bar.
#include <algorithm>

#include "platform/ui/Controls.h"

namespace plat::ui {
namespace {

// CLR_DEFAULT stands for a system colour looked up at each painting, so no fixed colour is stored
// for it.
struct ProgressState : ControlState {
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = 10;
  COLORREF bar = CLR_DEFAULT;
  COLORREF background = CLR_DEFAULT;
};

// Each change of position comes through here and is held within the range. The limits are sorted
// first because std::clamp needs low <= high, which a caller's range may not keep.
int SetPos(HWND h, ProgressState& s, int pos) {
  int old = s.pos;
  s.pos = std::clamp(pos, std::min(s.low, s.high), std::max(s.low, s.high));
  if (s.pos != old) InvalidateRect(h, nullptr, FALSE);
  return old;
}

}  // namespace

LRESULT ProgressProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto s = StateOf<ProgressState>(h);
  if (!s) return 0;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT r;
      GetClientRect(h, &r);
      FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
      InflateRect(&r, -1, -1);
      HBRUSH back = CreateSolidBrush(s->background == CLR_DEFAULT ? GetSysColor(COLOR_BTNFACE) : s->background);
      FillRect(dc, &r, back);
      DeleteObject(back);
      int range = s->high - s->low;
      if (range > 0) {
        // Widened to 64 bits before multiplying, so large ranges do not overflow. 198 pixels at
        // position 25 of 0..100 fill 198 * 25 / 100 = 49. An empty or reversed range shows
        // background only.
        long long width = static_cast<long long>(r.right - r.left) * (s->pos - s->low) / range;
        RECT filled{r.left, r.top, r.left + static_cast<LONG>(width), r.bottom};
        HBRUSH bar = CreateSolidBrush(s->bar == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : s->bar);
        FillRect(dc, &filled, bar);
        DeleteObject(bar);
      }
      EndPaint(h, &ps);
      return 0;
    }
    // WM_PAINT covers the whole client area, so erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      // Each limit is cut to 16 bits here: 0..100 packs as 0x00640000.
      LRESULT old = MAKELRESULT(s->low, s->high);
      if (msg == PBM_SETRANGE) {
        // The cast to short keeps the sign: the word 0xFFF6 means -10.
        s->low = static_cast<short>(LOWORD(lp));
        s->high = static_cast<short>(HIWORD(lp));
      } else {
        s->low = static_cast<int>(wp);
        s->high = static_cast<int>(lp);
      }
      SetPos(h, *s, s->pos);
      // SetPos repaints only when the position moved, but the same position fills a different
      // share of a new range.
      InvalidateRect(h, nullptr, FALSE);
      return old;
    }
    case PBM_GETRANGE:
      if (lp) *reinterpret_cast<PBRANGE*>(lp) = {s->low, s->high};
      return wp ? s->low : s->high;
    case PBM_SETPOS: return SetPos(h, *s, static_cast<int>(wp));
    case PBM_GETPOS: return s->pos;
    case PBM_DELTAPOS: return SetPos(h, *s, s->pos + static_cast<int>(wp));
    case PBM_SETSTEP: return std::exchange(s->step, static_cast<int>(wp));
    case PBM_STEPIT: {
      int next = s->pos + s->step;
      // Stepping past the end starts again from the beginning.
      if (next > s->high) next = s->low + (next - s->high);
      // From 95 with step 10, 105 wraps to 5; landing exactly on 100 stays there. A negative step
      // stops at the low end through the clamp.
      return SetPos(h, *s, next);
    }
    case PBM_SETBARCOLOR: {
      COLORREF old = std::exchange(s->bar, static_cast<COLORREF>(lp));
      InvalidateRect(h, nullptr, FALSE);
      return old;
    }
    case PBM_SETBKCOLOR: {
      COLORREF old = std::exchange(s->background, static_cast<COLORREF>(lp));
      InvalidateRect(h, nullptr, FALSE);
      return old;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace plat::ui
