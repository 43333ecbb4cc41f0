/*
 * Exports a create call and a release call that work on one static slot, g_live, with the model
 * number choosing the class to build.
 */
#include "BloodComOperationBase.h"
#include "LiveObject.h"

namespace {
LiveObject<IBloodComOperation> g_live;
}

extern "C" TRELM_EXPORT IBloodComOperation* DynamicCreateInstance(unsigned model) {
  return g_live.Replace([model]() -> IBloodComOperation* {
    if (model == 0) return LiveObject<IBloodComOperation>::Make<CBloodComOperationBase>();
    if (model == 1) return LiveObject<IBloodComOperation>::Make<CBloodComOperation8X6>();
    // Models 2 and 3 get here; 4 and above give null.
    if (model <= 3) return LiveObject<IBloodComOperation>::Make<CBloodComOperation85X>();
    return nullptr;
  });
}

extern "C" TRELM_EXPORT void DynamicRelease() { g_live.Release(); }
