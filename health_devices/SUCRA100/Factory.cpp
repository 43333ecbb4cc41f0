#include "TrelmExport.h"

extern "C" TRELM_EXPORT void* DynamicCreateGloInstance(int) { return nullptr; }
