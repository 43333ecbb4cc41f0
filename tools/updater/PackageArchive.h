#pragma once
// The updater's archive reader: a handle-based layer over minizip that lists a zip's
// entries with cleaned, relative names, Windows attributes and file times, and writes
// an entry below a base folder. Every operation returns a result code, also kept in
// g_archiveLastError.
#include <cstdint>
#include <string>

#include "platform/win/Windows.h"

constexpr int32_t kArchiveOk = 0;
constexpr int32_t kArchiveCannotOpen = 0x200;        // archive or target file, or not a zip
constexpr int32_t kArchiveWriteFailed = 0x400;
constexpr int32_t kArchiveHeaderMismatch = 0x700;    // local header against central directory
constexpr int32_t kArchiveExtraUnreadable = 0x800;
constexpr int32_t kArchiveEncrypted = 0x1000;
constexpr int32_t kArchiveBadArgument = 0x10000;
constexpr int32_t kArchiveNotReader = 0x80000;
constexpr int32_t kArchiveAlreadyOpen = 0x1000000;
constexpr int32_t kArchiveBadData = 0x5000000;       // inflate error, early end, CRC, too long

constexpr int32_t kArchiveReaderKind = 1;
constexpr int kArchiveNameChars = 260;

// Windows attribute bits an entry can carry.
constexpr uint32_t kEntryReadOnly = 0x01;
constexpr uint32_t kEntryHidden = 0x02;
constexpr uint32_t kEntrySystem = 0x04;
constexpr uint32_t kEntryFolder = 0x10;
constexpr uint32_t kEntryArchive = 0x20;

struct ArchiveEntry {
  int32_t index;
  wchar_t name[kArchiveNameChars];
  uint32_t attributes;
  FILETIME accessTime;
  FILETIME creationTime;
  FILETIME modificationTime;
  int32_t compressedSize;
  int32_t uncompressedSize;
};

struct PackageArchive;

struct ArchiveHandle {
  int32_t kind;
  PackageArchive* archive;
};

extern int32_t g_archiveLastError;

ArchiveHandle* OpenArchive(const wchar_t* path);
int32_t SetArchiveBaseDir(ArchiveHandle* handle, const wchar_t* folder);
int32_t GetArchiveEntry(ArchiveHandle* handle, int index, ArchiveEntry* entry);
int32_t ExtractArchiveEntry(ArchiveHandle* handle, int index, const wchar_t* name);
int32_t CloseArchive(ArchiveHandle* handle);

// Name and attribute rules, exposed for tests.
namespace archive_detail {
// Either of the separators an entry name or a folder may use.
inline bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }
// Drops drives, leading separators and everything up to a parent-folder component.
std::wstring CleanEntryName(std::wstring name);
// True when the name stays inside the base folder: relative, no drive, no ".."
// component, and a file name when it is not a folder.
bool IsContainedName(const std::wstring& name, bool folder);
// Windows attribute bits from the external attributes and the made-by host byte.
uint32_t EntryAttributes(uint32_t externalAttributes, unsigned host);
// The times of the first "UT" record of local extra data over the DOS-time defaults;
// records cut short are never read past the data's end.
void ApplyUnixTimes(const unsigned char* extra, size_t size, ArchiveEntry& entry);
}  // namespace archive_detail
