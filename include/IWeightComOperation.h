#pragma once
#include "TrelmExport.h"
#include "ZolviHealthPulicOrder.h"

// The scale's operations interface, handed out by BALMA100's factory
// WeightDynamicCreateInstance (0 makes the object; any other value only releases) and
// taken back by WeightDynamicRelease. The client also drives every HID and adapter order
// of the order class through it.
class TRELM_EXPORT IWeightComOperation : public CZolviHealthPulicOrder {
 public:
  IWeightComOperation();
  ~IWeightComOperation() override;
};

extern "C" {
TRELM_EXPORT IWeightComOperation* WeightDynamicCreateInstance(int releaseOnly);
TRELM_EXPORT void WeightDynamicRelease();
}
