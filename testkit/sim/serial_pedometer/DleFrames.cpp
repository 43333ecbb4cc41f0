/*
 * Builds and reads serial frames that are marked off by 0x10 pairs. EncodeDle writes one frame;
 * DleReader gathers bytes in whatever pieces they arrive, and Next takes out one frame per call.
 * An incomplete frame stays in pending_ and is parsed again from its start on a later call, so
 * Next is to be called until it returns false.
 */
#include "DleFrames.h"

namespace sim {

Bytes EncodeDle(int command, const Bytes& payload, bool corruptChecksum) {
  // The length counts the payload before doubling and has one byte, so the payload may hold at
  // most 255. Command 0x21 with the payload byte 10 sums to 0x32 and goes out as 10 02 21 01 10 10
  // 32 10 03.
  unsigned sum = static_cast<unsigned>(command) + static_cast<unsigned>(payload.size());
  Bytes out{0x10, 0x02, static_cast<std::uint8_t>(command), static_cast<std::uint8_t>(payload.size())};
  for (std::uint8_t b : payload) {
    sum += b;
    out.push_back(b);
    if (b == 0x10) out.push_back(0x10);
  }
  std::uint8_t checksum = static_cast<std::uint8_t>(sum + (corruptChecksum ? 1 : 0));
  out.push_back(checksum);
  if (checksum == 0x10) out.push_back(0x10);
  out.push_back(0x10);
  out.push_back(0x03);
  return out;
}

void DleReader::Feed(const std::uint8_t* data, std::size_t length) { pending_.insert(pending_.end(), data, data + length); }

bool DleReader::Next(DleFrame& frame) {
  for (;;) {
    // Without a frame start the last byte is kept, as it may be a 0x10 whose 0x02 has not arrived
    // yet.
    std::size_t start = 0;
    while (start + 1 < pending_.size() && !(pending_[start] == 0x10 && pending_[start + 1] == 0x02)) ++start;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(start));
    if (pending_.size() < 4) return false;
    const int length = pending_[3];
    std::size_t at = 4;
    Bytes payload;
    // payload and checksum, each 0x10 doubled
    while (static_cast<int>(payload.size()) < length + 1) {
      if (at >= pending_.size()) return false;
      std::uint8_t b = pending_[at++];
      if (b == 0x10) {
        if (at >= pending_.size()) return false;
        if (pending_[at] != 0x10) {  // not stuffed: a broken frame; resync after its start
          pending_.erase(pending_.begin(), pending_.begin() + 2);
          payload.clear();
          break;
        }
        ++at;
      }
      payload.push_back(b);
    }
    if (static_cast<int>(payload.size()) < length + 1) continue;
    if (at + 2 > pending_.size()) return false;
    // A wrong trailer counts as a bad checksum; the frame is still consumed and returned, and the
    // caller must look at checksumOk.
    const bool trailerOk = pending_[at] == 0x10 && pending_[at + 1] == 0x03;
    frame.command = pending_[2];
    const std::uint8_t checksum = payload.back();
    payload.pop_back();
    unsigned sum = static_cast<unsigned>(frame.command) + static_cast<unsigned>(length);
    for (std::uint8_t b : payload) sum += b;
    frame.checksumOk = trailerOk && static_cast<std::uint8_t>(sum) == checksum;
    frame.payload = std::move(payload);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(at + 2));
    return true;
  }
}

}  // namespace sim
