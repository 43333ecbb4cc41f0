#pragma once
#include "HealthReadings.h"
#include "HidDevicePath.h"
#include "TrelmExport.h"
#include "ZolviHealthPulicOrder.h"

// The scale's operations interface, handed out by BALMA100's factory
// WeightDynamicCreateInstance (0 makes the object; any other value only releases) and
// taken back by WeightDynamicRelease. The client also drives every HID and adapter order
// of the order class through it.
class TRELM_EXPORT IWeightComOperation : public CZolviHealthPulicOrder {
 public:
  IWeightComOperation();
  ~IWeightComOperation() override;

  // Slots in the client's order (after the handler's onDataArrival and the destructor).
  // `areas` holds kWeightUsers areas of kWeightRecordsPerUser records, user 1 first;
  // `counts` one int per user: on entry whether the user is read, on return how many.
  virtual bool WeightReadDataById(HidDevicePath path, WeightData* areas, int counts[4]) = 0;
  virtual bool WeightHidCommand80(HidDevicePath path, int counts[4]) = 0;
  // Through the Bluetooth adapter: 1 done, else the state of the first user that failed.
  virtual int WeightBlueReadDataById(int* port, WeightData* areas, int counts[4]) = 0;
  virtual int WeightBlueCommand80(int* port, int counts[4]) = 0;
};

extern "C" {
TRELM_EXPORT IWeightComOperation* WeightDynamicCreateInstance(int releaseOnly);
TRELM_EXPORT void WeightDynamicRelease();
}
