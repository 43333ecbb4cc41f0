#pragma once
#include <cstdint>
#include <type_traits>

// Readings that the glucose meter, the scale and the blood-pressure monitor give the
// client and the service library. Fixed widths, pinned sizes: the layout is shared by
// separately built modules.

// One glucose reading.
struct GloData {
  float glucoseData = 0;      // mmol/L
  char date[32] = {};         // "YYYYMMDD"
  char time[32] = {};         // "hh:mm:ss" (seconds 00 where the meter keeps none)
  std::int32_t reserved = 0;
  std::int32_t oritag = 0;    // 0 before a meal, 1 after, 3 control solution, -1 none given
};
static_assert(sizeof(GloData) == 76 && std::is_standard_layout_v<GloData>);

// One weighing. No user number: the user is the area of kWeightRecordsPerUser records
// the reading lies in.
struct WeightData {
  char recordtime[64] = {};   // "YYYYMMDD hh:mm:ss"
  std::int32_t tag = 0;       // record byte 4, stored as sent
  float weight = 0;           // kg
  std::int32_t age = 0;
  std::int32_t height = 0;    // cm
  std::int32_t sex = 0;       // 1 male, 0 female
  float BMI = 0;
  std::int32_t BMR = 0;
  std::int32_t extra = 0;     // record byte 14, stored as sent
};
static_assert(sizeof(WeightData) == 96 && std::is_standard_layout_v<WeightData>);

// One blood-pressure measurement.
struct BloodData {
  std::int32_t bloodPackage = 0;  // package number as the monitor gives it
  std::int32_t highblood = 0;     // systolic
  std::int32_t lowblood = 0;      // diastolic
  std::int32_t pulserate = 0;
  std::int32_t heartrate = 0;     // irregular-heartbeat indication
  char date[32] = {};             // "YYYYMMDD"
  char time[32] = {};             // "hh:mm:ss"
  std::int32_t timeZone = 0;
};
static_assert(sizeof(BloodData) == 88 && std::is_standard_layout_v<BloodData>);

// Sizes of the callers' arrays.
constexpr int kGloRecordCapacity = 1024;
constexpr int kWeightUsers = 4;
constexpr int kWeightRecordsPerUser = 65;
constexpr int kBloodRecordsPerUser = 120;
