/*
 * Reads and writes the client's settings under one registry key of the local machine. Each
 * function that touches the store opens the key through a scoped handle, which closes when the
 * function returns. The host, port and domain getters open it for reading and fall back to a
 * default. The proxy functions create the key when it is missing and tell by flags which values
 * were found or written.
 */
#include "ServiceSettings.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>

#include "platform/win/Windows.h"

namespace svc {

const wchar_t kClientKey[] = L"Software\\ZOLVI-SYSTEMS\\trelm\\";
const wchar_t kDataServerHostValue[] = L"DataServerHost";
const wchar_t kDataServerPortValue[] = L"DataServerPort";
const wchar_t kNamespaceDomainValue[] = L"NamespaceDomain";

namespace {

constexpr wchar_t kProxyTypeValue[] = L"ProxyType";
constexpr wchar_t kProxyHostValue[] = L"ProxyHost";
constexpr wchar_t kProxyPortValue[] = L"ProxyPort";

// The client key, opened for reading; closed when the object ends.
class ClientKey {
 public:
  // Creating asks for full access, so it can fail for an account that may only read the key. After
  // a failure ok_ stays false and the read and write methods all return false.
  explicit ClientKey(bool create) {
    if (create) {
      ok_ = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kClientKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key_, nullptr) == ERROR_SUCCESS;
    } else {
      ok_ = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kClientKey, 0, KEY_READ, &key_) == ERROR_SUCCESS;
    }
  }
  ~ClientKey() {
    if (ok_) RegCloseKey(key_);
  }
  ClientKey(const ClientKey&) = delete;
  ClientKey& operator=(const ClientKey&) = delete;

  bool Ok() const { return ok_; }

  // A string value read into a zero-filled buffer of `units` wide characters; false
  // when it is missing, not a string or does not fit with its terminator.
  template <std::size_t units>
  bool ReadString(const wchar_t* name, wchar_t (&buffer)[units]) const {
    if (!ok_) return false;
    DWORD type = 0;
    DWORD size = sizeof buffer;
    if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
      return false;
    // A stored string need not end in a terminator. The caller's zero fill ends a short one, this
    // line one that fills the buffer.
    buffer[units - 1] = L'\0';
    // The type is checked after the copy, so the buffer may hold data even when the result is
    // false.
    return type == REG_SZ;
  }

  bool WriteString(const wchar_t* name, const std::wstring& text) const {
    // The size is in bytes and counts the terminator: "80" takes (2 + 1) * 2 = 6 bytes.
    return ok_ && RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }

  bool WriteDword(const wchar_t* name, DWORD value) const {
    return ok_ && RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
                      ERROR_SUCCESS;
  }

  bool ReadDword(const wchar_t* name, DWORD& value) const {
    if (!ok_) return false;
    DWORD type = 0;
    DWORD size = sizeof value;
    return RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
           type == REG_DWORD;
  }

 private:
  HKEY key_ = nullptr;
  bool ok_ = false;
};

template <std::size_t bytes>
bool ToAnsi(const wchar_t* text, char (&target)[bytes]) {
  return ProxyTextToAnsi(text, target, bytes);
}

std::string StringSetting(const wchar_t* name, const char* fallback) {
  ClientKey key(false);
  wchar_t buffer[256] = {};
  // An empty text counts as missing, and one of more than 255 characters fails to read, so both
  // give the fallback.
  if (!key.ReadString(name, buffer) || buffer[0] == L'\0') return fallback;
  return plat::WideToGbk(buffer);
}

}  // namespace

std::string DataServerHost() { return StringSetting(kDataServerHostValue, kDefaultDataServerHost); }

std::string NamespaceDomain() { return StringSetting(kNamespaceDomainValue, SVC_DEFAULT_NAMESPACE_DOMAIN); }

unsigned DataServerPort() {
  ClientKey key(false);
  DWORD port = 0;
  // A port outside 1 to 65535 counts as missing: 70000 gives the default, 80.
  if (!key.ReadDword(kDataServerPortValue, port) || port == 0 || port > 65535) return kDefaultDataServerPort;
  return port;
}

std::string DataServerEndpoint(const char* path) {
  std::string endpoint = "http://" + DataServerHost();
  unsigned port = DataServerPort();
  if (port != 80) endpoint += ':' + std::to_string(port);
  return endpoint + path;
}

bool ProxyTextToAnsi(const std::wstring& text, char* out, std::size_t size) {
  if (!out || size == 0) return false;
  // A cut host or port would only point somewhere else.
  std::string ansi = plat::WideToGbk(text);
  // The length is in bytes after conversion, and one byte is kept for the terminator: a 32-byte
  // buffer takes 31 letters, but only 15 two-byte characters.
  if (ansi.size() >= size) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out, ansi.c_str(), ansi.size() + 1);
  return true;
}

StoredProxy ReadStoredProxy() {
  StoredProxy stored;
  ClientKey key(true);
  DWORD type = 0;
  if (key.ReadDword(kProxyTypeValue, type)) {
    stored.hasType = true;
    stored.type = type;
  }
  wchar_t text[256] = {};
  if (key.ReadString(kProxyHostValue, text)) {
    stored.hasHost = true;
    stored.host = text;
  }
  // Without this, an unterminated port text would run on into what is left of the host.
  std::wmemset(text, L'\0', std::size(text));
  if (key.ReadString(kProxyPortValue, text)) {
    stored.hasPort = true;
    stored.port = text;
  }
  return stored;
}

ProxyWrites WriteStoredProxy(std::uint32_t type, const std::wstring& host, const std::wstring& port) {
  ProxyWrites writes;
  ClientKey key(true);
  writes.keyOpened = key.Ok();
  // Each write is tried whatever became of the one before, so the store can end up with only some
  // of the new values.
  writes.type = key.WriteDword(kProxyTypeValue, type);
  writes.host = key.WriteString(kProxyHostValue, host);
  writes.port = key.WriteString(kProxyPortValue, port);
  return writes;
}

ProxyValues ReadProxyValues() {
  ProxyValues values;
  ClientKey key(true);
  if (!key.Ok()) return values;
  DWORD type = 0;
  key.ReadDword(kProxyTypeValue, type);
  // A missing type stays 0, so host and port are then left unread.
  if (type != 1) return values;

  wchar_t host[64] = {};
  // The host is read with up to 63 characters but must still fit 32 bytes; a longer one leaves
  // hasHost false.
  if (key.ReadString(kProxyHostValue, host)) values.hasHost = ToAnsi(host, values.host);

  wchar_t port[32] = {};
  char portText[16] = {};
  if (key.ReadString(kProxyPortValue, port) && ToAnsi(port, portText)) {
    values.hasPort = true;
    long port = std::strtol(portText, nullptr, 10);  // leading digits; none gives 0
    // A number out of range becomes 0 while hasPort stays true: "8080x" gives 8080, "70000" gives
    // 0.
    values.port = port >= 0 && port <= 65535 ? static_cast<int>(port) : 0;
  }
  return values;
}

}  // namespace svc
