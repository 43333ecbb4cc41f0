#pragma once
// Ending a thread's device orders from another thread, as plat::net::AbortScope ends its
// transfers. A worker whose owner may want it to stop at once opens an OrderAbortScope
// with a flag the owner keeps; once the flag is raised, the worker's serial and HID
// transfers fail as with a device that has gone (ERROR_OPERATION_ABORTED), no port or
// HID device opens, and its sleeps end: an order under way ends at its next poll slice.
//
//   plat::net::AbortFlag stop;                          // the owner's
//   worker: { plat::dev::OrderAbortScope scope(stop); ... device orders ... }
//   owner:  stop.Raise();
#include "platform/net/TransferAbort.h"
#include "platform/win/Clock.h"

namespace plat::dev {

class OrderAbortScope {
 public:
  explicit OrderAbortScope(const plat::net::AbortFlag& flag);
  ~OrderAbortScope();
  OrderAbortScope(const OrderAbortScope&) = delete;
  OrderAbortScope& operator=(const OrderAbortScope&) = delete;

 private:
  const plat::net::AbortFlag* outer_;
  plat::SleepsEndWhen sleeps_;
};

// The calling thread's device orders are to end now (the last error is set to
// ERROR_OPERATION_ABORTED when they are).
bool OrdersAborted();

}  // namespace plat::dev
