#pragma once
// What stands in for the end-of-session message: the session or a user asks a program to
// end with SIGTERM, SIGINT or SIGHUP, or its display goes away. The first request runs
// `onRequest` on a thread of its own (it should post the program's normal exit to its UI
// thread). The process then ends within a bound whatever its threads are doing, but for
// a write to a device under way: when it has not ended by itself within kEndGrace of the
// request, or at a second signal, the forced end comes. It says so (OnForcedEnd), waits
// for the writes under way however long they take (ForcedEndWaitsFor: each ends on its
// own time-outs), runs the last steps the program set (AtForcedEnd) within
// kLastStepsBound altogether, and ends the process with status 0, as the normal exit
// ends it. The display's loss and a signal that come together (a session's logout) are
// one request: neither cuts the other's end short.
#include <chrono>
#include <functional>

namespace plat {

inline constexpr std::chrono::milliseconds kEndGrace{2500};
inline constexpr std::chrono::milliseconds kLastStepsBound{1000};

// Call it from main() before any other thread starts: it blocks the three signals in the
// calling thread, so every thread started later inherits the block and only the waiting
// thread receives them. False when the waiting thread cannot start (the signals then end
// the process as they would without it).
bool OnTerminationRequest(std::function<void()> onRequest);

// Blocks the three signals in the calling thread. A program that takes its end requests
// calls it first of all, before its libraries start (EndSignalsFirst.h): until then such a
// signal ends the process at once by its default action, and the libraries' start-up takes
// seconds on a loaded machine. One that comes meanwhile waits for the waiting thread.
void BlockEndSignals();

// The session ended without a signal (the program's display went away): the same as a
// SIGHUP. The handler given to OnTerminationRequest runs (a second request cuts the end
// short); a program that gave none ends as that signal ends it.
void RequestTermination();

// What asked the program to end, once something has: the first signal or the display's
// loss (TerminationCause), or the first of those and the program's own exit (EndBegunBy).
enum class EndCause { kNone, kSignal, kDisplayGone, kRequest };
EndCause TerminationCause();
// The signal of the first request (SIGHUP for the display's loss).
int TerminationSignal();

// The program's own exit has begun (its user chose it, or another program of its own asked
// it to): the end's cause, unless a request came before it.
void NoteEndRequested();
EndCause EndBegunBy();
// Real time since the end was first asked for (zero before).
std::chrono::milliseconds SinceEndAsked();

// Why the forced end came: the program had not ended within kEndGrace, or a second
// signal came.
enum class ForcedBy { kGraceOver, kSecondSignal };
// What the program says as its forced end begins, before it waits for anything (its
// log); one, set by the program. Short, as a last step is.
void OnForcedEnd(std::function<void(ForcedBy)> say);
// A wait of the forced end, after it has said so and before the last steps, with no bound
// of the end's: for writes to a device under way, each of which ends on its own time-outs.
void ForcedEndWaitsFor(std::function<void()> wait);

// A last step of a forced end, run after those added before it: short, and safe while
// other threads are stopped anywhere (no lock another thread may hold for long). A step
// still running when the bound is up is left behind.
void AtForcedEnd(std::function<void()> step);

}  // namespace plat
