#pragma once
// What stands in for the end-of-session message: the session or a user asks a program to
// end with SIGTERM, SIGINT or SIGHUP, or its display goes away. The first request runs
// `onRequest` on a thread of its own (it should post the program's normal exit to its UI
// thread). The process then ends within a bound whatever its threads are doing: when it has
// not ended by itself within kEndGrace of the request, or at a second request, the last
// steps the program set (AtForcedEnd) run, within kLastStepsBound altogether, and the
// process ends with status 0, as the normal exit ends it.
#include <chrono>
#include <functional>

namespace plat {

inline constexpr std::chrono::milliseconds kEndGrace{2500};
inline constexpr std::chrono::milliseconds kLastStepsBound{1000};

// Call it from main() before any other thread starts: it blocks the three signals in the
// calling thread, so every thread started later inherits the block and only the waiting
// thread receives them. False when the waiting thread cannot start.
bool OnTerminationRequest(std::function<void()> onRequest);

// The session ended without a signal (the program's display went away): the same as a
// SIGHUP. The handler given to OnTerminationRequest runs (a second request cuts the end
// short); a program that gave none ends as that signal ends it.
void RequestTermination();

// What asked the program to end, once something has.
enum class EndCause { kNone, kSignal, kDisplayGone };
EndCause TerminationCause();
// The signal of a kSignal request.
int TerminationSignal();

// A last step of a forced end, run after those added before it: short, and safe while
// other threads are stopped anywhere (no lock another thread may hold for long). A step
// still running when the bound is up is left behind.
void AtForcedEnd(std::function<void()> step);

}  // namespace plat
