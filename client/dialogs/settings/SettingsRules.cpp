#include "SettingsRules.h"

#include <algorithm>
#include <climits>
#include <cwchar>

int LeadingNumber(const CString& text) {
  // A number too large for an int stays too large: it must not wrap into a range.
  const long value = std::wcstol(static_cast<const wchar_t*>(text), nullptr, 10);
  return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}
