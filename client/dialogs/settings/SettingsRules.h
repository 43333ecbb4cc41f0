#pragma once
// The value rules of the settings pages: a whole-number range with its edges included,
// a step the value must be a multiple of, and the string shown when it is broken.
#include "platform/win/String.h"

struct SettingsRule {
  int low;
  int high;
  int step;       // 1: any whole number
  UINT message;   // string resource shown when the rule is broken

  bool Holds(int value) const { return value >= low && value <= high && value % step == 0; }
};

// The leading decimal digits of a text as a number; 0 when it has none.
int LeadingNumber(const CString& text);
