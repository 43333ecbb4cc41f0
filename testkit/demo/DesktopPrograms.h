#pragma once
// Programs of a real desktop from Debian's packages, put on a display of a test's or a
// benchmark's own: a small window manager (openbox), a system tray (trayer, along the
// screen's foot, which the window manager keeps out of the work area), a compositing
// manager (xcompmgr) and a task bar (tint2, a panel along the screen's top that lists
// the managed windows).
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace desktop {

enum class Program { kWindowManager, kTray, kCompositor, kTaskBar };

// The selection it owns once it runs; the task bar owns none (its panel is the window
// named kTaskBarName).
inline const char* SelectionOf(Program program) {
  switch (program) {
    case Program::kWindowManager: return "WM_S0";
    case Program::kCompositor: return "_NET_WM_CM_S0";
    case Program::kTaskBar: return nullptr;
    case Program::kTray: break;
  }
  return "_NET_SYSTEM_TRAY_S0";
}

// The task bar's panel: kTaskBarHeight pixels along the screen's top, reserved as a strut,
// holding one entry (icon and title) for each window a task bar lists, and nothing else
// (no tray of its own beside trayer, no clock).
// Its entries stand apart, on the panel's own colour (kTaskBarColour, 0xRRGGBB).
inline const std::string kTaskBarName = "tint2";
inline constexpr int kTaskBarHeight = 30;
inline constexpr unsigned kTaskBarColour = 0x303030;
inline std::string TaskBarConfig() {
  auto Hex = [](unsigned rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", rgb & 0xFFFFFFu);
    return std::string(text);
  };
  return "panel_items = T\n"
         "panel_size = 100% " + std::to_string(kTaskBarHeight) + "\n"
         "panel_position = top center horizontal\n"
         "panel_layer = top\n"
         "strut_policy = follow_size\n"
         "panel_window_name = " + kTaskBarName + "\n"
         "disable_transparency = 1\n"
         "rounded = 0\n"
         "border_width = 0\n"
         "background_color = " + Hex(kTaskBarColour) + " 100\n"
         "rounded = 2\n"
         "border_width = 1\n"
         "background_color = #606060 100\n"
         "border_color = #a0a0a0 100\n"
         "panel_background_id = 1\n"
         "task_background_id = 2\n"
         "task_active_background_id = 2\n"
         "task_iconified_background_id = 2\n"
         "taskbar_mode = single_desktop\n"
         "taskbar_padding = 0 0 8\n"
         "taskbar_name = 0\n"
         "task_text = 1\n"
         "task_icon = 1\n"
         "task_centered = 0\n"
         "task_maximum_size = 200 30\n"
         "task_padding = 4 2 4\n"
         "task_font_color = #ffffff 100\n"
         "task_tooltip = 0\n";
}

// Starts it on `display` (":N") in an environment of its own (that display, and nothing
// of a desktop the caller runs in), its output discarded, with `extra` after its own
// arguments (a window manager's "--replace"); its pid, 0 when it did not start.
inline pid_t StartOn(Program program, const std::string& display, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args;
  // The task bar reads its settings from a file: one in memory, open in the program as
  // the descriptor it inherits, so nothing is left behind.
  int config = -1;
  if (program == Program::kTaskBar) {
    config = memfd_create("tint2rc", 0);
    const std::string text = TaskBarConfig();
    if (config < 0 || ::write(config, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      if (config >= 0) ::close(config);
      return 0;
    }
  }
  if (program == Program::kWindowManager)
    args = {"openbox", "--sm-disable"};
  else if (program == Program::kCompositor)
    args = {"xcompmgr"};
  else if (program == Program::kTaskBar)
    args = {"tint2", "-c", "/proc/self/fd/" + std::to_string(config)};
  else
    args = {"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "24",
            "--SetDockType", "true", "--SetPartialStrut", "true", "--tint", "0x404040", "--transparent", "true",
            "--alpha", "0"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env{"DISPLAY=" + display, "PATH=/usr/bin:/bin"};
  if (const char* home = std::getenv("HOME")) env.push_back(std::string("HOME=") + home);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (config >= 0) ::close(config);
  return spawned == 0 ? pid : 0;
}

}  // namespace desktop
