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
  // Links the device and tunnels one user's order to it: the state of its answer (1 the
  // device answered); the link is ended when it did not.
  int TunnelUserOrder(int port, int order, int user);
  // Reads whatever else the adapter relays until the line is quiet.
  void DrainAdapter();
};
