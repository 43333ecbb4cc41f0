// The client's utilities: conversions, strings, the day key, address test, folders,
// connectivity and the system description.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ClientUtil.h"
#include "OsInfo.h"
#include "testkit/http/HttpTestServer.h"
#include "tests/support/Eventually.h"

namespace fs = std::filesystem;

namespace {

// A folder of its own for HOME and the XDG folders, removed at the end.
class TempHome {
 public:
  // The process id keeps test programs running side by side apart, and the counter separates
  // several homes within one process. The variables are overwritten even if already set, so code
  // that looks them up afterwards lands in this folder.
  TempHome() {
    dir_ = fs::temp_directory_path() / ("trelm_util_" + std::to_string(getpid()) + "_" + std::to_string(++count_));
    fs::create_directories(dir_);
    for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
      setenv(v, dir_.c_str(), 1);
  }
  ~TempHome() { fs::remove_all(dir_); }
  const fs::path& dir() const { return dir_; }

 private:
  static inline int count_ = 0;
  fs::path dir_;
};

// Writes one string value under the client's machine-wide key, creating the key if needed. The
// ASSERT leaves only this helper, not the test that called it.
void SetHostSetting(const wchar_t* name, const std::wstring& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\ZOLVI-SYSTEMS\\trelm\\", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and counts the terminator: 15 characters are stored as 16 x
  // sizeof(wchar_t) bytes.
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

}  // namespace

// Pins down how each conversion treats a buffer that is too small, since they differ: some cut the
// text, some leave the buffer alone, some empty it. Callers rely on the return value to tell these
// apart.
TEST(Conversions, ResultsAreWholeOrRefused) {
  std::string utf8;
  WideToUtf8String(L"", utf8);
  // The terminator is part of the resulting string, so even empty input gives a length of 1.
  EXPECT_EQ(utf8, std::string(1, '\0'));
  WideToUtf8String(L"步数", utf8);
  EXPECT_EQ(utf8, std::string("\xE6\xAD\xA5\xE6\x95\xB0") + '\0');

  // The literal is split because a hex escape takes every hex digit that follows: without the
  // break, the A would be read as part of \xAB.
  EXPECT_EQ(WideToChsString(L"上传A"), "\xC9\xCF\xB4\xAB" "A");
  EXPECT_EQ(CClientUtil::AnsiToCString("\xC9\xCF\xB4\xAB"), CString(L"上传"));
  EXPECT_EQ(CClientUtil::AnsiToCString(nullptr), CString());
  // Longer than the old 1,023-character buffer: nothing is cut.
  std::string longText(3000, 'x');
  EXPECT_EQ(CClientUtil::AnsiToCString(longText.c_str()).GetLength(), 3000);
  // Each of these characters takes two bytes in the ANSI code page, so 2000 become 4000.
  EXPECT_EQ(CClientUtil::WideToAcpString(std::wstring(2000, L'中').c_str()).GetLength(), 4000);

  // A buffer too small for the whole text: cut and said so, terminated.
  wchar_t wide[4];
  // The input holds four characters and the buffer has room for three and the terminator.
  EXPECT_FALSE(CClientUtil::AnsiToWideBuf(wide, 4, "\xC9\xCF\xB4\xAB\xC9\xCF\xB4\xAB"));
  EXPECT_EQ(std::wstring(wide), L"上传上");
  EXPECT_FALSE(CClientUtil::AnsiToWideBuf(wide, 4, "abcd"));
  EXPECT_EQ(std::wstring(wide), L"abc");
  EXPECT_TRUE(CClientUtil::AnsiToWideBuf(wide, 4, "ab"));
  // Marks the buffer so that the next call can show that a null source leaves it untouched.
  wide[0] = L'k';
  EXPECT_FALSE(CClientUtil::AnsiToWideBuf(wide, 4, nullptr));
  EXPECT_EQ(wide[0], L'k');

  char small[5] = "zzzz";
  EXPECT_FALSE(CClientUtil::WideToOemBuf(L"上传上", small, 5));  // needs 7 bytes
  EXPECT_STREQ(small, "zzzz");
  // An exact fit: two characters of two bytes each, and the terminator, fill all five bytes.
  EXPECT_TRUE(CClientUtil::WideToOemBuf(L"上传", small, 5));
  EXPECT_STREQ(small, "\xC9\xCF\xB4\xAB");

  char buf[4] = "abc";
  // The text needs five bytes with its terminator and only four are there. Unlike WideToOemBuf,
  // this one empties the buffer when it refuses.
  EXPECT_EQ(WideToMultiByteBuf(buf, L"上传", 4, CP_ACP), nullptr);  // never half a character
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(WideToMultiByteBuf(buf, L"上", 4, CP_ACP), buf);
  EXPECT_STREQ(buf, "\xC9\xCF");
  EXPECT_EQ(WideToMultiByteBuf(buf, nullptr, 4, CP_ACP), nullptr);

  char raw[8] = {};
  // Here the size is compared with the text alone: 3 is too small for four bytes, while 4 is
  // enough and the count returned is 4. The array is larger and zeroed, so the first byte shows
  // that a refused call wrote nothing.
  EXPECT_EQ(WideToAnsiBuf(raw, L"上传", 3), -1);
  EXPECT_EQ(raw[0], 0);
  EXPECT_EQ(WideToAnsiBuf(raw, L"上传", 4), 4);

  // The caller owns the returned array and must free it with delete[].
  char* copy = CStringToAnsiArray(L"传x");
  EXPECT_STREQ(copy, "\xB4\xAB" "x");
  delete[] copy;
}

// Threads 0 and 2 convert text while 1 and 3 watch the locale. A conversion that switched the
// process-wide locale, even briefly, could show up in the watching threads as a changed name or a
// different decimal sign.
TEST(Conversions, ThreadsConvertAtOnceWithoutTouchingTheLocale) {
  // Copied into a string because the pointer setlocale returns may be overwritten by later calls.
  // Passing nullptr only asks for the locale and does not set it.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if (t % 2 == 0) {
          if (WideToChsString(L"计步器") != "\xBC\xC6\xB2\xBD\xC6\xF7") ++wrong;
        } else {
          // The C library's number formatting sees the program's locale, always.
          char n[32];
          std::snprintf(n, sizeof n, "%.1f", 1.5);
          if (std::string(n) != "1.5" || std::string(std::setlocale(LC_ALL, nullptr)) != before) ++wrong;
        }
      }
    });
  for (auto& th : threads) th.join();
  // The threads only count mismatches; the total is checked once, after all of them have been
  // joined.
  EXPECT_EQ(wrong.load(), 0);
}

// Empty pieces at the start and in the middle are kept, but a separator at the very end adds none,
// and empty text gives no pieces. In the quoted command line, the program therefore lands in piece
// 1 and the argument in piece 3.
TEST(Strings, SplitAndContain) {
  using V = std::vector<std::string>;
  struct Case {
    std::string text, sep;
    V pieces;
  };
  const Case cases[] = {
      {"a,b,c", ",", {"a", "b", "c"}},
      {",a,b", ",", {"", "a", "b"}},
      {"a,b,", ",", {"a", "b"}},
      {"a,,b", ",", {"a", "", "b"}},
      {"abc", ",", {"abc"}},
      {"", ",", {}},
      {"x--y--", "--", {"x", "y"}},
      {"\"C:\\b.exe\" -u \"%1\"", "\"", {"", "C:\\b.exe", " -u ", "%1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(CClientUtil::SplitString(c.text, c.sep), c.pieces) << c.text;

  std::vector<CString> list{L"COM3", L"COM10"};
  EXPECT_TRUE(CClientUtil::ContainsText(list, L"COM10"));
  // The comparison takes letter case into account.
  EXPECT_FALSE(CClientUtil::ContainsText(list, L"com3"));
  EXPECT_FALSE(CClientUtil::ContainsText({}, L"COM3"));
}

// A day begins at two in the morning, so earlier times belong to the previous date: 1:59 on 1
// March 2014 gives 28 February. The other early cases cross a leap day and the turn of the year.
TEST(PedometerDayKey, TheDayRunsFromTwoToTwo) {
  struct Case {
    const char* text;
    const char* key;
  };
  const Case cases[] = {
      {"2014/3/1 1:59:00", "20140228"}, {"2014/3/1 2:00:00", "20140301"}, {"2014/1/1 0:30:00", "20131231"},
      {"2012/3/1 0:00:00", "20120229"}, {"2014/12/31 23:59:59", "20141231"},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(CClientUtil::PedometerDayKey(c.text)), c.key) << c.text;

  struct Bad {
    const char* text;
    HRESULT hr;
  };
  // Two kinds of failure are told apart: a year past the upper end gives E_INVALIDARG, while a
  // year that is too early, an impossible month or day, or unreadable text gives E_FAIL.
  const Bad bad[] = {{"1899/5/1 3:00:00", E_FAIL}, {"2014/13/1 3:00:00", E_FAIL}, {"2014/0/1 3:00:00", E_FAIL},
                     {"2014/1/32 3:00:00", E_FAIL}, {"garbage", E_FAIL}, {"3001/1/1 3:00:00", E_INVALIDARG}};
  for (const Bad& b : bad) {
    try {
      CClientUtil::PedometerDayKey(b.text);
      // Reached only if the call returned instead of throwing.
      ADD_FAILURE() << b.text;
    } catch (const CDayKeyError& e) {
      EXPECT_EQ(e.hr, b.hr) << b.text;
    }
  }
}

// The rule is narrower than a plain dotted address: 255 is refused in any position, and 0 is
// refused as the first or last part but allowed in the middle, as in 10.0.0.1.
TEST(IpAddress, FourPartsWithoutZeroEndsOr255) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {{"192.168.1.1", true}, {"10.0.0.1", true},      {"10.0.0.0", false},
                        {"0.1.2.3", false},     {"192.168.255.1", false}, {"255.1.1.1", false},
                        {"1.2.3", false},       {"1.2.3.4.5", false},     {"abc", false},
                        {"", false},            {"0.0.0.0", false},       {"255.255.255.255", false}};
  for (const Case& c : cases) EXPECT_EQ(CClientUtil::IsValidIpAddress(c.text), c.ok) << c.text;
  EXPECT_FALSE(CClientUtil::IsValidIpAddress(nullptr));
}

TEST(Folders, ExistsCreateAndProgramFolder) {
  TempHome home;
  std::string dir = (home.dir() / "logs").string();
  EXPECT_FALSE(FolderExists(dir.c_str()));
  EXPECT_TRUE(CreateFolder(dir.c_str()));
  EXPECT_TRUE(FolderExists(dir.c_str()));
  // The same existing folder is not recognised once a backslash is added, so callers have to pass
  // the path without one.
  EXPECT_FALSE(FolderExists((dir + "\\").c_str()));
  std::string file = (home.dir() / "f.txt").string();
  std::ofstream(file) << "x";
  EXPECT_FALSE(FolderExists(file.c_str()));
  EXPECT_FALSE(FolderExists(nullptr));

  CString program = CClientUtil::GetProgramFolder();
  ASSERT_GT(program.GetLength(), 1);
  // The program folder comes with its closing slash, so a file name can be appended directly. The
  // length check before it guards this index and rules out a bare root.
  EXPECT_EQ(program[program.GetLength() - 1], L'/');
  EXPECT_TRUE(fs::is_directory(plat::WideToUtf8(program.GetString())));
}

// Colour bytes are scaled by alpha / 255 with the fraction dropped: at alpha 128, 200, 100 and 50
// become 100, 50 and 25. Alpha 255 leaves a pixel as it was, alpha 0 clears it, and at alpha 1 a
// value of 90 falls to 0.
TEST(Pictures, PremultiplyOnlyTranslucentPixelsOf32BitImages) {
  BYTE px[2 * 4 * 2] = {200, 100, 50, 128, 10, 20, 30, 255,   // row 0
                        255, 255, 255, 0, 90, 90, 90, 1};      // row 1
  // The last value is the bytes per row: two pixels of four bytes make 8.
  ImagePixels image{px, 2, 2, 32, 8};
  CClientUtil::PremultiplyAlpha(image);
  const BYTE want[] = {100, 50, 25, 128, 10, 20, 30, 255, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(std::vector<BYTE>(px, px + 16), std::vector<BYTE>(want, want + 16));
  BYTE rgb[3] = {9, 9, 9};
  // With 24 bits there is no alpha byte to scale by, so the pixels must stay unchanged.
  ImagePixels other{rgb, 1, 1, 24, 4};
  CClientUtil::PremultiplyAlpha(other);
  EXPECT_EQ(rgb[0], 9);
}

TEST(Connectivity, DefaultRouteFromTheRoutingTable) {
  const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  EXPECT_TRUE(RouteTableHasDefault(header + "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                                            "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"));
  // This row has an all-zero gateway but a real destination, so a zero in the gateway column alone
  // must not count as a default route.
  EXPECT_FALSE(RouteTableHasDefault(header + "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"));
  EXPECT_FALSE(RouteTableHasDefault(header));
  EXPECT_FALSE(RouteTableHasDefault(""));
  // The header's own columns never count as a route.
  EXPECT_FALSE(RouteTableHasDefault("00000000 00000000\n"));
}

// Either page is enough to count as connected. The three steps leave only the site reachable, then
// only the probe host, then neither.
TEST(Connectivity, ProbePagesOnTheConfiguredHosts) {
  TempHome home;
  testkit::HttpTestServer site, probe;
  site.server().Get("/version.html", [](const httplib::Request&, httplib::Response& r) { r.set_content("1", "text/html"); });
  // Sends back the request's own User-Agent as the page, so the body depends on what the client
  // puts in that header.
  probe.server().Get("/pong.html", [](const httplib::Request& q, httplib::Response& r) {
    r.set_content(q.get_header_value("User-Agent"), "text/html");
  });
  site.Start();
  probe.Start();
  // A port with no server behind it stands for a host that cannot be reached.
  const int closed = testkit::UnusedPort();

  SetHostSetting(L"WebSiteHost", L"127.0.0.1:" + std::to_wstring(site.port()));
  SetHostSetting(L"ProbeHost", L"127.0.0.1:" + std::to_wstring(closed));
  EXPECT_TRUE(IsInternetReachable());

  SetHostSetting(L"WebSiteHost", L"127.0.0.1:" + std::to_wstring(closed));
  SetHostSetting(L"ProbeHost", L"127.0.0.1:" + std::to_wstring(probe.port()));
  EXPECT_TRUE(IsInternetReachable());

  // WebSiteHost still points at the closed port from the step before, so now both fail.
  SetHostSetting(L"ProbeHost", L"127.0.0.1:" + std::to_wstring(closed));
  EXPECT_FALSE(IsInternetReachable());
}

// Replaces the desktop's URL handler with a script found first on PATH, then looks at which calls
// reached it and with what arguments.
TEST(Browser, OnlyWebAddressesReachTheDesktopHandler) {
  TempHome home;
  // A stand-in xdg-open that records its arguments, a file for each time it runs: made
  // whole beside it and then renamed into place, so a reader never sees half of one.
  fs::path bin = home.dir() / "bin", opened = home.dir() / "opened";
  fs::create_directories(bin);
  fs::create_directories(opened);
  {
    // The inner block closes the stream before the script can run, so its text is completely
    // written by then.
    std::ofstream s(bin / "xdg-open");
    // $$ is the script's process id, which gives each run its own file. Each argument is followed
    // by a bar, so an address split into several arguments would show more than one bar.
    s << "#!/bin/sh\nmade='" << home.dir().string() << "/making.'$$\nprintf '%s|' \"$@\" > \"$made\"\necho >> \"$made\"\n"
      << "mv \"$made\" '" << opened.string() << "/'$$\n";
  }
  // Without the execute permission the script could not be started from PATH.
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);

  // Those refused first: any of them that started the handler did so before the address
  // that is let through.
  CClientUtil::OpenUrlInBrowser("file:///etc/passwd");
  CClientUtil::OpenUrlInBrowser("");
  CClientUtil::OpenUrlInBrowser(nullptr);
  CClientUtil::OpenUrlInBrowser("http://127.0.0.1/help?a=1&b=2");
  // Reads everything recorded so far, one string for each run of the handler. It is called
  // repeatedly while waiting and once more for the final comparison.
  const auto records = [&] {
    std::vector<std::string> all;
    for (const auto& entry : fs::directory_iterator(opened)) {
      std::ifstream in(entry.path());
      std::ostringstream text;
      text << in.rdbuf();
      all.push_back(text.str());
    }
    return all;
  };
  const bool ran = testing_support::Eventually([&] { return !records().empty(); });
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(ran) << "the handler never ran";
  // Exactly one run with exactly one argument: the refused addresses started nothing, and the & in
  // the query was not taken as a shell operator.
  EXPECT_EQ(records(), std::vector<std::string>{"http://127.0.0.1/help?a=1&b=2|\n"});
}

TEST(OsInfo, WindowsNamesByVersion) {
  struct Case {
    DWORD major, minor;
    const wchar_t* name;
  };
  const Case cases[] = {{5, 0, L"Windows 2000"}, {5, 1, L"Windows XP"},  {5, 2, L"Windows 2003"},
                        {6, 0, L"Windows Vista"}, {6, 1, L"Windows 7"},  {6, 2, L"Windows 8"},
                        {6, 3, L"Windows 8.1"},   {10, 0, L"Windows 10"}, {6, 4, L"未知系统"},
                        {10, 1, L"未知系统"},     {4, 0, L"未知系统"}};
  for (const Case& c : cases) EXPECT_EQ(COsInfo::WindowsNameOf(c.major, c.minor), CString(c.name));
  // The name depends on the machine running the test, so only its presence is checked.
  EXPECT_FALSE(COsInfo::GetWindowsName().IsEmpty());
}

TEST(OsInfo, WindowsDescriptionTable) {
  struct Case {
    WindowsVersionFacts facts;
    std::optional<std::wstring> text;
  };
  // Builds the facts for one NT-family system, with build 2600 unless changed afterwards. Fields
  // not set here, such as platformId and extended, keep their defaults.
  auto nt = [](DWORD ma, DWORD mi, BYTE type, WORD suite, WORD arch, const wchar_t* sp) {
    WindowsVersionFacts f;
    f.major = ma, f.minor = mi, f.build = 2600, f.productType = type, f.suiteMask = suite, f.processor = arch;
    f.servicePack = sp;
    return f;
  };
  WindowsVersionFacts win95;
  win95.platformId = 1, win95.major = 4, win95.minor = 0, win95.servicePack = L" C";
  WindowsVersionFacts win98 = win95;
  win98.minor = 10, win98.servicePack = L" A";
  // Without the extended facts, the edition has to come from the product type in the registry:
  // LanmanNT makes this a Server although productType is 1. If that entry is missing too, as in
  // noRegistry, there is no description at all.
  WindowsVersionFacts basic = nt(5, 0, 1, 0, 0, L"Service Pack 4");
  basic.extended = false, basic.registryProductType = L"LanmanNT";
  WindowsVersionFacts noRegistry = basic;
  noRegistry.registryProductType.reset();
  WindowsVersionFacts nt4 = nt(4, 0, 1, 0, 0, L"Service Pack 6");
  // The hotfix flag is what turns Service Pack 6 into 6a in the expected text.
  nt4.build = 1381, nt4.hasQ246009 = true;
  WindowsVersionFacts win32s;
  win32s.platformId = 0;

  // The texts are compared exactly, spaces included: an empty service pack leaves two spaces
  // before the build. Version 5.2 covers two products, and the product type decides: type 1 on
  // processor 9 is XP Professional x64, type 3 is Server 2003.
  const Case cases[] = {
      {win32s, L"Microsoft Win32s\n"},
      {win95, L"Microsoft Windows 95 OSR2 "},
      {win98, L"Microsoft Windows 98 SE "},
      {nt(5, 1, 1, 0x200, 0, L"Service Pack 3"), L"Microsoft Windows XP Home Edition Service Pack 3 (Build 2600)"},
      {nt(5, 1, 1, 0, 0, L"Service Pack 2"), L"Microsoft Windows XP Professional Service Pack 2 (Build 2600)"},
      {nt(5, 2, 1, 0, 9, L""), L"Microsoft Windows XP Professional x64 Edition  (Build 2600)"},
      {nt(5, 2, 3, 0x80, 6, L"SP1"), L"Microsoft Windows Server 2003, Datacenter Edition for Itanium-based Systems"
                                     L"SP1 (Build 2600)"},
      {nt(5, 2, 3, 0x400, 0, L""), L"Microsoft Windows Server 2003, Web Edition  (Build 2600)"},
      {nt(5, 2, 3, 0x2, 9, L""), L"Microsoft Windows Server 2003,  (Build 2600)"},
      {nt(5, 0, 2, 0x2, 0, L"Service Pack 4"), L"Microsoft Windows 2000 Advanced Server Service Pack 4 (Build 2600)"},
      {nt(6, 0, 3, 0, 0, L""), L"Windows Server \"Longhorn\" Server 4.0  (Build 2600)"},
      {basic, L"Microsoft Windows 2000 Server 5.0 Service Pack 4 (Build 2600)"},
      {noRegistry, std::nullopt},
      {nt4, L"Microsoft Windows NT Workstation 4.0 Service Pack 6a (Build 1381)"},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribeWindows(c.facts), c.text);
}

TEST(OsInfo, RunningSystemFromOsReleaseAndUname) {
  // PRETTY_NAME wins over NAME and loses its quotes. The next case shows the fallback: a plain
  // Linux when nothing names the system, and no stray space when the machine type is empty.
  EXPECT_EQ(DescribeLinux("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "6.1.0-18",
                          "x86_64"),
            L"Debian GNU/Linux 12 (bookworm) (6.1.0-18 x86_64)");
  EXPECT_EQ(DescribeLinux("", "6.1.0", ""), L"Linux (6.1.0)");
  // The description is appended to what the string already holds: the four-character label must
  // survive in front and the whole must grow past it.
  CString text = L"系统: ";
  EXPECT_TRUE(COsInfo::GetWindowsDescription(text));
  EXPECT_GT(text.GetLength(), 6);
  EXPECT_EQ(text.Left(4), CString(L"系统: "));
}
