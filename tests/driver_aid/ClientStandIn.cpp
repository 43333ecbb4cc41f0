/*
 * Runs a window on its own thread and turns two of its messages into text for the callback. The
 * constructor returns only once the window handle is stored; the destructor posts WM_CLOSE, which
 * ends the message loop, and joins the thread before closing the handles.
 */
#include "tests/driver_aid/ClientStandIn.h"

namespace driveraid_test {
namespace {

constexpr UINT kClientMessage = WM_USER + 251;

LRESULT Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<std::function<void(const std::string&)>*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (self && msg == kClientMessage) (*self)("code " + std::to_string(wp));
  if (self && msg == WM_ENABLE) (*self)("enable " + std::to_string(wp ? 1 : 0));
  if (msg == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

ClientStandIn::ClientStandIn(std::function<void(const std::string&)> tell) : tell_(std::move(tell)) {
  ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  thread_ = CreateThread(nullptr, 0, &ClientStandIn::Run, this, 0, nullptr);
  WaitForSingleObject(ready_, INFINITE);
}

ClientStandIn::~ClientStandIn() {
  // Posted, since only the thread that created a window may destroy it; Run does so after its
  // loop.
  if (hwnd_) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  CloseHandle(ready_);
}

DWORD ClientStandIn::Run(LPVOID param) {
  auto* self = static_cast<ClientStandIn*>(param);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = L"TrelmClientStandIn";
  RegisterClassExW(&wc);
  HWND h = CreateWindowExW(0, wc.lpszClassName, L"Zolvi网数据上传工具", WS_POPUP | WS_VISIBLE, 0, 0, 800, 560, nullptr,
                           nullptr, nullptr, nullptr);
  // Set after creation, so messages sent while the window is being created find a null pointer and
  // are not told.
  SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&self->tell_));
  self->hwnd_ = h;
  SetEvent(self->ready_);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  DestroyWindow(h);
  return 0;
}

}  // namespace driveraid_test
