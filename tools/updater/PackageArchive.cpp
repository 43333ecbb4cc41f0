// The archive handle and its operations over minizip.
#include "PackageArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "FilesUnderWay.h"

// Also set to kArchiveOk on success. OpenArchive returns just a pointer, so this is where its
// caller finds the reason for a null.
int32_t g_archiveLastError = 0;

namespace {

constexpr size_t kTransferBytes = 16384;
constexpr unsigned kEncryptedFlag = 0x0001;

}  // namespace

// State around minizip's single cursor. currentIndex mirrors where that cursor stands and must
// change with every move of it; openIndex is the entry whose data is open for unpacking, or -1;
// cached holds the last record read in full, for cachedIndex.
struct PackageArchive {
  unzFile reader = nullptr;
  int openIndex = -1;
  int currentIndex = -1;  // the entry minizip stands on
  ArchiveEntry cached{};
  int cachedIndex = -1;
  char* password = nullptr;  // never given: entries open without one
  std::unique_ptr<unsigned char[]> buffer;
  wchar_t baseDir[kArchiveNameChars] = {};
  int32_t entryCount = 0;

  int32_t Open(const wchar_t* path);
  void CloseEntryData();
  int32_t MoveTo(int index);
  int32_t ReadEntry(int index, ArchiveEntry& entry);
  int32_t Extract(int index, const wchar_t* name);
};

namespace {

int32_t Result(int32_t code) {
  g_archiveLastError = code;
  return code;
}

int32_t CheckHandle(ArchiveHandle* handle) {
  if (!handle || !handle->archive) return kArchiveBadArgument;
  if (handle->kind != kArchiveReaderKind) return kArchiveNotReader;
  return kArchiveOk;
}

// Copies `text` into a 260-character buffer with a trailing separator; false when it
// would not fit.
bool SetFolderText(wchar_t (&target)[kArchiveNameChars], const std::wstring& text) {
  std::wstring folder = text;
  if (folder.empty() || !archive_detail::IsSeparator(folder.back())) folder += L'\\';
  // The terminator needs a place too, so at most 259 characters fit, the added separator included.
  // The target is written only after this check and keeps its old text on a refusal.
  if (folder.size() >= kArchiveNameChars) return false;
  wmemcpy(target, folder.c_str(), folder.size() + 1);
  return true;
}

bool FolderPresent(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Makes base + folder and every missing level above it; failures show up when the
// file is created.
void EnsureFolderPath(const wchar_t* base, const std::wstring& folder) {
  std::wstring root = base ? base : L"";
  if (base && !FolderPresent(root)) CreateDirectoryW(root.c_str(), nullptr);
  if (folder.empty()) return;
  size_t last = folder.find_last_of(L"\\/");
  // Parents come first: for "a\b\c" the calls make the base, then "a", "a\b" and "a\b\c". Base and
  // folder are joined without a separator, so the base must end in one, as SetFolderText provides.
  if (last != std::wstring::npos && last > 0) EnsureFolderPath(base, folder.substr(0, last));
  std::wstring full = root + folder;
  if (!FolderPresent(full)) CreateDirectoryW(full.c_str(), nullptr);
}

timespec ToTimespec(const FILETIME& time) {
  return timespec{static_cast<time_t>(plat::FileTimeToUnixSeconds(time)), 0};
}

}  // namespace

int32_t PackageArchive::Open(const wchar_t* path) {
  if (reader || openIndex != -1) return kArchiveAlreadyOpen;
  char cwd[4096];
  // The current directory is the base folder until SetArchiveBaseDir names another.
  if (getcwd(cwd, sizeof cwd)) SetFolderText(baseDir, plat::Utf8ToWide(cwd));
  std::string native = plat::NativePath(path ? path : L"");
  if (native.empty() || access(native.c_str(), R_OK) != 0) return kArchiveCannotOpen;
  reader = unzOpen64(native.c_str());
  if (!reader) return kArchiveCannotOpen;
  unz_global_info64 info{};
  // Entry indexes are int32_t throughout, so an archive with more entries than that can count is
  // refused. An archive without entries opens, with currentIndex left at -1.
  if (unzGetGlobalInfo64(reader, &info) != UNZ_OK || info.number_entry > 0x7FFFFFFF) {
    unzClose(reader);
    reader = nullptr;
    return kArchiveCannotOpen;
  }
  entryCount = static_cast<int32_t>(info.number_entry);
  if (entryCount > 0 && unzGoToFirstFile(reader) == UNZ_OK) currentIndex = 0;
  return kArchiveOk;
}

void PackageArchive::CloseEntryData() {
  if (openIndex == -1) return;
  unzCloseCurrentFile(reader);
  openIndex = -1;
}

// minizip steps only forwards, so going back means starting over: from 5 to 3 it returns to entry
// 0 and takes three steps, while from 3 to 5 it takes two. Asking for the current entry moves
// nothing.
int32_t PackageArchive::MoveTo(int index) {
  if (index < currentIndex || currentIndex < 0) {
    if (unzGoToFirstFile(reader) != UNZ_OK) return kArchiveBadArgument;
    currentIndex = 0;
  }
  while (currentIndex < index) {
    if (unzGoToNextFile(reader) != UNZ_OK) return kArchiveBadArgument;
    ++currentIndex;
  }
  return kArchiveOk;
}

// Index -1 stands for the archive itself: its record is empty but for `index`, which carries the
// number of entries. Any other index gives that entry's record. Data still open from an unpack is
// closed first in both cases.
int32_t PackageArchive::ReadEntry(int index, ArchiveEntry& entry) {
  if (index < -1 || index >= entryCount) return kArchiveBadArgument;
  CloseEntryData();
  // An answer from the cache leaves minizip's cursor where it was, so callers that need the cursor
  // on this entry must call MoveTo themselves.
  if (index != -1 && index == cachedIndex) {
    entry = cached;
    return kArchiveOk;
  }
  if (index == -1) {
    entry = ArchiveEntry{};
    entry.index = entryCount;
    return kArchiveOk;
  }
  if (int32_t moved = MoveTo(index); moved != kArchiveOk) return moved;

  unz_file_info64 info{};
  char storedName[kArchiveNameChars] = {};
  if (unzGetCurrentFileInfo64(reader, &info, storedName, sizeof storedName, nullptr, 0, nullptr, 0) != UNZ_OK)
    return kArchiveHeaderMismatch;
  // A name cut to the buffer could land on another file's name: refused.
  if (info.size_filename >= sizeof storedName) return kArchiveBadArgument;
  // Both sizes are kept as int32_t in the record; a larger one would turn negative there.
  if (info.uncompressed_size > 0x7FFFFFFF || info.compressed_size > 0x7FFFFFFF) return kArchiveBadData;

  // Opening the raw data checks the local header against the central directory and
  // finds the local extra data.
  int method = 0, level = 0;
  if (unzOpenCurrentFile2(reader, &method, &level, 1) != UNZ_OK) return kArchiveHeaderMismatch;
  int extraSize = unzGetLocalExtrafield(reader, nullptr, 0);
  std::vector<unsigned char> extra(extraSize > 0 ? static_cast<size_t>(extraSize) : 0);
  // No extra data at all counts as read; a negative size or a short read does not.
  bool extraRead = extraSize >= 0 && (extra.empty() || unzGetLocalExtrafield(reader, extra.data(),
                                                                             static_cast<unsigned>(extra.size())) == extraSize);
  unzCloseCurrentFile(reader);
  if (!extraRead) return kArchiveExtraUnreadable;

  ArchiveEntry record{};
  record.index = currentIndex;
  std::wstring name = archive_detail::CleanEntryName(plat::Utf8ToWide(std::string_view(storedName, info.size_filename)));
  if (name.size() >= kArchiveNameChars) name.resize(kArchiveNameChars - 1);
  wmemcpy(record.name, name.c_str(), name.size() + 1);
  record.attributes = archive_detail::EntryAttributes(static_cast<uint32_t>(info.external_fa), info.version >> 8);
  record.compressedSize = static_cast<int32_t>(info.compressed_size);
  record.uncompressedSize = static_cast<int32_t>(info.uncompressed_size);
  FILETIME local{}, utc{};
  // The DOS date is in the high 16 bits and the time in the low 16. It is taken as local time and
  // converted to UTC.
  DWORD dosDate = info.dosDate;
  DosDateTimeToFileTime(static_cast<WORD>(dosDate >> 16), static_cast<WORD>(dosDate & 0xFFFF), &local);
  LocalFileTimeToFileTime(&local, &utc);
  // The one DOS time fills all three fields first, so those that the extra data does not name keep
  // it.
  record.accessTime = record.creationTime = record.modificationTime = utc;
  archive_detail::ApplyUnixTimes(extra.data(), extra.size(), record);

  // Cached only after every check has passed, so a failed read never replaces a good record.
  cached = record;
  cachedIndex = index;
  entry = record;
  return kArchiveOk;
}

// Unpacks one entry below baseDir: the record supplies attributes and times, the caller's name
// supplies the place. A folder entry just makes its folders. For a file, the checks of name and
// encryption come before the old target is removed, so an entry refused by them leaves an existing
// file as it was.
int32_t PackageArchive::Extract(int index, const wchar_t* nameText) {
  CloseEntryData();
  if (index < 0 || index >= entryCount || !nameText) return kArchiveBadArgument;
  if (int32_t moved = MoveTo(index); moved != kArchiveOk) return moved;
  ArchiveEntry entry;
  if (int32_t read = ReadEntry(index, entry); read != kArchiveOk) return read;

  std::wstring name = nameText;
  bool folder = entry.attributes & kEntryFolder;
  // Whatever name the caller passes, the entry stays below the base folder.
  if (!archive_detail::IsContainedName(name, folder)) return kArchiveCannotOpen;
  if (folder) {
    EnsureFolderPath(baseDir, name);
    return kArchiveOk;
  }
  // "dir\sub\a.txt" splits into "dir\sub\", which is passed on as "dir\sub"; a name without a
  // separator needs only the base folder.
  size_t split = name.find_last_of(L"\\/");
  std::wstring folderPart = split == std::wstring::npos ? L"" : name.substr(0, split + 1);
  EnsureFolderPath(baseDir, folderPart.empty() ? L"" : folderPart.substr(0, folderPart.size() - 1));

  unz_file_info64 info{};
  if (MoveTo(index) != kArchiveOk || unzGetCurrentFileInfo64(reader, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return kArchiveHeaderMismatch;
  if (info.flag & kEncryptedFlag) return kArchiveEncrypted;

  std::string target = plat::NativePath(std::wstring(baseDir) + name);
  // Neither mode has an execute bit. With 0400 the descriptor made by this open can still be
  // written, because the mode applies to later opens.
  mode_t mode = (entry.attributes & kEntryReadOnly) ? 0400 : 0600;
  // A file left by an earlier unpack (read-only ones too) is replaced, not written
  // through: unlink takes a link itself away, never what it points to.
  if (unlink(target.c_str()) != 0 && errno != ENOENT) return kArchiveCannotOpen;
  // Removed, should the run be ended while it is written.
  const FileUnderWay underWay(target);
  if (!underWay.Allowed()) return kArchiveWriteFailed;
  // O_EXCL makes the open fail if something has appeared under the name since the unlink.
  int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return kArchiveCannotOpen;

  int32_t code = kArchiveOk;
  if (unzOpenCurrentFile3(reader, nullptr, nullptr, 0, password) != UNZ_OK) {
    close(fd);
    return kArchiveBadData;
  }
  openIndex = index;
  // Made at the first unpack and reused for the later entries of this archive.
  if (!buffer) buffer = std::make_unique<unsigned char[]>(kTransferBytes);
  uint64_t written = 0;
  for (;;) {
    int n = unzReadCurrentFile(reader, buffer.get(), kTransferBytes);
    if (n < 0) {
      code = kArchiveBadData;
      break;
    }
    if (n == 0) {
      // minizip stops at the stored size; an entry is whole only when all of it came
      // and its checksum holds.
      if (written != info.uncompressed_size || !unzeof(reader)) code = kArchiveBadData;
      break;
    }
    written += static_cast<uint64_t>(n);
    // Checked before the write, so the file never grows beyond the size its header declares.
    if (written > info.uncompressed_size) {
      code = kArchiveBadData;
      break;
    }
    const unsigned char* p = buffer.get();
    size_t left = static_cast<size_t>(n);
    // write may take less than it was given: if 4096 of 16384 bytes go out, the next turn sends
    // the remaining 12288.
    while (left > 0) {
      ssize_t w = write(fd, p, left);
      if (w < 0) break;
      p += w;
      left -= static_cast<size_t>(w);
    }
    if (left > 0) {
      code = kArchiveWriteFailed;
      break;
    }
  }
  // minizip reports the checksum's result on this close, so it must be looked at even after a
  // complete read. An error found earlier keeps its own code.
  int closed = unzCloseCurrentFile(reader);
  openIndex = -1;
  if (code == kArchiveOk && closed != UNZ_OK) code = kArchiveBadData;  // CRC mismatch
  if (code == kArchiveOk) {
    // Linux keeps no creation time; access and modification times are set.
    timespec times[2] = {ToTimespec(entry.accessTime), ToTimespec(entry.modificationTime)};
    // Set after the last write, since a later write would change the modification time again.
    futimens(fd, times);
  }
  // Some file systems report a failed write only on close, so this result counts as well.
  if (close(fd) != 0 && code == kArchiveOk) code = kArchiveWriteFailed;
  return code;
}

ArchiveHandle* OpenArchive(const wchar_t* path) {
  auto archive = std::make_unique<PackageArchive>();
  int32_t code = archive->Open(path);
  g_archiveLastError = code;
  // On failure the unique_ptr frees the archive; on success the handle takes it over, and
  // CloseArchive must free both.
  if (code != kArchiveOk) return nullptr;
  return new ArchiveHandle{kArchiveReaderKind, archive.release()};
}

int32_t SetArchiveBaseDir(ArchiveHandle* handle, const wchar_t* folder) {
  if (int32_t check = CheckHandle(handle); check != kArchiveOk) return Result(check);
  // A cut folder would put the files somewhere else.
  if (!folder || !SetFolderText(handle->archive->baseDir, folder)) return Result(kArchiveBadArgument);
  return Result(kArchiveOk);
}

int32_t GetArchiveEntry(ArchiveHandle* handle, int index, ArchiveEntry* entry) {
  if (int32_t check = CheckHandle(handle); check != kArchiveOk) return Result(check);
  if (!entry) return Result(kArchiveBadArgument);
  return Result(handle->archive->ReadEntry(index, *entry));
}

int32_t ExtractArchiveEntry(ArchiveHandle* handle, int index, const wchar_t* name) {
  if (int32_t check = CheckHandle(handle); check != kArchiveOk) return Result(check);
  return Result(handle->archive->Extract(index, name));
}

int32_t CloseArchive(ArchiveHandle* handle) {
  if (int32_t check = CheckHandle(handle); check != kArchiveOk) return Result(check);
  PackageArchive* archive = handle->archive;
  // Entry data must be closed while the reader still exists. After a successful close the handle
  // itself is freed and must not be used again.
  archive->CloseEntryData();
  if (archive->reader) unzClose(archive->reader);
  delete[] archive->password;
  delete archive;
  handle->archive = nullptr;
  handle->kind = 0;
  delete handle;
  return Result(kArchiveOk);
}
