// Entry names, attributes and extra-data times, case by case.
#include <gtest/gtest.h>

#include "PackageArchive.h"

using namespace archive_detail;

TEST(ArchiveNames, CleaningDropsDrivesRootsAndParentClimbs) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"C:\\x\\y.txt", L"x\\y.txt"},
      {L"/a/b", L"a/b"},
      {L"a/../../b", L"b"},
      {L"../b", L"b"},
      {L"..\\..\\b", L"b"},
      {L"\\\\server\\share\\f", L"server\\share\\f"},
      {L"c:/../d:/e", L"e"},
      {L"dir/sub/", L"dir/sub/"},
      {L"a/b\\..\\c", L"c"},
      {L"plain.txt", L"plain.txt"},
      {L"a/..", L"a/.."},  // left for the containment check
      {L"..", L".."},
  };
  for (auto [stored, cleaned] : cases) EXPECT_EQ(CleanEntryName(stored), cleaned) << std::wstring(stored);
}

TEST(ArchiveNames, OnlyNamesInsideTheFolderAreWritten) {
  struct Case {
    const wchar_t* name;
    bool folder;
    bool contained;
  } cases[] = {
      {L"x\\y.txt", false, true},  {L"sub/dir/file.exe", false, true}, {L"dir/", true, true},
      {L"a/..", false, false},     {L"..", false, false},              {L"a/../b", false, false},
      {L"/etc/passwd", false, false}, {L"\\x", false, false},          {L"c:x", false, false},
      {L"dir/", false, false},     {L"", false, false},                {L"...", false, true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsContainedName(c.name, c.folder), c.contained) << std::wstring(c.name);
}

TEST(ArchiveAttributes, DosAndUnixHosts) {
  struct Case {
    uint32_t external;
    unsigned host;
    uint32_t attributes;
  } cases[] = {
      {0x21, 0, kEntryReadOnly | kEntryArchive},
      {0x16, 11, kEntryHidden | kEntrySystem | kEntryFolder},
      {0x20, 14, kEntryArchive},
      {0x01, 7, kEntryReadOnly},
      {0100444u << 16, 3, kEntryReadOnly | kEntryArchive},
      {0100644u << 16, 3, kEntryArchive},
      {(040755u << 16) | 0x10, 3, kEntryFolder | kEntryArchive},
      {0, 3, kEntryReadOnly | kEntryArchive},  // a mode of 0 has no write permission
      {0x17, 3, kEntryReadOnly | kEntryArchive},  // DOS bits mean nothing on Unix hosts
  };
  for (const auto& c : cases) EXPECT_EQ(EntryAttributes(c.external, c.host), c.attributes) << std::hex << c.external;
}

namespace {

ArchiveEntry WithDosTime(LONGLONG seconds) {
  ArchiveEntry e{};
  e.accessTime = e.creationTime = e.modificationTime = plat::UnixSecondsToFileTime(seconds);
  return e;
}

LONGLONG Seconds(const FILETIME& t) { return plat::FileTimeToUnixSeconds(t); }

}  // namespace

TEST(ArchiveTimes, UtRecordGivesTheTimesItsFlagsName) {
  // An unrelated record first, then "UT" with flags 1 (modification only).
  const unsigned char extra[] = {0x78, 0x75, 0x03, 0x00, 1, 2, 3, 0x55, 0x54, 0x05, 0x00,
                                 0x01, 0x00, 0xE1, 0xF5, 0x05};
  ArchiveEntry e = WithDosTime(1000);
  ApplyUnixTimes(extra, sizeof extra, e);
  EXPECT_EQ(Seconds(e.modificationTime), 0x05F5E100);
  EXPECT_EQ(Seconds(e.accessTime), 1000);
  EXPECT_EQ(Seconds(e.creationTime), 1000);

  // Flags 7: modification, access, creation in that order.
  const unsigned char all[] = {0x55, 0x54, 0x0D, 0x00, 0x07, 10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0};
  e = WithDosTime(1000);
  ApplyUnixTimes(all, sizeof all, e);
  EXPECT_EQ(Seconds(e.modificationTime), 10);
  EXPECT_EQ(Seconds(e.accessTime), 20);
  EXPECT_EQ(Seconds(e.creationTime), 30);
}

TEST(ArchiveTimes, RecordsCutShortAreNotReadPastTheirEnd) {
  // The record claims 13 bytes but the data ends after the first time.
  const unsigned char cut[] = {0x55, 0x54, 0x0D, 0x00, 0x07, 10, 0, 0, 0, 20, 0};
  ArchiveEntry e = WithDosTime(1000);
  ApplyUnixTimes(cut, sizeof cut, e);
  EXPECT_EQ(Seconds(e.modificationTime), 10);
  EXPECT_EQ(Seconds(e.accessTime), 1000);

  // The record's own length ends before the data does: the next bytes are not its.
  const unsigned char shortRecord[] = {0x55, 0x54, 0x01, 0x00, 0x01, 10, 0, 0, 0};
  e = WithDosTime(1000);
  ApplyUnixTimes(shortRecord, sizeof shortRecord, e);
  EXPECT_EQ(Seconds(e.modificationTime), 1000);

  // Under 5 bytes the extra data is not looked at.
  const unsigned char tiny[] = {0x55, 0x54, 0x00, 0x00};
  e = WithDosTime(1000);
  ApplyUnixTimes(tiny, sizeof tiny, e);
  EXPECT_EQ(Seconds(e.modificationTime), 1000);
}
