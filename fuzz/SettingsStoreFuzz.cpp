// A settings file damaged or edited by hand, as the store and the client's settings read
// it: every key and value through the registry calls (both text forms), the client's own
// readers of its settings (the service's host and port, the proxy, the portal, the
// update host and the publisher keys), then one save, as the proxy dialog saves. The
// file is taken whole or refused whole: a save keeps every value read before it, or,
// for a file refused, keeps the refused file aside and reads nothing of it; nothing is
// written beside the store's own files. The input is the text of the local machine's
// settings file.
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "FuzzInput.h"
#include "FuzzScratch.h"
#include "PortalSettings.h"
#include "ServiceSettings.h"
#include "TrelmApp.h"
#include "platform/reg/Registry.h"
#include "platform/win/CodePage.h"
#include "tools/updater/UpdateSettings.h"

namespace fs = std::filesystem;

namespace {

// Every value below a key: its path and name, with its type and the bytes it reads as.
using Values = std::map<std::pair<std::wstring, std::wstring>, std::pair<DWORD, std::string>>;

void ReadKey(HKEY key, const std::wstring& path, int depth, Values& values) {
  for (DWORD i = 0; i < 64; ++i) {
    wchar_t name[256];
    DWORD nameLength = 256, type = 0, size = 0;
    BYTE data[2048];
    size = sizeof data;
    const LONG status = RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) continue;
    if (size > sizeof data) fuzz::Fail("a value longer than its buffer was given");
    values[{path, name}] = {type, std::string(reinterpret_cast<const char*>(data), size)};
    // The narrow form, in the ANSI code page, into a buffer of its own size.
    char narrow[2048];
    DWORD narrowSize = sizeof narrow;
    const std::string ansiName = plat::WideToGbk(name);
    if (RegQueryValueExA(key, ansiName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(narrow), &narrowSize) ==
            ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && (narrowSize == 0 || narrow[narrowSize - 1] != '\0'))
      fuzz::Fail("a narrow text without its terminator");
  }
  if (depth >= 6) return;
  for (DWORD i = 0; i < 64; ++i) {
    wchar_t name[256];
    DWORD nameLength = 256;
    const LONG status = RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) continue;
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
    ReadKey(child, path + L"\\" + name, depth + 1, values);
    RegCloseKey(child);
  }
}

// Names compare without case, as the store compares them.
std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

Values ReadAll() {
  Values values;
  ReadKey(HKEY_LOCAL_MACHINE, L"", 0, values);
  return values;
}

// What the client reads of its settings at start and before each request.
void ClientSettings() {
  svc::DataServerHost();
  svc::DataServerPort();
  svc::NamespaceDomain();
  svc::DataServerEndpoint("/ZolviDataServer_NEW/x");
  const svc::ProxyValues proxy = svc::ReadProxyValues();
  fuzz::ExpectTerminated(proxy.host);
  svc::ReadStoredProxy();
  theApp.ReadProxySettings();
  fuzz::ExpectTerminated(theApp.m_szProxyHost);
  fuzz::ExpectTerminated(theApp.m_szProxyPort);
  zolvi::PortalHost();
  zolvi::PortalPort();
  UpdateHostSetting();
  UpdatePublisherKeySetting();
  PublisherKeySetting(L"FirmwarePublisherKey");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ScratchRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path folder = fuzz::ScratchRoot() / "home" / "XDG_CONFIG_HOME" / "trelm", file = folder / "machine.json";
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  const Values before = ReadAll();
  ClientSettings();
  const svc::ProxyWrites writes = svc::WriteStoredProxy(1, L"10.1.2.3", L"8080");
  if (!writes.keyOpened || !writes.type || !writes.host || !writes.port) fuzz::Fail("the proxy could not be saved");

  const bool refused = fs::exists(folder / "machine.json.broken");
  if (refused && !before.empty()) fuzz::Fail("values read from a file the save refused");
  const Values after = ReadAll();
  for (const auto& [name, value] : before) {
    if (Lower(name.first) == L"\\software\\zolvi-systems\\trelm" &&
        (Lower(name.second) == L"proxytype" || Lower(name.second) == L"proxyhost" || Lower(name.second) == L"proxyport"))
      continue;  // the save's own
    const auto kept = after.find(name);
    if (kept == after.end() || kept->second != value)
      fuzz::Fail("a save lost a value", plat::WideToUtf8(name.first + L"\\" + name.second));
  }
  const svc::StoredProxy stored = svc::ReadStoredProxy();
  if (!stored.hasType || stored.type != 1 || stored.host != L"10.1.2.3" || stored.port != L"8080")
    fuzz::Fail("the saved proxy does not read back");
  const std::set<std::string> own = {"machine.json", "machine.json.lock", "machine.json.broken"};
  for (const auto& entry : fs::directory_iterator(folder))
    if (!own.count(entry.path().filename().string())) fuzz::Fail("a file beside the settings", entry.path().string());
  return 0;
}
