#include "ServiceProxies.h"

#include <chrono>
#include <cstring>

#include "platform/win/Clock.h"
#include "transport/AnswerLength.h"
#include "transport/EngineSocketAbort.h"
#include "transport/WinInetTransport.h"

namespace svc {

int EngineTimeout(int programSeconds) {
  auto real = std::chrono::duration_cast<std::chrono::microseconds>(plat::ScaledDuration(programSeconds * 1000LL));
  if (real.count() % 1000000 == 0) return static_cast<int>(real.count() / 1000000);
  return -static_cast<int>(std::max<std::int64_t>(real.count(), 1));
}

void ApplyCommonSettings(soap* context, soap_mode imode, soap_mode omode, const NamespaceTable& table) {
  // Every proxy gets the time-outs; the engine's default would wait without limit.
  int timeout = EngineTimeout(kServiceTimeoutSeconds);
  context->connect_timeout = timeout;
  context->accept_timeout = timeout;
  context->send_timeout = timeout;
  context->recv_timeout = timeout;
  LimitAnswerLength(context);
  // Narrow texts travel as UTF-8; the proxies convert them from and to GBK.
  soap_imode(context, imode | SOAP_C_UTFSTRING);
  soap_omode(context, omode | SOAP_C_UTFSTRING);
  soap_set_namespaces(context, table.Entries());
}

void ApplyInternetSettings(soap* context, char (&proxyHost)[32]) {
  ProxyValues values = ReadProxyValues();
  if (values.hasHost) {
    std::memcpy(proxyHost, values.host, sizeof proxyHost);
    context->proxy_host = proxyHost;
  }
  if (values.hasPort) context->proxy_port = values.port;
  // These values reach only the engine's own transport, which serves when the internet
  // API does not open; the internet API applies the system's proxy itself.
  RegisterInternetTransport(context, kTransportLogPath);
  wininet_setflags(context, INTERNET_FLAG_KEEP_CONNECTION);
}

void ApplyEngineSocketSettings(soap* context) { WatchEngineSocket(context); }

}  // namespace svc
