#pragma once
// What the service must have received of a pedometer's records, shared by the roads of
// every pedometer kind and route.
#include <ctime>
#include <map>
#include <string>

#include "RoadFixture.h"

namespace roadtest {

// The day records a simulated serial pedometer holds, by date ("yyyymmdd"): steps.
std::map<std::string, int> SimDays(sim::SerialPedometer& device);

// The first day the service client keeps after an upload on `lastUpload`: the UTC date of
// that day's local midnight less 40 hours.
std::string KeptFrom(std::time_t lastUpload);

// Checks a pedometer upload: the days from `firstDate` to the device's last day, each
// once, with their steps; the hours under the same dates; model and token.
void ExpectPedometerUpload(const fake::JsonRequest& upload, const std::map<std::string, int>& deviceDays,
                           const std::string& firstDate, const std::string& model,
                           const std::string& token = "tok-road");

}  // namespace roadtest
