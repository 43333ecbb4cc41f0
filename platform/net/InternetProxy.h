#pragma once
#include <string>

namespace plat::net {
// The system's pre-configured HTTP proxy as "host:port": the registry store's
// HKEY_LOCAL_MACHINE "Software\ZOLVI-SYSTEMS\trelm\" values "ProxyType" (1 = use it),
// "ProxyHost" and "ProxyPort". Empty for a direct connection, also when the values are
// missing or unusable.
std::string PreconfiguredProxy();
// "host" or "host:port" as given to InternetOpen; empty when unusable.
std::string NormalizeProxy(const std::string& host, const std::string& port);
}  // namespace plat::net
