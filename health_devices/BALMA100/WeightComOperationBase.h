#pragma once
#include "IWeightComOperation.h"

// The scale; it adds no member to the interface.
class CWeightComOperationBase : public IWeightComOperation {
 public:
  CWeightComOperationBase();
  ~CWeightComOperationBase() override;
};
