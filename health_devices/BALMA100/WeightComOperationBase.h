#pragma once
#include "IWeightComOperation.h"

// The scale; it adds no member to the interface.
class CWeightComOperationBase : public IWeightComOperation {
 public:
  CWeightComOperationBase();
  ~CWeightComOperationBase() override;

  bool WeightReadDataById(HidDevicePath path, WeightData* areas, int counts[4]) override;
  bool WeightHidCommand80(HidDevicePath path, int counts[4]) override;
  int WeightBlueReadDataById(int* port, WeightData* areas, int counts[4]) override;
  int WeightBlueCommand80(int* port, int counts[4]) override;

  // One user's record answer (10 81 len chk, byte count, 2 bytes, 16-byte records) into
  // its area: at most kWeightRecordsPerUser, no more than `len` holds; the count taken.
  static int ParseUserRecords(const unsigned char* answer, int len, WeightData* area);

 private:
  // Reads whatever else the adapter relays until the line is quiet.
  void DrainAdapter();
};
