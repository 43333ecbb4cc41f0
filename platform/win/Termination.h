#pragma once
// What stands in for the end-of-session message: the session or a user asks a program to
// end with SIGTERM, SIGINT or SIGHUP. The first such signal runs `onRequest` on a thread of
// its own (it should post the program's normal exit to its UI thread); a second one ends
// the process at once, for a program that does not manage to stop.
#include <functional>

namespace plat {

// Call it from main() before any other thread starts: it blocks the three signals in the
// calling thread, so every thread started later inherits the block and only the waiting
// thread receives them. False when the waiting thread cannot start.
bool OnTerminationRequest(std::function<void()> onRequest);

// The session ended without a signal (the program's display went away): the same as a
// SIGHUP. The handler given to OnTerminationRequest runs (a second request ends the
// process at once); a program that gave none ends as that signal ends it.
void RequestTermination();

}  // namespace plat
