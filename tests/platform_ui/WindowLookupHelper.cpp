// One of two programs with a top-level window of the same title, published for other
// processes in one runtime folder. "first" makes its window, says "ready" and checks
// again when told; "second" looks before and after making its own. Each lookup must
// find the caller's own window; a nonzero exit code names the lookup that did not.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ui/Automation.h"
#include "platform/ui/WinUser.h"
#include "platform/ui/xproc/CrossProcess.h"

namespace at = plat::ui::automation;

namespace {

const wchar_t kTitle[] = L"同名窗口";

HWND MakeWindow() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"LookupHelper";
  RegisterClassExW(&wc);
  return CreateWindowExW(0, L"LookupHelper", kTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr, nullptr,
                         nullptr, nullptr);
}

bool FindsOwn(HWND own) { return at::FindTopLevel(kTitle) == own && FindWindowW(nullptr, kTitle) == own; }

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "first") {
    HWND own = MakeWindow();
    if (!own || !FindsOwn(own)) return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin)) return 3;
    // The other program's window now has the same title.
    return FindsOwn(own) ? 0 : 4;
  }
  if (mode == "second") {
    // Automation never reaches another program's window...
    if (at::FindTopLevel(kTitle) != nullptr) return 5;
    // ...while FindWindow still does when this program has none.
    HWND other = FindWindowW(nullptr, kTitle);
    if (!other || !plat::ui::xproc::IsRemote(other)) return 6;
    HWND own = MakeWindow();
    if (!own) return 7;
    return FindsOwn(own) ? 0 : 8;
  }
  return 1;
}
