/*
 * Lets tests act on the program's own windows and see the result. Mouse and key calls build
 * InputEvent records and pass them to QueueInput, so a test calls WaitIdle before it looks at what
 * they caused. Finders walk the top-level list or the child chain, while Snapshot holds one
 * composed picture to read pixels from. The timed waits take their deadlines from GuardEnd, and
 * window texts and queue counters are read under UiLock.
 */
#include "platform/ui/Automation.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/ui/Clipboard.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Window.h"
#include "platform/win/Clock.h"

namespace plat::ui::automation {
namespace {

// How long a test waits for the program: the wall clock, never shorter than the program
// time named, and going on while the program clock is held (see Clock.h).
std::chrono::steady_clock::time_point GuardEnd(int timeoutMs) {
  // Negative time-outs count as zero, and the longer of the two spans wins: for 1000 ms, a scaled
  // span of 3 s gives 3 s, one of 0.2 s still gives 1 s.
  const std::chrono::nanoseconds real = std::chrono::milliseconds(std::max(timeoutMs, 0));
  return std::chrono::steady_clock::now() + std::max(real, plat::ScaledDuration(timeoutMs));
}

// Polls `done`; used for conditions no queue announces.
template <class F>
bool Poll(int timeoutMs, F done) {
  const auto end = GuardEnd(timeoutMs);
  for (;;) {
    // Tested before the clock, so a time-out of 0 still gets one try and a change during the last
    // sleep is noticed.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Inject(HWND hwnd, InputEvent ev) { QueueInput(hwnd, ev); }

POINT ToScreen(HWND hwnd, POINT client) {
  ClientToScreen(hwnd, &client);
  return client;
}

POINT Centre(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  // A client rectangle starts at (0, 0), so right and bottom are its size: 101 by 21 gives (50,
  // 10).
  return {r.right / 2, r.bottom / 2};
}

void Mouse(HWND hwnd, UINT msg, POINT client, WPARAM key = 0) {
  // Mouse events carry a screen point and a null window; the key events below name their window in
  // that last field.
  Inject(hwnd, InputEvent{msg, ToScreen(hwnd, client), key, 0, nullptr});
}

}  // namespace

// Only this program's windows: test programs run side by side share titles and may
// share the folder where windows are published to other processes.
HWND FindTopLevel(const std::wstring& title) {
  for (HWND h : TopLevelWindows()) {
    auto w = Lookup(h);
    // The list was taken earlier, so a window in it may have gone since.
    if (!w) continue;
    Guard g(UiLock());
    // A window being destroyed is skipped even if its title matches, or a test would be handed a
    // handle about to vanish.
    if (!w->destroying && w->text == title) return h;
  }
  return nullptr;
}

HWND WaitForWindow(const std::wstring& title, int timeoutMs) {
  HWND found = nullptr;
  // Each try overwrites `found`, so a time-out leaves it null.
  Poll(timeoutMs, [&] { return (found = FindTopLevel(title)) != nullptr; });
  return found;
}

HWND WaitForWindowGone(HWND hwnd, int timeoutMs) {
  Poll(timeoutMs, [&] { return !IsWindow(hwnd); });
  // Asked afresh instead of using Poll's answer, so a window that goes just after the last try
  // counts as gone.
  return IsWindow(hwnd) ? hwnd : nullptr;
}

HWND FindControl(HWND parent, int id) {
  // Depth first: a child's whole subtree comes before its next sibling, which decides who wins
  // when an id occurs twice. The parent itself is not tested.
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (GetDlgCtrlID(c) == id) return c;
    if (HWND d = FindControl(c, id)) return d;
  }
  return nullptr;
}

HWND FindControlByText(HWND parent, const std::wstring& text) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    // The match is exact, and an empty `text` finds the first control without one.
    if (Text(c) == text) return c;
    if (HWND d = FindControlByText(c, text)) return d;
  }
  return nullptr;
}

std::wstring Text(HWND hwnd) {
  auto w = Lookup(hwnd);
  if (!w) return L"";
  Guard g(UiLock());
  return w->text;
}

// WaitIdle of the window's queue alone.
static bool WaitQueueIdle(HWND hwnd, int timeoutMs) {
  auto w = Lookup(hwnd);
  if (!w) return false;
  // The window's own thread cannot sleep until it has handled its own queue, so it empties the
  // queue here.
  if (w->threadId == GetCurrentThreadId()) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      HWND root = m.hwnd ? RootOf(m.hwnd) : nullptr;
      // Dialogs get first look at their messages, so keys such as Tab move the focus instead of
      // reaching the control as plain input.
      if (root && Lookup(root) && Lookup(root)->isDialog && IsDialogMessageW(root, &m)) continue;
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    return true;
  }
  auto q = QueueOf(w->threadId);
  if (!q) return false;
  std::unique_lock lock(UiLock());
  // The number is drawn and the marker queued under one lock, so markers stand in number order.
  // With postedSeq at 4 this one is 5, and handledSeq reaching 5 means that the messages posted
  // ahead of it are done. The idle count must pass its base as well, because handling the marker
  // alone does not show that the thread came to rest.
  std::uint64_t seq = ++q->postedSeq;
  q->posted.push_back(MSG{nullptr, kInternalSync, static_cast<WPARAM>(seq), 0, 0, {}, 0});
  WakeThread(*q);
  const auto deadline = GuardEnd(timeoutMs);
  while (!(q->handledSeq >= seq && q->idleCount > q->syncIdleBase)) {
    // A dead queue will not raise its counters again, so waiting on would only use up the time.
    if (q->dead) return false;
    if (q->cv.wait_until(lock, deadline) == std::cv_status::timeout) return false;
  }
  return true;
}

bool WaitIdle(HWND hwnd, int timeoutMs) {
  // A paste's text comes from a thread of its own, as a message: idle once no paste was
  // under way as the queue's wait began and none was asked during it, so that every paste's
  // message came before the wait's own.
  const auto end = GuardEnd(timeoutMs);
  for (;;) {
    // Both values must be read before the queue wait. If the count goes from 3 to 4 during it,
    // handling the queue asked for a new paste, and another round is needed.
    const std::uint64_t asked = clipboard::PastesAsked();
    const bool underWay = clipboard::PastesUnderWay();
    if (!WaitQueueIdle(hwnd, timeoutMs)) return false;
    if (!underWay && clipboard::PastesAsked() == asked) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void MouseMove(HWND hwnd, POINT client) { Mouse(hwnd, WM_MOUSEMOVE, client); }
void MouseDown(HWND hwnd, POINT client, bool right) { Mouse(hwnd, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, client); }
void MouseUp(HWND hwnd, POINT client, bool right) { Mouse(hwnd, right ? WM_RBUTTONUP : WM_LBUTTONUP, client); }

void ClickAt(HWND hwnd, POINT client) {
  MouseMove(hwnd, client);
  MouseDown(hwnd, client);
  MouseUp(hwnd, client);
}

void Click(HWND hwnd) { ClickAt(hwnd, Centre(hwnd)); }

bool Reachable(HWND hwnd) {
  return IsWindowVisible(hwnd) && IsWindowEnabled(hwnd) && IsWindowEnabled(GetAncestor(hwnd, GA_ROOT)) &&
         WindowFromPoint(ToScreen(hwnd, Centre(hwnd))) == hwnd;
}

void Drag(HWND hwnd, POINT client, int dx, int dy) {
  // Converted once, so the later points stay put on the screen even if the drag moves the window
  // itself.
  POINT start = ToScreen(hwnd, client);
  Inject(hwnd, InputEvent{WM_MOUSEMOVE, start, 0, 0, nullptr});
  Inject(hwnd, InputEvent{WM_LBUTTONDOWN, start, 0, 0, nullptr});
  // The halfway point gives the window two moves to follow; dx = 5 passes through +2 to +5.
  POINT mid{start.x + dx / 2, start.y + dy / 2}, end{start.x + dx, start.y + dy};
  Inject(hwnd, InputEvent{WM_MOUSEMOVE, mid, 0, 0, nullptr});
  Inject(hwnd, InputEvent{WM_MOUSEMOVE, end, 0, 0, nullptr});
  Inject(hwnd, InputEvent{WM_LBUTTONUP, end, 0, 0, nullptr});
}

void Wheel(HWND hwnd, int delta) {
  // The cast to WORD keeps a negative delta within 16 bits: -120 becomes 0xFF88 and not a
  // sign-extended 64-bit value.
  Inject(hwnd, InputEvent{WM_MOUSEWHEEL, ToScreen(hwnd, Centre(hwnd)), static_cast<WPARAM>(static_cast<WORD>(delta)), 0, nullptr});
}

void Key(HWND hwnd, UINT vk) {
  // The press carries the character the key types. Keys outside these five carry 0, so letters
  // meant as text go through Type.
  wchar_t ch = vk == VK_RETURN ? L'\r' : vk == VK_TAB ? L'\t' : vk == VK_BACK ? L'\b' : vk == VK_ESCAPE ? 0x1B : vk == VK_SPACE ? L' ' : 0;
  Inject(hwnd, InputEvent{WM_KEYDOWN, {}, vk, ch, hwnd});
  Inject(hwnd, InputEvent{WM_KEYUP, {}, vk, 0, hwnd});
}

void KeyWith(HWND hwnd, UINT modifier, UINT vk) {
  Inject(hwnd, InputEvent{WM_KEYDOWN, {}, modifier, 0, hwnd});
  Key(hwnd, vk);
  Inject(hwnd, InputEvent{WM_KEYUP, {}, modifier, 0, hwnd});
}

void Type(HWND hwnd, const std::wstring& text) {
  for (wchar_t c : text) {
    UINT vk = 0;
    // The key code is that of the capital, while the event's character keeps the case: 'a' goes
    // out as key 'A' with character 'a', and no Shift is sent.
    if (c >= L'a' && c <= L'z') vk = static_cast<UINT>(c - L'a' + 'A');
    else if ((c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) vk = static_cast<UINT>(c);
    else if (c == L' ') vk = VK_SPACE;
    else if (c == L'.') vk = VK_OEM_PERIOD;
    else if (c == L'\r' || c == L'\n') vk = VK_RETURN;
    else if (c == L'\t') vk = VK_TAB;
    else if (c == L'\b') vk = VK_BACK;
    if (vk) {
      Inject(hwnd, InputEvent{WM_KEYDOWN, {}, vk, c == L'\n' ? L'\r' : c, hwnd});
      Inject(hwnd, InputEvent{WM_KEYUP, {}, vk, 0, hwnd});
    } else {
      // What an input method delivers: the character alone.
      Inject(hwnd, InputEvent{WM_CHAR, {}, static_cast<WPARAM>(c), c, hwnd});
    }
  }
}

// The snapshot owns the surface and frees it once, which is why copying is deleted. A null surface
// reads as size 0 by 0.
Snapshot::Snapshot(HWND top) : surface_(ComposeWindow(top)) {}

Snapshot::~Snapshot() {
  if (surface_) cairo_surface_destroy(static_cast<cairo_surface_t*>(surface_));
}

int Snapshot::Width() const { return surface_ ? cairo_image_surface_get_width(static_cast<cairo_surface_t*>(surface_)) : 0; }
int Snapshot::Height() const { return surface_ ? cairo_image_surface_get_height(static_cast<cairo_surface_t*>(surface_)) : 0; }

Pixel Snapshot::At(int x, int y) const {
  auto* s = static_cast<cairo_surface_t*>(surface_);
  if (!s || x < 0 || y < 0 || x >= Width() || y >= Height()) return {0, 0, 0, 0};
  // The stride counts bytes, so it is added before the cast to 32-bit pixels.
  auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s));
  std::uint32_t v = row[x];
  BYTE a = static_cast<BYTE>(v >> 24);
  // Undoes premultiplied alpha with rounding: alpha 128 and stored red 64 give (64 * 255 + 64) /
  // 128 = 128. Alpha 0 gives 0 instead of a division by zero, and the cap holds a colour greater
  // than its alpha at 255.
  auto ch = [&](int shift) -> BYTE { return a ? static_cast<BYTE>(std::min<unsigned>(255, (((v >> shift) & 0xFF) * 255 + a / 2) / a)) : 0; };
  return {ch(16), ch(8), ch(0), a};
}

Pixel PixelAt(HWND top, int x, int y) { return Snapshot(top).At(x, y); }

bool SavePng(HWND top, const std::string& path) { return SaveWindowPng(top, path); }

}  // namespace plat::ui::automation
