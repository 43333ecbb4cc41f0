/*
 * Builds the byte frames simulated devices answer with: a single checksummed frame, a counted run
 * of them, or a raw stream cut to size.
 */
#include "BtDevice.h"

#include <algorithm>

namespace sim {

Bytes DeviceFrame(std::uint8_t command, const Bytes& payload) {
  // Length and checksum are single bytes, so both wrap modulo 256.
  Bytes f{0x1A, command, static_cast<std::uint8_t>(payload.size()), 0};
  for (std::uint8_t b : payload) f[3] = static_cast<std::uint8_t>(f[3] + b);
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

std::vector<Bytes> MultiPiece(std::uint8_t reply, const Bytes& data, int pieces) {
  std::vector<Bytes> out;
  for (int p = 0; p < pieces; ++p) {
    // Counts down to 0: three pieces open with 2, 1, 0. Data past 15 * pieces bytes is dropped.
    Bytes payload{static_cast<std::uint8_t>(pieces - 1 - p)};
    for (int k = 0; k < 15; ++k) {
      const std::size_t at = static_cast<std::size_t>(15 * p + k);
      payload.push_back(at < data.size() ? data[at] : 0);
    }
    out.push_back(DeviceFrame(reply, payload));
  }
  return out;
}

std::vector<Bytes> Chunks(const Bytes& stream) {
  std::vector<Bytes> out;
  for (std::size_t at = 0; at < stream.size(); at += BtDevice::kPieceBytes)
    out.emplace_back(stream.begin() + at, stream.begin() + std::min(stream.size(), at + BtDevice::kPieceBytes));
  return out;
}

}  // namespace sim
