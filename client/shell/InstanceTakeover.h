#pragma once
// The single-instance rule with a copy that has stopped answering. A start that finds the
// name held asks the copy that holds it (that process only, no other program) to show
// itself; a copy still starting is given until its window is due. A copy that does not
// answer within kInstanceAnswerMs is taken for one that has stopped: unless it is writing
// to a device (a group of orders or a flash under way), which no start ends, it is held
// from beginning one, asked to end, made to when it does not, and this start takes the
// name over and goes on. Of two starts over one such copy, the one that does not end it
// waits for the one that does, asks that one to come forward, and ends: one client runs.
//
// Every wait is bounded in program time: a start whose copy answers at once ends within
// 1 s, and one that takes over has the name within kTakeOverMs, its window due within
// 6 s of its start.
#include "platform/win/Windows.h"

inline constexpr DWORD kInstanceAnswerMs = 1000;
inline constexpr DWORD kAskedEndMs = 2500;
inline constexpr DWORD kKilledEndMs = 1000;
inline constexpr DWORD kTakeOverMs = kInstanceAnswerMs + kAskedEndMs + kKilledEndMs;
// A client shows its main window within this long of its start.
inline constexpr DWORD kWindowDueMs = 6000;

enum class InstanceClaim {
  kOurs,             // the name was free: `mutex` holds it
  kAnotherAnswered,  // the running copy was brought forward: this start ends
  kTakenOver,        // the running copy did not answer and was ended: `mutex` holds the name
  kLeftToAnother,    // the running copy is writing to a device, or another start has taken
                     // over, or the name cannot be had: this start ends, the log says why
};

InstanceClaim ClaimSingleInstance(HANDLE& mutex);
