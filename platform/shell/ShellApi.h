#pragma once
// Opening web pages in the user's browser and folders in the file manager. The shell's
// "open" of an http or https address (as the file, or as the parameters of a browser
// program), or of an existing folder (as the file), runs `xdg-open` with the address or
// the folder's absolute path as its one argument; anything else is refused, so no text
// reaches a shell and no file is run.
#include <string>

#include "platform/win/ShowCommands.h"
#include "platform/win/Types.h"

// Results of ShellExecute: above 32 is success.
#define SE_ERR_FNF 2
#define SE_ERR_OOM 8
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31

#define SEE_MASK_DEFAULT 0x00000000
#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_FLAG_NO_UI 0x00000400

struct SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
};
typedef SHELLEXECUTEINFOW* LPSHELLEXECUTEINFOW;

HINSTANCE ShellExecuteW(HWND owner, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show);
HINSTANCE ShellExecuteA(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show);
BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info);

namespace plat {
// True for an http or https address with a host and no blank or control character.
bool IsBrowserUrl(const std::string& utf8Url);
// Starts `xdg-open <url>` (found on PATH) without waiting for it; false when the address
// is refused or the program cannot be started. Failures are reported (below).
bool OpenUrlInBrowser(const std::string& utf8Url);
// Starts `xdg-open <folder>` for an existing folder (native path; made absolute) without
// waiting; false when it is no folder or the program cannot be started.
bool OpenFolder(const std::string& nativeFolder);
// The file of a program found on PATH (absolute folders only), empty when there is none.
std::string ProgramOnPath(const std::string& name);

// What the shell could not open is reported as the system's shell reports it: a line in
// the log (standard error by default, which the desktop session keeps; a program may
// send it to its own log) and, unless the caller asked for no UI (SEE_MASK_FLAG_NO_UI),
// an error box that the window layer shows on a thread of its own. xdg-open missing, not
// starting, or ending with a failure (no program for the address, the folder gone...)
// is reported; the caller has gone on meanwhile.
using ShellErrorLog = void (*)(const std::string& utf8Line);
using ShellErrorBox = void (*)(const std::wstring& text);
void SetShellErrorLog(ShellErrorLog log);
ShellErrorBox SetShellErrorBox(ShellErrorBox box);  // returns the one it replaces
}  // namespace plat
