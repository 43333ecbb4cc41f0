#pragma once
// What the client's log says of its end: which end it was (the user's exit, a signal, the
// display's loss), whether it was forced, whether a device's write held it, and how long
// it took from the first ask (real time, as a session waits for it).
#include "platform/win/Termination.h"

// The forced end begins: the exit did not end in time, or a second signal came.
void LogForcedEnd(plat::ForcedBy by);
// An end other than the forced one that cannot wait for the exit (its workers did not
// stop): no group of device orders begins any more, and one under way ends first, the
// log saying so.
void FinishWritesBeforeEnd();
// The process ends now, by its exit (`forced` false) or by force.
void LogProgramEnds(bool forced);
