#pragma once
// Settings of the service bindings, kept in the registry store under the client's key
// of the local machine: where the data server is, the namespace domain of the service
// URIs, and the HTTP proxy values that the proxy dialog writes.
#include <cstddef>
#include <cstdint>
#include <string>

// The service owner's domain that ends the nine service namespace URIs.
#define SVC_DEFAULT_NAMESPACE_DOMAIN "zolvi.com"

namespace svc {

// "Software\ZOLVI-SYSTEMS\trelm\" under HKEY_LOCAL_MACHINE.
extern const wchar_t kClientKey[];

constexpr char kDefaultDataServerHost[] = "data.zolvi.com";
constexpr unsigned kDefaultDataServerPort = 80;

// Value names of our own settings (string, DWORD, string).
extern const wchar_t kDataServerHostValue[];  // "DataServerHost"
extern const wchar_t kDataServerPortValue[];  // "DataServerPort"
extern const wchar_t kNamespaceDomainValue[];  // "NamespaceDomain"

std::string DataServerHost();
unsigned DataServerPort();
std::string NamespaceDomain();

// "http://<data server host>[:<port>]<path>"; the port is left out when it is 80.
std::string DataServerEndpoint(const char* path);

// The HTTP proxy values of the proxy dialog ("ProxyType", "ProxyHost", "ProxyPort"),
// as the four edited proxies read them: host and port only when "ProxyType" is 1,
// each one only when its value exists and fits its buffer.
struct ProxyValues {
  bool hasHost = false;
  char host[32] = {};  // ANSI code page, at most 31 bytes and the terminator
  bool hasPort = false;
  int port = 0;  // leading decimal digits of the text; 0 when it has none
};
ProxyValues ReadProxyValues();

// The three proxy values as stored, whatever the type says (the proxy dialog shows them
// all); each flag tells whether the value was there with its type.
struct StoredProxy {
  bool hasType = false;
  std::uint32_t type = 0;  // 1: through the HTTP proxy, 0: none
  bool hasHost = false;
  std::wstring host;
  bool hasPort = false;
  std::wstring port;
};
StoredProxy ReadStoredProxy();

// Writes "ProxyType" (DWORD), "ProxyHost" and "ProxyPort" (strings) under the client key,
// made when missing; which writes succeeded (none when the key would not open).
struct ProxyWrites {
  bool keyOpened = false, type = false, host = false, port = false;
};
ProxyWrites WriteStoredProxy(std::uint32_t type, const std::wstring& host, const std::wstring& port);

// A proxy text in the ANSI code page into a buffer of `size` bytes with its terminator;
// false, the buffer emptied, when it does not fit whole.
bool ProxyTextToAnsi(const std::wstring& text, char* out, std::size_t size);

}  // namespace svc
