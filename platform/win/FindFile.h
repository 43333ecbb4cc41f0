#pragma once
// Searching a folder by a name pattern. Paths follow Folders.h (either separator,
// drive letters below the drive root); the A forms take and give GBK. The last
// component may hold Windows' wildcards, compared without regard to case: '*' (any
// run of characters, dots included) and '?' (one character); "*.*" matches every
// name. Wildcards elsewhere fail with ERROR_INVALID_NAME. As on Windows, "." and ".."
// are listed (where they match) in every folder but a drive root or "/". Names come in
// a stable order: "." and "..", then by name without regard to case.
#include <string_view>

#include "platform/win/Handle.h"
#include "platform/win/Time.h"
#include "platform/win/Types.h"

// The W form has the names wide; the A form in GBK.
template <typename Ch>
struct Win32FindData {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;  // the last status change: Linux keeps no creation time here
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  Ch cFileName[MAX_PATH];
  Ch cAlternateFileName[14];  // always empty: there are no short names
};
typedef Win32FindData<WCHAR> WIN32_FIND_DATAW;
typedef Win32FindData<CHAR> WIN32_FIND_DATAA;
typedef WIN32_FIND_DATAW* LPWIN32_FIND_DATAW;
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;
typedef WIN32_FIND_DATAW WIN32_FIND_DATA;

// The first match, and a search handle for the rest; INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND when nothing matches, ERROR_PATH_NOT_FOUND when the folder
// does not exist.
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
// FALSE with ERROR_NO_MORE_FILES after the last match.
BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW data);
BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data);
BOOL FindClose(HANDLE search);
#define FindFirstFile FindFirstFileW
#define FindNextFile FindNextFileW

namespace plat {
// Whether a name matches a pattern of the last component, as the search compares.
bool MatchesFilePattern(std::wstring_view pattern, std::wstring_view name);
}  // namespace plat
