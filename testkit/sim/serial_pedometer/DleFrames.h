#pragma once
#include <cstdint>
#include <vector>

// The DLE frames as the pedometer sees them, written independently of the library's
// codec so that a shared mistake cannot pass unnoticed.
namespace sim {

using Bytes = std::vector<std::uint8_t>;

struct DleFrame {
  int command = 0;
  Bytes payload;  // de-stuffed
  bool checksumOk = false;
};

// 10 02 cmd L payload chk 10 03 with 0x10 of payload and checksum doubled.
Bytes EncodeDle(int command, const Bytes& payload, bool corruptChecksum = false);

// Takes whole frames off the front of `pending`; bytes before a frame start are dropped.
class DleReader {
 public:
  void Feed(const std::uint8_t* data, std::size_t length);
  bool Next(DleFrame& frame);

 private:
  Bytes pending_;
};

}  // namespace sim
