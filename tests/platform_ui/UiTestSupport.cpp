/*
 * Gives tests windows whose messages go to a callable. The callable sits in a heap holder that
 * travels through the creation parameter into the window's user data, where the shared window
 * procedure finds it for each message until WM_NCDESTROY frees it. Thread bodies are likewise
 * moved to the heap, run once by a trampoline and deleted there.
 */
#include "tests/platform_ui/UiTestSupport.h"

#include <cstdlib>

#include "platform/ui/Automation.h"
#include "platform/ui/ResourceStore.h"
#include "platform/win/Clock.h"

namespace uitest {
namespace {

struct Holder {
  Proc proc;
};

LRESULT TestProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* holder = reinterpret_cast<Holder*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  // No holder is attached before WM_NCCREATE or after WM_NCDESTROY, so such messages get default
  // handling.
  if (!holder) return DefWindowProcW(h, msg, wp, lp);
  // A handler that destroys its window re-enters here and deletes the holder while the outer call
  // still runs; changes to by-value captures are lost with the copy.
  Proc copy = holder->proc;
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    delete holder;
  }
  return copy(h, msg, wp, lp);
}

const wchar_t* TestClass() {
  static const wchar_t* name = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = TestProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = L"TrelmTestWindow";
    RegisterClassExW(&wc);
    return L"TrelmTestWindow";
  }();
  return name;
}

DWORD Trampoline(LPVOID p) {
  auto* body = static_cast<std::function<void()>*>(p);
  (*body)();
  delete body;
  return 0;
}

}  // namespace

HWND MakeWindow(Proc proc, DWORD style, RECT r, HWND parent, const wchar_t* title, DWORD exStyle) {
  auto* holder = new Holder{std::move(proc)};
  // The rectangle holds edges: {100, 100, 400, 300} makes a window 300 wide and 200 high.
  HWND h = CreateWindowExW(exStyle, TestClass(), title, style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                           nullptr, nullptr, holder);
  if (!h) delete holder;
  return h;
}

HANDLE WatchForMenu(int waitMs, std::function<void(HWND)> act) {
  return Spawn([waitMs, act = std::move(act)] {
    HWND win = nullptr;
    const std::uint64_t end = plat::ProgramMilliseconds() + static_cast<std::uint64_t>(waitMs);
    while (!(win = FindWindowW(L"#32768", nullptr)) && plat::ProgramMilliseconds() < end) Sleep(2);
    // On timeout the thread ends without running the action, so a test must check separately that
    // it ran.
    if (!win) return;
    plat::ui::automation::WaitIdle(win);
    act(win);
  });
}

HANDLE Spawn(std::function<void()> body) {
  return CreateThread(nullptr, 0, Trampoline, new std::function<void()>(std::move(body)), 0, nullptr);
}

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

void UseTestResources() { plat::ui::SetResourceRoot(TRELM_UI_TEST_RESOURCES); }

bool PushLayered(HWND hwnd, HBITMAP bitmap, POINT at, SIZE size) {
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, bitmap);
  POINT src{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  bool ok = UpdateLayeredWindow(hwnd, nullptr, &at, &size, mem, &src, 0, &blend, ULW_ALPHA);
  // The caller's bitmap is deselected before the DC goes; it stays the caller's to delete.
  SelectObject(mem, old);
  DeleteDC(mem);
  return ok;
}

std::string OutputPath(const std::string& name) {
  const char* dir = std::getenv("TRELM_UI_PNG_DIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

}  // namespace uitest
