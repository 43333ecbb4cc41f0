#pragma once
// The client's main road for a serial pedometer, as one linear run on the real
// libraries: find the port, identify the device, read its base information, ask the
// service about the binding, read and upload the records, write the walking periods.
// Each step prints what happened.
#include <cstdio>
#include <string>

#include "GixRecords.h"
#include "ServiceRecords.h"

namespace demo {

struct RoadReport {
  std::string port;  // "COMn"
  MachineInfo identity{};
  int gixType = -1;
  bool prescriptionPedometer = false;
  CommHosuInitInfo initInfo{};
  GixBindQueryInfo bind{};
  int daysRead = 0, hoursRead = 0, prescriptionsRead = 0;  // as the device gave them
  int daysUploaded = 0, hoursUploaded = 0;                 // after the conversions
  int uploadCode = -1;
  bool periodsWritten = false;
  std::string failure;  // empty on success
};

// Runs the road; false with report.failure set when a step fails. The monitor library is
// loaded from `libraryFolder` (empty: beside the program).
bool RunPedometerRoad(std::FILE* out, RoadReport& report, const std::string& libraryFolder = {});

}  // namespace demo
