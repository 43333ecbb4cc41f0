/*
 * Runs the Windows-style file calls against a real directory tree and checks both their results
 * and their error codes. Paths with drive letters and backslashes are mapped to native ones, then
 * files and folders are created, read, moved and deleted through them. Most tests work below
 * root_, which comes from the fixture's base class. Environment variables choose the drive, data
 * and temporary folders, and tests change them between calls, so the folders have to follow the
 * current environment. Names of devices take another route, through a registered opener.
 */
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "TempHome.h"
#include "platform/win/Windows.h"

namespace {

class Files : public TempHomeTest {
 protected:
  std::wstring Wide(const std::string& path) { return plat::Utf8ToWide(path); }
};

// A drive letter becomes a lower-case folder below the drive root, so "D:" gives drives/d. Paths
// without a drive only have their backslashes turned into slashes, and the case of the other
// components is kept.
TEST_F(Files, WindowsPathsMapBelowTheDriveRoot) {
  setenv("TRELM_DRIVE_ROOT", (root_ + "/drives").c_str(), 1);
  struct Case {
    std::wstring path;
    std::string native;
  } cases[] = {
      {L"c:\\Temp\\wininet.log", root_ + "/drives/c/Temp/wininet.log"},
      {L"C:\\2024-01-02 03-04-05-006.dmp", root_ + "/drives/c/2024-01-02 03-04-05-006.dmp"},
      {L"D:", root_ + "/drives/d"},
      {L"/home/x\\Trelm_New\\trelm.NewLog", "/home/x/Trelm_New/trelm.NewLog"},
      {L"relative\\file", "relative/file"},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::NativePath(c.path), c.native);
  unsetenv("TRELM_DRIVE_ROOT");
  // Without the variable the drives lie below the data folder. The narrow form takes GBK, so the
  // bytes D6 D0 come out as the UTF-8 bytes E4 B8 AD.
  EXPECT_EQ(plat::DriveRoot(), root_ + "/data/trelm/drives");
  EXPECT_EQ(plat::NativePathA("c:\\\xD6\xD0"), root_ + "/data/trelm/drives/c/\xE4\xB8\xAD");
}

TEST_F(Files, ApplicationDataFolderFollowsXdg) {
  wchar_t path[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_APPDATA, TRUE));
  EXPECT_EQ(std::wstring(path), Wide(root_ + "/data"));
  EXPECT_EQ(GetFileAttributesW(path), FILE_ATTRIBUTE_DIRECTORY);
  // With XDG_DATA_HOME gone the folder falls back to .local/share, below root_ here, as the XDG
  // convention has it for the home folder.
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(plat::AppDataFolder(), root_ + "/.local/share");
  char narrow[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, narrow, CSIDL_APPDATA, FALSE));
  EXPECT_EQ(std::string(narrow), root_ + "/.local/share");
  // A folder that does not fit MAX_PATH is refused rather than cut.
  setenv("XDG_DATA_HOME", ("/" + std::string(300, 'x')).c_str(), 1);
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_APPDATA, FALSE));
}

TEST_F(Files, FoldersAndAttributes) {
  std::wstring folder = Wide(root_) + L"\\Trelm_New";
  EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryW(folder.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Only the last component is created. Since "a" does not exist, the call fails instead of making
  // both levels.
  EXPECT_FALSE(CreateDirectoryW((folder + L"\\a\\b").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(folder.c_str()), FILE_ATTRIBUTE_DIRECTORY);
  // DeleteFileW must refuse a folder; had it removed it, the RemoveDirectoryW that follows would
  // fail.
  EXPECT_FALSE(DeleteFileW(folder.c_str()));
  EXPECT_TRUE(RemoveDirectoryW(folder.c_str()));
  // A folder that cannot be made: its parent is a file.
  std::ofstream(root_ + "/plain") << "x";
  EXPECT_FALSE(CreateDirectoryA((root_ + "/plain/sub").c_str(), nullptr));
  EXPECT_EQ(GetFileAttributesA((root_ + "/plain").c_str()), FILE_ATTRIBUTE_NORMAL);
  // Mode 0444 takes write permission from everyone, and the attribute changes from NORMAL to
  // READONLY alone.
  chmod((root_ + "/plain").c_str(), 0444);
  EXPECT_EQ(GetFileAttributesA((root_ + "/plain").c_str()), FILE_ATTRIBUTE_READONLY);
}

TEST_F(Files, CreateReadWriteSeekAndDispositions) {
  std::wstring path = Wide(root_) + L"\\data.bin";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(file, "hello world", 11, &done, nullptr));
  EXPECT_EQ(done, 11u);
  EXPECT_EQ(GetFileSize(file, nullptr), 11u);
  // Reading and writing share one position, which stands at 11 after the write. Moving it to 6
  // skips "hello ", so the read asks for 16 bytes and gets the 5 of "world".
  EXPECT_EQ(SetFilePointer(file, 6, nullptr, FILE_BEGIN), 6u);
  char buffer[16] = {};
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(std::string(buffer, done), "world");
  // Reading at the end of the file is a success with a count of 0, so callers must look at the
  // count to stop.
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(done, 0u);  // end of file
  CloseHandle(file);

  EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  // OPEN_ALWAYS succeeds on an existing file and still sets ERROR_ALREADY_EXISTS, so a set error
  // code does not mean that the open failed.
  file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(file);
  // CREATE_ALWAYS empties the file, taking its size from 11 to 0.
  file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_EQ(GetFileSize(file, nullptr), 0u);
  // An overlapped write on a file completes at once and says so through the record.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  OVERLAPPED overlapped{};
  overlapped.hEvent = event;
  ASSERT_TRUE(WriteFile(file, "abc", 3, nullptr, &overlapped));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(GetOverlappedResult(file, &overlapped, &done, TRUE));
  EXPECT_EQ(done, 3u);
  CloseHandle(event);
  CloseHandle(file);
  EXPECT_EQ(CreateFileA((root_ + "/missing/x").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A value that is no open handle has to be turned down with an error code.
  EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(0x10), buffer, 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Files, MoveCopyAndDelete) {
  std::string a = root_ + "/a.txt", b = root_ + "/b.txt", c = root_ + "/c.txt";
  std::ofstream(a) << "first";
  std::ofstream(b) << "second";
  // Without the replace flag the move is refused and both files stay, which lets the next call
  // move "first" over "second".
  EXPECT_FALSE(MoveFileExA(a.c_str(), b.c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ASSERT_TRUE(MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetFileAttributesA(a.c_str()), INVALID_FILE_ATTRIBUTES);
  // The last argument TRUE means fail if the target exists, so the same copy works once and is
  // then refused.
  ASSERT_TRUE(CopyFileA(b.c_str(), c.c_str(), TRUE));
  EXPECT_FALSE(CopyFileA(b.c_str(), c.c_str(), TRUE));
  std::stringstream text;
  text << std::ifstream(c).rdbuf();
  EXPECT_EQ(text.str(), "first");
  EXPECT_TRUE(DeleteFileA(c.c_str()));
  EXPECT_FALSE(DeleteFileA(c.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Files, DeviceNamesGoToTheirOpener) {
  // The opener captures nothing, so the counter it changes has to be static.
  static int opened = 0;
  plat::RegisterDeviceOpener([](const char* name, DWORD) -> HANDLE {
    // nullptr says that the name is not this opener's. INVALID_HANDLE_VALUE says that it is but
    // could not be opened, and the error set along with it must reach the caller of CreateFileA.
    if (std::string(name) != "\\\\.\\TESTDEV1") return nullptr;
    ++opened;
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  });
  EXPECT_EQ(CreateFileA("\\\\.\\TESTDEV1", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(opened, 1);
  // The wide call reaches the same opener, which takes narrow names.
  EXPECT_EQ(CreateFileW(L"\\\\.\\TESTDEV1", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(opened, 2);
}

TEST_F(Files, ProgramAndTemporaryFolders) {
  wchar_t program[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH);
  ASSERT_GT(n, 0u);
  // Ties the test to its build layout: the program must be called platform_tests and lie in a
  // folder "tests" directly below the install folder.
  EXPECT_TRUE(std::wstring(program, n).ends_with(L"/platform_tests"));
  EXPECT_EQ(plat::ProgramFolder() + "/platform_tests", plat::WideToUtf8(program));
  EXPECT_EQ(plat::InstallFolder() + "/tests", plat::ProgramFolder());
  wchar_t small[4];
  // A path that does not fit is cut to 3 characters and a null, and the return value is the buffer
  // size, 4.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 4), 4u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(small[3], 0);

  setenv("TMPDIR", root_.c_str(), 1);
  wchar_t temp[MAX_PATH];
  DWORD length = GetTempPathW(MAX_PATH, temp);
  EXPECT_EQ(std::wstring(temp, length), Wide(root_ + "/"));
  // On success the length leaves out the null; when the buffer is too small the result is the size
  // needed, null included, hence one more.
  EXPECT_EQ(GetTempPathW(2, temp), length + 1);
  unsetenv("TMPDIR");
}

}  // namespace
