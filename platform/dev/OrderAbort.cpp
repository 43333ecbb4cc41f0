#include "platform/dev/OrderAbort.h"

#include "platform/win/Error.h"

namespace plat::dev {
namespace {
thread_local const plat::net::AbortFlag* t_orders = nullptr;
}  // namespace

OrderAbortScope::OrderAbortScope(const plat::net::AbortFlag& flag)
    : outer_(t_orders), sleeps_([&flag] { return flag.Raised(); }) {
  t_orders = &flag;
}

OrderAbortScope::~OrderAbortScope() { t_orders = outer_; }

bool OrdersAborted() {
  if (!t_orders || !t_orders->Raised()) return false;
  SetLastError(ERROR_OPERATION_ABORTED);
  return true;
}

}  // namespace plat::dev
