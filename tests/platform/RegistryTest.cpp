/*
 * Tests a registry kept in JSON files: keys of the current user go to user.json and those of the
 * machine to machine.json, both under config/trelm. Tests act through the Windows-style Reg calls
 * and then inspect the files, or change the files and read through the calls. Names are found
 * whatever their case. The later tests cover what sharing a file brings: broken content, two
 * writers at once, a writer killed halfway, and changes from outside. Whoever gets a key from a
 * create or open call has to close it.
 */
#include <json/json.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TempHome.h"
#include "platform/win/Clock.h"
#include "platform/reg/ReadScope.h"
#include "platform/win/Windows.h"

namespace {

// Helpers for the tests below. They check the status of each call themselves, so tests can use
// them in one line.
class Registry : public TempHomeTest {
 protected:
  // A file that does not exist reads as an empty string, which is how a test sees that a hive was
  // not written.
  std::string ReadFile(const std::string& name) {
    std::ifstream in(root_ + "/config/trelm/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The caller owns the returned key and must close it. After a failure the key is null and the
  // test goes on.
  HKEY Create(HKEY root, const wchar_t* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    return key;
  }
  static DWORD ReadDword(HKEY key, const wchar_t* name) {
    // size goes in as the room available and comes back as the bytes stored, so it must be set
    // before each query.
    DWORD value = 0, type = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    return value;
  }
  static void WriteDword(HKEY key, const wchar_t* name, DWORD value) {
    // ASSERT leaves only this helper, so the calling test continues after a failed write.
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
  }
};

TEST_F(Registry, ValuesRoundTripInBothTextForms) {
  HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Trelm\\Settings");
  const std::wstring host = L"\u4E2D\u6587.example";
  // Sizes are in bytes and include the null: 10 characters and the null make 11 times
  // sizeof(wchar_t).
  ASSERT_EQ(RegSetValueExW(key, L"Host", 0, REG_SZ, reinterpret_cast<const BYTE*>(host.c_str()),
                           static_cast<DWORD>((host.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  WriteDword(key, L"Port", 8080);
  // Holds a zero and bytes above 0x7F, which would be lost or changed if the data were treated as
  // text.
  const BYTE blob[] = {0, 1, 0xFE, 0xFF};
  ASSERT_EQ(RegSetValueExW(key, L"Blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
  RegCloseKey(key);

  // Another handle, another case: the same key and values.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\trelm\\settings\\", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(ReadDword(key, L"PORT"), 8080u);
  wchar_t wide[32];
  DWORD type = 0, size = sizeof wide;
  ASSERT_EQ(RegQueryValueExW(key, L"host", nullptr, &type, reinterpret_cast<LPBYTE>(wide), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(size, (host.size() + 1) * sizeof(wchar_t));
  EXPECT_EQ(std::wstring(wide), host);
  char narrow[32];
  // The wide query has overwritten size, so it is set again to the room in this buffer.
  size = sizeof narrow;
  ASSERT_EQ(RegQueryValueExA(key, "Host", nullptr, &type, reinterpret_cast<LPBYTE>(narrow), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(narrow), "\xD6\xD0\xCE\xC4.example");
  // The two characters take 4 bytes in GBK, ".example" takes 8 and the null 1, which makes 13.
  EXPECT_EQ(size, 13u);
  BYTE back[8];
  size = sizeof back;
  ASSERT_EQ(RegQueryValueExW(key, L"Blob", nullptr, &type, back, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(std::memcmp(back, blob, 4), 0);
  RegCloseKey(key);
  // Machine and user keys live in separate files, as readable UTF-8.
  EXPECT_NE(ReadFile("user.json").find("\u4E2D\u6587.example"), std::string::npos);
  EXPECT_EQ(ReadFile("machine.json"), "");
}

TEST_F(Registry, SizesAndMissingEntries) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, L"Software\\Trelm");
  const wchar_t text[] = L"abcdef";
  ASSERT_EQ(RegSetValueExW(key, L"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
  DWORD size = 0;
  // Without a data buffer the call succeeds and gives only the size, so a caller can ask first and
  // allocate afterwards.
  EXPECT_EQ(RegQueryValueExW(key, L"Text", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, sizeof text);
  wchar_t small[3] = {L'#', L'#', L'#'};
  size = sizeof small;
  // Too little room gives ERROR_MORE_DATA with the full size needed and leaves the buffer as it
  // was; there is no partial copy.
  EXPECT_EQ(RegQueryValueExW(key, L"Text", nullptr, nullptr, reinterpret_cast<LPBYTE>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof text);
  EXPECT_EQ(small[0], L'#');
  EXPECT_EQ(RegQueryValueExW(key, L"Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // The value goes under a name in another case, and deleting it again finds nothing.
  EXPECT_EQ(RegDeleteValueW(key, L"TEXT"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, L"Text"), ERROR_FILE_NOT_FOUND);
  DWORD bad = 1;
  // A REG_DWORD takes four bytes, so a length of 2 is refused.
  EXPECT_EQ(RegSetValueExW(key, L"Short", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&bad), 2), ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
  // A closed key is no longer a valid handle, and closing it twice is reported.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  HKEY none = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Nobody", 0, KEY_READ, &none), ERROR_FILE_NOT_FOUND);
  // This root holds no keys: opening one finds nothing, and creating one is denied.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L".txt", 0, KEY_READ, &none), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L".txt", 0, nullptr, 0, KEY_WRITE, nullptr, &none, nullptr),
            ERROR_ACCESS_DENIED);
}

TEST_F(Registry, KeysAreCreatedAlongThePathEnumeratedAndDeletedLeafFirst) {
  DWORD disposition = 0;
  HKEY key = nullptr;
  // Creates A and A\B on the way to C. The disposition speaks of the last key only.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"A\\B\\C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  RegCloseKey(key);
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, L"A\\D"));
  // B came into being as a step on the way to C, so it is opened, here in another case, and not
  // created.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"a\\b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(key);

  HKEY a = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"A", 0, KEY_READ, &a), ERROR_SUCCESS);
  std::vector<std::wstring> names;
  wchar_t name[16];
  for (DWORD i = 0;; ++i) {
    // The call replaces length with the length of the name found, so each pass must set the room
    // again; otherwise the second name would get only the single character of "B".
    DWORD length = 16;
    LONG status = RegEnumKeyExW(a, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(status, ERROR_SUCCESS);
    names.emplace_back(name, length);
  }
  // Only direct subkeys are listed; C, one level deeper, is not.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"B", L"D"}));
  WriteDword(a, L"One", 1);
  DWORD length = 16, type = 0, value = 0, size = sizeof value;
  ASSERT_EQ(RegEnumValueW(a, 0, name, &length, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(name), L"One");
  EXPECT_EQ(value, 1u);

  // A key with subkeys cannot be deleted, so whole branches have to be removed from the leaves up.
  EXPECT_EQ(RegDeleteKeyW(a, L"B"), ERROR_ACCESS_DENIED);  // still has C
  EXPECT_EQ(RegDeleteKeyW(a, L"B\\C"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(a, L"B"), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(a, L"B", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  RegCloseKey(a);
}

TEST_F(Registry, ABrokenFileIsKeptAsideAndSettingsStillSave) {
  // Cut short; not an object; a key, a value name and a value's data of the wrong kind.
  const std::string broken[] = {
      "{\"keys\": {\"x\": ",
      "[1, 2]",
      "{\"keys\": {\"x\": \"text\"}}",
      "{\"keys\": {\"x\": {\"name\": \"x\", \"values\": {\"v\": {\"name\": 5}}}}}",
      "{\"keys\": {\"x\": {\"name\": \"x\", \"values\": {\"v\": {\"name\": \"v\", \"type\": \"REG_SZ\", \"data\": {}}}}}}",
  };

  for (const std::string& text : broken) {
    SCOPED_TRACE(text);
    std::filesystem::create_directories(root_ + "/config/trelm");
    // Replaces the sound file that the previous round left behind, so every round starts from
    // broken content.
    std::ofstream(root_ + "/config/trelm/user.json") << text;
    HKEY key = nullptr;
    // A broken hive reads as an empty one: the key is simply not found, and the call gives no
    // special error.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"x", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    key = Create(HKEY_CURRENT_USER, L"Software\\Trelm");
    WriteDword(key, L"Value", 5);
    EXPECT_EQ(ReadDword(key, L"Value"), 5u);
    RegCloseKey(key);
    // The damaged text is kept unchanged. Each round finds its own text here, so a newer copy
    // replaces an older one.
    EXPECT_EQ(ReadFile("user.json.broken"), text);
  }
}

// Two processes changing different values of one hive at once lose neither's changes.
TEST_F(Registry, ConcurrentWritersInTwoProcessesLoseNoUpdate) {
  // Opened before the fork, so both children inherit the same handle and each works with its own
  // copy of the process state.
  HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Trelm");
  constexpr DWORD kRounds = 40;
  pid_t children[2];
  const wchar_t* names[2] = {L"First", L"Second"};
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      for (DWORD i = 1; i <= kRounds; ++i) {
        // Both values live in one file. A process that wrote back what it had read earlier would
        // restore an old value of the other's name, so every change must start from the current
        // file.
        if (RegSetValueExW(key, names[c], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), sizeof i) != ERROR_SUCCESS)
          _exit(1);
      }
      // _exit ends the child without running exit handlers or the fixture's cleanup, which belong
      // to the parent.
      _exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    // Both writers must have ended before the values are read.
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  // Each child counts up to 40, so any lower number would mean that its last update was
  // overwritten.
  EXPECT_EQ(ReadDword(key, L"First"), kRounds);
  EXPECT_EQ(ReadDword(key, L"Second"), kRounds);
  RegCloseKey(key);
}

// A writer killed at any moment leaves the file with the old value or the new one.
TEST_F(Registry, AWriterKilledMidWriteLeavesAWholeFile) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, L"Software\\Trelm");
  // A large value makes each write long enough to be interrupted inside.
  std::wstring filler(20000, L'x');
  ASSERT_EQ(RegSetValueExW(key, L"Filler", 0, REG_SZ, reinterpret_cast<const BYTE*>(filler.c_str()),
                           static_cast<DWORD>((filler.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  WriteDword(key, L"Counter", 0);
  for (int round = 0; round < 8; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Has no end of its own; the parent's SIGKILL stops it.
      for (DWORD i = 1;; ++i) {
        RegSetValueExW(key, L"Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), sizeof i);
      }
    }
    // The wait grows from 5 ms to 54 ms over the eight rounds, so the kill falls at different
    // points of the write.
    plat::SleepProgramMs(5 + round * 7);
    kill(child, SIGKILL);
    // Waits until the child is really gone, so that nothing changes the file while it is read.
    waitpid(child, nullptr, 0);

    Json::Value document;
    std::string errors;
    std::istringstream text(ReadFile("machine.json"));
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), text, &document, &errors)) << errors;
    // Keys are stored flat, under their whole path in lower case, and values likewise under
    // lower-case names.
    const Json::Value& values = document["keys"]["software\\trelm"]["values"];
    EXPECT_EQ(values["filler"]["data"].asString().size(), filler.size());
    // How far the child counted is unknown, so only the kind of the value is checked.
    EXPECT_TRUE(values["counter"]["data"].isUInt());
    // The store stays usable: the next writer gets the lock of the dead one.
    WriteDword(key, L"Counter", 0);
  }
  RegCloseKey(key);
}

}  // namespace

namespace {

// Replaces a hive's file the way another process's change does: a new file renamed over.
void ReplaceFromOutside(const std::string& file, const std::string& text) {
  // The stream is a temporary that is closed at the end of the statement, so the text is complete
  // on disk before the rename puts it in place in one step.
  std::ofstream(file + ".new") << text;
  ASSERT_EQ(std::rename((file + ".new").c_str(), file.c_str()), 0);
}

// Changes the first occurrence only. from must occur in text: otherwise find gives npos and
// replace throws std::out_of_range.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

}  // namespace

// Reads see every change made from outside, also one that keeps the file's length; a read
// scope reads each hive once and sees its own thread's changes.
TEST_F(Registry, ReadsSeeOutsideChangesAndScopesReadOnce) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, L"Software\\Trelm");
  WriteDword(key, L"Port", 1234);
  const std::string file = root_ + "/config/trelm/machine.json";
  const std::string before = ReadFile("machine.json");
  // Makes sure that the port is stored as plain digits, which the text replacements below depend
  // on.
  ASSERT_NE(before.find("1234"), std::string::npos);
  EXPECT_EQ(ReadDword(key, L"Port"), 1234u);
  // 1234 and 4321 have the same number of digits, so a check of the file's size alone would miss
  // this change.
  ReplaceFromOutside(file, Replaced(before, "1234", "4321"));
  EXPECT_EQ(ReadDword(key, L"Port"), 4321u) << "a change of the same length is read";
  {
    plat::reg::ReadScope scope;
    // The first read inside the scope fixes the state that later reads of this hive use.
    EXPECT_EQ(ReadDword(key, L"Port"), 4321u);
    ReplaceFromOutside(file, Replaced(before, "1234", "5555"));
    EXPECT_EQ(ReadDword(key, L"Port"), 4321u) << "one state for the whole scope";
    // Writing has to start from the current file, or the 5555 put there from outside would be
    // lost. The scope then shows that merged state, with both values.
    WriteDword(key, L"Other", 7);
    EXPECT_EQ(ReadDword(key, L"Other"), 7u) << "the thread's own change is read";
    EXPECT_EQ(ReadDword(key, L"Port"), 5555u) << "and with it the file as it is now";
  }
  // Starts from the file as it is now, because the older text in before has neither 5555 nor the
  // value Other.
  ReplaceFromOutside(file, Replaced(ReadFile("machine.json"), "5555", "6666"));
  EXPECT_EQ(ReadDword(key, L"Port"), 6666u) << "after the scope, reads follow the file again";
  RegCloseKey(key);
}

// Opening a key that is there already writes nothing; one whose parent went missing gets
// the parent back.
TEST_F(Registry, CreatingAnExistingKeyLeavesTheFileAlone) {
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, L"Software\\Trelm"));
  const std::string file = root_ + "/config/trelm/machine.json";
  struct stat before{}, after{};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  DWORD disposition = 0;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Trelm", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(key);
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  // A replaced file would have another inode, so an equal one shows that no new file was renamed
  // over it.
  EXPECT_EQ(after.st_ino, before.st_ino) << "not rewritten";

  // A file edited to hold the key without its parent.
  Json::Value document;
  std::istringstream(ReadFile("machine.json")) >> document;
  // Since keys are stored flat, the parent's entry can be removed while "software\trelm" stays.
  document["keys"].removeMember("software");
  ReplaceFromOutside(file, document.toStyledString());
  // The key itself exists, so this also shows that the create call checks the parents and does not
  // stop at finding the key.
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, L"Software\\Trelm"));
  HKEY parent = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, &parent), ERROR_SUCCESS);
  RegCloseKey(parent);
}
