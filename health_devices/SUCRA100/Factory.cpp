/*
 * Exports a create call and a release call that share one static slot, g_live, with the model
 * number choosing the meter class.
 */
#include "GloComOperationBase.h"
#include "LiveObject.h"

namespace {
LiveObject<IGloComOperation> g_live;
}

extern "C" TRELM_EXPORT IGloComOperation* DynamicCreateGloInstance(unsigned model) {
  return g_live.Replace([model]() -> IGloComOperation* {
    if (model == 0) return LiveObject<IGloComOperation>::Make<CGloComOperation807>();
    if (model == 1) return LiveObject<IGloComOperation>::Make<CGloComOperation867>();
    // Models 2 to 7 share this class; 8 and above give null.
    if (model <= 7) return LiveObject<IGloComOperation>::Make<CGloComOperation857A887>();
    return nullptr;
  });
}

extern "C" TRELM_EXPORT void DynamicReleaseGloIns() { g_live.Release(); }
