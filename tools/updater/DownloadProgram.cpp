/*
 * Ends a surplus running copy of the download program and starts a new one. Both functions work on
 * the system directly and share no state; the process walk leaves out the calling process itself.
 */
#include "DownloadProgram.h"

#include "platform/shell/Process.h"
#include "platform/shell/ToolHelp.h"
#include "platform/win/CodePage.h"
#include "platform/win/Error.h"
#include "platform/win/Wait.h"

bool EndSecondDownloadProgram() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  const std::wstring wanted = plat::GbkToWide(kDownloadProgramName);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    // Exactly and with case: a name that differs only in case is another program.
    if (entry.th32ProcessID == GetCurrentProcessId() || wanted != entry.szExeFile) continue;
    ++count;
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID);
    if (!process) continue;
    // The first match is only opened and closed again; a later one is terminated and ends the
    // walk.
    bool second = count > 1;
    if (second && TerminateProcess(process, 1)) WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
    if (second) break;
  }
  CloseHandle(snapshot);
  return true;
}

DWORD StartDownloadProgram(const std::wstring& program) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), nullptr, nullptr, nullptr, FALSE, HIGH_PRIORITY_CLASS, nullptr, nullptr, &startup,
                      &started))
    return GetLastError();
  // Closing the two handles does not end the program; it only gives up this process's hold on it.
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return 0;
}
