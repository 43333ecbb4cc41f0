/*
 * Runs a modal dialog on the calling thread while a second thread finds, reads and clicks it, and
 * supplies the geometry, text and pixel probes such a driver uses. RunModal starts the driver,
 * enters the modal loop and then passes the driver's handle to Join, which serves messages until
 * that thread ends. The fixture sets the process-wide look and time scale before each test and
 * puts the scale back to 1.0 afterwards.
 */
#include "DialogTestSupport.h"

#include <chrono>
#include <thread>

#include "AppLook.h"
#include "platform/ui/ResourceStore.h"
#include "platform/win/Clock.h"
#include "platform/win/UiThreadRule.h"

namespace dlgtest {
namespace {

// Fast enough that the fade-in and the self-closing notices take a fraction of a second,
// slow enough that a loaded machine still keeps the order of things.
constexpr double kTimeScale = 0.2;

}  // namespace

// Wall-clock milliseconds: WaitOpaque adds them to steady_clock, so kTimeScale does not shorten
// the 30 seconds.
int Patience() { return 30000; }

void Join(HANDLE thread) {
  // The thread's end wakes the loop, on a held clock too; in between the thread goes idle,
  // which is what a driver's WaitIdle waits for.
  const DWORD self = GetCurrentThreadId();
  std::thread waker([thread, self] {
    WaitForSingleObject(thread, INFINITE);
    // WM_NULL does nothing when dispatched; it only makes GetMessageW return so the loop tests the
    // handle again. A thread ending while the queue is empty would otherwise leave the loop
    // blocked.
    PostThreadMessageW(self, WM_NULL, 0, 0);
  });
  while (WaitForSingleObject(thread, 0) != WAIT_OBJECT_0) {
    MSG m;
    if (!GetMessageW(&m, nullptr, 0, 0)) break;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  // The waker waits on the same handle, so it must finish before the handle is closed. Join owns
  // the handle from here on; callers must not use it again.
  waker.join();
  CloseHandle(thread);
}

INT_PTR RunModal(const std::function<INT_PTR()>& modal, const std::wstring& title,
                 const std::function<void(HWND)>& driver) {
  // Capturing by reference works because Join returns only after this thread has ended, so title
  // and driver outlive it.
  HANDLE thread = Spawn([&] {
    HWND h = at::WaitForWindow(title, Patience());
    if (!h) {
      ADD_FAILURE() << "no window titled as expected";
      return;
    }
    at::WaitIdle(h);
    driver(h);
    if (at::WaitForWindowGone(h, Patience())) {
      ADD_FAILURE() << "the dialog stayed open";
      PostMessageW(h, WM_CLOSE, 0, 0);
    }
  });
  INT_PTR result = 0;
  {
    // This thread stands for the client's UI thread while the dialog runs.
    const plat::rules::UiThreadMark uiThread;
    result = modal();
  }
  Join(thread);
  return result;
}

CRect ClientRectOf(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  // A missing control gives a rectangle no expected layout equals, so the comparison fails instead
  // of matching an empty one.
  if (!control) return CRect(-1, -1, -1, -1);
  CRect r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<LPPOINT>(&r), 2);
  return r;
}

bool Visible(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  return control && IsWindowVisible(control);
}

std::wstring TextOf(HWND dialog, int id) { return at::Text(GetDlgItem(dialog, id)); }

void ClickControl(HWND dialog, int id) {
  at::Click(GetDlgItem(dialog, id));
  at::WaitIdle(dialog);
}

BYTE LayeredAlpha(HWND window) {
  BYTE alpha = 255;
  DWORD flags = 0;
  // Opaque is also the answer when the call fails or no alpha is set, which lets WaitOpaque finish
  // at once on a plain window.
  if (!GetLayeredWindowAttributes(window, nullptr, &alpha, &flags) || !(flags & LWA_ALPHA)) return 255;
  return alpha;
}

// Gives up quietly after Patience(), so a caller that depends on opacity has to check it.
void WaitOpaque(HWND dialog) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Patience());
  while (LayeredAlpha(dialog) != 255 && std::chrono::steady_clock::now() < end) {
    if (plat::ClockHeld()) plat::StepClock(10);  // the fade runs on program time
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  at::WaitIdle(dialog);
}

POINT WindowOrigin(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  return {r.left, r.top};
}

void Save(HWND topLevel, const std::string& name) { EXPECT_TRUE(at::SavePng(topLevel, OutputPath(name))) << name; }

int CountNear(HWND topLevel, const RECT& client, COLORREF c, int tolerance) {
  at::Snapshot shot(topLevel);
  int n = 0;
  for (int y = client.top; y < client.bottom; ++y)
    for (int x = client.left; x < client.right; ++x) n += Near(shot.At(x, y), c, tolerance) ? 1 : 0;
  return n;
}

int InkNear(HWND dialog, int id, COLORREF colour, int tolerance) {
  HWND label = GetDlgItem(dialog, id);
  if (!label) return 0;
  const CRect r = ClientRectOf(dialog, id);
  at::WaitIdle(dialog);
  at::Snapshot shown(dialog);
  ShowWindow(label, SW_HIDE);
  at::WaitIdle(dialog);
  at::Snapshot hidden(dialog);
  ShowWindow(label, SW_SHOW);
  at::WaitIdle(dialog);
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const at::Pixel a = shown.At(x, y), b = hidden.At(x, y);
      // The summed channel difference must exceed 24: changes of 8, 8 and 8 are ignored, 9, 8 and
      // 8 count.
      const bool changed = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24;
      n += changed && Near(a, colour, tolerance) ? 1 : 0;
    }
  return n;
}

void ExpectFrameAndBorder(HWND dialog) {
  constexpr COLORREF kFrame = RGB(0x41, 0x6A, 0xE1), kBorder = RGB(102, 102, 102);
  RECT r;
  GetWindowRect(dialog, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  at::Snapshot shot(dialog);
  struct Probe {
    const char* side;
    POINT outer, inner;
  };
  // The last column is w - 1: a 300 by 200 window is probed on the right at (299, 100) and (298,
  // 100).
  const Probe probes[] = {
      {"left", {0, h / 2}, {1, h / 2}},
      {"right", {w - 1, h / 2}, {w - 2, h / 2}},
      {"top", {w / 3, 0}, {w / 3, 1}},
      {"bottom", {w / 3, h - 1}, {w / 3, h - 2}},
  };
  for (const Probe& p : probes) {
    at::Pixel outer = shot.At(p.outer.x, p.outer.y), inner = shot.At(p.inner.x, p.inner.y);
    EXPECT_TRUE(Near(outer, kFrame)) << p.side << " frame " << Describe(outer);
    EXPECT_TRUE(Near(inner, kBorder)) << p.side << " border " << Describe(inner);
  }
}

void DialogTest::SetUp() {
  AppLook().InitLook(96, 96);
  AppLook().m_bDialogFadeIn = 1;
  plat::ui::SetResourceRoot(TRELM_CLIENT_RESOURCES);
  plat::SetTimeScale(kTimeScale);
}

void DialogTest::TearDown() {
  AppLook().InitLook(96, 96);
  AppLook().m_bDialogFadeIn = 1;
  plat::SetTimeScale(1.0);
}

}  // namespace dlgtest
