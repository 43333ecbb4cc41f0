#include "TrelmExport.h"

extern "C" TRELM_EXPORT void* DynamicCreateInstance(int) { return nullptr; }
