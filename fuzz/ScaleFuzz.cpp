// The scale's record answer, joined from the adapter's frames, read into one user's area.
#include <vector>

#include "WeightComOperationBase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<WeightData> area(kWeightRecordsPerUser);
  CWeightComOperationBase::ParseUserRecords(data, static_cast<int>(size), area.data());
  return 0;
}
