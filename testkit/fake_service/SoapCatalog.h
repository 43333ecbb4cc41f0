#pragma once
// The five SOAP services as the fake service knows them: paths, prefixes, namespace
// URIs and operations. Written from the services' descriptions, independently of the
// client's bindings, so a name misspelt on both sides still fails.
#include <string>
#include <vector>

namespace fake {

enum class OutKind {
  Text,        // "out" holds one text
  Structured,  // "out" holds a response model of ns4
  None,        // the response element has no child
};

struct SoapOperation {
  std::string name;  // local name of the request element
  OutKind out = OutKind::Text;
  std::vector<std::string> inputs{"in0"};
};

struct SoapService {
  std::string name;  // "DataService", ...
  std::string path;  // "/ZolviDataServer_NEW/services/DataService"
  std::string uriWords;  // the URI without the namespace domain
  std::vector<SoapOperation> operations;

  std::string Uri(const std::string& domain) const { return uriWords + domain; }
  const SoapOperation* Find(const std::string& operation) const;
};

const std::vector<SoapService>& SoapServices();
const SoapService* FindServiceByPath(const std::string& path);

// The response models' namespace (ns4) words.
extern const char kResponseModelUriWords[];
constexpr char kSoapEnvelopeUri[] = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr char kSchemaInstanceUri[] = "http://www.w3.org/2001/XMLSchema-instance";

}  // namespace fake
