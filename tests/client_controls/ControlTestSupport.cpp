/*
 * Gives the control tests a real window to draw in and a way to read the result. The window
 * procedure paints the background and logs notifications by window handle, and Host looks them up
 * there. Settle drops the cached picture and lets messages and timers run; the first At after it
 * takes a new picture that later reads share. A test must therefore act, settle, then read.
 */
#include "ControlTestSupport.h"

#include <cstdlib>
#include <map>

#include "platform/ui/CommCtrl.h"
#include "platform/ui/ResourceStore.h"
#include "platform/win/Clock.h"

namespace ctltest {
namespace {

// Keyed by window because the window procedure has no Host to write to. References to a log end
// when WM_DESTROY erases it.
std::map<HWND, std::vector<Host::Received>>& Logs() {
  static std::map<HWND, std::vector<Host::Received>> logs;
  return logs;
}

const wchar_t kHostClass[] = L"TrelmControlTestHost";
constexpr wchar_t kBrushProp[] = L"HostBrush";

LRESULT HostProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(h, &r);
    FillRect(reinterpret_cast<HDC>(wp), &r, static_cast<HBRUSH>(GetPropW(h, kBrushProp)));
    return 1;
  }
  if (msg == WM_COMMAND || msg == WM_USER + 500) Logs()[h].push_back({msg, wp, lp});
  if (msg == WM_DESTROY) {
    Logs().erase(h);
    // The window owns its brush; removing the property first means it is deleted once.
    if (HANDLE b = RemovePropW(h, kBrushProp)) DeleteObject(static_cast<HBRUSH>(b));
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

Host::Host(int width, int height, COLORREF background) {
  // A window class can be registered only once per process, so this runs for the first Host alone.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = kHostClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  hwnd_ = CreateWindowExW(0, kHostClass, L"controls", WS_POPUP | WS_VISIBLE, 50, 50, width, height, nullptr, nullptr,
                          nullptr, nullptr);
  SetPropW(hwnd_, kBrushProp, CreateSolidBrush(background));
  // The window was visible before its brush was set, so it is erased again.
  InvalidateRect(hwnd_, nullptr, TRUE);
}

Host::~Host() {
  if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

HWND Host::Child(const wchar_t* cls, const wchar_t* text, DWORD style, RECT r, int id) {
  return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr,
                         nullptr);
}

void Host::Settle() const {
  shot_.reset();
  at::WaitIdle(hwnd_);
  // Gives hover timers time to fall due; the next WaitIdle handles them.
  plat::SleepProgramMs(20);
  at::WaitIdle(hwnd_);
  UpdateWindow(hwnd_);
  at::WaitIdle(hwnd_);
}

at::Pixel Host::At(int x, int y) const {
  POINT p{x, y};
  ClientToScreen(hwnd_, &p);
  RECT wr;
  GetWindowRect(hwnd_, &wr);
  // The picture covers the whole window, hence the way through screen coordinates.
  if (!shot_) shot_ = std::make_unique<at::Snapshot>(hwnd_);
  return shot_->At(p.x - wr.left, p.y - wr.top);
}

at::Pixel Host::At(HWND child, int x, int y) const {
  POINT p{x, y};
  MapWindowPoints(child, hwnd_, &p, 1);
  return At(p.x, p.y);
}

const std::vector<Host::Received>& Host::Messages() const { return Logs()[hwnd_]; }

int Host::Commands(int id) const {
  int n = 0;
  for (const Received& r : Logs()[hwnd_]) n += r.msg == WM_COMMAND && LOWORD(r.wp) == id && HIWORD(r.wp) == BN_CLICKED;
  return n;
}

void Host::Save(const std::string& name) const { at::SavePng(hwnd_, OutputPath(name)); }

std::string OutputPath(const std::string& name) {
  const char* dir = std::getenv("TRELM_UI_PNG_DIR");
  // An empty variable counts as unset.
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

// Each channel must fit by itself; alpha is ignored.
bool Near(at::Pixel p, COLORREF c, int tolerance) {
  return std::abs(p.r - GetRValue(c)) <= tolerance && std::abs(p.g - GetGValue(c)) <= tolerance &&
         std::abs(p.b - GetBValue(c)) <= tolerance;
}

std::string Describe(at::Pixel p) {
  return "(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," +
         std::to_string(p.a) + ")";
}

void UseClientResources() { plat::ui::SetResourceRoot(TRELM_CLIENT_RESOURCES); }
void UseTestResources() { plat::ui::SetResourceRoot(TRELM_CONTROL_TEST_RESOURCES); }

}  // namespace ctltest
