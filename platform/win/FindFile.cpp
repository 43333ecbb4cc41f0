/*
 * Implements the Win32 file search over POSIX folder listings. FindFirst has Search read the whole
 * folder at once, keep the matching entries and sort them, then stores the result in a FindObject
 * behind the handle. Each later call takes the next entry from that snapshot, so files created or
 * deleted meanwhile do not change a running search. The W and A forms share these templates and
 * differ only in how the pattern comes in and how the name is written out.
 */
#include "platform/win/FindFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwctype>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/CodePage.h"
#include "platform/win/Error.h"
#include "platform/win/Files.h"
#include "platform/win/Folders.h"
#include "platform/win/Lock.h"

namespace plat {
namespace {

struct FoundFile {
  std::wstring name;
  std::wstring key;  // the name without case, for the order
  DWORD attributes = 0;
  FILETIME created{}, accessed{}, written{};
  ULONGLONG size = 0;
};

wint_t Fold(wchar_t c) { return std::towlower(static_cast<wint_t>(c)); }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

FoundFile Describe(std::wstring name, const struct stat& info) {
  FoundFile file;
  file.attributes = FileAttributesOf(info.st_mode, WideToUtf8(name));
  file.created = UnixTimeToFileTime(info.st_ctim.tv_sec, info.st_ctim.tv_nsec);
  file.accessed = UnixTimeToFileTime(info.st_atim.tv_sec, info.st_atim.tv_nsec);
  file.written = UnixTimeToFileTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
  file.size = S_ISDIR(info.st_mode) ? 0 : static_cast<ULONGLONG>(info.st_size);
  // Folded once here, so that the sort need not fold both names at each comparison.
  for (wchar_t c : name) file.key += static_cast<wchar_t>(Fold(c));
  file.name = std::move(name);
  return file;
}

// A folder part that names a drive root ("c:\", "c:") or the root ("\", "/").
bool IsRootFolder(std::wstring_view folder) {
  // "c:" leaves an empty rest and "c:\" a lone separator, both roots; "c:\logs\" is none. An empty
  // folder part means the current folder and is no root either.
  bool drive = folder.size() >= 2 && folder[1] == L':';
  if (drive) folder.remove_prefix(2);
  return (drive || !folder.empty()) && std::all_of(folder.begin(), folder.end(), IsSeparator);
}

class FindObject : public KernelObject {
 public:
  explicit FindObject(std::vector<FoundFile> files) : files_(std::move(files)) {}

  // Hands out each entry once, even to threads sharing the handle. The pointer leads into files_,
  // which never changes, so it stays valid as long as the object lives.
  const FoundFile* Next() {
    std::lock_guard guard(lock_);
    return next_ < files_.size() ? &files_[next_++] : nullptr;
  }

 private:
  plat::Lock lock_;
  const std::vector<FoundFile> files_;
  std::size_t next_ = 0;
};

// Every match of the pattern, in listing order; false with the last error set.
bool Search(std::wstring_view pattern, std::vector<FoundFile>* found) {
  std::size_t cut = pattern.find_last_of(L"\\/");
  // A drive without a separator still ends the folder part: "c:*.txt" splits into "c:" and
  // "*.txt", just as "logs\*.txt" splits into "logs\" and "*.txt".
  if (cut == std::wstring_view::npos && pattern.size() >= 2 && pattern[1] == L':') cut = 1;
  std::wstring_view folderPart = cut == std::wstring_view::npos ? std::wstring_view() : pattern.substr(0, cut + 1);
  std::wstring_view namePattern = pattern.substr(folderPart.size());
  if (namePattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  // Wildcards may stand only in the last part of the pattern.
  if (folderPart.find_first_of(L"*?") != std::wstring_view::npos) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  std::string folder = folderPart.empty() ? std::string(".") : NativePath(folderPart);
  int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = folderFd < 0 ? nullptr : fdopendir(folderFd);
  if (!listing) {
    // The error is recorded before close, which may change errno. The descriptor still has to be
    // closed here if fdopendir failed, because only a successful call takes it over.
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    if (folderFd >= 0) close(folderFd);
    return false;
  }
  // The two dot entries are put in ahead of the sorted ones, and a drive root has none, as on
  // Windows.
  if (!IsRootFolder(folderPart)) {
    for (const char* dots : {".", ".."}) {
      struct stat info{};
      std::wstring name = Utf8ToWide(dots);
      if (MatchesFilePattern(namePattern, name) && fstatat(folderFd, dots, &info, 0) == 0)
        found->push_back(Describe(name, info));
    }
  }
  std::vector<FoundFile> entries;
  while (dirent* entry = readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    std::wstring name = Utf8ToWide(entry->d_name);
    if (!MatchesFilePattern(namePattern, name)) continue;
    struct stat info{};
    // A link is described by what it points to; a dangling one by itself.
    if (fstatat(folderFd, entry->d_name, &info, 0) != 0 && fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    entries.push_back(Describe(std::move(name), info));
  }
  // This closes folderFd as well, so every fstatat has to be done by now.
  closedir(listing);
  // Names that differ only in case, such as "A.txt" and "a.txt", have equal keys; the name itself
  // then settles the order, which would otherwise be arbitrary.
  std::sort(entries.begin(), entries.end(),
            [](const FoundFile& a, const FoundFile& b) { return a.key != b.key ? a.key < b.key : a.name < b.name; });
  std::move(entries.begin(), entries.end(), std::back_inserter(*found));
  if (found->empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  return true;
}

template <typename Data>
void Fill(const FoundFile& file, Data* data) {
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = file.attributes;
  data->ftCreationTime = file.created;
  data->ftLastAccessTime = file.accessed;
  data->ftLastWriteTime = file.written;
  // The size is split into two 32-bit halves: 5368709120 bytes (5 GiB) give high 1 and low
  // 1073741824.
  data->nFileSizeHigh = static_cast<DWORD>(file.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(file.size & 0xFFFFFFFFu);
  // The type of cFileName picks the overload: wide as it is, or GBK for the A form. A name too
  // long for the field is cut.
  CopyText(data->cFileName, MAX_PATH, file.name);
}

template <typename Data>
HANDLE FindFirst(const std::wstring& pattern, Data* data) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<FoundFile> found;
  if (!Search(pattern, &found)) return INVALID_HANDLE_VALUE;
  auto search = std::make_shared<FindObject>(std::move(found));
  // Next cannot return null here, since Search succeeds only with at least one match.
  Fill(*search->Next(), data);
  return NewHandle(search);
}

template <typename Data>
BOOL FindNext(HANDLE handle, Data* data) {
  auto search = HandleObjectOrFail<FindObject>(handle);
  if (!search) return FALSE;
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const FoundFile* file = search->Next();
  if (!file) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  Fill(*file, data);
  return TRUE;
}

}  // namespace

bool MatchesFilePattern(std::wstring_view pattern, std::wstring_view name) {
  // By Windows custom "*.*" means every name, even one without a dot.
  if (pattern == L"*.*") pattern = L"*";
  // Greedy match that backs up to the last '*' on a mismatch.
  std::size_t p = 0, n = 0, star = std::wstring_view::npos, resume = 0;
  // Example: "a*b" against "acbb". After 'a', the star first stands for nothing; 'c' is not 'b',
  // so it grows to "c" and 'b' matches. The pattern is then used up with one 'b' left, so the star
  // grows to "cb" and the last 'b' completes the match.
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == L'?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  // Stars left at the end may stand for nothing, but any other leftover means that the name was
  // too short.
  return p == pattern.size();
}

}  // namespace plat

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  return plat::FindFirst(pattern ? std::wstring(pattern) : std::wstring(), data);
}
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  return plat::FindFirst(plat::GbkToWide(pattern ? pattern : ""), data);
}
BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW data) { return plat::FindNext(search, data); }
BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data) { return plat::FindNext(search, data); }

BOOL FindClose(HANDLE search) {
  // The handle has to lead to a FindObject, so that this call does not close a handle of another
  // kind.
  if (!plat::HandleObjectOrFail<plat::FindObject>(search)) return FALSE;
  return CloseHandle(search);
}
