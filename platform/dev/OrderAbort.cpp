#include "platform/dev/OrderAbort.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/win/Error.h"
#include "platform/win/Lock.h"
#include "platform/win/PutBack.h"
#include "platform/win/Termination.h"

namespace plat::dev {
namespace {
thread_local const OrderAbortScope* t_orders = nullptr;
// How many groups the calling thread is running (OrderGroup).
thread_local int t_groups = 0;

// The groups of every thread: a forced end of the process lets those under way finish
// (within its bound) and starts no other.
struct AllGroups {
  plat::Lock lock;
  plat::Condition ended;
  int running = 0;                  // under lock: threads inside a group
  std::atomic<bool> closed{false};  // the process is ending: no group begins, no order goes
};
AllGroups& Groups() {
  static auto* groups = new AllGroups;  // used up to the process's last moment
  return *groups;
}

// Before the process ends, the group under way finishes; the forced end bounds the wait,
// leaving a part of its bound to the steps after this one.
void FinishGroupsUnderWay() {
  AllGroups& all = Groups();
  std::unique_lock g(all.lock);
  all.closed = true;
  all.ended.wait_for(g, plat::kLastStepsBound * 3 / 4, [&] { return all.running == 0; });
}
const bool g_groupsFinishAtForcedEnd = (plat::AtForcedEnd(FinishGroupsUnderWay), true);

bool StopDue() {
  const bool stopped = OrderAbortScope::AnyRaised();
  const bool insideToo = OrderAbortScope::AnyRaised(true) || (stopped && TRELM_PUT_BACK(StopInsideGroup));
  return (t_groups == 0 || insideToo) && (stopped || Groups().closed);
}

// Whether the calling thread may begin an outermost group, which then counts as running.
bool BeginOutermost() {
  AllGroups& all = Groups();
  std::lock_guard g(all.lock);
  if (all.closed) return false;
  ++all.running;
  return true;
}

void EndOutermost() {
  AllGroups& all = Groups();
  std::lock_guard g(all.lock);
  --all.running;
  all.ended.notify_all();
}
}  // namespace

OrderAbortScope::OrderAbortScope(const plat::net::AbortFlag& flag, Ends ends)
    : flag_(flag), ends_(ends), outer_(t_orders), sleeps_([] { return StopDue(); }) {
  t_orders = this;
}

OrderAbortScope::~OrderAbortScope() { t_orders = outer_; }

bool OrderAbortScope::AnyRaised(bool groupsToo) {
  for (const OrderAbortScope* scope = t_orders; scope; scope = scope->outer_)
    if (scope->flag_.Raised() && (!groupsToo || scope->ends_ == Ends::GroupsToo)) return true;
  return false;
}

OrderGroup::OrderGroup() : runs_(!StopDue() && (t_groups > 0 || BeginOutermost())) {
  if (runs_) ++t_groups;
}

OrderGroup::~OrderGroup() {
  if (runs_ && --t_groups == 0) EndOutermost();
}

bool OrdersAborted() {
  if (!StopDue()) return false;
  SetLastError(ERROR_OPERATION_ABORTED);
  return true;
}

}  // namespace plat::dev
