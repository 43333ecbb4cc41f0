#pragma once
#include <cstdint>
#include <vector>

#include "HealthDevice.h"

// Full record sets for the glucose meter and the scale behind HID or the Bluetooth
// adapter: answers to the record orders 0x90 (glucose, 10 80 02 00 00 00) and 0x81/0x80
// (scale user U, 10 8x 01 U U) that plug into HealthDevice::SetExtraOrders.
namespace sim {

struct GlucoseRecord {
  std::int64_t seconds = 0;  // since 1970, shown as China time
  int value = 0;             // tenths of mmol/L
  int meal = 0;
};

struct WeightRecord {
  std::int64_t seconds = 0;
  int tag = 0, weight = 0 /* tenths of kg */, age = 30, height = 170, sex = 1, bmi = 0 /* tenths */, bmr = 0,
      extra = 0;
};

// Readings a few hours apart; values and times with 0x10 bytes among them.
std::vector<GlucoseRecord> GlucoseSeries(int count);
std::vector<WeightRecord> WeightSeries(int count, int user);

// 10 80 len chk, count (2 bytes, most significant first), 10 more bytes, then 13-byte records.
Bytes GlucoseDownload(const std::vector<GlucoseRecord>& records);
// 10 81 len chk, the records' byte count (2 bytes, most significant first), 2 more bytes,
// then 16-byte records.
Bytes WeightDownload(const std::vector<WeightRecord>& records);

// Installs the record orders on `device`: glucose readings, or four users of weighings.
void InstallGlucoseRecords(HealthDevice& device, std::vector<GlucoseRecord> records);
void InstallWeightRecords(HealthDevice& device, std::vector<std::vector<WeightRecord>> users);

// The devices as a person plugs them in, their clocks at now: the scale (model HN302) with
// two users' weighings, the glucose meter (model LN852, as the client tells a HID glucose
// meter) with a series of readings.
void FillScale(HealthDevice& device);
void FillGlucoseMeter(HealthDevice& device);

}  // namespace sim
