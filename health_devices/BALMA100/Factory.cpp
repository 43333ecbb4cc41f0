/*
 * Exports creation and release of the scale object through one shared holder; the maker yields
 * null for any releaseOnly other than 0.
 */
#include "LiveObject.h"
#include "WeightComOperationBase.h"

namespace {
LiveObject<IWeightComOperation> g_live;
}

extern "C" TRELM_EXPORT IWeightComOperation* WeightDynamicCreateInstance(int releaseOnly) {
  return g_live.Replace([releaseOnly]() -> IWeightComOperation* {
    return releaseOnly == 0 ? LiveObject<IWeightComOperation>::Make<CWeightComOperationBase>() : nullptr;
  });
}

extern "C" TRELM_EXPORT void WeightDynamicRelease() { g_live.Release(); }
