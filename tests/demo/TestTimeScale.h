#pragma once
// The time scales the demo's tests run the client program at.
//
// The demo paces the client's clock by its simulators (SharedClock.h): no reply window
// closes on a simulator the machine runs late, so the demo test runs at real time.
constexpr double kDemoTestTimeScale = 1.0;
// The pieces started alone share no clock with the client: twice real time, since the
// client's shortest reply windows (the blood-pressure monitor's identity orders, about
// 150 ms on a user's machine) close on a simulator that a machine loaded to every core
// under the sanitizers does not run that soon.
constexpr double kTestTimeScale = 2.0;
