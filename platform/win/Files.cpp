/*
 * Implements the Win32 file and folder calls on POSIX descriptors and paths. Opening goes through
 * OpenFile, which offers the name to the registered device openers first and otherwise wraps a
 * descriptor in a FileObject behind a handle. Reads and writes look the object up by its handle
 * and call its virtual methods, so devices take the same route as files. The path calls come in W
 * and A pairs that meet in shared helpers, where the path is converted to its native form. Failure
 * shows in the return value, with the reason in the thread's last error.
 */
#include "platform/win/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/CodePage.h"
#include "platform/win/Error.h"
#include "platform/win/Folders.h"
#include "platform/win/Lock.h"
#include "platform/win/Sync.h"

namespace plat {
namespace {

struct Openers {
  plat::Lock lock;
  std::vector<DeviceOpener> list;
};
// Allocated on first use and never deleted, so the list stays usable while other static objects
// are destroyed at exit.
Openers& DeviceOpeners() {
  static auto* openers = new Openers;
  return *openers;
}

BOOL FailWithErrno() {
  SetLastErrorFromErrno();
  return FALSE;
}

// Operations on regular files complete at once; an OVERLAPPED gets the result and
// its event is set, as for an overlapped operation that finished immediately.
class FileObject : public KernelObject {
 public:
  explicit FileObject(int fd) : fd_(fd) {}
  // The object owns the descriptor from its construction on, so nothing else may close it.
  ~FileObject() override { close(fd_); }

  BOOL Read(void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped) override {
    // At the end of the file read gives 0, which Complete reports as TRUE with a count of 0.
    return Complete(TEMP_FAILURE_RETRY(read(fd_, buffer, size)), done, overlapped);
  }
  BOOL Write(const void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped) override {
    std::size_t written = 0;
    // write may take only part of the data, so the loop goes on from the first unwritten byte:
    // when 60 of 100 bytes are taken, the next call gets 40 bytes from offset 60.
    while (written < size) {
      ssize_t n = TEMP_FAILURE_RETRY(write(fd_, static_cast<const char*>(buffer) + written, size - written));
      if (n <= 0) return Complete(-1, done, overlapped);
      written += static_cast<std::size_t>(n);
    }
    return Complete(static_cast<ssize_t>(written), done, overlapped);
  }
  int fd() const { return fd_; }

 private:
  static BOOL Complete(ssize_t n, DWORD* done, OVERLAPPED* overlapped) {
    // errno is read before anything else here, since SetEvent below may change it.
    DWORD error = n < 0 ? ErrorFromErrno(errno) : ERROR_SUCCESS;
    DWORD count = n < 0 ? 0 : static_cast<DWORD>(n);
    if (done) *done = count;
    if (overlapped) {
      // The result is stored before the event is set, so a thread woken by the event finds it
      // complete.
      overlapped->Internal = error;
      overlapped->InternalHigh = count;
      if (overlapped->hEvent) SetEvent(overlapped->hEvent);
    }
    if (n < 0) {
      SetLastError(error);
      return FALSE;
    }
    return TRUE;
  }

  const int fd_;
};

bool Exists(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0;
}

HANDLE OpenFile(const std::string& gbkName, DWORD access, DWORD disposition, DWORD flags) {
  {
    Openers& openers = DeviceOpeners();
    std::lock_guard guard(openers.lock);
    // Openers are asked in the order of registration, with the lock held. The first non-null
    // answer ends the search, INVALID_HANDLE_VALUE included: the name was of that opener's kind
    // but could not be opened, and must not be tried as a regular file.
    for (const auto& opener : openers.list)
      if (HANDLE device = opener(gbkName.c_str(), flags)) return device;
  }
  std::string path = NativePathA(gbkName);
  // Without GENERIC_WRITE the file is opened read-only, even when access asks for neither right.
  int mode = (access & GENERIC_READ) && (access & GENERIC_WRITE) ? O_RDWR : (access & GENERIC_WRITE) ? O_WRONLY : O_RDONLY;
  int options = O_CLOEXEC;
  switch (disposition) {
    case CREATE_NEW: options |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: options |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: options |= O_CREAT; break;
    case TRUNCATE_EXISTING: options |= O_TRUNC; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  // Has to come before open, which may create the file; afterwards a new file could not be told
  // from an old one.
  bool existed = Exists(path);
  int fd = open(path.c_str(), mode | options, 0644);
  if (fd < 0) {
    // ErrorFromErrno turns EEXIST into ERROR_ALREADY_EXISTS, so the CREATE_NEW clash gets its own
    // code here.
    SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  struct stat info{};
  // A read-only open of a folder succeeds on POSIX, so folders have to be turned away after the
  // open.
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = NewHandle(std::make_shared<FileObject>(fd));
  bool reportsExisting = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  // The last error carries news on success too: OPEN_ALWAYS gives a valid handle with
  // ERROR_ALREADY_EXISTS for an existing file and with ERROR_SUCCESS for a new one.
  SetLastError(reportsExisting && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL CopyContents(const std::string& from, const std::string& to, bool failIfExists) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return FailWithErrno();
  // With O_EXCL the kernel tests for the target and creates it in one step, so no other process
  // can slip a file in between.
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC), 0644);
  if (out < 0) {
    SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(errno));
    close(in);
    return FALSE;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = TEMP_FAILURE_RETRY(read(in, buffer, sizeof buffer));
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = TEMP_FAILURE_RETRY(write(out, buffer + done, static_cast<std::size_t>(n - done)));
      if (w <= 0) ok = false;
      else done += w;
    }
    if (!ok) break;
  }
  // Taken before the two closes, which may overwrite the errno of a failed read or write.
  int error = errno;
  close(in);
  if (close(out) != 0) ok = false;
  if (!ok) {
    // A failed copy must not leave a partial target that looks like a finished one.
    unlink(to.c_str());
    SetLastError(ErrorFromErrno(error));
    return FALSE;
  }
  return TRUE;
}

BOOL Move(const std::string& from, const std::string& to, DWORD flags) {
  struct stat info{};
  // lstat looks at a link itself, so a link whose target is gone can still be moved.
  if (lstat(from.c_str(), &info) != 0) return FailWithErrno();
  // rename replaces an existing file silently, so without the flag the target has to be tested
  // first.
  if (!(flags & MOVEFILE_REPLACE_EXISTING) && Exists(to)) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (rename(from.c_str(), to.c_str()) == 0) return TRUE;
  // EXDEV means that source and target lie on different file systems, where rename cannot work.
  // Only then, with MOVEFILE_COPY_ALLOWED and for anything but a folder, does a copy take its
  // place.
  if (errno != EXDEV || !(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(info.st_mode)) return FailWithErrno();
  if (!CopyContents(from, to, false)) return FALSE;
  // The source goes only after the copy has fully succeeded, so a failure above leaves it where it
  // was.
  unlink(from.c_str());
  return TRUE;
}

// Both overloads turn null into an empty path, which lets the templates below serve wide and GBK
// paths with the same code.
std::string Native(LPCWSTR path) { return path ? NativePath(path) : std::string(); }
std::string Native(LPCSTR path) { return path ? NativePathA(path) : std::string(); }

template <typename Ch>
BOOL MakeDirectory(const Ch* path) {
  if (!path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (mkdir(Native(path).c_str(), 0755) == 0) return TRUE;
  // For mkdir, ENOENT means a missing parent: creating "c:\a\b" without "c:\a" gives
  // ERROR_PATH_NOT_FOUND, not ERROR_FILE_NOT_FOUND.
  SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
  return FALSE;
}

template <typename Ch>
BOOL RemoveEmptyDirectory(const Ch* path) {
  return path && rmdir(Native(path).c_str()) == 0 ? TRUE : FailWithErrno();
}

template <typename Ch>
DWORD Attributes(const Ch* path) {
  std::string native = Native(path);
  struct stat info{};
  if (native.empty() || stat(native.c_str(), &info) != 0) {
    SetLastError(native.empty() ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  // Only the last part of the path decides whether the file is hidden: "/data/.cfg" is judged by
  // ".cfg", while "/.data/cfg" is not hidden.
  std::size_t slash = native.find_last_of('/');
  return FileAttributesOf(info.st_mode, slash == std::string::npos ? native : native.substr(slash + 1));
}

template <typename Ch>
BOOL Delete(const Ch* path) {
  std::string native = Native(path);
  struct stat info{};
  // lstat does not follow links, so a link to a folder passes this test and the link itself is
  // unlinked.
  if (!native.empty() && lstat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return !native.empty() && unlink(native.c_str()) == 0 ? TRUE : FailWithErrno();
}

}  // namespace

DWORD FileAttributesOf(unsigned mode, std::string_view name) {
  DWORD attributes = 0;
  if (S_ISDIR(mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  // Only the owner's write bit counts: mode 0444 is read-only, 0644 is not.
  if (!(mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  // The size test keeps "." from counting as hidden, and the last test does so for "..".
  if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

void RegisterDeviceOpener(DeviceOpener opener) {
  Openers& openers = DeviceOpeners();
  std::lock_guard guard(openers.lock);
  openers.list.push_back(std::move(opener));
}

}  // namespace plat

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Device openers take GBK names, so the wide form is converted first and both forms share
  // OpenFile.
  return plat::OpenFile(plat::WideToGbk(name), access, disposition, flagsAndAttributes);
}

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flagsAndAttributes,
                   HANDLE) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return plat::OpenFile(name, access, disposition, flagsAndAttributes);
}

namespace {
// ReadFile and WriteFile: the checks both make, then the object's own transfer.
template <typename Buffer, typename Transfer>
BOOL TransferFile(HANDLE file, Buffer buffer, DWORD size, Transfer transfer) {
  auto object = plat::HandleObjectOrFail(file);
  if (!object) return FALSE;
  // A null buffer is accepted when size is 0, as nothing is transferred then.
  if (!buffer && size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return transfer(*object);
}
}  // namespace

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) {
  return TransferFile(file, buffer, size, [&](plat::KernelObject& object) { return object.Read(buffer, size, done, overlapped); });
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) {
  return TransferFile(file, buffer, size, [&](plat::KernelObject& object) { return object.Write(buffer, size, done, overlapped); });
}

// FileObject has no version of its own, so a regular file gets the one of KernelObject.
BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD done, BOOL wait) {
  auto object = plat::HandleObjectOrFail(file);
  return object ? object->GetOverlappedResult(overlapped, done, wait) : FALSE;
}

DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
  auto file = plat::HandleObjectOrFail<plat::FileObject>(handle);
  struct stat info{};
  if (!file || fstat(file->fd(), &info) != 0) return INVALID_FILE_SIZE;
  auto size = static_cast<ULONGLONG>(info.st_size);
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  // A low half of 0xFFFFFFFF equals INVALID_FILE_SIZE; the cleared last error tells the caller
  // that it is a real size.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

DWORD SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh, DWORD method) {
  auto file = plat::HandleObjectOrFail<plat::FileObject>(handle);
  if (!file) return INVALID_SET_FILE_POINTER;
  // The low half goes through DWORD so that its sign does not spill into the high half: high 0
  // with low bits 0x80000000 means +2147483648. Without distanceHigh, distance is a signed 32-bit
  // offset, and -10 moves back ten bytes.
  LONGLONG offset = distanceHigh ? (static_cast<LONGLONG>(*distanceHigh) << 32) | static_cast<DWORD>(distance) : distance;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  off_t position = lseek(file->fd(), static_cast<off_t>(offset), whence);
  if (position < 0) {
    plat::SetLastErrorFromErrno();
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<ULONGLONG>(position) >> 32);
  // As with the size, a position whose low half is 0xFFFFFFFF can be told from failure only by the
  // last error.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(static_cast<ULONGLONG>(position) & 0xFFFFFFFFu);
}

BOOL FlushFileBuffers(HANDLE handle) {
  auto file = plat::HandleObjectOrFail<plat::FileObject>(handle);
  if (!file) return FALSE;
  return fsync(file->fd()) == 0 ? TRUE : plat::FailWithErrno();
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) { return plat::MakeDirectory(path); }
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) { return plat::MakeDirectory(path); }
BOOL RemoveDirectoryW(LPCWSTR path) { return plat::RemoveEmptyDirectory(path); }
BOOL RemoveDirectoryA(LPCSTR path) { return plat::RemoveEmptyDirectory(path); }
DWORD GetFileAttributesW(LPCWSTR path) { return plat::Attributes(path); }
DWORD GetFileAttributesA(LPCSTR path) { return plat::Attributes(path); }
BOOL DeleteFileW(LPCWSTR path) { return plat::Delete(path); }
BOOL DeleteFileA(LPCSTR path) { return plat::Delete(path); }

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (!from || !to) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  return plat::Move(plat::Native(from), plat::Native(to), flags);
}
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  if (!from || !to) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  return plat::Move(plat::Native(from), plat::Native(to), flags);
}
// Without MOVEFILE_REPLACE_EXISTING, an existing target makes the move fail with
// ERROR_ALREADY_EXISTS.
BOOL MoveFileW(LPCWSTR from, LPCWSTR to) { return MoveFileExW(from, to, MOVEFILE_COPY_ALLOWED); }
BOOL MoveFileA(LPCSTR from, LPCSTR to) { return MoveFileExA(from, to, MOVEFILE_COPY_ALLOWED); }

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  if (!from || !to) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  return plat::CopyContents(plat::Native(from), plat::Native(to), failIfExists);
}
BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
  if (!from || !to) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  return plat::CopyContents(plat::Native(from), plat::Native(to), failIfExists);
}

FILE* _wfopen(const wchar_t* path, const wchar_t* mode) {
  if (!path || !mode) return nullptr;
  // The mode goes to std::fopen with its letters unchanged, so they mean what this C library makes
  // of them.
  return std::fopen(plat::NativePath(path).c_str(), plat::WideToUtf8(mode).c_str());
}
