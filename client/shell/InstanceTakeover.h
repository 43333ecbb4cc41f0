#pragma once
// The single-instance rule with a copy that has stopped answering: a start that finds the
// name held asks the running copy to show itself; a copy that does not answer within
// kInstanceAnswerMs is taken for dead: the log says so, it is asked to end (and, when it
// does not, made to) and this start takes the name over and goes on.
#include "platform/win/Windows.h"

inline constexpr DWORD kInstanceAnswerMs = 5000;

enum class InstanceClaim {
  kOurs,             // the name was free: `mutex` holds it
  kAnotherAnswered,  // a running copy was brought forward: this start ends
  kTakenOver,        // the running copy did not answer: this start goes on (`mutex` holds
                     // the name, unless that copy could not be ended)
};

InstanceClaim ClaimSingleInstance(HANDLE& mutex);
