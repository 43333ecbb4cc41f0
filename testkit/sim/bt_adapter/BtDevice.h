#pragma once
#include <cstdint>
#include <vector>

namespace sim {

using Bytes = std::vector<std::uint8_t>;

// A device behind the Bluetooth adapter. The adapter hands it each device frame relayed
// on its link and sends back what it answers, one 25-byte adapter slot per piece
// (a piece is at most 20 bytes). Pedometers and health devices plug in here.
class BtDevice {
 public:
  static constexpr std::size_t kPieceBytes = 20;

  virtual ~BtDevice() = default;
  // The pieces of the answer, in order; none for a frame that gets no answer.
  virtual std::vector<Bytes> Answer(const Bytes& frame) = 0;
  // Pedometer answers fill whole 25-byte slots; the health devices' frames are sent as they are.
  virtual bool PaddedSlots() const { return true; }
  // A device that speaks its own serial orders over the open data path: frames the
  // adapter does not know (10 T n chk payload) reach it as they came, and its answer goes
  // back unframed. Empty: no answer.
  virtual bool PassesThrough() const { return false; }
  virtual Bytes PassThrough(const Bytes& frame) {
    (void)frame;
    return {};
  }
};

// Device frame 1A cmd n chk payload, chk the sum of the payload.
Bytes DeviceFrame(std::uint8_t command, const Bytes& payload);
// An answer of several pieces: each 1A reply 10 chk, the count of pieces still to
// follow, then 15 data bytes (data is padded with zeros to whole pieces).
std::vector<Bytes> MultiPiece(std::uint8_t reply, const Bytes& data, int pieces);
// Cuts a byte stream into pieces of at most 20 bytes.
std::vector<Bytes> Chunks(const Bytes& stream);

}  // namespace sim
