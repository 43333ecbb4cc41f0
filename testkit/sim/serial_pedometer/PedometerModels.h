#pragma once
#include <string>

namespace sim {

enum class DayLayout { General, RX422, RX4X0 };
enum class HourLayout { General, RX422 };

// What a serial pedometer model keeps and how it lays out its packets.
struct SimModel {
  const char* model;  // the model text of its identity reply
  int gixType;
  int hourRing;
  int dayRing;
  HourLayout hour;
  DayLayout day;
  int presRing;       // prescription-day packets
};

// The firmware code the simulator plays unless told another.
inline constexpr char kDefaultFirmware[] = "0bd101";

// The model as it behaves with this firmware code (some models' rings and layouts
// depend on it); null for a model that is not a serial pedometer.
const SimModel* FindSimModel(const std::string& model, const std::string& firmwareCode);

// Every serial model text, for tests that walk all of them.
const char* const* SerialModelNames();

}  // namespace sim
