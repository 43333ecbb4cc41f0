#pragma once
// The namespace tables of the five service proxies. The four W3C/xmlsoap URIs are
// fixed; the nine service URIs are fixed leading words followed by the namespace
// domain, a setting. The order of the entries is the order in which the prefixes are
// declared on every outgoing envelope.
#include <array>
#include <string>

#include "stdsoap2.h"

namespace svc {

class NamespaceTable {
 public:
  // withWeight: the weight proxy carries all thirteen entries, the others twelve
  // (no ns9).
  NamespaceTable(const std::string& domain, bool withWeight);
  NamespaceTable(const NamespaceTable&) = delete;
  NamespaceTable& operator=(const NamespaceTable&) = delete;

  const Namespace* Entries() const { return entries_.data(); }

 private:
  std::array<std::string, 13> uris_;
  std::array<Namespace, 14> entries_{};  // a null prefix ends the table
};

// The prefix and the leading words of the URI of each service entry, in table order.
struct ServiceNamespace {
  const char* prefix;
  const char* leadingWords;
};
extern const std::array<ServiceNamespace, 9> kServiceNamespaces;

std::string ServiceNamespaceUri(const char* prefix, const std::string& domain);

}  // namespace svc
