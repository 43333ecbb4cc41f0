// The shell's error box: where the shell cannot open something for the program
// (ShellApi.h), an error box says so on a thread of its own, as the system's shell
// shows its own, while the program goes on.
#include <string>
#include <thread>

// The window layer first: the shell header names a few of its show commands as macros.
#include "platform/ui/WinUser.h"
#include "platform/shell/ShellApi.h"

namespace plat::ui {
namespace {

void ShowShellError(const std::wstring& text) {
  std::thread([text] { MessageBoxW(nullptr, text.c_str(), L"无法打开", MB_OK | MB_ICONERROR); }).detach();
}

// Every program that shows windows links this layer: its shell reports with a box.
const bool g_installed = (plat::SetShellErrorBox(ShowShellError), true);

}  // namespace
}  // namespace plat::ui
