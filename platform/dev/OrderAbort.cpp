#include "platform/dev/OrderAbort.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/win/Error.h"
#include "platform/win/PutBack.h"
#include "platform/win/Sync.h"
#include "platform/win/Termination.h"

namespace plat::dev {
namespace {
thread_local const OrderAbortScope* t_orders = nullptr;
// How many groups the calling thread is running (OrderGroup).
thread_local int t_groups = 0;

// The groups of every thread: a forced end of the process lets those under way finish
// and starts no other.
struct AllGroups {
  std::mutex lock;
  std::condition_variable ended;
  int running = 0;                  // under lock: threads inside a group
  std::atomic<bool> closed{false};  // the process is ending: no group begins, no order goes
  // Under lock: the names other processes see the groups by (ShowGroupsUnder), and the
  // one held while a group is under way.
  std::wstring writing, ending;
  int writingHeld = -1;
};
AllGroups& Groups() {
  static auto* groups = new AllGroups;  // used up to the process's last moment
  return *groups;
}

// However long it takes: a group ends on its own time-outs.
void FinishGroupsUnderWay() {
  AllGroups& all = Groups();
  std::unique_lock g(all.lock);
  all.closed = true;
  all.ended.wait(g, [&] { return all.running == 0; });
}
const bool g_groupsFinishAtForcedEnd = (plat::ForcedEndWaitsFor(FinishGroupsUnderWay), true);

bool StopDue() {
  const bool stopped = OrderAbortScope::AnyRaised();
  const bool insideToo = OrderAbortScope::AnyRaised(true) || (stopped && TRELM_PUT_BACK(StopInsideGroup));
  return (t_groups == 0 || insideToo) && (stopped || Groups().closed);
}

// Whether the calling thread may begin an outermost group, which then counts as running.
// Shown to other processes, the first group holds the writing name before it looks
// whether another process holds this one's groups off: of the two that ask at once, one
// sees the other.
bool BeginOutermost() {
  AllGroups& all = Groups();
  std::lock_guard g(all.lock);
  if (all.closed) return false;
  if (all.running == 0 && !all.writing.empty()) {
    all.writingHeld = plat::HoldSessionName(all.writing);
    if (plat::SessionNameHeld(all.ending)) {
      if (all.writingHeld >= 0) ::close(all.writingHeld);
      all.writingHeld = -1;
      return false;
    }
  }
  ++all.running;
  return true;
}

void EndOutermost() {
  AllGroups& all = Groups();
  std::lock_guard g(all.lock);
  if (--all.running == 0 && all.writingHeld >= 0) {
    ::close(all.writingHeld);
    all.writingHeld = -1;
  }
  all.ended.notify_all();
}
}  // namespace

int GroupsUnderWay() {
  AllGroups& all = Groups();
  std::lock_guard g(all.lock);
  return all.running;
}

void EndGroups() { FinishGroupsUnderWay(); }

void ShowGroupsUnder(const std::wstring& name) {
  AllGroups& all = Groups();
  std::lock_guard g(all.lock);
  all.writing = name + L"#writing";
  all.ending = name + L"#ending";
}

GroupsHeldOff::GroupsHeldOff(const std::wstring& name) : held_(plat::HoldSessionName(name + L"#ending")) {
  if (held_ == -1) {
    state_ = State::kHeldElsewhere;
  } else if (held_ < 0 || plat::SessionNameHeld(name + L"#writing")) {
    // Writing, or no telling: it is left to its writes.
    state_ = State::kWriting;
    if (held_ >= 0) ::close(held_);
    held_ = -1;
  }
}

GroupsHeldOff::~GroupsHeldOff() {
  if (held_ >= 0) ::close(held_);
}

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
