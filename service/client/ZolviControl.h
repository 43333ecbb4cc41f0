#pragma once
#include "TrelmExport.h"

// Pedometer side of the service client.
class TRELM_EXPORT CZolviControl {
 public:
  CZolviControl();
  virtual ~CZolviControl();
};
