#pragma once
// Windows of this program, and what it asks of other programs' windows. FindWindowW looks
// at this program's windows first and then asks every other program of ours that publishes
// windows (platform/ui/xproc), each up to seconds: a wait on other programs, which a UI
// thread must not make (platform/win/UiThreadRule.h). A UI thread looks for its own windows
// with FindOwnWindow, and hands what it asks of another program's window to the errand
// thread.
#include <functional>

#include "platform/ui/WinUser.h"

namespace plat::ui {

// A top-level window of this program titled `title` (null when there is none), as
// FindWindowW(nullptr, title) finds it, never asking another program.
HWND FindOwnWindow(LPCWSTR title);
// Another program's window titled `title` (null when none has one): asks each program of
// ours that publishes windows, which is a wait on them.
HWND FindOtherProgramsWindow(LPCWSTR title);

// Runs `errand` on the process's errand thread, after every errand handed over before it:
// a lookup of another program's window and the calls forwarded to it (PostMessage,
// EnableWindow, SetForegroundWindow, ...). Any thread may hand one over; the errand must
// not touch this program's windows, whose thread it is not.
void RunErrand(std::function<void()> errand);
// An errand: posts `message` to another program's window titled `title`, if one has such a
// window when the errand runs.
void PostToOtherProgram(LPCWSTR title, UINT message, WPARAM wp, LPARAM lp);

// Waits up to `programMs` for the errands handed over so far to be done, serving what
// other threads send the calling thread meanwhile: the program's end, so that what it
// asked of other programs reaches them before it goes. False when some were not done.
bool FinishErrands(DWORD programMs);

}  // namespace plat::ui
