// A program on a display that goes away while its threads are busy with it: one thread
// repaints a window without pause, another pastes from a program that holds the clipboard
// and never answers; the X server is killed `delay` milliseconds after both are under way.
// Every thread must come back: the painter and the paster once told to stop, the
// presenter's and the selections' own threads by themselves.
//
//   display_loss_probe <delay-ms>      prints "ok" and its figures, exits 0; else says what
//                                      hung or failed and exits non-zero
//   display_loss_probe --own-silently <display>
//                                      (its own helper) takes CLIPBOARD and never answers
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Clipboard.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/x11/X11Presenter.h"
#include "tests/platform_ui/UiTestSupport.h"

#include <X11/Xlib.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A program in its own process, its standard output through a pipe.
pid_t Start(std::vector<std::string> args, int& out) {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  out = fds[0];
  return pid;
}

std::string Line(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// Xvfb on a display number nobody uses: ":N", its process in `pid`.
std::string StartServer(pid_t& pid) {
  int out = -1;
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid = Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "640x480x24", "-nolisten", "tcp"}, out);
  close(fds[1]);
  const std::string number = pid ? Line(fds[0]) : std::string();
  close(fds[0]);
  close(out);
  return number.empty() ? std::string() : ":" + number;
}

int OwnSilently(const char* display) {
  Display* d = XOpenDisplay(display);
  if (!d) return 1;
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), w, CurrentTime);
  XSync(d, False);
  std::printf("owned\n");
  std::fflush(stdout);
  // Reads the requests and answers none, until the server goes (Xlib then ends it).
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
  }
}

// The names of this process's threads now.
std::vector<std::string> ThreadNames() {
  std::vector<std::string> names;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
      std::string name;
      std::getline(comm, name);
      names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

bool DisplayThreadsRun() {
  for (const std::string& name : ThreadNames())
    if (name == "trelm-x11" || name == "trelm-x11-sel") return true;
  return false;
}

// Waits (real time) for `done`; false after `limit`.
bool Within(std::chrono::seconds limit, const std::function<bool()>& done) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

long Ms(Clock::duration d) { return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); }

// Generous: the paste under way may wait its whole bound (5 s) on a loaded machine.
constexpr std::chrono::seconds kHang{30};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--own-silently") == 0) return OwnSilently(argv[2]);
  if (argc != 2) {
    std::fprintf(stderr, "usage: display_loss_probe <delay-ms>\n");
    return 2;
  }
  const int delayMs = std::atoi(argv[1]);
  pid_t server = 0;
  const std::string display = StartServer(server);
  if (display.empty()) {
    std::printf("no Xvfb\n");
    return 3;
  }
  int ownerOut = -1;
  const pid_t owner = Start({argv[0], "--own-silently", display}, ownerOut);
  if (!owner || Line(ownerOut) != "owned") {
    std::printf("the clipboard's owner did not start\n");
    kill(server, SIGKILL);
    return 3;
  }
  std::atomic<bool> lost{false};
  Clock::time_point lostAt{};
  plat::ui::OnDisplayLost([&] {
    lostAt = Clock::now();
    lost = true;
  });
  if (!plat::ui::x11::Install(display.c_str())) {
    std::printf("no presenter\n");
    kill(server, SIGKILL);
    return 3;
  }

  std::atomic<bool> stop{false};
  std::atomic<bool> painterBack{false}, pasterBack{false};
  std::atomic<long> paints{0}, pastes{0};
  std::atomic<HWND> window{nullptr};
  Clock::time_point painterAt{}, pasterAt{};
  std::thread painter([&] {
    int shade = 0;
    HWND h = uitest::MakeWindow(
        [&](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
          if (msg != WM_PAINT) return DefWindowProcW(w, msg, wp, lp);
          PAINTSTRUCT ps;
          HDC dc = BeginPaint(w, &ps);
          HBRUSH brush = CreateSolidBrush(RGB(shade & 0xFF, 80, 160));
          FillRect(dc, &ps.rcPaint, brush);
          DeleteObject(brush);
          EndPaint(w, &ps);
          ++paints;
          return 0;
        },
        WS_POPUP | WS_VISIBLE, RECT{20, 20, 620, 460});
    window = h;
    while (!stop) {
      ++shade;
      InvalidateRect(h, nullptr, FALSE);
      UpdateWindow(h);
      uitest::Pump();
    }
    DestroyWindow(h);
    painterAt = Clock::now();
    painterBack = true;
  });
  std::thread paster([&] {
    while (!stop) {
      plat::ui::clipboard::Get(plat::ui::clipboard::Selection::kClipboard);
      ++pastes;
    }
    pasterAt = Clock::now();
    pasterBack = true;
  });
  auto fail = [&](const std::string& what) {
    std::printf("%s\n", what.c_str());
    std::fflush(stdout);
    kill(server, SIGKILL);
    kill(owner, SIGKILL);
    std::_Exit(1);
  };

  // Both under way: the window is on the display and has been repainted since, and a
  // paste has been asked (it waits for an owner that never answers).
  if (!Within(kHang, [&] { return window.load() && plat::ui::x11::XWindowOf(window) != 0 && paints > 3; }))
    fail("the window was never shown");
  std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
  const auto killed = Clock::now();
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  if (!Within(kHang, [&] { return lost.load(); })) fail("the display's end was never told");
  stop = true;
  const bool painted = Within(kHang, [&] { return painterBack.load(); });
  const bool pasted = Within(kHang, [&] { return pasterBack.load(); });
  if (!painted || !pasted)
    fail(std::string("hung:") + (painted ? "" : " the painting thread") + (pasted ? "" : " the pasting thread"));
  if (!Within(kHang, [] { return !DisplayThreadsRun(); })) fail("hung: a thread of the display's connections");
  painter.join();
  paster.join();
  kill(owner, SIGKILL);
  waitpid(owner, nullptr, 0);
  std::printf("ok lost %ld ms, painter back %ld ms, paster back %ld ms after the kill; %ld paints, %ld pastes\n",
              Ms(lostAt - killed), Ms(painterAt - killed), Ms(pasterAt - killed), paints.load(), pastes.load());
  return 0;
}
