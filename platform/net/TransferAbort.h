#pragma once
// Ending a thread's transfers from another thread. A worker whose owner may want it to
// stop at once opens an AbortScope with a flag the owner keeps; every transfer the worker
// runs meanwhile (HttpTransfer, and what is built on it) looks at the flag while it waits
// and ends with Failure::Aborted soon after the flag is raised. The flag outlives the
// scope; raising it from any thread is safe.
//
//   plat::net::AbortFlag stop;                       // the owner's
//   worker: { plat::net::AbortScope scope(stop); ... service calls ... }
//   owner:  stop.Raise();  // the calls under way end, later ones fail at once
#include <atomic>

namespace plat::net {

class AbortFlag {
 public:
  void Raise() { raised_.store(true); }
  void Clear() { raised_.store(false); }
  bool Raised() const { return raised_.load(); }

 private:
  std::atomic<bool> raised_{false};
};

// The calling thread's transfers obey `flag` while the scope lives; scopes nest, the
// inner one holds until it ends.
class AbortScope {
 public:
  explicit AbortScope(const AbortFlag& flag);
  ~AbortScope();
  AbortScope(const AbortScope&) = delete;
  AbortScope& operator=(const AbortScope&) = delete;

 private:
  const AbortFlag* outer_;
};

// The calling thread's transfers are to end now.
bool TransferAborted();

}  // namespace plat::net
