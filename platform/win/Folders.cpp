/*
 * Works out folder locations from environment variables and the running program's path, and
 * rewrites Windows-shaped paths into native ones. Names are composed as UTF-8 inside plat; the
 * Windows-named calls at the end convert them to wide or GBK and copy them into the caller's
 * buffer. Nothing is cached, so a changed variable takes effect on the next call. Only
 * MakeFolders, and the special-folder calls that use it, create anything on disk.
 */
#include "platform/win/Folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <vector>

#include "platform/win/CodePage.h"
#include "platform/win/Error.h"

namespace plat {
namespace {

// A relative or empty value counts as unset, so callers fall back to their defaults instead of
// building paths that depend on the current folder.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value == '/' ? std::string(value) : std::string();
}

std::string Home() {
  std::string home = Environment("HOME");
  return home.empty() ? "/tmp" : home;
}

std::string ParentOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string ProgramFile() {
  // readlink writes no terminating null, so the text is built from the returned count. When the
  // link cannot be read the result is empty, which ParentOf turns into ".".
  std::vector<char> buffer(4096);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

namespace {

// Copies a text and its null into a caller's buffer of `size` characters. Returns the
// length copied, or the size needed (null included) when it does not fit.
template <typename Ch>
DWORD CopyOut(const std::basic_string<Ch>& text, Ch* buffer, DWORD size) {
  if (!buffer || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(Ch));
  return static_cast<DWORD>(text.size());
}

std::string SpecialFolder(int csidl) {
  // The flag is masked out first, so 0x801a selects the same folder as 0x001a; the callers decide
  // whether to create it.
  switch (csidl & ~CSIDL_FLAG_CREATE) {
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA: return AppDataFolder();
    case CSIDL_PERSONAL: return Home();
    case CSIDL_DESKTOP: return Home() + "/Desktop";
    default: return {};
  }
}

}  // namespace

std::string NativePath(std::wstring_view path) {
  std::wstring text(path);
  for (wchar_t& c : text)
    if (c == L'\\') c = L'/';
  if (text.size() >= 2 && text[1] == L':' && std::iswalpha(static_cast<wint_t>(text[0]))) {
    // "c:Temp" gains a separator and becomes "<root>/c/Temp"; a bare "c:" gives "<root>/c". The
    // drive letter is lowered so that "C:" and "c:" reach one folder on a case-sensitive file
    // system.
    std::wstring rest = text.substr(2);
    if (!rest.empty() && rest[0] != L'/') rest.insert(rest.begin(), L'/');
    wchar_t drive = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(text[0])));
    return DriveRoot() + "/" + WideToUtf8(std::wstring(1, drive) + rest);
  }
  return WideToUtf8(text);
}

std::string NativePathA(std::string_view gbkPath) { return NativePath(GbkToWide(gbkPath)); }

std::string AppDataFolder() {
  std::string data = Environment("XDG_DATA_HOME");
  return data.empty() ? Home() + "/.local/share" : data;
}

std::string CacheFolder() {
  std::string cache = Environment("XDG_CACHE_HOME");
  return cache.empty() ? Home() + "/.cache" : cache;
}

std::string DriveRoot() {
  std::string root = Environment("TRELM_DRIVE_ROOT");
  return root.empty() ? AppDataFolder() + "/trelm/drives" : root;
}

std::string ProgramFolder() { return ParentOf(ProgramFile()); }
std::string InstallFolder() { return ParentOf(ProgramFolder()); }

bool MakeFolders(const std::string& path) {
  if (path.empty()) return false;
  // Starts at 1 to step over the root's slash. For "/a/b" this makes "/a", then, with slash at
  // npos, the whole "/a/b", and stops.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  // mkdir reports EEXIST for a plain file too, so only this check tells that the path is a folder.
  struct stat info{};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace plat

BOOL SHGetSpecialFolderPathW(HWND, LPWSTR path, int csidl, BOOL create) {
  std::string folder = plat::SpecialFolder(csidl);
  if (!path || folder.empty()) return FALSE;
  if ((create || (csidl & CSIDL_FLAG_CREATE)) && !plat::MakeFolders(folder)) return FALSE;
  std::wstring wide = plat::Utf8ToWide(folder);
  // CopyOut returns the text's own length only when it copied; otherwise it gives the length plus
  // one, which cannot match.
  return plat::CopyOut(wide, path, MAX_PATH) == wide.size() ? TRUE : FALSE;
}

BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create) {
  std::string folder = plat::SpecialFolder(csidl);
  if (!path || folder.empty()) return FALSE;
  if ((create || (csidl & CSIDL_FLAG_CREATE)) && !plat::MakeFolders(folder)) return FALSE;
  std::string gbk = plat::Utf8ToGbk(folder);
  return plat::CopyOut(gbk, path, MAX_PATH) == gbk.size() ? TRUE : FALSE;
}

namespace {
std::string TempFolder() {
  std::string folder = plat::Environment("TMPDIR");
  if (folder.empty()) folder = "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}
}  // namespace

DWORD GetTempPathW(DWORD size, LPWSTR buffer) { return plat::CopyOut(plat::Utf8ToWide(TempFolder()), buffer, size); }
DWORD GetTempPathA(DWORD size, LPSTR buffer) { return plat::CopyOut(plat::Utf8ToGbk(TempFolder()), buffer, size); }
