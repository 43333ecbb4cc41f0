#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/sim/common/PtyDevice.h"
#include "testkit/sim/common/ReplyHold.h"

// The RX442's boot loader on a serial port: the pedometer restarts into it after the boot
// order and then takes its new firmware image block by block. It listens on a
// pseudo-terminal that joins the device table (as the port that appears once the device
// has restarted), reads only at 115200 baud, 8 data bits, no parity, one stop bit, and
// speaks the firmware-update protocol:
//   PC -> device  64 bytes  one image block, from block 385 on, in order
//   device -> PC  AA 55 s   s = 0: the block was taken
//   PC -> device  1 byte    after every 16th block: the check byte of its last 16 blocks
//   device -> PC  AA 55 c   c: the check byte the device computed over what it received
// Every open of the port starts a new transfer at block 385. The image it received is
// kept across transfers.
namespace sim {

enum class BootFault {
  None,
  BadStatus,  // the block is refused: AA 55 01
  WrongEcho,  // the check byte after the block is answered with another value
  Silence,    // from the block on, nothing is answered
  Gone,       // the port disappears while the block is being written
  ShortAnswer,  // the block's answer stops after AA 55, without its status
};

struct BootFaultPlan {
  BootFault fault = BootFault::None;
  int block = 0;  // the block (385..2048) the fault hits; it hits once
};

// "bad-status", "wrong-echo", "silence", "gone", "short-answer" -> the fault; None when unknown.
BootFault BootFaultFromName(const std::string& name);

class BootLoaderSim {
 public:
  static constexpr int kBlockBytes = 64;
  static constexpr int kImageBytes = 131072;
  static constexpr int kFirstBlock = 385;
  static constexpr int kLastBlock = 2048;
  static constexpr int kBlocksPerCheck = 16;
  static constexpr const char* kPortName = "USB Serial Port";

  BootLoaderSim();
  ~BootLoaderSim();
  BootLoaderSim(const BootLoaderSim&) = delete;
  BootLoaderSim& operator=(const BootLoaderSim&) = delete;

  // Appears as COMn at once. False when no pseudo-terminal opens.
  bool Start(unsigned comNumber);
  // Appears as COMn once `booted` turns true (asked every few milliseconds): the device
  // restarting into its boot loader after the boot order.
  void StartAfter(std::function<bool()> booted, unsigned comNumber);
  void Stop();
  // After the fault "gone": the device comes back on its port, as the boot loader it was.
  bool Replug();

  void SetFault(const BootFaultPlan& plan);

  bool Appeared() const { return appeared_; }
  // The blocks taken, in the order they came (every transfer's, one after the other).
  std::vector<int> Blocks() const;
  // The image as received: 0xFF where no block was written.
  std::vector<std::uint8_t> Image() const;
  // Check bytes received, and those that differed from the device's own.
  int Checks() const;
  int CheckMismatches() const;
  // Bytes that came while the line was not set to 115200 8N1, and were lost.
  int GarbledBytes() const;
  // How many times the port was opened.
  int Opens() { return port_.Opens(); }
  // Transfers that took every block and the last check byte: images the device now runs.
  int WholeImages() const;
  // Holds the answer to a block (by its number, 385..2048) until the test lets it go: the
  // moment a flash is under way, fixed for as long as the test looks at it.
  ReplyHold& Held() { return held_; }

 private:
  void Receive(const unsigned char* data, std::size_t length);
  void Answer(std::uint8_t status);
  void AnswerWithoutStatus();
  bool LineIsRight();
  void TakeBlock();
  void TakeCheck(std::uint8_t check);
  bool Hits(BootFault fault, int block);

  PtyDevice port_;
  ReplyHold held_;
  std::thread waiter_;
  std::atomic<bool> waiting_{false};
  std::atomic<bool> appeared_{false};

  mutable std::mutex lock_;
  BootFaultPlan fault_;
  bool silent_ = false;
  int seenOpens_ = -1;
  int next_ = kFirstBlock;       // the block the transfer is at
  bool expectCheck_ = false;     // the next byte is the check byte of the last 16 blocks
  std::vector<std::uint8_t> pending_;
  std::vector<std::uint8_t> image_;
  std::vector<int> blocks_;
  int checks_ = 0, mismatches_ = 0, garbled_ = 0, wholeImages_ = 0;
};

}  // namespace sim
