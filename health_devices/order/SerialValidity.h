#pragma once
#include <string>

namespace health {

// The six-digit code that the serial number of a genuine scale contains: the registry
// value "HealthSerialCode" of the client key when it is six digits, else the default.
std::string SerialValidityCode();

}  // namespace health
