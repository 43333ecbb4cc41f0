#include "platform/win/Lock.h"

namespace plat {

void Condition::Note(std::unique_lock<Lock>& guard, std::int64_t ms) {
  // The condition's own lock is let go for the wait; any other the thread holds is not.
  const rules::LockWatch* released = guard.mutex() ? &guard.mutex()->Watch() : nullptr;
  if (rules::WaitBreaksRule(ms, released)) rules::ReportUiThreadWait("a wait on a condition");
}

}  // namespace plat
