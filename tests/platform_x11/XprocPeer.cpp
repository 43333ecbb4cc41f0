// A second program for the cross-process tests. Usage:
//   xproc_peer send|post <title> <msg> <wp> <lp>   -> prints the result
//   xproc_peer show <title> <cmd> | enable <title> <0|1> [stay]
//                                                  stay: prints its exit code, ends at a line read
//   xproc_peer asuser <uid> send|post|find ...     finds the window first, then drops to uid
//   xproc_peer instance                            the client's single-instance start
//   xproc_peer window <title> <x> <y> <w> <h>      shows a window on $DISPLAY until it is closed
// Exit: 0 done, 2 no window, 5 refused, 3 other failure; instance: 10 another runs, 11 first.
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui/WinUser.h"
#include "platform/ui/x11/X11Presenter.h"
#include "platform/win/CodePage.h"

namespace {

int Failure() { return GetLastError() == 5 ? 5 : 3; }

int Message(bool send, HWND h, char** a) {
  UINT msg = static_cast<UINT>(std::strtoul(a[0], nullptr, 0));
  WPARAM wp = std::strtoull(a[1], nullptr, 0);
  LPARAM lp = std::strtoll(a[2], nullptr, 0);
  if (send) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(h, msg, wp, lp, SMTO_NORMAL, 20000, &result)) return Failure();
    std::printf("%lld\n", static_cast<long long>(result));
    return 0;
  }
  return PostMessageW(h, msg, wp, lp) ? 0 : Failure();
}

int Instance() {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"CTrelm_NewApp-0D57C089-8450-463d-B726-448F1C864E7B");
  if (GetLastError() != ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return 11;
  }
  if (HWND h = FindWindowW(nullptr, L"Zolvi网数据上传工具")) {
    SetForegroundWindow(h);
    ShowWindow(h, SW_SHOW);
    SendMessageW(h, WM_USER + 251, 1528, 0);
  }
  CloseHandle(mutex);
  return 10;
}

// Another program's window, as the driver helper's: shown on the display until closed.
int ShowWindowUntilClosed(char** a) {
  if (!plat::ui::x11::Install(std::getenv("DISPLAY"))) return 3;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(h, msg, wp, lp);
  };
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  wc.lpszClassName = L"PeerWindow";
  RegisterClassExW(&wc);
  HWND h = CreateWindowExW(0, L"PeerWindow", plat::Utf8ToWide(a[0]).c_str(), WS_POPUP | WS_VISIBLE, std::atoi(a[1]),
                           std::atoi(a[2]), std::atoi(a[3]), std::atoi(a[4]), nullptr, nullptr, nullptr, nullptr);
  if (!h) return 3;
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 3;
  std::string mode = argv[1];
  if (mode == "instance") return Instance();
  if (mode == "window") return argc >= 7 ? ShowWindowUntilClosed(argv + 2) : 3;
  bool asUser = mode == "asuser";
  uid_t uid = 0;
  if (asUser) {
    if (argc < 4) return 3;
    uid = static_cast<uid_t>(std::strtoul(argv[2], nullptr, 10));
    argv += 2;
    argc -= 2;
    mode = argv[1];
  }
  if (argc < 3) return 3;
  HWND h = FindWindowW(nullptr, plat::Utf8ToWide(argv[2]).c_str());
  if (!h) return 2;
  if (asUser && (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)) return 3;
  if (mode == "find") return FindWindowW(nullptr, plat::Utf8ToWide(argv[2]).c_str()) ? 0 : 2;
  if ((mode == "send" || mode == "post") && argc >= 6) return Message(mode == "send", h, argv + 3);
  SetLastError(0);
  if (mode == "show" && argc >= 4) ShowWindow(h, std::atoi(argv[3]));
  else if (mode == "enable" && argc >= 4) EnableWindow(h, std::atoi(argv[3]));
  else return 3;
  const int code = GetLastError() == 0 ? 0 : Failure();
  if (mode == "enable" && argc >= 5 && std::string(argv[4]) == "stay") {
    // Still running, as the driver helper is while the client's window is disabled.
    std::printf("%d\n", code);
    std::fflush(stdout);
    char line[8];
    (void)std::fgets(line, sizeof line, stdin);
  }
  return code;
}
