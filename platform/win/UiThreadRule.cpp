#include "platform/win/UiThreadRule.h"

#include <mutex>

#include "platform/win/RuleBreach.h"

namespace plat::rules {
namespace {

// One copy for every library of the process: this library is the one they share.
thread_local bool t_uiThread = false;
thread_local int t_allowed = 0;
thread_local std::int64_t t_shortWaitsMs = 0;

// The locks of ours the thread holds, latest last. A plain array: a lock may be let go in
// the thread's last moments, after its objects with destructors have gone. Beyond the
// array's size only the count is kept (no thread of ours nests locks that deep).
constexpr int kHeldKept = 32;
thread_local LockWatch* t_held[kHeldKept];
thread_local int t_heldCount = 0;

bool UiThreadUnexcused() { return t_uiThread && t_allowed == 0; }

}  // namespace

// A lock's history, as far as the rule cares: whether a UI thread took it and whether
// another thread held it across a wait, each with where it first happened. The stacks are
// written once, under the watch's own lock (held for that copy only).
struct LockWatch::Seen {
  std::mutex lock;
  std::atomic<bool> side[2] = {false, false};
  SavedStack stack[2];
  std::atomic<bool> reported{false};
};

LockWatch::~LockWatch() { delete seen_.load(std::memory_order_acquire); }

LockWatch::Seen& LockWatch::Ensure() {
  Seen* seen = seen_.load(std::memory_order_acquire);
  if (seen) return *seen;
  auto* made = new Seen;
  if (seen_.compare_exchange_strong(seen, made, std::memory_order_acq_rel)) return *made;
  delete made;
  return *seen;
}

bool LockWatch::Saw(Side side, SavedStack& other) {
  Seen& seen = Ensure();
  const int mine = static_cast<int>(side), theirs = 1 - mine;
  if (seen.side[mine].load(std::memory_order_acquire) &&
      (seen.reported.load(std::memory_order_acquire) || !seen.side[theirs].load(std::memory_order_acquire)))
    return false;
  std::lock_guard guard(seen.lock);
  if (!seen.side[mine].load(std::memory_order_relaxed)) {
    seen.stack[mine] = SavedStack::Here(2);
    seen.side[mine].store(true, std::memory_order_release);
  }
  if (!seen.side[theirs].load(std::memory_order_relaxed) || seen.reported.load(std::memory_order_relaxed)) return false;
  seen.reported.store(true, std::memory_order_release);
  other = seen.stack[theirs];
  return true;
}

void LockWatch::Took() {
  if (!ChecksOn()) return;
  if (t_heldCount < kHeldKept) t_held[t_heldCount] = this;
  ++t_heldCount;
  SavedStack other;
  if (!UiThreadUnexcused() || !Saw(Side::UiTook, other)) return;
  // Whatever else the thread waits on, this lock alone can keep it as long as the holder's wait.
  t_shortWaitsMs = 0;
  Report(kUiThreadBlocking, "the UI thread is about to take a lock that another thread holds across a wait", other.Text());
}

void LockWatch::Leaving() {
  if (t_heldCount == 0) return;
  const int kept = t_heldCount < kHeldKept ? t_heldCount : kHeldKept;
  for (int i = kept - 1; i >= 0; --i) {
    if (t_held[i] != this) continue;
    for (int j = i; j + 1 < kept; ++j) t_held[j] = t_held[j + 1];
    --t_heldCount;
    return;
  }
  // One of those beyond the array (or taken while the checks were off, then uncounted).
  if (t_heldCount > kHeldKept) --t_heldCount;
}

void LockWatch::SeenAcrossWait() {
  SavedStack other;
  if (Saw(Side::AcrossWait, other))
    Report(kUiThreadBlocking, "a thread is about to wait while it holds a lock that the UI thread takes", other.Text());
}

void NoteLocksHeldAcrossWait(std::int64_t programMs, const LockWatch* released) {
  // The UI thread's own waits are the rule's to judge; the locks it holds keep only
  // others waiting.
  if (programMs == 0 || t_heldCount == 0 || t_uiThread || !ChecksOn()) return;
  const int kept = t_heldCount < kHeldKept ? t_heldCount : kHeldKept;
  for (int i = 0; i < kept; ++i)
    if (t_held[i] != released) t_held[i]->SeenAcrossWait();
}

bool WaitBreaksRule(std::int64_t programMs, const LockWatch* released) {
  NoteLocksHeldAcrossWait(programMs, released);
  return UiThreadWaitBreaks(programMs);
}

UiThreadMark::UiThreadMark() : outer_(t_uiThread) {
  t_uiThread = true;
  t_shortWaitsMs = 0;
}

UiThreadMark::~UiThreadMark() { t_uiThread = outer_; }

AllowBlocking::AllowBlocking(AllowedWait, bool applies) : applies_(applies) {
  if (applies_) ++t_allowed;
}

AllowBlocking::~AllowBlocking() {
  if (applies_) --t_allowed;
}

bool UiThreadChecked() { return t_uiThread && t_allowed == 0 && ChecksOn(); }

bool UiThreadWaitBreaks(std::int64_t programMs) {
  if (!UiThreadChecked()) return false;
  if (programMs < 0 || programMs > kShortWaitMs) return true;
  t_shortWaitsMs += programMs;
  return t_shortWaitsMs > kShortWaitsMs;
}

void ReportUiThreadWait(std::string what) {
  // The count starts afresh, so a loop of short waits is reported once a turn of the
  // allowance, not at every wait after it.
  t_shortWaitsMs = 0;
  Report(kUiThreadBlocking, "the UI thread is about to wait: " + what);
}

void UiThreadTookMessage() { t_shortWaitsMs = 0; }

}  // namespace plat::rules
