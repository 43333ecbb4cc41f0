#pragma once
// The RX442's firmware-update protocol on its boot loader's serial port, written once for
// the settings page and the main window:
//   PC -> device  64 bytes  one image block, blocks 385 to 2048 in order
//   device -> PC  AA 55 s   the block arrived; s = 0: taken
//   PC -> device  1 byte    after every 16th block: the check byte of the last 1,024 bytes
//   device -> PC  AA 55 c   c echoes the check byte
// The first 384 blocks (24,576 bytes) of the image hold the boot loader and are never sent.
#include <functional>

#include "platform/win/Windows.h"

class CSerialPortFW;

namespace firmware {

constexpr int kImageBytes = 131072;
constexpr int kBlockBytes = 64;
constexpr int kFirstBlock = 385;
constexpr int kLastBlock = 2048;
constexpr int kBlocksPerCheck = 16;
constexpr int kBlocksSent = kLastBlock - kFirstBlock + 1;  // 1,664

// What a transfer ends with; each has its log line (ResultText).
enum Result {
  kWritten = 0,
  kSendError = -1,      // a write to the port failed
  kReceiveError = -2,   // a read from the port failed
  kSyncError = -3,      // an answer did not begin with AA 55
  kBlockRefused = -4,   // a block's status was not 0
  kCheckError = -5,     // the check byte was not echoed
};
const char* ResultText(int result);

// The progress after block n, in percent: 0 after block 385, 100 after block 2048.
int Percent(int block);

// What a transfer tells while it runs.
struct TransferEvents {
  std::function<void()> answered;             // the first answer that begins with AA 55
  std::function<void(int block)> blockTaken;  // after the block's answer, before its check byte
  std::function<void()> blockDone;            // after the block and its check byte
};

// Sends blocks 385 to 2048 of the 131,072-byte image over the open port. Nothing stops it
// between two blocks: a boot loader left with part of an image runs no firmware, so the
// transfer ends only when it is whole or the device fails it (an answer missed within the
// port's time-outs, a refusal).
int SendFirmwareBlocks(CSerialPortFW& port, const unsigned char* image, const TransferEvents& events);

}  // namespace firmware

// The complement of the byte sum; its low byte is the protocol's check byte.
int FirmwareBlockChecksum(const unsigned char* bytes, int length);
