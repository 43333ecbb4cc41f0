// The proxies' start-up settings: time-outs, HTTP proxy values of the registry store,
// endpoints, namespace tables, modes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ServiceFixture.h"
#include "ServiceProxies.h"

namespace {

using testing_support::DeleteMachineValue;
using testing_support::ServiceFixture;
using testing_support::SetMachineDword;
using testing_support::SetMachineString;

// The settings a proxy ended up with, whatever its class.
struct Settings {
  int timeouts[4];
  bool hasProxyHost;
  std::string proxyHost;
  int proxyPort;
  // A bare pointer that is kept after Make has destroyed the proxy, so compare it with null and do
  // not read through it. The host and prefixes are copied into strings instead.
  const char* endpoint;
  soap_mode imode;
  soap_mode omode;
  std::vector<std::string> prefixes;
  std::string weightUri;
};

// Takes the soap base, so one function serves all five classes; the endpoint is passed separately
// because the caller reads it from the concrete proxy. A null proxy host becomes an empty string,
// and hasProxyHost keeps the two apart.
Settings Read(const soap& s, const char* endpoint) {
  Settings r{{s.connect_timeout, s.send_timeout, s.recv_timeout, s.accept_timeout},
             s.proxy_host != nullptr,
             s.proxy_host ? s.proxy_host : "",
             s.proxy_port,
             endpoint,
             s.imode,
             s.omode,
             {},
             {}};
  // The table has no length: an entry with a null id ends it. weightUri stays empty for a proxy
  // whose table has no ns9.
  for (const Namespace* n = s.namespaces; n && n->id; ++n) {
    r.prefixes.push_back(n->id);
    if (std::strcmp(n->id, "ns9") == 0) r.weightUri = n->ns;
  }
  return r;
}

// Each instantiation is a plain function without parameters, so kProxies can hold its address.
// Every call constructs a new proxy, which therefore sees the registry values as they are at that
// moment.
template <class Proxy>
Settings Make() {
  Proxy proxy;
  return Read(proxy, proxy.soap_endpoint);
}

struct ProxyKind {
  const char* name;
  Settings (*make)();
  bool readsProxyValues;
  std::size_t prefixes;
};
const ProxyKind kProxies[] = {
    {"data", &Make<DataServiceHttpBindingProxy>, true, 12},
    {"public", &Make<PublicDataServiceHttpBindingProxy>, true, 12},
    {"blood", &Make<BloodDataServiceHttpBindingProxy>, true, 12},
    {"glucose", &Make<GlucoseDataServiceHttpBindingProxy>, true, 12},
    {"weight", &Make<WeightDataServiceHttpBindingProxy>, false, 13},
};

class ProxySettings : public ServiceFixture {};

TEST_F(ProxySettings, EveryProxyStartsWithThirtySecondTimeoutsAndUtf8Texts) {
  for (const ProxyKind& kind : kProxies) {
    SCOPED_TRACE(kind.name);
    Settings s = kind.make();
    for (int timeout : s.timeouts) EXPECT_EQ(timeout, svc::kServiceTimeoutSeconds);
    EXPECT_EQ(s.endpoint, nullptr);
    EXPECT_TRUE(s.imode & SOAP_C_UTFSTRING);
    EXPECT_TRUE(s.omode & SOAP_C_UTFSTRING);
    EXPECT_FALSE(s.imode & SOAP_XML_STRICT);
    EXPECT_FALSE(s.omode & SOAP_XML_NIL);
    ASSERT_EQ(s.prefixes.size(), kind.prefixes);
    // The positions count, not just the names: the weight proxy's thirteenth prefix must not shift
    // these three.
    EXPECT_EQ(s.prefixes[0], "SOAP-ENV");
    EXPECT_EQ(s.prefixes[4], "ns3");
    EXPECT_EQ(s.prefixes[11], "ns8");
  }
}

TEST_F(ProxySettings, HttpProxyValuesOfTheRegistryStore) {
  const std::wstring host31(31, L'h');
  const std::wstring host32(32, L'h');
  const std::wstring host64(64, L'h');
  struct Case {
    const char* name;
    int type;              // -1: no value
    const wchar_t* host;   // null: no value
    const wchar_t* port;
    // An empty string is a marker, not an empty host: it stands for the host of 31 letters h,
    // which the check below builds itself.
    const char* expectedHost;  // null: not set
    int expectedPort;
  } cases[] = {
      {"no type", -1, L"proxy.local", L"3128", nullptr, 8080},
      {"type 0", 0, L"proxy.local", L"3128", nullptr, 8080},
      {"both", 1, L"proxy.local", L"3128", "proxy.local", 3128},
      {"port only", 1, nullptr, L"3128", nullptr, 3128},
      {"port without digits", 1, nullptr, L"abc", nullptr, 0},
      {"port with trailing text", 1, nullptr, L"81x", nullptr, 81},
      // The host text holds 31 bytes: a longer host is not cut short but left unset.
      {"host of 31", 1, host31.c_str(), nullptr, "", 8080},
      {"host of 32", 1, host32.c_str(), nullptr, nullptr, 8080},
      {"host of 64", 1, host64.c_str(), nullptr, nullptr, 8080},
      {"Chinese host too long for 31 bytes", 1, L"代理服务器代理服务器代理服务器代理服务器", nullptr, nullptr, 8080},
  };
  // Only type 1 lets the values through. A missing port then leaves 8080, while a present one is
  // read up to its first non-digit: "81x" gives 81 and "abc" gives 0. The Chinese host has just 20
  // characters, but takes 40 bytes in GBK.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Values meant to be absent are deleted, because those written by the previous case are still
    // in the store.
    c.type < 0 ? DeleteMachineValue(L"ProxyType") : SetMachineDword(L"ProxyType", static_cast<DWORD>(c.type));
    c.host ? SetMachineString(L"ProxyHost", c.host) : DeleteMachineValue(L"ProxyHost");
    c.port ? SetMachineString(L"ProxyPort", c.port) : DeleteMachineValue(L"ProxyPort");
    for (const ProxyKind& kind : kProxies) {
      SCOPED_TRACE(kind.name);
      Settings s = kind.make();
      // The weight proxy is expected to have no host and port 8080 in every case, whatever the
      // store holds.
      if (!kind.readsProxyValues || !c.expectedHost) {
        EXPECT_FALSE(s.hasProxyHost);
      } else {
        EXPECT_TRUE(s.hasProxyHost);
        EXPECT_EQ(s.proxyHost, *c.expectedHost ? std::string(c.expectedHost) : std::string(31, 'h'));
      }
      EXPECT_EQ(s.proxyPort, kind.readsProxyValues ? c.expectedPort : 8080);
    }
  }
}

TEST_F(ProxySettings, EndpointIsSetByTheFirstCallAndKept) {
  BloodDataServiceHttpBindingProxy proxy;
  _ns1__BloodBind_USCOREservice request;
  _ns1__BloodBind_USCOREserviceResponse response;
  char text[] = "x";
  request.in0 = text;
  ASSERT_EQ(proxy.BloodBind_service(&request, &response), SOAP_OK);
  std::string expected =
      "http://127.0.0.1:" + std::to_string(service_.Port()) + "/ZolviDataServer_NEW/services/BloodDataService";
  ASSERT_NE(proxy.soap_endpoint, nullptr);
  EXPECT_EQ(std::string(proxy.soap_endpoint), expected);
  // Changes the host only after the first call has fixed the endpoint. A proxy that looked it up
  // again would miss the fake service, and the second request would not arrive there.
  SetMachineString(svc::kDataServerHostValue, L"192.0.2.1");
  ASSERT_EQ(proxy.BloodRemoveDevice(nullptr, nullptr), SOAP_OK);
  EXPECT_EQ(std::string(proxy.soap_endpoint), expected);
  // No answer is read for a null response: the request may still be on its way.
  EXPECT_TRUE(service_.WaitForRequests(2, std::chrono::seconds(20)));
}

// SetUp has already written host and port, so both must go before the defaults show. The default
// endpoint carries no port: just scheme, host and path.
TEST_F(ProxySettings, DefaultsWithoutSettings) {
  DeleteMachineValue(svc::kDataServerHostValue);
  DeleteMachineValue(svc::kDataServerPortValue);
  EXPECT_EQ(svc::DataServerEndpoint("/p"), std::string("http://") + svc::kDefaultDataServerHost + "/p");
  EXPECT_EQ(svc::NamespaceDomain(), SVC_DEFAULT_NAMESPACE_DOMAIN);
}

TEST_F(ProxySettings, NamespaceDomainSetting) {
  SetMachineString(svc::kNamespaceDomainValue, L"example.org");
  // The domain has to be in the store before the proxy is constructed, as its namespace table is
  // checked without any call being made.
  Settings s = Make<WeightDataServiceHttpBindingProxy>();
  EXPECT_EQ(s.weightUri, "http://service.weightupload.example.org");

  // A service of another domain does not know the request.
  WeightDataServiceHttpBindingProxy proxy;
  _ns9__WeightBind_USCOREservice request;
  _ns9__WeightBind_USCOREserviceResponse response;
  char text[] = "x";
  request.in0 = text;
  // The service still expects its initial domain and answers with a fault. After the switch the
  // same proxy and response objects succeed, so a fault does not spoil them for the next call.
  EXPECT_EQ(proxy.WeightBind_service(&request, &response), SOAP_FAULT);
  service_.SetNamespaceDomain("example.org");
  EXPECT_EQ(proxy.WeightBind_service(&request, &response), SOAP_OK);
  ASSERT_NE(response.out, nullptr);
  EXPECT_STREQ(response.out, "x");
}

TEST_F(ProxySettings, NullRequestTextIsSentAsNilAndNullResponseReadsNothing) {
  GlucoseDataServiceHttpBindingProxy proxy;
  // in0 is left as constructed. The element must still be sent, marked nil, even though the
  // proxies start without SOAP_XML_NIL.
  _ns7__GlucoseBind request;
  EXPECT_EQ(proxy.GlucoseBind(&request, nullptr), SOAP_OK);
  ASSERT_TRUE(service_.WaitForRequests(1, std::chrono::seconds(20)));
  auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const fake::SoapChild* in0 = requests[0].Child("in0");
  ASSERT_NE(in0, nullptr);
  EXPECT_TRUE(in0->nil);
}

}  // namespace
