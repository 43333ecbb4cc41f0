#include "platform/dev/OrderAbort.h"

#include "platform/win/Error.h"
#include "platform/win/PutBack.h"

namespace plat::dev {
namespace {
thread_local const plat::net::AbortFlag* t_orders = nullptr;
// How many groups the calling thread is running (OrderGroup).
thread_local int t_groups = 0;

bool StopDue() { return t_orders && (t_groups == 0 || TRELM_PUT_BACK(StopInsideGroup)) && t_orders->Raised(); }
}  // namespace

OrderAbortScope::OrderAbortScope(const plat::net::AbortFlag& flag) : outer_(t_orders), sleeps_([] { return StopDue(); }) {
  t_orders = &flag;
}

OrderAbortScope::~OrderAbortScope() { t_orders = outer_; }

OrderGroup::OrderGroup() : runs_(!StopDue()) {
  if (runs_) ++t_groups;
}

OrderGroup::~OrderGroup() {
  if (runs_) --t_groups;
}

bool OrdersAborted() {
  if (!StopDue()) return false;
  SetLastError(ERROR_OPERATION_ABORTED);
  return true;
}

}  // namespace plat::dev
