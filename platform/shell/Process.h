#pragma once
// Starting, opening and ending processes. Programs start by absolute path (see
// CommandLine.h for how a name is found), never through a shell, with their standard
// streams on /dev/null and no other descriptor inherited (Spawn.h). A process handle
// is waitable (signaled when the process has ended) and works with
// GetExitCodeProcess, TerminateProcess and CloseHandle; a started process is reaped
// when it ends whether or not its handles are still open.
#include <string>
#include <vector>

#include "platform/win/Handle.h"
#include "platform/win/Thread.h"
#include "platform/win/Types.h"

#define PROCESS_TERMINATE 0x0001u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u
#define SYNCHRONIZE 0x00100000u
#define PROCESS_ALL_ACCESS 0x001FFFFFu

// Creation flags. Priority classes and console or window choices have no meaning
// here and are accepted and ignored; CREATE_SUSPENDED is not supported.
#define DEBUG_PROCESS 0x00000001u
#define DETACHED_PROCESS 0x00000008u
#define CREATE_NEW_CONSOLE 0x00000010u
#define NORMAL_PRIORITY_CLASS 0x00000020u
#define IDLE_PRIORITY_CLASS 0x00000040u
#define HIGH_PRIORITY_CLASS 0x00000080u
#define CREATE_UNICODE_ENVIRONMENT 0x00000400u
#define CREATE_NO_WINDOW 0x08000000u

#define STARTF_USESHOWWINDOW 0x00000001u
#define STARTF_USESTDHANDLES 0x00000100u

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
typedef STARTUPINFOW* LPSTARTUPINFOW;
typedef STARTUPINFOW STARTUPINFO;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;  // the main thread: signaled with the process
  DWORD dwProcessId;
  DWORD dwThreadId;  // the main thread's id is the process id here
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

// The program is `applicationName` when given, else the first argument of
// `commandLine`; the argument list is `commandLine` split by the Windows rules (just
// the application name when there is no command line). `currentDirectory` (Folders.h
// paths) is the child's folder; ERROR_DIRECTORY when it is none. Fails with
// ERROR_NOT_SUPPORTED for an environment block, STARTF_USESTDHANDLES or
// CREATE_SUSPENDED, and with the start's error otherwise (ERROR_FILE_NOT_FOUND,
// ERROR_ACCESS_DENIED, ERROR_BAD_EXE_FORMAT...). Handles are never inherited.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                    LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION processInformation);
#define CreateProcess CreateProcessW

// Starts a (GBK) command line without waiting and without a handle; the show command
// is ignored. Above 31 on success; otherwise ERROR_FILE_NOT_FOUND (2) for a program
// that does not exist, ERROR_PATH_NOT_FOUND (3), ERROR_BAD_FORMAT (11) for a file that
// is not a program, 0 for any other failure (the last error says which).
UINT WinExec(LPCSTR commandLine, UINT show);

// A process by id, followed through a pidfd. ERROR_INVALID_PARAMETER when there is no
// such process; ERROR_ACCESS_DENIED when PROCESS_TERMINATE is asked for a process this
// user may not signal.
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
// See ProcessObject.h for the codes.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
BOOL TerminateProcess(HANDLE process, UINT exitCode);

namespace plat {
// Starts a native program file (absolute path) with its whole argument list and lets
// it run: no handle, reaped when it ends. FALSE with the last error when it cannot start.
BOOL StartDetached(const std::string& file, const std::vector<std::string>& arguments);
// The same, with a process handle to follow it by (waitable, GetExitCodeProcess); null
// with the last error when it cannot start.
HANDLE StartFollowed(const std::string& file, const std::vector<std::string>& arguments);
}  // namespace plat
