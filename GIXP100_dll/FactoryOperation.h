#pragma once
#include "TrelmExport.h"

class IComOperation;

// Hands out the one live operations object of the library.
class TRELM_EXPORT CFactoryOperation {
 public:
  static IComOperation* CreateInstance(int type);
};
