#pragma once
// Loading the system's libraries by their Windows names: "SPHYG100.dll" (or
// "SPHYG100") is "libSPHYG100.so" in the running program's folder, else in the install's
// lib/trelm folder, else wherever the dynamic linker finds it. Libraries stay mapped
// after FreeLibrary (RTLD_NODELETE):
// a library whose threads still run must not lose its code.
// System modules ("kernel32", "ntdll", and those platform modules register, such as
// "cfgmgr32") are built in: they hold the few calls the system looks up by name
// (IsWow64Process, RtlGetNtVersionNumbers; see OsInfo.h). "qrcodelib.dll" is the
// distribution's libqrencode.
#include <string>

#include "platform/win/Types.h"

HMODULE LoadLibraryW(LPCWSTR name);
HMODULE LoadLibraryA(LPCSTR name);
#define LoadLibrary LoadLibraryW
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
// A module already loaded (no new reference); null gives the program itself.
HMODULE GetModuleHandleW(LPCWSTR name);
HMODULE GetModuleHandleA(LPCSTR name);
#define GetModuleHandle GetModuleHandleW

// The file of the running program (module null) or of a loaded library, native path.
// On a short buffer: truncated, null-terminated, returns size with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
#define GetModuleFileName GetModuleFileNameW

namespace plat {
// Adds a call to a built-in system module ("cfgmgr32", "CM_Reenumerate_DevNode", ...).
void RegisterSystemProc(const char* module, const char* name, FARPROC proc);
template <typename F>
void RegisterSystemProc(const char* module, const char* name, F* function) {
  RegisterSystemProc(module, name, reinterpret_cast<FARPROC>(function));
}
// The file name a Windows library name stands for here ("libSPHYG100.so").
std::string LibraryFileName(const std::string& windowsName);
// What the dynamic linker said about the last failed load of this thread.
std::string LastLoadError();
}  // namespace plat
