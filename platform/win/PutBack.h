#pragma once
// Faults that were mended, put back on purpose in a test build only: the seeded variation
// run plays them to show that its checks catch each one. In every other build the
// switches do not exist and TRELM_PUT_BACK(...) is false where the compiler reads it.
//
//   if (TRELM_PUT_BACK(StopInsideGroup)) ...the old, faulty way...
//
// TRELM_PUT_BACK_SWITCHES is defined by the build for the Debug builds that build the
// tests (cmake/Trelm.cmake), never for a build a person runs.
#include <initializer_list>

#ifdef TRELM_PUT_BACK_SWITCHES
#define TRELM_PUT_BACK(fault) (::plat::putback::On(::plat::putback::Fault::fault))
#else
#define TRELM_PUT_BACK(fault) false
#endif

#ifdef TRELM_PUT_BACK_SWITCHES
namespace plat::putback {

enum class Fault {
  StopInsideGroup,      // a page's stop ends a group of device orders under way
  StrengthInName,       // a Bluetooth device's name keeps the strength byte of its scan entry
  LogCutOnFailure,      // a log upload the service did not take cuts the rolling files all the same
  StaleSuccessNotice,   // a pulled device's success notice shows over the next device's road
  HidKeptOverRemoval,   // a removal forgets the HID device only after it has looked for a serial one
  StepAfterDeviceGone,  // a road's next step starts after the road's device went
  LinkFirstInScan,      // the adapter's link order names the first device in reach, whichever was chosen
  TokenlessLogin,       // a QR login's confirmation that names no token logs the user in
  UploadSentAgain,      // a pedometer's upload whose answer did not come in time is sent again in its road
  OrdersAfterDeviceLeft,  // a road's workers go on sending orders to the port its device left
};
inline constexpr Fault kFaults[] = {Fault::StopInsideGroup,    Fault::StrengthInName,     Fault::LogCutOnFailure,
                                    Fault::StaleSuccessNotice, Fault::HidKeptOverRemoval, Fault::StepAfterDeviceGone,
                                    Fault::LinkFirstInScan,    Fault::TokenlessLogin,     Fault::UploadSentAgain,
                                    Fault::OrdersAfterDeviceLeft};

const char* Name(Fault fault);
bool On(Fault fault);

// Puts the faults back for as long as it lives (one set at a time).
class Scope {
 public:
  explicit Scope(std::initializer_list<Fault> faults);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

}  // namespace plat::putback
#endif
