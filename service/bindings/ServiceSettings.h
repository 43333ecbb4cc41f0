#pragma once
// Settings of the service bindings, kept in the registry store under the client's key
// of the local machine: where the data server is, the namespace domain of the service
// URIs, and the HTTP proxy values that the proxy dialog writes.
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

}  // namespace svc
