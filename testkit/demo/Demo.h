#pragma once
// trelm-demo: sets up what the main road needs (a real device, or the simulator and the
// fake service), runs the road and sums up.
#include <cstdio>
#include <string>
#include <vector>

#include "DemoOptions.h"
#include "PedometerRoad.h"

namespace demo {

struct DemoReport {
  bool simulated = false;
  RoadReport road;
  // What the fake service recorded (simulated runs only).
  std::size_t serviceRequests = 0;
  std::vector<std::string> commands;  // JSON commands in the order they came
  int uploadsReceived = 0;            // pcUploadData requests
  int uploadedDays = 0, uploadedHourDays = 0, uploadedPrescriptions = 0;  // as the fake service parsed them
  std::string uploadedModel;
};

// Runs the demo; the exit status of the program.
int RunDemo(const DemoOptions& options, std::FILE* out, DemoReport& report);
// The program: options from the command line.
int DemoMain(int argc, char** argv);

}  // namespace demo
