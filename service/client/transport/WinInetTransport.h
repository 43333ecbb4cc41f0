#pragma once
// The SOAP engine's transport over the platform's internet API: one SOAP message
// becomes one HTTP POST on an internet-API connection, and the response head and body
// go back to the engine as if read from a socket. Registered as the engine plug-in
// "wininet-2.1"; the weight proxy does not use it.
#include "platform/net/WinInet.h"
#include "stdsoap2.h"

#define WININET_PLUGIN_ID "wininet-2.1"

// Plug-in entry for soap_register_plugin_arg: arg is the traffic log's file name (a
// Windows-shaped path) or null. 0 when registered; SOAP_EOM when the private record
// cannot be made; -1 when the log file cannot be opened. When the internet API does
// not open, the context's errnum gets its error, nothing is registered and the result
// is 0, so the engine's own transport stays in place.
int wininet_create(struct soap* soap, struct soap_plugin* plugin, void* arg);

// Extra request flags for every request that the plug-in opens; -1 when the plug-in is
// not registered on this context.
int wininet_setflags(struct soap* soap, DWORD flags);

namespace svc {

// The proxies' registration: once, with the traffic log when its folder exists and the
// file opens, else without it.
void RegisterInternetTransport(struct soap* soap, const char* logPath);

}  // namespace svc
