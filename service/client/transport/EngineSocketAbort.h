#pragma once
// The engine's own socket transport (the weight proxy's) made to end an answer it waits
// for when the calling thread's transfers are told to end (platform/net/TransferAbort.h),
// as the internet-API transport does: the wait for the answer goes in short slices that
// look at the thread's flag, within the proxy's receive time-out.
#include "stdsoap2.h"

namespace svc {

// Once per context, after its time-outs are set.
void WatchEngineSocket(struct soap* soap);

}  // namespace svc
