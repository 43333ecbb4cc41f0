#pragma once
// The time scale the demo's tests run the client program at: twice real time. The pieces
// started alone share no clock with the client, and its shortest reply windows (the
// blood-pressure monitor's identity orders, about 150 ms on a user's machine) close on a
// simulator that a machine loaded to every core under the sanitizers does not run that
// soon. The demo itself paces the client's clock by its simulators' (SharedClock.h).
constexpr double kTestTimeScale = 2.0;
