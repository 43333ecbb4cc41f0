#pragma once
#include "TrelmExport.h"

// The blood-pressure monitor's operations interface, handed out by SPHYG100's factory
// DynamicCreateInstance and taken back by DynamicRelease.
class TRELM_EXPORT IBloodComOperation {
 public:
  IBloodComOperation();
  IBloodComOperation(const IBloodComOperation&);
  IBloodComOperation& operator=(const IBloodComOperation&);
  virtual ~IBloodComOperation();
};

extern "C" {
TRELM_EXPORT IBloodComOperation* DynamicCreateInstance(unsigned model);
TRELM_EXPORT void DynamicRelease();
}
