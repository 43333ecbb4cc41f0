// The tooltip control: tools (a window or a rectangle of it with a text); while
// active, relayed mouse moves over a tool show its tip after a short pause.
#include <algorithm>

#include "platform/ui/ControlLook.h"
#include "platform/ui/Controls.h"

namespace plat::ui {
namespace {

constexpr UINT_PTR kShowTimer = 1;

// `hwnd` and `id` together name a tool. With TTF_IDISHWND the id is itself the handle of the
// window the tool covers, and `rect` is not consulted.
struct Tool {
  HWND hwnd;
  UINT_PTR id;
  UINT flags;
  RECT rect;
  std::wstring text;
};

// `pending` is an index into `tools`, with -1 for none. It keeps its value once the tip is up, so
// further moves over the same tool neither hide the tip nor restart the pause.
struct TipState : ControlState {
  std::vector<Tool> tools;
  bool active = true;
  int maxWidth = -1;
  int pending = -1;  // tool under the mouse, waiting for the pause
  POINT at{};
};

bool Over(const Tool& t, const MSG& m) {
  if (t.flags & TTF_IDISHWND) return reinterpret_cast<HWND>(t.id) == m.hwnd;
  if (t.hwnd != m.hwnd) return false;
  // The mouse message carries client coordinates, so `rect` is compared in those of the tool's
  // window.
  POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
  return PtInRect(&t.rect, p);
}

Tool FromInfo(const TTTOOLINFOW& ti) {
  Tool t{ti.hwnd, ti.uId, ti.uFlags, ti.rect, L""};
  // The text pointer may instead hold a resource number; a string that cannot be found leaves the
  // text empty. Either way the tool keeps its own copy.
  if (ti.lpszText && !IS_INTRESOURCE(ti.lpszText)) t.text = ti.lpszText;
  else if (ti.lpszText) t.text = ResourceString(static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(ti.lpszText))).value_or(L"");
  return t;
}

}  // namespace

LRESULT TooltipProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto s = StateOf<TipState>(h);
  if (!s) return 0;
  auto find = [&](const TTTOOLINFOW* ti) {
    return std::find_if(s->tools.begin(), s->tools.end(), [&](const Tool& t) { return t.hwnd == ti->hwnd && t.id == ti->uId; });
  };
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT r;
      GetClientRect(h, &r);
      FillRect(dc, &r, GetSysColorBrush(COLOR_INFOBK));
      FrameRect(dc, &r, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      InflateRect(&r, -3, -2);
      HGDIOBJ old = SelectObject(dc, DefaultControlFont());
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
      std::wstring text = TextOf(h);
      DrawTextW(dc, text.c_str(), -1, &r, DT_WORDBREAK | DT_NOPREFIX);
      SelectObject(dc, old);
      EndPaint(h, &ps);
      return 0;
    }
    // The mouse passes through the tip, so it does not come between the pointer and the tool.
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_TIMER:
      if (wp == kShowTimer) {
        // Timers repeat until killed, and one showing per pause is enough.
        KillTimer(h, kShowTimer);
        // The tool may have been left, or the control switched off, since the timer was set.
        if (s->pending < 0 || !s->active || s->pending >= static_cast<int>(s->tools.size())) return 0;
        const Tool& t = s->tools[static_cast<size_t>(s->pending)];
        HDC dc = GetDC(h);
        HGDIOBJ old = SelectObject(dc, DefaultControlFont());
        RECT box{0, 0, s->maxWidth > 0 ? s->maxWidth : 400, 0};
        // Only measures: the text is wrapped at the box width, and the box comes back with the
        // size it needs. The window adds a little to that for the border and the inset in
        // WM_PAINT.
        DrawTextW(dc, t.text.c_str(), -1, &box, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(h, dc);
        // The text goes into the window itself, where WM_PAINT reads it through TextOf.
        SetWindowTextW(h, t.text.c_str());
        SetWindowPos(h, HWND_TOPMOST, s->at.x + 12, s->at.y + 20, box.right + 8, box.bottom + 6, SWP_NOACTIVATE | SWP_SHOWWINDOW);
      }
      return 0;
    case TTM_ACTIVATE:
      s->active = wp != 0;
      if (!s->active) ShowWindow(h, SW_HIDE);
      return 0;
    case TTM_SETMAXTIPWIDTH: return std::exchange(s->maxWidth, static_cast<int>(lp));
    case TTM_GETMAXTIPWIDTH: return s->maxWidth;
    case TTM_SETDELAYTIME: return 0;
    case TTM_ADDTOOLW: {
      auto* ti = reinterpret_cast<const TTTOOLINFOW*>(lp);
      if (!ti) return FALSE;
      s->tools.push_back(FromInfo(*ti));
      return TRUE;
    }
    case TTM_DELTOOLW: {
      auto* ti = reinterpret_cast<const TTTOOLINFOW*>(lp);
      if (ti) {
        auto it = find(ti);
        if (it != s->tools.end()) s->tools.erase(it);
      }
      // Removing a tool shifts those behind it, so a kept index could point to another tool.
      s->pending = -1;
      return 0;
    }
    case TTM_UPDATETIPTEXTW: {
      auto* ti = reinterpret_cast<const TTTOOLINFOW*>(lp);
      if (!ti) return 0;
      auto it = find(ti);
      if (it != s->tools.end()) it->text = FromInfo(*ti).text;
      return 0;
    }
    case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(s->tools.size());
    case TTM_POP:
      ShowWindow(h, SW_HIDE);
      s->pending = -1;
      return 0;
    case TTM_RELAYEVENT: {
      auto* m = reinterpret_cast<const MSG*>(lp);
      if (!m || !s->active) return 0;
      if (m->message == WM_MOUSEMOVE) {
        int hit = -1;
        // The search does not stop at the first match: where tools overlap, the one added last
        // wins.
        for (size_t i = 0; i < s->tools.size(); ++i)
          if (Over(s->tools[i], *m)) hit = static_cast<int>(i);
        // Only a change of tool counts. Leaving for no tool sets -1, which makes a timer still
        // running do nothing; a new tool sets the same timer again and so restarts the pause.
        if (hit != s->pending) {
          ShowWindow(h, SW_HIDE);
          s->pending = hit;
          if (hit >= 0) {
            s->at = m->pt;
            SetTimer(h, kShowTimer, 500, nullptr);
          }
        }
      } else if (m->message == WM_LBUTTONDOWN || m->message == WM_RBUTTONDOWN || m->message == WM_MOUSELEAVE) {
        ShowWindow(h, SW_HIDE);
        KillTimer(h, kShowTimer);
        // With no tool pending, the next move over the same tool starts a new pause.
        s->pending = -1;
      }
      return 0;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace plat::ui
