#pragma once
// The time scale the demo's tests run the client program at: twice real time. The pieces
// started alone share no clock with the client, and its shortest reply windows (the
// blood-pressure monitor's identity orders, about 150 ms on a user's machine) close on a
// simulator that a machine loaded to every core under the sanitizers does not run that
// soon. The demo paces the client's clock by its simulators (SharedClock.h), which covers
// them but not the bytes' way through the kernel's terminal layer and the client's own
// threads: it keeps the same slack.
constexpr double kTestTimeScale = 2.0;
