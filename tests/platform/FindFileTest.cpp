// Folder searches by pattern: Windows' case-blind wildcards in the last component,
// "." and ".." where Windows lists them, the records' fields, and the error codes.
#include <sys/stat.h>

#include <fstream>
#include <vector>

#include "TempHome.h"
#include "platform/win/Windows.h"

namespace {

// Gives each test a folder of five small files and one subfolder. The names mix upper and lower
// case and end in 0, 1 and 10, so case-blind matching, sorting and the one-character wildcard each
// show in the results.
class FindFile : public TempHomeTest {
 protected:
  // The base class has to run first, because logs_ is built from its root_.
  void SetUp() override {
    TempHomeTest::SetUp();
    logs_ = root_ + "/data/Trelm_New";
    std::filesystem::create_directories(logs_ + "/sub");
    for (const char* name : {"trelm.NewLog.0", "trelm.NewLog.1", "trelm.NewLog.10", "trelmNewAllLog.txt", "UpdateUrl"})
      std::ofstream(logs_ + "/" + name) << "12345";
  }

  // The names a search gives, in order; empty with the error when it finds nothing.
  std::vector<std::wstring> Names(const std::wstring& pattern, DWORD* error = nullptr) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
      // Read straight after the failed call, before another call can change the thread's last
      // error.
      if (error) *error = GetLastError();
      return names;
    }
    // FindFirstFileW has already filled the record with the first match, so the name is stored
    // before the search moves on.
    do names.push_back(data.cFileName);
    while (FindNextFileW(search, &data));
    // The loop stops on any failure; this tells the normal end of the list from an error halfway.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(search));
    return names;
  }

  std::wstring Logs() const { return plat::Utf8ToWide(logs_); }

  std::string logs_;
};

// Needs no files, as it tests the matcher alone. "*.*" also matches a name without a dot, '?'
// stands for exactly one character, and the pattern must cover the whole name, so "*a*b" fails on
// "xxaYYbc" because of the last letter.
TEST(FilePattern, MatchesAsWindowsDoes) {
  struct Case {
    const wchar_t* pattern;
    const wchar_t* name;
    bool matches;
  } cases[] = {
      {L"*.*", L"abc", true},          {L"*.*", L"a.b.c", true},       {L"*", L".", true},
      {L"*.txt", L"A.TXT", true},      {L"*.txt", L"a.txt.bak", false}, {L"a?c", L"abc", true},
      {L"a?c", L"ac", false},          {L"a?c", L"abbc", false},        {L"*a*b", L"xxaYYb", true},
      {L"*a*b", L"xxaYYbc", false},    {L"trelm.Newlog.*", L"trelm.NewLog.0", true},
      {L"trelm.Newlog.*", L"trelmNewAllLog.txt", false},                {L"**", L"", true},
      {L"a*", L"", false},             {L"\u65E5*", L"\u65E5\u5FD7.txt", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::MatchesFilePattern(c.pattern, c.name), c.matches)
        << plat::WideToUtf8(c.pattern) << " ~ " << plat::WideToUtf8(c.name);
}

TEST_F(FindFile, RollingLogsAreFoundWhateverTheCase) {
  EXPECT_EQ(Names(Logs() + L"\\trelm.Newlog.*"), (std::vector<std::wstring>{L"trelm.NewLog.0", L"trelm.NewLog.1", L"trelm.NewLog.10"}));
  // '?' takes one character, so the name ending in 10 drops out. A slash serves as separator as
  // well as a backslash.
  EXPECT_EQ(Names(Logs() + L"/TRELM.NEWLOG.?"), (std::vector<std::wstring>{L"trelm.NewLog.0", L"trelm.NewLog.1"}));
  // A pattern without wildcards gives the name as stored on disk, not as typed.
  EXPECT_EQ(Names(Logs() + L"\\updateurl"), (std::vector<std::wstring>{L"UpdateUrl"}));
}

TEST_F(FindFile, EveryNameWithDotsFirstButNotInARoot) {
  // After the dots the order ignores case: UpdateUrl comes last, whereas plain byte order would
  // put its capital U before "sub".
  EXPECT_EQ(Names(Logs() + L"\\*.*"),
            (std::vector<std::wstring>{L".", L"..", L"sub", L"trelm.NewLog.0", L"trelm.NewLog.1", L"trelm.NewLog.10",
                                       L"trelmNewAllLog.txt", L"UpdateUrl"}));
  EXPECT_EQ(Names(Logs() + L"\\*"), Names(Logs() + L"\\*.*"));
  // The dots are listed only where the pattern matches them, so "*.txt" leaves them out.
  EXPECT_EQ(Names(Logs() + L"\\*.txt"), (std::vector<std::wstring>{L"trelmNewAllLog.txt"}));

  setenv("TRELM_DRIVE_ROOT", (root_ + "/drives").c_str(), 1);
  std::filesystem::create_directories(root_ + "/drives/c/Temp");
  EXPECT_EQ(Names(L"C:\\*"), (std::vector<std::wstring>{L"Temp"}));
  EXPECT_EQ(Names(L"c:/Temp/*"), (std::vector<std::wstring>{L".", L".."}));
  unsetenv("TRELM_DRIVE_ROOT");
}

TEST_F(FindFile, RecordsCarryAttributesSizeAndTimes) {
  std::string file = logs_ + "/trelm.NewLog.0";
  // Replaces the 5 bytes from SetUp with 70000, a size that does not fit in 16 bits but leaves the
  // high half of the size at 0.
  std::ofstream(file, std::ios::trunc) << std::string(70000, 'x');
  chmod(file.c_str(), 0444);
  struct stat info{};
  // Taken after the write and the chmod, so the record of the search is compared with the file's
  // final state.
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((Logs() + L"\\trelm.NewLog.0").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(data.nFileSizeLow, 70000u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  FILETIME written = plat::UnixTimeToFileTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
  EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, written.dwLowDateTime);
  EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, written.dwHighDateTime);
  // Compared in whole seconds, while the write time above is compared in full.
  EXPECT_EQ(plat::FileTimeToUnixSeconds(data.ftLastAccessTime), info.st_atim.tv_sec);
  EXPECT_TRUE(FindClose(search));

  // "su?" matches only the folder "sub". Its short name field is expected to be empty.
  search = FindFirstFileW((Logs() + L"\\su?").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(std::wstring(data.cAlternateFileName), L"");
  EXPECT_TRUE(FindClose(search));
}

TEST_F(FindFile, NarrowFormsUseGbk) {
  std::ofstream(logs_ + "/\xE6\x97\xA5\xE5\xBF\x97.txt") << "x";  // 日志.txt
  WIN32_FIND_DATAA data;
  // The folder goes through Utf8ToGbk as well, because the whole pattern must be in one encoding.
  std::string pattern = plat::Utf8ToGbk(logs_) + "\\\xC8\xD5*.txt";  // 日*.txt
  HANDLE search = FindFirstFileA(pattern.c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::string(data.cFileName), "\xC8\xD5\xD6\xBE.txt");
  EXPECT_FALSE(FindNextFileA(search, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(search));
}

TEST_F(FindFile, FailuresSayWhy) {
  // An empty last component finds nothing, which is a file error. A missing folder, or a file used
  // as one, is a path error. Wildcards in any component but the last make the name invalid.
  struct Case {
    std::wstring pattern;
    DWORD error;
  } cases[] = {
      {Logs() + L"\\*.dmp", ERROR_FILE_NOT_FOUND},
      {Logs() + L"\\", ERROR_FILE_NOT_FOUND},
      {Logs() + L"\\missing\\*.*", ERROR_PATH_NOT_FOUND},
      {Logs() + L"\\UpdateUrl\\*", ERROR_PATH_NOT_FOUND},
      {Logs() + L"\\s*\\*.*", ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    DWORD error = 0;
    EXPECT_TRUE(Names(c.pattern, &error).empty()) << plat::WideToUtf8(c.pattern);
    EXPECT_EQ(error, c.error) << plat::WideToUtf8(c.pattern);
  }
  WIN32_FIND_DATAW data;
  EXPECT_FALSE(FindNextFileW(INVALID_HANDLE_VALUE, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The event is a valid handle of another kind, so FindClose must check the kind. The handle
  // stays open and is closed properly below.
  EXPECT_FALSE(FindClose(event));  // only search handles
  CloseHandle(event);
}

}  // namespace
