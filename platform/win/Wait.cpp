#include "platform/win/Wait.h"

#include <cxxabi.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/win/Clock.h"
#include "platform/win/Error.h"
#include "platform/win/Thread.h"
#include "platform/win/UiThreadRule.h"

namespace plat {
namespace {

struct ThreadWaitState {
  std::condition_variable wakeup;
  bool woken = false;  // under KernelLock
  WaitHook hook;       // touched by its own thread only
};

// Threads known to the wait machinery and those blocked right now; under KernelLock.
struct WaitRegistry {
  std::unordered_map<DWORD, std::shared_ptr<ThreadWaitState>> threads;
  std::unordered_set<ThreadWaitState*> blocked;
};

WaitRegistry& Registry() {
  static auto* registry = new WaitRegistry;
  return *registry;
}

struct ThreadEntry {
  DWORD id = 0;
  std::shared_ptr<ThreadWaitState> state;
  ~ThreadEntry() {
    if (!state) return;
    std::lock_guard guard(KernelLock());
    Registry().threads.erase(id);
  }
};
thread_local ThreadEntry t_entry;

// With the lock held: the state of a thread, made on first use (which may be a wake
// from another thread before this one ever waited).
std::shared_ptr<ThreadWaitState>& StateOf(DWORD threadId) {
  auto& state = Registry().threads[threadId];
  if (!state) state = std::make_shared<ThreadWaitState>();
  return state;
}

ThreadWaitState& Self() {
  if (!t_entry.state) {
    t_entry.id = GetCurrentThreadId();
    std::lock_guard guard(KernelLock());
    t_entry.state = StateOf(t_entry.id);
  }
  return *t_entry.state;
}

// With the lock held: the result of the wait if it is satisfied now.
std::optional<DWORD> TrySatisfy(const std::vector<std::shared_ptr<KernelObject>>& objects, bool waitAll, DWORD self) {
  if (waitAll) {
    for (const auto& object : objects)
      if (!object->IsSignaled(self)) return std::nullopt;
    std::optional<DWORD> abandoned;
    for (DWORD i = 0; i < objects.size(); ++i)
      if (objects[i]->Acquire(self) && !abandoned) abandoned = WAIT_ABANDONED_0 + i;
    return abandoned ? *abandoned : WAIT_OBJECT_0;
  }
  for (DWORD i = 0; i < objects.size(); ++i) {
    if (objects[i]->IsSignaled(self)) return (objects[i]->Acquire(self) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
  }
  return std::nullopt;
}

// "a thread, an event, INFINITE": what a wait of the UI thread was for, in its report.
std::string WaitText(const std::vector<std::shared_ptr<KernelObject>>& objects, DWORD milliseconds) {
  std::string text = "a wait on ";
  for (const auto& object : objects) {
    const KernelObject& kernel = *object;
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(kernel).name(), nullptr, nullptr, &status),
                                                std::free);
    text += (status == 0 && name ? name.get() : typeid(kernel).name()) + std::string(", ");
  }
  return text + (milliseconds == INFINITE ? std::string("without a time-out")
                                          : "for up to " + std::to_string(milliseconds) + " ms");
}

}  // namespace

void SetWaitHook(WaitHook hook) { Self().hook = std::move(hook); }

void WakeWaitingThread(DWORD threadId) {
  // Thread ids are never reused, so a wake can only reach the thread it names.
  if (threadId == 0) return;
  std::lock_guard guard(KernelLock());
  auto& state = StateOf(threadId);
  state->woken = true;
  state->wakeup.notify_one();
}

void NotifyWaitersLocked() {
  for (ThreadWaitState* waiter : Registry().blocked) waiter->wakeup.notify_one();
}

DWORD WaitForObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds, bool returnOnWake) {
  if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles) || (count == 0 && !returnOnWake)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<KernelObject>> objects;
  for (DWORD i = 0; i < count; ++i) {
    auto object = ObjectOf(handles[i]);
    if (!object || !object->IsWaitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(object));
  }
  static const bool listening = [] {
    // A held clock that is stepped or released: time-outs look at it again.
    OnClockChange([] {
      std::lock_guard guard(KernelLock());
      NotifyWaitersLocked();
    });
    return true;
  }();
  (void)listening;
  // A wait that ends on the thread's next message is its message loop's; any other wait
  // of the UI thread must be short.
  const std::int64_t bound = milliseconds == INFINITE ? -1 : milliseconds;
  if (returnOnWake)
    rules::NoteLocksHeldAcrossWait(bound);
  else if (rules::WaitBreaksRule(bound))
    rules::ReportUiThreadWait(WaitText(objects, milliseconds));
  const ProgramDeadline deadline =
      milliseconds == INFINITE ? ProgramDeadline::Never() : ProgramDeadline::After(milliseconds);

  ThreadWaitState& self = Self();
  DWORD selfId = GetCurrentThreadId();
  std::unique_lock lock(KernelLock());
  for (;;) {
    if (auto result = TrySatisfy(objects, waitAll, selfId)) return *result;
    if (self.woken) {
      if (returnOnWake) {
        self.woken = false;
        return WAIT_OBJECT_0 + count;
      }
      if (self.hook) {
        self.woken = false;
        lock.unlock();
        self.hook();
        lock.lock();
        continue;
      }
    }
    if (deadline.Passed()) return WAIT_TIMEOUT;
    Registry().blocked.insert(&self);
    WaitFor(self.wakeup, lock, deadline);
    Registry().blocked.erase(&self);
  }
}

}  // namespace plat

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return plat::WaitForObjects(1, &handle, false, milliseconds, false);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return plat::WaitForObjects(count, handles, waitAll != FALSE, milliseconds, false);
}
