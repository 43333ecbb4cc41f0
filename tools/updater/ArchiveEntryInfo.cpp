// What an entry's record says: its cleaned name, its attributes and its times.
#include <array>

#include "PackageArchive.h"

namespace archive_detail {

namespace {

// One cleaning step; false when none applies.
bool CleanOnce(std::wstring& name) {
  // "C:\dir\a.txt" loses "C:" here, and its leading separator on the next call.
  if (name.size() >= 2 && name[1] == L':') {
    name.erase(0, 2);
    return true;
  }
  if (!name.empty() && IsSeparator(name[0])) {
    name.erase(0, 1);
    return true;
  }
  static constexpr std::array<const wchar_t*, 4> kParents = {L"\\..\\", L"\\../", L"/../", L"/..\\"};
  // npos is the largest size_t, so a pattern that is not found never wins the minimum. The cut
  // runs through the pattern's four characters: "a\..\b.txt" has it at 1, loses 5 characters and
  // becomes "b.txt".
  size_t first = std::wstring::npos;
  for (const wchar_t* parent : kParents) first = std::min(first, name.find(parent));
  if (first != std::wstring::npos) {
    name.erase(0, first + 4);
    return true;
  }
  // A parent step at the very start has no separator before it, so the four patterns above miss
  // it.
  if (name.size() >= 3 && name[0] == L'.' && name[1] == L'.' && IsSeparator(name[2])) {
    name.erase(0, 3);
    return true;
  }
  return false;
}

uint32_t ReadLe32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

std::wstring CleanEntryName(std::wstring name) {
  // One cut can expose the next: "C:\..\a" becomes "\..\a", then "..\a", then "a". Each step
  // shortens the name, so the loop ends.
  while (CleanOnce(name)) {
  }
  return name;
}

bool IsContainedName(const std::wstring& name, bool folder) {
  if (name.empty()) return false;
  if (IsSeparator(name[0]) || (name.size() >= 2 && name[1] == L':')) return false;
  size_t start = 0;
  // With <= the empty part after a trailing separator is looked at too: "dir\" gives "dir" and
  // then "", which is refused for a file and accepted for a folder.
  while (start <= name.size()) {
    size_t end = name.find_first_of(L"\\/", start);
    if (end == std::wstring::npos) end = name.size();
    std::wstring_view part(name.data() + start, end - start);
    if (part == L"..") return false;
    // A file needs a name after its last separator.
    if (end == name.size() && part.empty() && !folder) return false;
    start = end + 1;
  }
  return true;
}

uint32_t EntryAttributes(uint32_t external, unsigned host) {
  bool readOnly, hidden, system, folder, archive;
  switch (host) {
    case 0:   // MS-DOS and FAT
    case 7:   // Macintosh
    case 11:  // NTFS
    case 14:  // VFAT
      readOnly = external & 0x01;
      hidden = external & 0x02;
      system = external & 0x04;
      folder = external & 0x10;
      archive = external & 0x20;
      break;
    default:  // a Unix mode in the high half
      // Mode 0100444 arrives as 0x81240000: the folder bit is clear and so is the owner's write
      // bit 0x00800000, which gives read-only plus archive, 0x21.
      folder = external & 0x40000000u;
      readOnly = !(external & 0x00800000u);
      archive = true;
      hidden = system = false;
      break;
  }
  return (folder ? kEntryFolder : 0) | (archive ? kEntryArchive : 0) | (hidden ? kEntryHidden : 0) |
         (readOnly ? kEntryReadOnly : 0) | (system ? kEntrySystem : 0);
}

void ApplyUnixTimes(const unsigned char* extra, size_t size, ArchiveEntry& entry) {
  if (!extra || size < 5) return;
  size_t pos = 0;
  while (pos + 4 <= size) {
    unsigned id = extra[pos] | extra[pos + 1] << 8;
    size_t length = extra[pos + 2] | extra[pos + 3] << 8;
    size_t data = pos + 4;
    if (id == 0x5455) {  // "UT"
      // Only what lies inside both the record and the extra data is read.
      size_t end = std::min(size, data + length);
      if (data >= end) return;
      unsigned flags = extra[data];
      size_t at = data + 1;
      FILETIME* targets[] = {&entry.modificationTime, &entry.accessTime, &entry.creationTime};
      for (int bit = 0; bit < 3; ++bit) {
        // A time whose flag is clear takes up no bytes, so `at` moves only past those present:
        // flags 5 means modification time, then creation time, directly after each other.
        if (!(flags & (1u << bit))) continue;
        if (at + 4 > end) return;
        int32_t seconds = static_cast<int32_t>(ReadLe32(extra + at));
        *targets[bit] = plat::UnixSecondsToFileTime(seconds);
        at += 4;
      }
      return;
    }
    // Even a record of length 0 moves on by its 4 header bytes, so the walk ends.
    pos = data + length;
  }
}

}  // namespace archive_detail
