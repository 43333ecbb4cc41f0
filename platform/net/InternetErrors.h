#pragma once
#include "platform/net/HttpTransfer.h"
#include "platform/win/Types.h"

namespace plat::net {
// The internet API's error number for a failed transfer.
DWORD ErrorNumber(Failure failure);
}  // namespace plat::net
