#pragma once
// A prescription from the service is written into the pedometer's 46 prescription bytes
// as it comes: it is taken only when every field fits the bytes the pedometer keeps it in,
// on every route.
#include "GixRecords.h"

namespace zolvi {

// True when the number fits its two bytes, each task's duration the two bytes of 1/16-s
// ticks (0 to 68 minutes), its lowest strength a byte, its time scope two hours 0 to 23,
// the greatest speed a byte and the interval two bytes (0 to 32,767: the HID pedometer
// sends it doubled).
bool PrescriptionFits(const PrescriptionInfo& prescription);

}  // namespace zolvi
