#include "platform/win/UiThreadRule.h"

#include "platform/win/RuleBreach.h"

namespace plat::rules {
namespace {

// One copy for every library of the process: this library is the one they share.
thread_local bool t_uiThread = false;
thread_local int t_allowed = 0;
thread_local std::int64_t t_shortWaitsMs = 0;

}  // namespace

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
