#pragma once
#include <ctime>
#include <string>
#include <vector>

#include "HealthSerialDevice.h"

// The glucose meter on a serial line: machine information, clock, register information,
// command 16 and the record download. Model 807 (also 857A887) keeps minutes and values in
// tenths of mmol/L, 14-byte records; model 867 keeps seconds, a meal tag and mg/dL, 15-byte
// records.
namespace sim {

struct GlucoseReading {
  int year = 2024, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int value = 0;  // 807: tenths of mmol/L; 867: mg/dL (at most 0xFFF)
  int meal = 0;   // 867: the tag nibble
};

class GlucoseMeterSim : public HealthSerialDevice {
 public:
  enum class Model { M807, M867 };

  explicit GlucoseMeterSim(Model model) : model_(model) {}
  Model Kind() const { return model_; }
  // The line stops before this meter's records go: its thread answers through them.
  ~GlucoseMeterSim() override { Stop(); }

  void SetReadings(std::vector<GlucoseReading> readings);
  // `count` readings one per 97 minutes from 2023/12/30 23:00, values cycling through
  // 0x10-holding bytes so stuffing is exercised.
  static std::vector<GlucoseReading> Series(int count, Model model);
  // Count field sent with the records instead of their number (-1: their number).
  void AnnounceCount(int count);

  // The six (807) or eight (867) bytes of the last set-time request; empty before one.
  Bytes LastSetTime() const;
  int Command16Value() const;

 protected:
  Bytes Answer(const SerialRequest& request) override;

 private:
  Bytes Records() const;

  const Model model_;
  std::vector<GlucoseReading> readings_;
  int announced_ = -1;
  Bytes setTime_;
  int command16_ = -1;
};

// The meter as a person plugs it in: `readings` of its series, its clock at now.
void FillGlucoseMeter(GlucoseMeterSim& meter, int readings);

}  // namespace sim
