#include "TrelmExport.h"

extern "C" TRELM_EXPORT void* WeightDynamicCreateInstance(int) { return nullptr; }
