#pragma once
// Windows of other processes. A process that owns top-level windows listens on
// "$XDG_RUNTIME_DIR/trelm-windows/<pid>.sock" (folder mode 0700). Another process of
// the same user finds a window there by its title and gets a remote handle that the
// window calls (SendMessage, PostMessage, ShowWindow, SetForegroundWindow,
// EnableWindow, IsWindow) forward. The receiving side accepts only the messages that
// other programs of this system send, and only from its own user (SO_PEERCRED).
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/ui/WinUser.h"

namespace plat::ui::xproc {

// The message the updater, the driver helper and a second client instance send.
constexpr UINT kClientMessage = WM_USER + 251;  // 1275

// Starts the listener of this process (once); called when a top-level window is made.
void Publish();
// The published folder, empty when there is no $XDG_RUNTIME_DIR.
std::string Folder();

// Whether a message from another process (running as `peerUid`) may reach a window
// of this process.
bool Accepted(uid_t peerUid, UINT msg, WPARAM wp, LPARAM lp);
// Whether a show command from another process may be run: only ones that show.
bool AcceptedShow(int cmd);

bool IsRemote(HWND hwnd);
// A top-level window of another process with this title, or null.
HWND FindRemote(const std::wstring& title);
// The question a program asks the running copy of itself (process `pid`, the holder of
// its single-instance name) and no other program: its top-level window titled `title` is
// sent `msg`, then shown and brought to the front, all by `deadlineMs` of program time.
// kNoWindow: that process has no such window (yet); kNoAnswer: it did not answer in time.
enum class CopyAnswer { kAnswered, kNoWindow, kNoAnswer };
CopyAnswer AskRunningCopy(pid_t pid, const std::wstring& title, UINT msg, WPARAM wp, LPARAM lp,
                          std::uint64_t deadlineMs);

// The forwarded calls. A refused message leaves ERROR_ACCESS_DENIED.
LRESULT Send(HWND remote, UINT msg, WPARAM wp, LPARAM lp, int timeoutMs, bool* delivered);
BOOL Post(HWND remote, UINT msg, WPARAM wp, LPARAM lp);
BOOL Show(HWND remote, int cmd);
BOOL Foreground(HWND remote);
BOOL Enable(HWND remote, BOOL enable);
BOOL Exists(HWND remote);

}  // namespace plat::ui::xproc
