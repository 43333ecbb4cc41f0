// The service's SOAP answers as the engine reads them: the HTTP head and the envelope of
// every operation of the five proxies, through the generated deserialisers and the
// proxies' own settings (the engine's limits, the texts turned from UTF-8 to GBK). The
// transport hands the input over as the internet API or the socket would: the first
// byte picks the operation, the rest is the answer, read in pieces of the engine's asking.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "FuzzInput.h"
#include "FuzzScratch.h"
#include "ServiceProxies.h"

namespace {

// The answer of the running call.
struct Answer {
  const std::uint8_t* bytes = nullptr;
  std::size_t length = 0;
  std::size_t read = 0;
} g_answer;

// The engine's own header writer, from a proxy without the internet-API transport.
int (*g_postHeader)(struct soap*, const char*, const char*) = nullptr;
int g_placeholder = -1;  // a descriptor that nothing reads or writes

SOAP_SOCKET Open(struct soap* s, const char*, const char*, int) {
  s->error = SOAP_OK;
  return g_placeholder;
}
int Send(struct soap*, const char*, std::size_t) { return SOAP_OK; }
int Close(struct soap*) { return SOAP_OK; }
int Poll(struct soap*) { return SOAP_OK; }

std::size_t Receive(struct soap*, char* buffer, std::size_t capacity) {
  const std::size_t n = std::min(capacity, g_answer.length - g_answer.read);
  if (n > 0) std::memcpy(buffer, g_answer.bytes + g_answer.read, n);
  g_answer.read += n;
  return n;
}

// A proxy as the client builds it, with the transport's ends replaced by the answer.
template <class Proxy>
Proxy& Built() {
  static Proxy* const proxy = [] {
    auto* made = new Proxy();  // lives as long as the process
    made->fopen = &Open;
    made->fposthdr = g_postHeader;
    made->fsend = &Send;
    made->frecv = &Receive;
    made->fclose = &Close;
    made->fpoll = &Poll;
    return made;
  }();
  return *proxy;
}

template <class Proxy, class Request, class Response>
void CallOne(int (Proxy::*operation)(Request*, Response*)) {
  Proxy& proxy = Built<Proxy>();
  Request request;
  Response response;
  (proxy.*operation)(&request, &response);
  // What the call allocated goes with it, as the client's proxy goes after its call.
  soap_destroy(&proxy);
  soap_end(&proxy);
}

#define FUZZ_DATA(Name, Generated) [] { CallOne(&DataServiceHttpBindingProxy::Name); },
#define FUZZ_PUBLIC(Name, Generated) [] { CallOne(&PublicDataServiceHttpBindingProxy::Name); },
#define FUZZ_BLOOD(Name, Generated) [] { CallOne(&BloodDataServiceHttpBindingProxy::Name); },
#define FUZZ_GLUCOSE(Name, Generated) [] { CallOne(&GlucoseDataServiceHttpBindingProxy::Name); },
#define FUZZ_WEIGHT(Name, Generated) [] { CallOne(&WeightDataServiceHttpBindingProxy::Name); },

// Every operation, in the order of ServiceProxies.h: the data service's, then the public,
// blood, glucose and weight services'.
void (*const kCalls[])() = {SVC_DATA_OPERATIONS(FUZZ_DATA) SVC_PUBLIC_OPERATIONS(FUZZ_PUBLIC)
                                SVC_BLOOD_OPERATIONS(FUZZ_BLOOD) SVC_GLUCOSE_OPERATIONS(FUZZ_GLUCOSE)
                                    SVC_WEIGHT_OPERATIONS(FUZZ_WEIGHT)};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ScratchRoot();
  g_placeholder = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  WeightDataServiceHttpBindingProxy engineOwn;
  g_postHeader = engineOwn.fposthdr;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input in(data, size);
  g_answer = {in.bytes, in.length, 0};
  kCalls[in.pick % std::size(kCalls)]();
  return 0;
}
