#pragma once
// Ending a thread's device orders from another thread, as plat::net::AbortScope ends its
// transfers. A worker whose owner may want it to stop at once opens an OrderAbortScope
// with a flag the owner keeps; once the flag is raised, the worker's serial and HID
// transfers fail as with a device that has gone (ERROR_OPERATION_ABORTED), no port or
// HID device opens, and its sleeps end: an order under way ends at its next poll slice.
// Scopes nest, and any of their flags stops the orders (the program's end, and the going
// of the device a worker was started for).
//
// The stop falls between groups of orders, never inside one: orders that hold one value
// on the device together (the parts of a prescription, a clock's date and its time, a
// write with its answer) run in an OrderGroup, which the stop lets finish. The one stop
// that ends a group too is the going of the device its orders are for: what is left of
// the group can then reach only a device plugged in where it was.
//
//   plat::net::AbortFlag stop;                          // the owner's
//   worker: { plat::dev::OrderAbortScope scope(stop); ... device orders ... }
//   owner:  stop.Raise();
#include <string>

#include "platform/net/TransferAbort.h"
#include "platform/win/Clock.h"

namespace plat::dev {

class OrderAbortScope {
 public:
  // What the raised flag ends: orders between groups (the program's end), or every order,
  // a group's under way too (the orders' device has gone).
  enum class Ends { BetweenGroups, GroupsToo };
  explicit OrderAbortScope(const plat::net::AbortFlag& flag, Ends ends = Ends::BetweenGroups);
  ~OrderAbortScope();
  OrderAbortScope(const OrderAbortScope&) = delete;
  OrderAbortScope& operator=(const OrderAbortScope&) = delete;

  // Whether the flag of any of the calling thread's scopes is raised; with `groupsToo`,
  // one whose raised flag ends groups too.
  static bool AnyRaised(bool groupsToo = false);

 private:
  const plat::net::AbortFlag& flag_;
  const Ends ends_;
  const OrderAbortScope* outer_;
  plat::SleepsEndWhen sleeps_;
};

// A group of the calling thread's orders that is done whole or not at all. Begun before
// the stop, it runs to its end whatever stop comes meanwhile: its orders, their waits and
// its sleeps go on (a device that has gone still ends it, as its transfers fail, and so
// does the flag of its going, Ends::GroupsToo). Begun
// once the stop has come, it does not run: its orders fail at once and none goes out.
// Groups nest; an inner one runs when the outer one does. When the process is made to end
// (its forced end, EndGroups), a group under way on any thread finishes first, however
// long it takes, and none begins; nor while another process holds the groups off
// (GroupsHeldOff).
class OrderGroup {
 public:
  OrderGroup();
  ~OrderGroup();
  OrderGroup(const OrderGroup&) = delete;
  OrderGroup& operator=(const OrderGroup&) = delete;

  // False when the stop had come before the group began.
  bool Runs() const { return runs_; }

 private:
  const bool runs_;
};

// Runs `orders` (answering whether they did their work) as one OrderGroup; false when
// the group did not run or the orders failed.
template <class Orders>
bool InOneGroup(Orders&& orders) {
  const OrderGroup group;
  return group.Runs() && orders();
}

// How many threads are inside a group now.
int GroupsUnderWay();

// No group begins any more in the process, and the call returns once those under way have
// ended. For an end of the process other than its forced end (which does the same).
void EndGroups();

// Other processes of the session may see whether this one is inside a group, by `name`
// (the program's single-instance name, once it holds it). While it is, it holds the name
// "<name>#writing"; while another process holds "<name>#ending" (GroupsHeldOff), no group
// begins here (as once the stop has come).
void ShowGroupsUnder(const std::wstring& name);

// From another process of the session: keeps the process that shows its groups under
// `name` from beginning one for as long as the object lives, when it is in none now
// (kHeldOff); so it may be ended without cutting one. A process inside a group (or one
// that cannot be told of) is kWriting; where another process holds them off already, the
// state is kHeldElsewhere. Either way nothing is held.
class GroupsHeldOff {
 public:
  enum class State { kHeldOff, kWriting, kHeldElsewhere };
  explicit GroupsHeldOff(const std::wstring& name);
  ~GroupsHeldOff();
  GroupsHeldOff(const GroupsHeldOff&) = delete;
  GroupsHeldOff& operator=(const GroupsHeldOff&) = delete;

  State Now() const { return state_; }

 private:
  int held_;
  State state_ = State::kHeldOff;
};

// The calling thread's device orders are to end now (the last error is set to
// ERROR_OPERATION_ABORTED when they are).
bool OrdersAborted();

}  // namespace plat::dev
