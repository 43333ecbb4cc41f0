// The archive layer on real zips made at run time by Debian's zip and Python's zipfile.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <filesystem>

#include "PackageArchive.h"
#include "PackageCheck.h"
#include "UpdaterFixtures.h"
#include "tests/support/Unprivileged.h"

using namespace updater_test;
namespace fs = std::filesystem;

namespace {

// Builds small zips in a temporary folder, then either unpacks them whole with UnpackPackage or
// opens them and works entry by entry through the handle. Results are judged by return code, by
// the files on disk and, in some tests, by g_archiveLastError, which the archive calls share.
// Python rows pass through PythonZip, so a test can store names, hosts and attributes that an
// ordinary zip tool would not; FolderContents then shows exactly what landed. Handles held by
// OpenedArchive close at scope end, before the TempFolder declared ahead of them goes.
struct OpenedArchive {
  explicit OpenedArchive(const std::string& path) : handle(OpenArchive(W(path).c_str())) {}
  ~OpenedArchive() {
    if (handle) CloseArchive(handle);
  }
  ArchiveHandle* handle;
};

// Entries of a Python-made zip: name, bytes, external attributes, host.
std::string PythonZip(const std::string& zip, const std::string& entries) {
  // The rows are pasted in as Python source, in the order name, data, attributes, host, time,
  // method. Values may therefore be expressions such as 0o644 << 16, and each row needs a trailing
  // comma so that rows can be joined. The zip's path travels as an argument and needs no quoting.
  int rc = RunPython(R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)
for name, data, attrs, host, when, method in [)" + entries + R"(]:
    info = zipfile.ZipInfo(name, date_time=when)
    info.external_attr = attrs
    info.create_system = host
    info.compress_type = method
    z.writestr(info, data)
z.close()
)",
                     {zip});
  // EXPECT rather than ASSERT, since ASSERT returns without a value and this function returns a
  // string.
  EXPECT_EQ(rc, 0);
  return zip;
}

std::vector<std::string> FolderContents(const std::string& folder) {
  std::vector<std::string> names;
  // A folder gets a trailing slash, so an empty one is visible and is not mistaken for a file. The
  // iterator's order is unspecified, hence the sort before comparing.
  for (const auto& e : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(e.path(), folder).string() + (e.is_directory() ? "/" : ""));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(PackageArchive, DebianZipTreeUnpacksWithModesTimesAndFolders) {
  TempFolder tmp;
  std::string src = tmp / "src";
  WriteFile(src + "/sub/dir/file.exe", "program bytes");
  WriteFile(src + "/ro.txt", "read only");
  WriteFile(src + "/rw.txt", std::string(50000, 'x'));
  fs::create_directories(src + "/emptydir");
  chmod((src + "/ro.txt").c_str(), 0444);
  chmod((src + "/rw.txt").c_str(), 0644);
  // The first time is the access time, the second the modification time. They are set after the
  // file is written, because writing would move the modification time again.
  timespec times[2] = {{1500000000, 0}, {1600000000, 0}};
  utimensat(AT_FDCWD, (src + "/rw.txt").c_str(), times, 0);
  // Run from inside src, so the stored names are relative to it.
  ASSERT_EQ(RunProgram({"zip", "-q", "-r", tmp / "pkg.zip", "sub", "ro.txt", "rw.txt", "emptydir"}, src), 0);

  std::string base = tmp / "out";
  ASSERT_EQ(UnpackPackage(W(base), W(tmp / "pkg.zip")), kArchiveOk);
  EXPECT_EQ(FolderContents(base), (std::vector<std::string>{"emptydir/", "ro.txt", "rw.txt", "sub/", "sub/dir/",
                                                             "sub/dir/file.exe"}));
  EXPECT_EQ(ReadFile(base + "/sub/dir/file.exe"), "program bytes");
  EXPECT_EQ(ReadFile(base + "/rw.txt"), std::string(50000, 'x'));
  struct stat st{};
  ASSERT_EQ(stat((base + "/ro.txt").c_str(), &st), 0);
  // Only the owner's rights come back: 0444 is unpacked as 0400, and 0644 below as 0600.
  EXPECT_EQ(st.st_mode & 0777, 0400u);
  ASSERT_EQ(stat((base + "/rw.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);  // from the "UT" record, not the 2-second DOS time

  OpenedArchive a(tmp / "pkg.zip");
  ASSERT_NE(a.handle, nullptr);
  ArchiveEntry e;
  // Index -1 asks about the archive as a whole: the name is empty and index carries the number of
  // entries. Here that is 6: three files plus the folders sub/, sub/dir/ and emptydir/, which zip
  // -r stores as entries of their own.
  ASSERT_EQ(GetArchiveEntry(a.handle, -1, &e), kArchiveOk);
  ASSERT_EQ(e.index, 6);
  EXPECT_STREQ(e.name, L"");
  // Keyed by name, because the order in which zip stores the tree is not fixed. A name that was
  // never stored would read as 0 and fail the comparisons below.
  std::map<std::wstring, uint32_t> attributes;
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(GetArchiveEntry(a.handle, i, &e), kArchiveOk);
    EXPECT_EQ(e.index, i);
    attributes[e.name] = e.attributes;
  }
  EXPECT_EQ(attributes[L"ro.txt"], kEntryReadOnly | kEntryArchive);
  EXPECT_EQ(attributes[L"rw.txt"], kEntryArchive);
  EXPECT_EQ(attributes[L"sub/dir/"], kEntryFolder | kEntryArchive);
  // Going back starts again at the first entry.
  ASSERT_EQ(GetArchiveEntry(a.handle, 1, &e), kArchiveOk);
  EXPECT_EQ(e.index, 1);
  // The accepted indexes are -1 to 5, so 6 and -2 are the nearest ones outside.
  EXPECT_EQ(GetArchiveEntry(a.handle, 6, &e), kArchiveBadArgument);
  EXPECT_EQ(GetArchiveEntry(a.handle, -2, &e), kArchiveBadArgument);
  EXPECT_EQ(g_archiveLastError, kArchiveBadArgument);
}

TEST(PackageArchive, PythonZipNamesAreCleanedIntoTheBaseFolder) {
  TempFolder tmp;
  const char* when = "(2020, 5, 17, 13, 45, 30)";
  std::string rows;
  // The backslashes pass through two languages: four here are two in the Python source and one in
  // the stored name, C:\x\y.txt. Each name is also its entry's data, so the content of an unpacked
  // file tells which stored name it came from.
  for (const char* name : {"C:\\\\x\\\\y.txt", "/a/b", "a/../../b2", "../b3", "dos.txt"}) {
    bool dos = std::string(name) == "dos.txt";
    rows += std::string("('") + name + "', b'" + name + "', " + (dos ? "0x21, 0" : "0o644 << 16, 3") + ", " +
            when + ", zipfile.ZIP_DEFLATED),";
  }
  PythonZip(tmp / "names.zip", rows);

  // The base lies one level down, so a name that climbed out with ".." would show up in the
  // listing of outer.
  std::string base = tmp / "outer/inner";
  fs::create_directories(base);
  ASSERT_EQ(UnpackPackage(W(base), W(tmp / "names.zip")), kArchiveOk);
  EXPECT_EQ(FolderContents(tmp / "outer"),
            (std::vector<std::string>{"inner/", "inner/a/", "inner/a/b", "inner/b2", "inner/b3", "inner/dos.txt",
                                      "inner/x/", "inner/x/y.txt"}));
  EXPECT_EQ(ReadFile(base + "/x/y.txt"), "C:\\x\\y.txt");
  EXPECT_EQ(ReadFile(base + "/b2"), "a/../../b2");

  // Without a "UT" record all times come from the DOS date and time, taken as local time.
  std::tm local{};
  // tm counts years from 1900 and months from 0, so 120 and 4 are May 2020. The -1 lets mktime
  // work out whether summer time applied. The 30 seconds are even, which DOS times with their
  // 2-second steps can hold.
  local.tm_year = 120, local.tm_mon = 4, local.tm_mday = 17, local.tm_hour = 13, local.tm_min = 45, local.tm_sec = 30;
  local.tm_isdst = -1;
  struct stat st{};
  ASSERT_EQ(stat((base + "/dos.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, std::mktime(&local));
  EXPECT_EQ(st.st_mode & 0777, 0400u);  // DOS read-only bit
}

TEST(PackageArchive, NamesThatWouldLeaveTheFolderAreRefused) {
  TempFolder tmp;
  // Cleaning leaves 'a/..' as it is, so the containment check has to refuse it. The second entry
  // is harmless and serves as index 1 for the extractions below.
  PythonZip(tmp / "evil.zip", "('a/..', b'x', 0o644 << 16, 3, (2020,1,1,0,0,0), zipfile.ZIP_STORED),"
                              "('ok.txt', b'ok', 0o644 << 16, 3, (2020,1,1,0,0,0), zipfile.ZIP_STORED),");
  std::string base = tmp / "outer/inner";
  fs::create_directories(base);
  EXPECT_EQ(UnpackPackage(W(base), W(tmp / "evil.zip")), kArchiveCannotOpen);

  OpenedArchive a(tmp / "evil.zip");
  ASSERT_NE(a.handle, nullptr);
  ASSERT_EQ(SetArchiveBaseDir(a.handle, W(base).c_str()), kArchiveOk);
  // Whatever name a caller passes, nothing lands outside the base folder.
  for (std::string name : {tmp / "outer/abs.txt", std::string("..\\up.txt"), std::string("c:\\drive.txt"),
                           std::string("sub/../../up2.txt")})
    EXPECT_EQ(ExtractArchiveEntry(a.handle, 1, W(name).c_str()), kArchiveCannotOpen) << name;
  // Not even the folder sub of the last name was created. The same handle still extracts a proper
  // name after the refusals.
  EXPECT_EQ(FolderContents(tmp / "outer"), std::vector<std::string>{"inner/"});
  EXPECT_EQ(ExtractArchiveEntry(a.handle, 1, L"ok.txt"), kArchiveOk);
  EXPECT_EQ(ReadFile(base + "/ok.txt"), "ok");
}

TEST(PackageArchive, EncryptedEntriesAreNotWritten) {
  TempFolder tmp;
  WriteFile(tmp / "src/secret.txt", "hidden text");
  ASSERT_EQ(RunProgram({"zip", "-q", "-P", "pass", tmp / "enc.zip", "secret.txt"}, tmp / "src"), 0);
  std::string base = tmp / "out";
  EXPECT_EQ(UnpackPackage(W(base), W(tmp / "enc.zip")), kArchiveEncrypted);
  EXPECT_FALSE(Exists(base + "/secret.txt"));
}

TEST(PackageArchive, DamagedDataIsAFailure) {
  TempFolder tmp;
  struct Case {
    const char* what;
    const char* method;
  } cases[] = {{"stored, one byte changed (checksum)", "zipfile.ZIP_STORED"},
               {"deflated, stream overwritten", "zipfile.ZIP_DEFLATED"}};
  for (const auto& c : cases) {
    std::string zip = tmp / "damaged.zip";
    PythonZip(zip, std::string("('data.bin', bytes(range(256)) * 40, 0o644 << 16, 3, (2020,1,1,0,0,0), ") + c.method +
                       "),");
    std::string bytes = ReadFile(zip);
    size_t data = 30 + 8;  // local header and the name
    // The name data.bin has 8 characters, so the data starts at byte 38 and bytes 48 to 77 are
    // altered. XOR with a value other than 0 changes each of them, and the headers stay intact, so
    // the archive still opens and the failure comes from the data.
    for (size_t i = data + 10; i < data + 40; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    WriteFile(zip, bytes);
    EXPECT_EQ(UnpackPackage(W(tmp / "out"), W(zip)), kArchiveBadData) << c.what;
  }
}

TEST(PackageArchive, TruncatedMissingAndForeignFilesDoNotOpen) {
  TempFolder tmp;
  PythonZip(tmp / "whole.zip", "('a.txt', b'a' * 3000, 0o644 << 16, 3, (2020,1,1,0,0,0), zipfile.ZIP_STORED),");
  std::string whole = ReadFile(tmp / "whole.zip");
  // A zip's directory is at its end, so half a file still begins with a valid local header but has
  // no directory.
  WriteFile(tmp / "cut.zip", whole.substr(0, whole.size() / 2));
  WriteFile(tmp / "text.zip", "this is not an archive");
  for (std::string path : {tmp / "cut.zip", tmp / "text.zip", tmp / "missing.zip"}) {
    // Cleared each time, so the code checked below comes from this open and not from the one
    // before.
    g_archiveLastError = 0;
    EXPECT_EQ(OpenArchive(W(path).c_str()), nullptr) << path;
    EXPECT_EQ(g_archiveLastError, kArchiveCannotOpen) << path;
  }
}

TEST(PackageArchive, SizesThatLieAreCaught) {
  TempFolder tmp;
  // More data than the directory declares: the copy stops and the entry fails.
  std::string zip = tmp / "bomb.zip";
  PythonZip(zip, "('zeros.bin', bytes(200000), 0o644 << 16, 3, (2020,1,1,0,0,0), zipfile.ZIP_DEFLATED),");
  PatchUncompressedSize(zip, "zeros.bin", 1000);
  EXPECT_EQ(UnpackPackage(W(tmp / "out1"), W(zip)), kArchiveBadData);

  // Declared totals over the limit: refused before anything is written.
  zip = tmp / "huge.zip";
  PythonZip(zip, "('first.bin', b'1', 0o644 << 16, 3, (2020,1,1,0,0,0), zipfile.ZIP_STORED),"
                 "('big1.bin', bytes(1000), 0o644 << 16, 3, (2020,1,1,0,0,0), zipfile.ZIP_DEFLATED),"
                 "('big2.bin', bytes(1000), 0o644 << 16, 3, (2020,1,1,0,0,0), zipfile.ZIP_DEFLATED),");
  // Each size is 1879048192; with the one byte of first.bin the declared total is 3758096385,
  // though the zip itself is tiny.
  PatchUncompressedSize(zip, "big1.bin", 0x70000000);
  PatchUncompressedSize(zip, "big2.bin", 0x70000000);
  std::string out = tmp / "out2";
  // Made beforehand because listing a folder that does not exist throws. The folder must stay
  // empty although first.bin is sound and comes first, which shows that the totals are checked
  // before the first write.
  fs::create_directories(out);
  EXPECT_EQ(UnpackPackage(W(out), W(zip)), kArchiveBadData);
  EXPECT_TRUE(FolderContents(out).empty());
}

TEST(PackageArchive, HandleChecks) {
  EXPECT_EQ(GetArchiveEntry(nullptr, 0, nullptr), kArchiveBadArgument);
  EXPECT_EQ(g_archiveLastError, kArchiveBadArgument);
  TempFolder tmp;
  PythonZip(tmp / "one.zip", "('a.txt', b'a', 0o644 << 16, 3, (2020,1,1,0,0,0), zipfile.ZIP_STORED),");
  ArchiveHandle* h = OpenArchive(W(tmp / "one.zip").c_str());
  ASSERT_NE(h, nullptr);
  // A handle of another kind is refused by every call below, CloseArchive included. That refusal
  // must not free the handle, since it is used again once its kind is restored.
  h->kind = 2;
  ArchiveEntry e;
  EXPECT_EQ(GetArchiveEntry(h, 0, &e), kArchiveNotReader);
  EXPECT_EQ(ExtractArchiveEntry(h, 0, L"a.txt"), kArchiveNotReader);
  EXPECT_EQ(CloseArchive(h), kArchiveNotReader);
  h->kind = kArchiveReaderKind;
  EXPECT_EQ(ExtractArchiveEntry(h, 1, L"a.txt"), kArchiveBadArgument);
  EXPECT_EQ(CloseArchive(h), kArchiveOk);
  EXPECT_EQ(g_archiveLastError, kArchiveOk);
}

// A package unpacked again over its own earlier files, by a user without root rights: a
// read-only member left by the first unpack is replaced, and a link in its place is
// replaced too, never followed.
TEST(PackageArchive, UnpackingAgainReplacesReadOnlyFilesAndLinks) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become a user without rights";
  TempFolder tmp;
  PythonZip(tmp / "pkg.zip", "('ro.txt', b'new', 0o444 << 16, 3, (2020,1,1,0,0,0), zipfile.ZIP_DEFLATED),"
                             "('sub/linked.txt', b'inside', 0o644 << 16, 3, (2020,1,1,0,0,0), zipfile.ZIP_STORED),");
  const std::string base = tmp / "out", outside = tmp / "outside.txt";
  WriteFile(outside, "outside");
  // The child must be able to create files in the temporary folder, so that is handed over; base
  // does not exist yet and is skipped. The outside file is handed over too: otherwise a followed
  // link would fail for lack of rights instead of overwriting it.
  for (const std::string& path : {tmp.path(), base, tmp / "pkg.zip", outside})
    if (fs::exists(path)) {
      ASSERT_EQ(chown(path.c_str(), testing_support::kNobody, testing_support::kNobody), 0);
    }
  const int child = testing_support::RunAsNobody(
      [&] {
        // The steps report through the returned bool, since a test failure recorded in the forked
        // child would not reach the parent. The first unpack leaves ro.txt read-only; the second
        // has to replace both that file and the link.
        if (UnpackPackage(W(base), W(tmp / "pkg.zip")) != kArchiveOk) return false;
        if (std::remove((base + "/sub/linked.txt").c_str()) != 0 ||
            symlink(outside.c_str(), (base + "/sub/linked.txt").c_str()) != 0)
          return false;
        return UnpackPackage(W(base), W(tmp / "pkg.zip")) == kArchiveOk;
      },
      [] {});
  EXPECT_EQ(child, 0);
  EXPECT_EQ(ReadFile(base + "/ro.txt"), "new");
  EXPECT_EQ(ReadFile(base + "/sub/linked.txt"), "inside");
  EXPECT_FALSE(fs::is_symlink(base + "/sub/linked.txt"));
  EXPECT_EQ(ReadFile(outside), "outside");
}
