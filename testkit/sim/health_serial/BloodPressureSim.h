#pragma once
#include <array>
#include <string>
#include <vector>

#include "HealthSerialDevice.h"

// The blood-pressure monitor on a serial line, two users of readings. The DLE models
// wrap every command in a connect start and end; kDle keeps BCD dates and 18-byte
// records, kDle8X6 plain numbers and 20-byte records. kShort85X speaks the 4-byte short
// orders and keeps seconds since 1970. Each model stays silent on the other protocol.
namespace sim {

struct BloodReading {
  int package = 0, high = 120, low = 80, pulse = 70;
  int irregular = 0;  // DLE: the byte; 8X6: bit 0 flag a, bit 1 flag b
  int year = 2024, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int zone = 8;       // -12 to 12
};

class BloodPressureSim : public HealthSerialDevice {
 public:
  enum class Model { kDle, kDle8X6, kShort85X };

  explicit BloodPressureSim(Model model, std::string name = "QM856");
  // The line stops before this monitor's records go: its thread answers through them.
  ~BloodPressureSim() override { Stop(); }

  void SetReadings(int user, std::vector<BloodReading> readings);  // user 1 or 2
  // `count` readings a few hours apart from 2024/01/16 16:10, some with 0x10 bytes.
  static std::vector<BloodReading> Series(int count, int firstPackage);

  // What the last set-time and set-zone requests carried (empty before one).
  Bytes LastSetTime() const;
  Bytes LastSetZone() const;
  void SetZoneByte(std::uint8_t zone);
  // The monitor's own model text, five characters.
  void SetModel(const std::string& five);
  // The eight serial bytes of the DLE models' identity.
  void SetSerial(const std::array<std::uint8_t, 8>& serial);

 protected:
  Bytes Answer(const SerialRequest& request) override;

 private:
  Bytes AnswerDle(const SerialRequest& request);
  Bytes AnswerShort(const SerialRequest& request);
  Bytes DleRecords(int user) const;
  Bytes ShortRecords(int user) const;

  const Model model_;
  std::string name_;
  std::array<std::uint8_t, 8> serial_{9, 8, 7, 6, 5, 4, 3, 2};
  std::array<std::vector<BloodReading>, 2> users_;
  Bytes setTime_, setZone_;
  std::uint8_t zone_ = 8;
};

// The monitor as a person plugs it in: `readings` of user 1, half as many of user 2, a
// serial that holds the validity code the DLE models' base reader checks, its clock at now.
void FillBloodPressureMonitor(BloodPressureSim& monitor, int readings);

}  // namespace sim
