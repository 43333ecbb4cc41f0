#pragma once
// Where things are: Windows folders mapped to XDG ones, and Windows paths mapped to
// this file system.
//
// Path arguments of the platform's file calls accept '\' and '/' as separators, and a
// drive path ("c:\Temp\x.log") lands below one root folder: $TRELM_DRIVE_ROOT, or
// $XDG_DATA_HOME/trelm/drives, as "<root>/c/Temp/x.log". Paths the platform hands out
// are native ('/' separators). Code that passes a path to the C library itself turns it
// into a native one with plat::NativePath first.
#include <string>
#include <string_view>

#include "platform/win/Types.h"

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PERSONAL 0x0005
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_FLAG_CREATE 0x8000

// The user's application-data folder (every CSIDL above but the desktop and the
// documents folder): $XDG_DATA_HOME, default ~/.local/share. With create, the folder
// is made when missing. `path` holds MAX_PATH characters; FALSE when it would not fit
// or the folder is unknown.
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create);
#define SHGetSpecialFolderPath SHGetSpecialFolderPathW

// The temporary folder ($TMPDIR or /tmp) with a trailing separator; the length, or the
// size needed (with the null) when the buffer is too small.
DWORD GetTempPathW(DWORD size, LPWSTR buffer);
DWORD GetTempPathA(DWORD size, LPSTR buffer);
#define GetTempPath GetTempPathW

namespace plat {

// A Windows-shaped path (wide, or GBK for the A calls) as a native UTF-8 path.
std::string NativePath(std::wstring_view path);
std::string NativePathA(std::string_view gbkPath);

// $XDG_DATA_HOME or ~/.local/share (UTF-8, no trailing separator).
std::string AppDataFolder();
// The user's cache folder, for what can be made again: $XDG_CACHE_HOME or ~/.cache.
std::string CacheFolder();
// The root that drive letters map below.
std::string DriveRoot();
// The folder of the running program, and the install folder (its parent: programs sit
// in <install>/bin, resources in <install>/share/trelm).
std::string ProgramFolder();
std::string ProgramFile();
std::string InstallFolder();

// Makes a folder and its missing parents (mode 0700 for new ones); true when it exists.
bool MakeFolders(const std::string& nativePath);

}  // namespace plat
