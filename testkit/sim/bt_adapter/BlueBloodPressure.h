#pragma once
#include <string>

#include "BloodPressureSim.h"
#include "BtDevice.h"

namespace sim {

// The blood-pressure monitor behind the adapter. The adapter links it without the health
// devices' mark, so the client names it with the tunnelled machine-information order
// (1A 12, answered in a slot as "SPHY/model/" and three version bytes) and then speaks
// the newer monitors' short orders straight through the open data path: the adapter
// passes them on as they come and the monitor's answers back unframed. The readings,
// clock and answers are those of the serial monitor of the same protocol.
class BlueBloodPressure : public BtDevice {
 public:
  explicit BlueBloodPressure(const std::string& model = "QM856");

  std::vector<Bytes> Answer(const Bytes& frame) override;
  Bytes PassThrough(const Bytes& frame) override;
  bool PassesThrough() const override { return true; }

  // Readings, clock and the last set-time request, as on the serial line.
  BloodPressureSim& Monitor() { return monitor_; }

 private:
  // The serial monitor's answers, reached without its line, under its lock as on the
  // line: a test sets its readings and clock while the adapter's thread answers.
  class Monitor85X : public BloodPressureSim {
   public:
    using BloodPressureSim::BloodPressureSim;
    Bytes AnswerLocked(const SerialRequest& request) {
      std::lock_guard guard(lock_);
      return Answer(request);
    }
  };

  Monitor85X monitor_;
  std::string model_;
};

}  // namespace sim
