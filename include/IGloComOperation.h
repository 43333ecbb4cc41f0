#pragma once
#include "TrelmExport.h"
#include "ZolviHealthPulicOrder.h"

// The glucose meter's operations interface, handed out by SUCRA100's factory
// DynamicCreateGloInstance and taken back by DynamicReleaseGloIns. The meter is also an
// order class: its HID and adapter orders come from the base.
class TRELM_EXPORT IGloComOperation : public CZolviHealthPulicOrder {
 public:
  IGloComOperation();
  ~IGloComOperation() override;
};

extern "C" {
TRELM_EXPORT IGloComOperation* DynamicCreateGloInstance(unsigned model);
TRELM_EXPORT void DynamicReleaseGloIns();
}
