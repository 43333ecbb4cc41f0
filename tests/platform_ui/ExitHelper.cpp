// A program that ends while it still has windows: by std::exit or by returning from
// main, with windows on the main thread, on a worker thread that has ended, and on a
// worker thread still waiting for messages. ExitTest runs it and reads its exit code.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/ui/Afx.h"
#include "platform/win/Sync.h"
#include "platform/win/Time.h"
#include "platform/win/Wait.h"

namespace {

// A window object with handlers, as the client's windows have.
class Frame : public CWnd {
 public:
  int ticks = 0;
  int OnCreate(LPCREATESTRUCT) {
    SetTimer(1, 10, nullptr);
    return 0;
  }
  void OnTimer(UINT_PTR) { ++ticks; }
  void OnDestroy() { KillTimer(1); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Frame, CWnd)
  ON_WM_CREATE()
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

// A plain window whose procedure converts its text, as a GBK-speaking procedure does.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) {
    char text[64];
    GetWindowTextA(hwnd, text, sizeof text);
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// A frame with a child button and a plain top-level window it owns.
Frame* MakeWindows(const wchar_t* title) {
  static bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = L"ExitHelperPlain";
    return RegisterClassExW(&wc) != 0;
  }();
  if (!registered) std::exit(10);
  // The program keeps its window objects (a leak check would flag one kept by no one).
  static Frame* kept[4];
  static int count = 0;
  auto* frame = kept[count++ % 4] = new Frame;
  if (!frame->CreateEx(0, nullptr, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200, nullptr,
                       nullptr))
    std::exit(11);
  CreateWindowExW(0, L"BUTTON", L"按钮", WS_CHILD | WS_VISIBLE, 5, 5, 80, 24, frame->m_hWnd, nullptr, nullptr,
                  nullptr);
  if (!CreateWindowExW(0, L"ExitHelperPlain", L"汉字", WS_POPUP | WS_VISIBLE, 60, 60, 100, 100, frame->m_hWnd,
                       nullptr, nullptr, nullptr))
    std::exit(12);
  return frame;
}

void PumpFor(int ms) {
  DWORD end = GetTickCount() + static_cast<DWORD>(ms);
  MSG m;
  while (GetTickCount() < end) {
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    Sleep(5);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (!std::strcmp(mode, "main-exit") || !std::strcmp(mode, "main-return")) {
    MakeWindows(L"main");
    PumpFor(40);
    if (!std::strcmp(mode, "main-exit")) std::exit(0);
    return 0;
  }
  if (!std::strcmp(mode, "worker-ended")) {
    HWND left = nullptr;
    std::thread([&] {
      left = MakeWindows(L"worker")->m_hWnd;
      PumpFor(40);
    }).join();
    // The thread's windows went with it.
    if (IsWindow(left)) return 3;
    MakeWindows(L"main");
    std::exit(0);
  }
  if (!std::strcmp(mode, "worker-running")) {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread([&] {
      MakeWindows(L"worker");
      SetEvent(ready);
      MSG m;
      while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    }).detach();
    WaitForSingleObject(ready, INFINITE);
    MakeWindows(L"main");
    PumpFor(40);
    std::exit(0);
  }
  if (!std::strcmp(mode, "worker-sending")) {
    // The main thread ends while a worker waits for it to answer a send.
    HWND target = MakeWindows(L"main")->m_hWnd;
    HANDLE sending = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread([&] {
      SetEvent(sending);
      SendMessageW(target, WM_USER + 1, 0, 0);
    }).detach();
    WaitForSingleObject(sending, INFINITE);
    Sleep(20);
    std::exit(0);
  }
  std::fprintf(stderr, "unknown mode\n");
  return 2;
}
