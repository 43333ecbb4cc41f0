#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "GixRecords.h"
#include "platform/win/CodePage.h"

// Texts of the pedometer records: bounded copies into the fixed arrays and the
// walking-period texts derived from a day's period numbers.

// Copies `text` into a record's fixed array, always terminated, cut where the whole
// text does not fit but never inside a GBK double-byte character. Returns the number
// of bytes copied; a null text leaves the field empty.
template <std::size_t N>
std::size_t CopyRecordText(char (&field)[N], const char* text) {
  static_assert(N > 0);
  const std::size_t used = text != nullptr ? plat::GbkPrefixLength(text, N - 1) : 0;
  if (used > 0) std::memcpy(field, text, used);
  std::memset(field + used, 0, N - used);
  return used;
}

namespace gix_record_text_detail {

// Appends formatted pieces to a fixed array; what does not fit is dropped, the array
// stays terminated.
template <std::size_t N>
class BoundedText {
 public:
  explicit BoundedText(char (&out)[N]) : out_(out) { std::memset(out_, 0, N); }
  void Append(const char* format, long long value) {
    if (used_ >= N - 1) return;
    const int n = std::snprintf(out_ + used_, N - used_, format, value);
    if (n > 0) used_ = std::min<std::size_t>(used_ + static_cast<std::size_t>(n), N - 1);
  }
  bool Full() const { return used_ >= N - 1; }

 private:
  char (&out_)[N];
  std::size_t used_ = 0;
};

template <std::size_t N>
void AppendHours(BoundedText<N>& text, std::int32_t first, std::int32_t last) {
  // 64-bit counter: a last hour of INT32_MAX from a damaged record must not overflow.
  for (long long h = first; h <= last && !text.Full(); ++h) text.Append(h < last ? "%lld," : "%lld", h);
}

}  // namespace gix_record_text_detail

// Fills `zmrule` and `zmstatus` from the eight period numbers: the morning hours from
// begin to end joined by ",", "#" and the morning goal, ";", the evening hours, "#" and
// the evening goal (a begin after its end gives no hours); the status is "1" or "0"
// per period for steps reaching the goal. Periods from damaged device data are cut at
// the field's size rather than written past it.
inline void FillPeriodTexts(HosuPeriodResult& period) {
  using gix_record_text_detail::AppendHours;
  gix_record_text_detail::BoundedText rule(period.zmrule);
  AppendHours(rule, period.morningBegin, period.morningEnd);
  rule.Append("#%lld;", period.morningGoal);
  AppendHours(rule, period.eveningBegin, period.eveningEnd);
  rule.Append("#%lld", period.eveningGoal);

  std::memset(period.zmstatus, 0, sizeof period.zmstatus);
  period.zmstatus[0] = period.morningSteps >= period.morningGoal ? '1' : '0';
  period.zmstatus[1] = period.eveningSteps >= period.eveningGoal ? '1' : '0';
}
