#pragma once
// trelm-demo: the client trelm on the device road for a serial pedometer, against the
// simulator and the fake service: the demo starts the client, plugs the simulated device
// in once the client's window is up, and reports how the road ended and what the
// service received.
#include <cstdio>
#include <string>
#include <vector>

#include "DemoOptions.h"
#include "RoadOutcome.h"

namespace demo {

struct DemoReport {
  RoadOutcome road;
  std::string client;                 // how the client ended
  std::vector<std::string> commands;  // JSON commands the fake service got, in order
  int uploadsReceived = 0;            // pcUploadData requests
  int uploadedDays = 0, uploadedHourDays = 0, uploadedPrescriptions = 0;  // as the fake service parsed them
  std::string uploadedModel;
};

// Runs the demo; the exit status of the program.
int RunDemo(const DemoOptions& options, std::FILE* out, DemoReport& report);
// The program: options from the command line.
int DemoMain(int argc, char** argv);

}  // namespace demo
