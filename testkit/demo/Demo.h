#pragma once
// trelm-demo: the client trelm on the device road of every device kind, one after
// another, against the simulators and the fake service: the demo starts the client,
// plugs each simulated device in once the client is idle, and reports how each road
// ended and what the service received, with screenshots of the client's windows.
#include <cstdio>
#include <string>
#include <vector>

#include "DemoOptions.h"
#include "RoadOutcome.h"

namespace demo {

struct RoadReport {
  std::string kind;  // the device kind's name
  RoadOutcome road;  // from the client's log lines of this road
  int uploads = 0;   // requests of the kind's upload the service received on this road
  // The client's windows at the road's outcome: with the success notice, then once the
  // notice is answered; none without the demo's display.
  std::vector<std::string> screenshots;
  // The window the kind leaves over the main window (the firmware offer after the
  // pedometer on USB HID) was on the screen in the second picture.
  bool overShown = false;
};

struct DemoReport {
  std::vector<RoadReport> roads;
  std::string client;                 // how the client ended
  std::vector<std::string> commands;  // JSON commands the fake service got, in order
  std::string log;                    // the client's log file
  std::vector<std::string> screenshots;  // PNG files written, in order
};

// Runs the demo; the exit status of the program.
int RunDemo(const DemoOptions& options, std::FILE* out, DemoReport& report);
// The program: options from the command line.
int DemoMain(int argc, char** argv);

}  // namespace demo
