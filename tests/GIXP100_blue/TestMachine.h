#pragma once
#include <cstring>

#include "GixRecords.h"

// The identity a test hands the operations: model and firmware-version texts.
inline MachineInfo Machine(const char* model, const char* firmware) {
  MachineInfo m{};
  std::strncpy(m.model, model, sizeof m.model - 1);
  std::strncpy(m.firmwareVersion, firmware, sizeof m.firmwareVersion - 1);
  return m;
}
