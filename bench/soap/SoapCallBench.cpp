// One SOAP call through each service proxy, built for the call as the service client
// builds it, against a plain libcurl POST of the same envelope with the same headers to
// the same fake service on 127.0.0.1 (a new handle, so a new connection, each time, as
// the proxy makes). The two take turns in blocks, so a change of load on the machine weighs
// on both alike; prints each proxy's median time / libcurl median time. Goal: at most 1.2
// for each; exits non-zero when one misses it.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FakeService.h"
#include "ServiceProxies.h"
#include "ServiceSettings.h"
#include "platform/win/Windows.h"

namespace {

// A bind-query payload of the size the client sends.
const std::string kPayload =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><BindQuery><clientvison>6.5.3</clientvison>"
    "<clientlanguage>chinese</clientlanguage><commond>BindQuery</commond><deviceType>RX442</deviceType>"
    "<deviceserial>MDAxMDAyMDAzMDA0MDA1MDA2MDA3MDA4MDA5MDEwMDExMDEy</deviceserial>"
    "<accessToken>0123456789abcdef0123456789abcdef</accessToken><sequenceID>1765700000</sequenceID></BindQuery>";

// One call of `Operation` on a proxy made for it, as the service client calls.
template <class Proxy, class Request, class Response>
bool Call(int (Proxy::*operation)(Request*, Response*)) {
  Proxy proxy;
  Request request;
  Response response;
  std::string text = kPayload;
  request.in0 = text.data();
  return (proxy.*operation)(&request, &response) == SOAP_OK && response.out;
}

struct Leg {
  const char* name;
  std::function<bool()> call;
};

const std::vector<Leg>& Legs() {
  static const std::vector<Leg> legs = {
      {"data", [] { return Call(&DataServiceHttpBindingProxy::strBindQuery_service); }},
      {"public", [] { return Call(&PublicDataServiceHttpBindingProxy::Public_AutoLogin_Service); }},
      {"blood", [] { return Call(&BloodDataServiceHttpBindingProxy::BloodBindQuery_service); }},
      {"glucose", [] { return Call(&GlucoseDataServiceHttpBindingProxy::GlucoseBindQuery); }},
      {"weight", [] { return Call(&WeightDataServiceHttpBindingProxy::WeightBindQuery_service); }},
  };
  return legs;
}

// What a proxy call put on the wire, for the plain POST to repeat.
struct Envelope {
  std::string url;
  std::string body;
  std::vector<std::string> headers;
  std::string encoding;  // of the answer, as the proxy asked for it
};

fake::FakeService* gService = nullptr;
std::map<std::string, Envelope> gEnvelopes;
// Median microseconds of each leg: through the proxy, and the plain POST.
std::map<std::string, std::pair<double, double>> gResults;
constexpr int kBlock = 10, kBlocks = 40;  // 400 calls of each kind

std::size_t Keep(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

bool PlainPost(const Envelope& e) {
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  for (const std::string& h : e.headers) headers = curl_slist_append(headers, h.c_str());
  std::string answer;
  curl_easy_setopt(curl, CURLOPT_URL, e.url.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, e.body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(e.body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Keep);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (!e.encoding.empty()) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, e.encoding.c_str());
  const bool ok = curl_easy_perform(curl) == CURLE_OK && answer.find(":out") != std::string::npos;
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return ok;
}

double Median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  std::nth_element(samples.begin(), samples.begin() + static_cast<long>(samples.size() / 2), samples.end());
  return samples[samples.size() / 2];
}

void BM_Call(benchmark::State& state) {
  const Leg& leg = Legs()[static_cast<std::size_t>(state.range(0))];
  const Envelope& e = gEnvelopes[leg.name];
  std::vector<double> proxy, plain;
  // Microseconds of one call.
  const auto timed = [](const auto& call, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = call();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  };
  // Blocks of calls of one kind, the kinds taking turns and changing which goes first:
  // each kind runs as it would in a loop of calls, and a change of load on the machine
  // weighs on both alike.
  bool proxyFirst = true;
  for (auto _ : state) {
    bool ok = true;
    for (int kind = 0; kind < 2 && ok; ++kind) {
      const bool throughProxy = (kind == 0) == proxyFirst;
      for (int i = 0; i < kBlock && ok; ++i) {
        if (throughProxy)
          proxy.push_back(timed(leg.call, ok));
        else
          plain.push_back(timed([&] { return PlainPost(e); }, ok));
      }
    }
    proxyFirst = !proxyFirst;
    if (!ok) {
      state.SkipWithError("a call failed");
      break;
    }
    gService->ClearRequests();
  }
  const double proxyMedian = Median(proxy), plainMedian = Median(plain);
  state.counters["proxy_us"] = proxyMedian;
  state.counters["curl_us"] = plainMedian;
  state.counters["ratio"] = plainMedian > 0 ? proxyMedian / plainMedian : 0;
  gResults[leg.name] = {proxyMedian, plainMedian};
}

void Register() {
  for (int i = 0; i < static_cast<int>(Legs().size()); ++i) {
    const std::string name = std::string("BM_Call/") + Legs()[static_cast<std::size_t>(i)].name;
    benchmark::RegisterBenchmark(name.c_str(), BM_Call)->Arg(i)->Iterations(kBlocks)->Unit(benchmark::kMicrosecond);
  }
}

// The registry store and logs of this run in a folder of its own.
std::string UsePrivateFolders(int port) {
  const std::string home = (std::filesystem::temp_directory_path() / ("soap_bench_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(home);
  for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) setenv(var, home.c_str(), 1);
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, svc::kClientKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                  &key, nullptr);
  const std::wstring host = L"127.0.0.1";
  RegSetValueExW(key, svc::kDataServerHostValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(host.c_str()),
                 static_cast<DWORD>((host.size() + 1) * sizeof(wchar_t)));
  const DWORD value = static_cast<DWORD>(port);
  RegSetValueExW(key, svc::kDataServerPortValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
  return home;
}

// One call through each proxy, and what it sent: the body and the headers that matter.
bool CaptureEnvelopes(int port) {
  for (const Leg& leg : Legs()) {
    gService->ClearRequests();
    if (!leg.call()) return false;
    const std::vector<fake::RecordedRequest> sent = gService->Requests();
    if (sent.size() != 1) return false;
    const fake::RecordedRequest& r = sent.front();
    Envelope e;
    e.url = "http://127.0.0.1:" + std::to_string(port) + r.path;
    e.body = r.body;
    // The headers the proxy sent (Accept-Encoding goes through libcurl, which then
    // inflates the answer as the proxy does); none that libcurl would add on its own.
    for (const char* name : {"Content-Type", "SOAPAction", "User-Agent", "Connection", "Accept"}) {
      const auto found = r.headers.find(name);
      e.headers.push_back(std::string(name) + ":" + (found == r.headers.end() ? "" : " " + found->second));
    }
    e.headers.push_back("Expect:");
    const auto encoding = r.headers.find("Accept-Encoding");
    if (encoding != r.headers.end()) e.encoding = encoding->second;
    gEnvelopes[leg.name] = e;
  }
  gService->ClearRequests();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  fake::FakeService service;
  gService = &service;
  if (!service.Start()) {
    std::fprintf(stderr, "soap_bench: the fake service does not listen\n");
    return 1;
  }
  const std::string home = UsePrivateFolders(service.Port());
  const bool captured = CaptureEnvelopes(service.Port());
  if (!captured) {
    std::fprintf(stderr, "soap_bench: a proxy call failed\n");
    std::filesystem::remove_all(home);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  Register();
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\nproxy call median / libcurl POST median, %d calls each (goal: at most 1.20)\n", kBlock * kBlocks);
  bool met = true;
  for (const Leg& leg : Legs()) {
    const auto found = gResults.find(leg.name);
    if (found == gResults.end() || found->second.second <= 0) {
      std::printf("  %-8s not measured\n", leg.name);
      met = false;
      continue;
    }
    const auto [ours, plain] = found->second;
    const double ratio = ours / plain;
    met = met && ratio <= 1.2;
    std::printf("  %-8s %8.1f us / %8.1f us = %5.2f\n", leg.name, ours, plain, ratio);
  }
  std::printf("%s\n", met ? "goal met" : "goal NOT met");
  service.Stop();
  std::filesystem::remove_all(home);
  curl_global_cleanup();
  return met ? 0 : 1;
}
