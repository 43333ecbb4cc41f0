// Browser and folder launch: only http/https addresses and existing folders, handed to
// xdg-open as one argument.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/shell/ShellApi.h"
#include "platform/win/CodePage.h"

namespace {

namespace fs = std::filesystem;

// A stand-in xdg-open on PATH that writes its arguments, one per line, to a file.
class FakeOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern must be a writable array, not a pointer to
    // a literal.
    char pattern[] = "/tmp/trelm-shell-XXXXXX";
    dir_ = mkdtemp(pattern);
    fs::path script = dir_ / "xdg-open";
    // The script writes to args.tmp and renames it only when complete, so a reader that sees args
    // never reads half of it. The temporary stream closes at the end of this statement, before the
    // script can be run.
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << (dir_ / "args.tmp").string()
                          << "\"\nmv \"" << (dir_ / "args.tmp").string() << "\" \"" << (dir_ / "args").string() << "\"\n";
    fs::permissions(script, fs::perms::owner_all);
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Putting the directory first makes this xdg-open win over an installed one; the old PATH
    // stays behind it because the script still needs mv.
    setenv("PATH", (dir_.string() + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    fs::remove_all(dir_);
  }

  // The arguments the opener got, waiting for it to finish; empty when it never ran.
  std::string Arguments(std::chrono::seconds wait = std::chrono::seconds(20)) const {
    // Polls every 10 ms and stops as soon as args appears. After the deadline the file fails to
    // open and the result is an empty string, so a test that expects no launch spends its whole
    // wait here.
    auto end = std::chrono::steady_clock::now() + wait;
    while (!fs::exists(dir_ / "args") && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(dir_ / "args");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
  std::string oldPath_;
};

TEST_F(FakeOpener, WebAddressGoesAsOneArgument) {
  const wchar_t* url = L"http://www.example.com/NewZolvi/App/Home/?a=1&b=$(id);x y";
  // The blank makes it no URL; without it, shell characters pass as plain text.
  EXPECT_LE(reinterpret_cast<std::intptr_t>(ShellExecuteW(nullptr, L"open", url, nullptr, nullptr, SW_SHOW)), 32);
  const wchar_t* safe = L"https://www.example.com/p?a=1&b=$(id);`x`|y\u4E2D";
  EXPECT_GT(reinterpret_cast<std::intptr_t>(ShellExecuteW(nullptr, L"open", safe, nullptr, nullptr, SW_SHOW)), 32);
  // printf ends each argument with a newline, so a single line shows the address arrived whole.
  // $(id) and the backquotes come through unexpanded, and U+4E2D arrives as the UTF-8 bytes E4 B8
  // AD.
  EXPECT_EQ(Arguments(), "https://www.example.com/p?a=1&b=$(id);`x`|y\xE4\xB8\xAD\n");
}

TEST_F(FakeOpener, BrowserProgramWithAddressOpensTheAddress) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.lpVerb = L"open";
  info.lpFile = L"C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE";
  info.lpParameters = L"http://127.0.0.1/help";
  info.nShow = SW_SHOWNORMAL;
  EXPECT_TRUE(ShellExecuteExW(&info));
  EXPECT_EQ(Arguments(), "http://127.0.0.1/help\n");
}

TEST_F(FakeOpener, EverythingElseIsRefused) {
  const char* refused[] = {"file:///etc/passwd", "javascript:alert(1)", "ftp://host/x", "-http://x", "http://",
                           "http:///path",        "http://host/a\nb",    "",             "C:\\Windows\\notepad.exe"};
  // Each text is tried both as the thing to open and as the parameter of a browser program.
  for (const char* url : refused) {
    EXPECT_LE(reinterpret_cast<std::intptr_t>(ShellExecuteA(nullptr, "open", url, nullptr, nullptr, SW_SHOW)), 32) << url;
    EXPECT_LE(reinterpret_cast<std::intptr_t>(ShellExecuteA(nullptr, "open", "browser.exe", url, nullptr, SW_SHOW)), 32)
        << url;
  }
  EXPECT_LE(reinterpret_cast<std::intptr_t>(ShellExecuteW(nullptr, L"edit", L"http://x/", nullptr, nullptr, SW_SHOW)), 32);
  EXPECT_EQ(Arguments(std::chrono::seconds(1)), "");
}

TEST_F(FakeOpener, FolderOpensAsItsAbsolutePath) {
  // The leading dash would read as an option if the bare name were passed; the absolute path
  // starts with a slash. The blank and $(id) must survive as plain text.
  fs::path folder = dir_ / "-GIXDrivers64 $(id)";
  fs::create_directory(folder);
  std::wstring wide = plat::Utf8ToWide(folder.string());
  EXPECT_GT(reinterpret_cast<std::intptr_t>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL)), 32);
  EXPECT_EQ(Arguments(), folder.string() + "\n");
}

TEST_F(FakeOpener, FilesAndMissingFoldersAreNotOpened) {
  fs::path file = dir_ / "setup.sh";
  std::ofstream(file) << "#!/bin/sh\n";
  fs::permissions(file, fs::perms::owner_all);
  for (const fs::path& p : {file, dir_ / "missing"}) {
    std::wstring wide = plat::Utf8ToWide(p.string());
    EXPECT_LE(reinterpret_cast<std::intptr_t>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOW)), 32)
        << p;
  }
  EXPECT_FALSE(plat::OpenFolder((dir_ / "missing").string()));
  // One check at the end covers all the attempts above, as a launch by any of them would have
  // created args.
  EXPECT_EQ(Arguments(std::chrono::seconds(1)), "");
}

}  // namespace
