// The connectivity test: a probe page that opens, or a default route.
#include <fstream>
#include <sstream>

#include "ClientUtil.h"
#include "platform/net/WinInet.h"

namespace {

constexpr wchar_t kClientKey[] = L"Software\\ZOLVI-SYSTEMS\\trelm\\";
constexpr wchar_t kDefaultWebSiteHost[] = L"www.zolvi.com";
constexpr wchar_t kDefaultProbeHost[] = L"probe.zolvi.net";

// Reads the registry on each call, so a changed setting counts from the next call on. The fallback
// stays when the key or value is missing, is not a REG_SZ, is empty or is too long for the buffer.
std::wstring HostSetting(const wchar_t* name, const wchar_t* fallback) {
  HKEY key = nullptr;
  std::wstring value = fallback;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kClientKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return value;
  wchar_t text[256] = {};
  // One character less than the buffer: a stored string may lack its terminator, and the zeroed
  // last place then ends it.
  DWORD size = sizeof text - sizeof(wchar_t);
  DWORD type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size) == ERROR_SUCCESS &&
      type == REG_SZ && text[0])
    value = text;
  RegCloseKey(key);
  return value;
}

// The debugger's output: the diagnostic lines go to standard error.
void DebugLine(const std::string& line) { std::fputs(line.c_str(), stderr); }

}  // namespace

std::wstring WebSiteHost() { return HostSetting(L"WebSiteHost", kDefaultWebSiteHost); }

std::vector<std::wstring> ProbeUrls() {
  return {L"http://" + HostSetting(L"WebSiteHost", kDefaultWebSiteHost) + L"/version.html",
          L"http://" + HostSetting(L"ProbeHost", kDefaultProbeHost) + L"/pong.html"};
}

// Tries the probe pages in order and stops at the first that opens. Opening is enough: neither the
// body nor the status is looked at.
bool IsInternetReachable() {
  HINTERNET session = InternetOpenW(L"SP_InetStatus/1.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!session) {
    DebugLine("\r\n InternetOpen failed error code is " + std::to_string(GetLastError()) + "! \r\n");
    return false;
  }
  bool reached = false;
  for (const std::wstring& url : ProbeUrls()) {
    // The reload flag asks the server instead of the cache, since a cached page would prove
    // nothing about the connection.
    HINTERNET page = InternetOpenUrlW(session, url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
    if (page) {
      InternetCloseHandle(page);
      reached = true;
      break;
    }
    DebugLine("\r\n InternetOpenUrl " + plat::WideToUtf8(url) + " failed, error code is " +
              std::to_string(GetLastError()) + "! \r\n");
  }
  if (!reached) DebugLine("\r\n InternetOpenUrl Failed after try two URL! \r\n");
  InternetCloseHandle(session);
  return reached;
}

// Only the second field is compared, and all zeros there mean the default route: "eth0 00000000
// 0102A8C0" gives true, "eth0 0002A8C0 00000000" does not. Blank lines and an empty table find
// nothing.
bool RouteTableHasDefault(const std::string& table) {
  // Lines after the header: Iface Destination Gateway Flags ... (hex, network order).
  std::istringstream in(table);
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (header) {
      header = false;
      continue;
    }
    std::istringstream fields(line);
    std::string iface, destination;
    if (fields >> iface >> destination && destination == "00000000") return true;
  }
  return false;
}

bool HasDefaultRoute() {
  std::ifstream file("/proc/net/route");
  // A table that cannot be opened counts as no route.
  if (!file) return false;
  std::ostringstream text;
  // Files under /proc report no useful size, so the text is streamed to its end.
  text << file.rdbuf();
  return RouteTableHasDefault(text.str());
}
