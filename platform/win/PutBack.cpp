/*
 * Keeps the faults switched on as one bit mask for the whole process, compiled only where the
 * switches are defined. A Scope sets the mask, On tests it from whichever thread asks.
 */
#include "platform/win/PutBack.h"

#ifdef TRELM_PUT_BACK_SWITCHES
#include <atomic>

namespace plat::putback {
namespace {
std::atomic<unsigned> g_on{0};
// The enumerator's position is its bit, so LogCutOnFailure, third in the list, gives 4.
unsigned Bit(Fault fault) { return 1u << static_cast<unsigned>(fault); }
}  // namespace

const char* Name(Fault fault) {
  switch (fault) {
    case Fault::StopInsideGroup: return "StopInsideGroup";
    case Fault::StrengthInName: return "StrengthInName";
    case Fault::LogCutOnFailure: return "LogCutOnFailure";
    case Fault::StaleSuccessNotice: return "StaleSuccessNotice";
    case Fault::HidKeptOverRemoval: return "HidKeptOverRemoval";
    case Fault::StepAfterDeviceGone: return "StepAfterDeviceGone";
    case Fault::LinkFirstInScan: return "LinkFirstInScan";
    case Fault::TokenlessLogin: return "TokenlessLogin";
    case Fault::UploadSentAgain: return "UploadSentAgain";
    case Fault::OrdersAfterDeviceLeft: return "OrdersAfterDeviceLeft";
  }
  return "?";
}

bool On(Fault fault) { return (g_on.load(std::memory_order_relaxed) & Bit(fault)) != 0; }

Scope::Scope(std::initializer_list<Fault> faults) {
  unsigned bits = 0;
  for (Fault f : faults) bits |= Bit(f);
  // Replaces the mask rather than adding to it.
  g_on = bits;
}

Scope::~Scope() { g_on = 0; }

}  // namespace plat::putback
#endif
