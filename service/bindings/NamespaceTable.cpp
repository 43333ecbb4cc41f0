/*
 * Builds the table of XML prefixes and URIs that the SOAP engine reads, closed by an all-null
 * entry. Four fixed entries come first, then the service's own, whose URIs are fixed leading words
 * with the caller's domain appended. Static initialisation fills the engine's global table the
 * same way, from the default domain.
 */
#include "NamespaceTable.h"

#include <cstring>

#include "ServiceSettings.h"

namespace svc {
namespace {

struct FixedNamespace {
  const char* prefix;
  const char* uri;
  const char* pattern;
};

constexpr std::array<FixedNamespace, 4> kFixed{{
    {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/*/soap-envelope"},
    {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", "http://www.w3.org/*/soap-encoding"},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance"},
    {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema"},
}};

}  // namespace

const std::array<ServiceNamespace, 9> kServiceNamespaces{{
    {"ns3", "http://pedometerE.parseEntity.datamoddle.dataupload."},
    {"ns4", "http://respPedometerModdle.respdatamoddle.baseDataService.service.dataupload."},
    {"ns5", "http://helprespModdle.respPedometerModdle.respdatamoddle.baseDataService.service.dataupload."},
    {"ns6", "http://helpentity.datamoddle.dataupload."},
    {"ns1", "http://service.bloodupload."},
    {"ns2", "http://service.dataupload."},
    {"ns7", "http://service.glucoseupload."},
    {"ns8", "http://service.publicinterface."},
    {"ns9", "http://service.weightupload."},
}};

// Matches the service prefixes exactly: an unknown prefix, or a fixed one such as xsd, gives an
// empty string.
std::string ServiceNamespaceUri(const char* prefix, const std::string& domain) {
  for (const ServiceNamespace& entry : kServiceNamespaces) {
    if (std::strcmp(entry.prefix, prefix) == 0) return entry.leadingWords + domain;
  }
  return {};
}

// entries_ points into the strings of uris_, so each URI is stored before its c_str() is taken and
// must stay unchanged afterwards.
NamespaceTable::NamespaceTable(const std::string& domain, bool withWeight) {
  std::size_t n = 0;
  for (const FixedNamespace& fixed : kFixed) {
    uris_[n] = fixed.uri;
    entries_[n] = Namespace{fixed.prefix, uris_[n].c_str(), fixed.pattern, nullptr};
    ++n;
  }
  for (const ServiceNamespace& service : kServiceNamespaces) {
    // A skip leaves n where it is, so the table has no gap and the closing null entry lands at
    // index 12 instead of 13.
    if (!withWeight && std::strcmp(service.prefix, "ns9") == 0) continue;
    uris_[n] = service.leadingWords + domain;
    entries_[n] = Namespace{service.prefix, uris_[n].c_str(), nullptr, nullptr};
    ++n;
  }
  entries_[n] = Namespace{nullptr, nullptr, nullptr, nullptr};
}

}  // namespace svc

// The engine's default table, which every context gets at initialisation: all
// thirteen entries under the default namespace domain. The proxies replace it with a
// table built from the current setting.
extern "C" {
__attribute__((visibility("default"))) struct Namespace namespaces[14] = {};
}

namespace {

// memcpy copies the pointers, not the text, so the table is static: its strings must outlive the
// lambda.
const bool kDefaultTableFilled = [] {
  static const svc::NamespaceTable table(SVC_DEFAULT_NAMESPACE_DOMAIN, true);
  std::memcpy(namespaces, table.Entries(), sizeof namespaces);
  return true;
}();

}  // namespace
