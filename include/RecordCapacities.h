#pragma once
// How many records the device libraries write at most into a caller's array, for the
// callers that size their arrays. A pedometer read (serial, HID or adapter; day, hour or
// prescription records) stops at its model's ring, and no ring is larger than this.
#include "HealthReadings.h"

constexpr int kPedometerReadCapacity = 800;
