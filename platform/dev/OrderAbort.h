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
// (plat::AtForcedEnd), a group under way on any thread finishes first, and none begins.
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

// The calling thread's device orders are to end now (the last error is set to
// ERROR_OPERATION_ABORTED when they are).
bool OrdersAborted();

}  // namespace plat::dev
