// Handles for top-level windows of other programs on the display. The presenter finds
// and reaches them by ids of its own; a handle stands for one id for the life of the
// process. Handles are odd and above every other kind, so they meet no window of ours
// and no window of another of our processes.
#include <mutex>
#include <vector>

#include "platform/ui/Desktop.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Window.h"
#include "platform/win/Lock.h"

namespace plat::ui {
namespace {

constexpr std::uintptr_t kDesktopBase = 0x7E5900000001u;

plat::Lock& IdsLock() {
  static auto* m = new plat::Lock;
  return *m;
}
std::vector<std::uint64_t>& Ids() {
  static auto* v = new std::vector<std::uint64_t>;
  return *v;
}

HWND HandleFor(std::uint64_t id) {
  std::lock_guard g(IdsLock());
  auto& ids = Ids();
  size_t i = 0;
  while (i < ids.size() && ids[i] != id) ++i;
  if (i == ids.size()) ids.push_back(id);
  return reinterpret_cast<HWND>(kDesktopBase + (i << 2));
}

std::uint64_t IdOf(HWND hwnd) {
  auto v = reinterpret_cast<std::uintptr_t>(hwnd);
  if (v < kDesktopBase || ((v - kDesktopBase) & 3) != 0) return 0;
  std::lock_guard g(IdsLock());
  size_t i = (v - kDesktopBase) >> 2;
  return i < Ids().size() ? Ids()[i] : 0;
}

}  // namespace

HWND FindDesktopWindow(const std::wstring& title) {
  Presenter* p = CurrentPresenter();
  std::uint64_t id = p && !title.empty() ? p->FindForeignWindow(title) : 0;
  return id ? HandleFor(id) : nullptr;
}

bool IsDesktopWindow(HWND hwnd) { return IdOf(hwnd) != 0; }

namespace desktop {

BOOL Rect(HWND hwnd, LPRECT rect) {
  Presenter* p = CurrentPresenter();
  RECT r{};
  if (!p || !p->ForeignWindowRect(IdOf(hwnd), &r)) return FALSE;
  if (rect) *rect = r;
  return TRUE;
}

BOOL Exists(HWND hwnd) { return Rect(hwnd, nullptr); }

BOOL Post(HWND hwnd, UINT msg) {
  Presenter* p = CurrentPresenter();
  // Another program's window can only be asked to close.
  return msg == WM_CLOSE && p && p->CloseForeignWindow(IdOf(hwnd));
}

BOOL Activate(HWND hwnd) {
  Presenter* p = CurrentPresenter();
  return p && p->ActivateForeignWindow(IdOf(hwnd));
}

}  // namespace desktop
}  // namespace plat::ui
