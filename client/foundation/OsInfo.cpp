/*
 * System descriptions are built here as text. DescribeWindows and DescribeLinux work only from
 * their arguments, so the same facts give the same text on any machine. The COsInfo methods query
 * the running system: GetWindowsDescription gathers the uname fields and the os-release text for
 * DescribeLinux, and GetWindowsName passes the reported version to the WindowsNameOf table.
 */
#include "OsInfo.h"

#include <sys/utsname.h>

#include <fstream>
#include <sstream>

#include "ClientUtil.h"

namespace {

constexpr WORD kSuiteEnterprise = 0x0002, kSuiteDatacenter = 0x0080, kSuitePersonal = 0x0200,
               kSuiteBlade = 0x0400;
constexpr WORD kArchItanium = 6, kArchX64 = 9;

std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(towlower(c));
  return s;
}

// Gives the words that follow the product name when the extended record was read. The first
// matching suite bit decides, so Datacenter is tested before Enterprise: a 5.0 server with mask
// 0x0082 has both bits and becomes "Datacenter Server ".
std::wstring Edition(const WindowsVersionFacts& f) {
  const bool x64 = f.processor == kArchX64, itanium = f.processor == kArchItanium;
  const WORD s = f.suiteMask;
  if (f.productType == 1) {
    // Nothing is added for x64; for version 5.2 the product name already says "Professional x64
    // Edition".
    if (x64) return L"";
    if (f.major == 4) return L"Workstation 4.0 ";
    if (s & kSuitePersonal) return L"Home Edition ";
    return L"Professional ";
  }
  if (f.major == 5 && f.minor == 2) {
    if (itanium) {
      if (s & kSuiteDatacenter) return L"Datacenter Edition for Itanium-based Systems";
      if (s & kSuiteEnterprise) return L"Enterprise Edition for Itanium-based Systems";
      return L"";
    }
    if (x64) {
      if (s & kSuiteDatacenter) return L"Datacenter x64 Edition ";
      if (s & kSuiteEnterprise) return L"";
      return L"Standard x64 Edition ";
    }
    if (s & kSuiteDatacenter) return L"Datacenter Edition ";
    if (s & kSuiteEnterprise) return L"Enterprise Edition ";
    if (s & kSuiteBlade) return L"Web Edition ";
    return L"Standard Edition ";
  }
  if (f.major == 5 && f.minor == 0) {
    if (s & kSuiteDatacenter) return L"Datacenter Server ";
    if (s & kSuiteEnterprise) return L"Advanced Server ";
    return L"Server ";
  }
  if (s & kSuiteEnterprise) return L"Server 4.0, Enterprise Edition ";
  return L"Server 4.0 ";
}

// Both arguments are always passed; a format with a single %d leaves the second unread.
std::wstring Printf(const wchar_t* format, DWORD a, DWORD b) {
  CString s;
  s.Format(format, a, b);
  return s.GetString();
}

}  // namespace

std::optional<std::wstring> DescribeWindows(const WindowsVersionFacts& f) {
  std::wstring out;
  const std::wstring& sp = f.servicePack;
  if (f.platformId == 0) return out + L"Microsoft Win32s\n";
  if (f.platformId == 1) {
    // The release letter is the second character, so " B" on 4.0 adds "OSR2 "; a shorter string
    // yields 0, which matches no letter.
    wchar_t mark = sp.size() > 1 ? sp[1] : 0;
    if (f.major == 4 && f.minor == 0) {
      out += L"Microsoft Windows 95 ";
      if (mark == L'C' || mark == L'B') out += L"OSR2 ";
    } else if (f.major == 4 && f.minor == 10) {
      out += L"Microsoft Windows 98 ";
      if (mark == L'A' || mark == L'B') out += L"SE ";
    } else if (f.major == 4 && f.minor == 90) {
      out += L"Microsoft Windows Millennium Edition";
    }
    return out;
  }
  const bool workstation = f.productType == 1;
  if (f.major == 6 && f.minor == 0)
    out += workstation ? L"Windows Vista " : L"Windows Server \"Longhorn\" ";
  else if (f.major == 5 && f.minor == 2)
    out += workstation && f.processor == kArchX64 ? L"Microsoft Windows XP Professional x64 Edition "
                                                  : L"Microsoft Windows Server 2003, ";
  else if (f.major == 5 && f.minor == 1)
    out += L"Microsoft Windows XP ";
  else if (f.major == 5 && f.minor == 0)
    out += L"Microsoft Windows 2000 ";
  else if (f.major <= 4)
    out += L"Microsoft Windows NT ";

  if (f.extended) {
    out += Edition(f);
  } else {
    // Without the extended record the edition rests on the registry value; if that is absent too,
    // the product name built so far is discarded.
    if (!f.registryProductType) return std::nullopt;
    std::wstring type = Lower(*f.registryProductType);
    if (type == L"winnt") out += L"Workstation ";
    else if (type == L"lanmannt") out += L"Server ";
    else if (type == L"servernt") out += L"Advanced Server ";
    out += Printf(L"%d.%d ", f.major, f.minor);
  }

  // Service Pack 6a reports itself as 6, so only the hotfix flag tells them apart; without it the
  // ordinary ending below applies.
  if (f.major == 4 && Lower(sp) == L"service pack 6") {
    if (f.hasQ246009) {
      out += Printf(L"Service Pack 6a (Build %d)", f.build & 0xFFFF, 0);
      return out;
    }
  }
  CString tail;
  // Only the low 16 bits count as the build: 0x00010A28 gives 2600.
  tail.Format(L"%s (Build %d)", sp.c_str(), f.build & 0xFFFF);
  return out + tail.GetString();
}

std::wstring DescribeLinux(const std::string& osRelease, const std::string& release, const std::string& machine) {
  std::string name = "Linux";
  std::istringstream in(osRelease);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    // 12 is the length of "PRETTY_NAME=". Quotes are removed only as a matching pair, and the size
    // test keeps a lone quote from pairing with itself.
    name = line.substr(12);
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
      name = name.substr(1, name.size() - 2);
    break;
  }
  std::string text = name + " (" + release + (machine.empty() ? "" : " " + machine) + ")";
  return plat::Utf8ToWide(text);
}

bool COsInfo::IsWow64() {
  using Fn = BOOL (*)(HANDLE, PBOOL);
  // The function is looked up by name once, at the first call; on a system that lacks it the
  // answer is false.
  static const Fn isWow64 = reinterpret_cast<Fn>(GetProcAddress(GetModuleHandleA("kernel32"), "IsWow64Process"));
  if (!isWow64) return false;
  BOOL wow = FALSE;
  return isWow64(GetCurrentProcess(), &wow) && wow;
}

CString COsInfo::WindowsNameOf(DWORD major, DWORD minor) {
  struct Row {
    DWORD major, minor;
    const wchar_t* name;
  };
  static constexpr Row kNames[] = {{5, 0, L"Windows 2000"}, {5, 1, L"Windows XP"}, {5, 2, L"Windows 2003"},
                                   {6, 0, L"Windows Vista"}, {6, 1, L"Windows 7"},  {6, 2, L"Windows 8"},
                                   {6, 3, L"Windows 8.1"},   {10, 0, L"Windows 10"}};
  // Major and minor must both match a row exactly; any other version gets the "unknown system"
  // text.
  for (const Row& r : kNames)
    if (r.major == major && r.minor == minor) return r.name;
  return L"未知系统";
}

CString COsInfo::GetWindowsName() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info)) return L"未知系统";
  return WindowsNameOf(info.dwMajorVersion, info.dwMinorVersion);
}

bool COsInfo::GetWindowsDescription(CString& out) {
  utsname u{};
  // On failure `out` is left untouched; on success the description is appended to what it already
  // holds. An unreadable os-release is no failure: the text stays empty and the name falls back to
  // "Linux".
  if (uname(&u) != 0) return false;
  std::ifstream file("/etc/os-release");
  std::ostringstream text;
  if (file) text << file.rdbuf();
  out += DescribeLinux(text.str(), u.release, u.machine).c_str();
  return true;
}
