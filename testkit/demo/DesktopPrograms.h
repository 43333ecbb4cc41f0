#pragma once
// Programs of a real desktop from Debian's packages, put on a display of a test's or a
// benchmark's own: a small window manager (openbox), a system tray (trayer, along the
// screen's foot, which the window manager keeps out of the work area) and a compositing
// manager (xcompmgr).
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace desktop {

enum class Program { kWindowManager, kTray, kCompositor };

// The selection it owns once it runs.
inline const char* SelectionOf(Program program) {
  switch (program) {
    case Program::kWindowManager: return "WM_S0";
    case Program::kCompositor: return "_NET_WM_CM_S0";
    case Program::kTray: break;
  }
  return "_NET_SYSTEM_TRAY_S0";
}

// Starts it on `display` (":N") in an environment of its own (that display, and nothing
// of a desktop the caller runs in), its output discarded; its pid, 0 when it did not start.
inline pid_t StartOn(Program program, const std::string& display) {
  std::vector<std::string> args;
  if (program == Program::kWindowManager)
    args = {"openbox", "--sm-disable"};
  else if (program == Program::kCompositor)
    args = {"xcompmgr"};
  else
    args = {"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "24",
            "--SetDockType", "true", "--SetPartialStrut", "true", "--tint", "0x404040", "--transparent", "true",
            "--alpha", "0"};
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
  return spawned == 0 ? pid : 0;
}

}  // namespace desktop
