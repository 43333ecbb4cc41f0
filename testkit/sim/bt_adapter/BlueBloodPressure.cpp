#include "BlueBloodPressure.h"

namespace sim {
namespace {

constexpr std::uint8_t kMachineInfo = 0x12;
// The adapter's own identifier order has the same shape as the monitor's orders; the
// adapter keeps it.
constexpr std::uint8_t kAdapterId = 0x01;

}  // namespace

BlueBloodPressure::BlueBloodPressure(const std::string& model)
    : monitor_(BloodPressureSim::Model::kShort85X, model), model_(model) {
  model_.resize(5, ' ');
}

std::vector<Bytes> BlueBloodPressure::Answer(const Bytes& frame) {
  if (frame.size() < 4 || frame[0] != 0x1A || frame[1] != kMachineInfo) return {};
  const std::string text = "SPHY/" + model_ + "/";
  Bytes data{0};  // no piece follows
  data.insert(data.end(), text.begin(), text.end());
  data.insert(data.end(), {0x01, 0x02, 0x10});
  return {DeviceFrame(kMachineInfo + 1, data)};
}

Bytes BlueBloodPressure::PassThrough(const Bytes& frame) {
  if (frame.size() < 4 || frame[1] == kAdapterId) return {};
  SerialRequest request;
  request.command = frame[1];
  request.payload.assign(frame.begin() + 4, frame.end());
  request.raw = frame;
  return monitor_.AnswerLocked(request);
}

}  // namespace sim
