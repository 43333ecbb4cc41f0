#pragma once
// The process snapshot: the running processes in process-id order, each with the file
// name of the program it runs as Linux has it (from /proc/<pid>/exe; the process's
// own name from /proc/<pid>/comm where the program file cannot be read, as for other
// users' processes). Programs here carry no ".exe": compare names with
// plat::IsProgramNamed.
#include <string_view>

#include "platform/win/Handle.h"
#include "platform/win/Types.h"

#define TH32CS_SNAPPROCESS 0x00000002u

// The W form has the name wide; the A form in GBK, cut at a character boundary when
// it is too long.
template <typename Ch>
struct ProcessEntry32 {
  DWORD dwSize;  // set by the caller to the record's size
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  Ch szExeFile[MAX_PATH];
};
typedef ProcessEntry32<WCHAR> PROCESSENTRY32W;
typedef ProcessEntry32<CHAR> PROCESSENTRY32A;
typedef PROCESSENTRY32W* LPPROCESSENTRY32W;
typedef PROCESSENTRY32A* LPPROCESSENTRY32A;
typedef PROCESSENTRY32W PROCESSENTRY32;

// Only TH32CS_SNAPPROCESS is taken; a snapshot without it lists nothing.
// INVALID_HANDLE_VALUE when /proc cannot be read. Close it with CloseHandle.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
// FALSE with ERROR_NO_MORE_FILES past the last process, ERROR_BAD_LENGTH when dwSize
// is too small for the record.
BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry);
BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry);
BOOL Process32FirstA(HANDLE snapshot, LPPROCESSENTRY32A entry);
BOOL Process32NextA(HANDLE snapshot, LPPROCESSENTRY32A entry);
#define Process32First Process32FirstW
#define Process32Next Process32NextW

namespace plat {

// Whether a process's program name is the wanted one: without regard to case and with
// a trailing ".exe" on either side ignored, so "trelmCOM.exe" matches a process named
// "trelmCOM" or "TRELMCOM.EXE". Narrow names are GBK.
bool IsProgramNamed(std::wstring_view processName, std::wstring_view wantedName);
bool IsProgramNamed(std::string_view processName, std::string_view wantedName);

}  // namespace plat
