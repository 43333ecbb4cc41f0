/*
 * Plays the device's side of a block-wise firmware transfer over a pseudo-terminal. The port hands
 * incoming bytes to Receive on its device thread, which collects them in pending_ and alternates
 * between whole blocks (TakeBlock) and check bytes (TakeCheck), applying the planned fault on the
 * way. The test reads image, block list and counters through getters that share lock_ with
 * Receive. StartAfter adds a waiter thread that opens the port once its condition holds, and Stop
 * ends both.
 */
#include "BootLoaderSim.h"

#include <chrono>

namespace sim {

namespace {

constexpr std::uint8_t kSync1 = 0xAA, kSync2 = 0x55;

// The complement of the sum's low byte. For 16 blocks full of 0xFF the sum is 1024 * 255 =
// 0x3FC00, its low byte 0x00 and the check byte 0xFF.
std::uint8_t CheckByte(const std::uint8_t* bytes, std::size_t length) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < length; ++i) sum += bytes[i];
  return static_cast<std::uint8_t>(~sum);
}

}  // namespace

BootFault BootFaultFromName(const std::string& name) {
  if (name == "bad-status") return BootFault::BadStatus;
  if (name == "wrong-echo") return BootFault::WrongEcho;
  if (name == "silence") return BootFault::Silence;
  if (name == "gone") return BootFault::Gone;
  if (name == "short-answer") return BootFault::ShortAnswer;
  return BootFault::None;
}

BootLoaderSim::BootLoaderSim() : image_(kImageBytes, 0xFF) {}

BootLoaderSim::~BootLoaderSim() { Stop(); }

bool BootLoaderSim::Start(unsigned comNumber) {
  const bool started =
      port_.Start(comNumber, kPortName, [this](const unsigned char* data, std::size_t length) { Receive(data, length); });
  appeared_ = started;
  return started;
}

void BootLoaderSim::StartAfter(std::function<bool()> booted, unsigned comNumber) {
  // Ends an earlier waiter first: assigning to a std::thread that is still joinable would
  // terminate the process.
  Stop();
  waiting_ = true;
  waiter_ = std::thread([this, booted = std::move(booted), comNumber] {
    while (waiting_) {
      if (booted()) {
        Start(comNumber);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
}

void BootLoaderSim::Stop() {
  // A Receive waiting on a held block is let go before the port stops. The waiter is then joined
  // ahead of port_.Stop(), or it could open the port again after the stop.
  held_.Release();
  waiting_ = false;
  if (waiter_.joinable()) waiter_.join();
  port_.Stop();
  appeared_ = false;
}

bool BootLoaderSim::Replug() {
  const bool back = port_.Replug();
  appeared_ = back;
  return back;
}

void BootLoaderSim::SetFault(const BootFaultPlan& plan) {
  std::lock_guard guard(lock_);
  fault_ = plan;
}

std::vector<int> BootLoaderSim::Blocks() const {
  std::lock_guard guard(lock_);
  return blocks_;
}

std::vector<std::uint8_t> BootLoaderSim::Image() const {
  std::lock_guard guard(lock_);
  return image_;
}

int BootLoaderSim::Checks() const {
  std::lock_guard guard(lock_);
  return checks_;
}

int BootLoaderSim::CheckMismatches() const {
  std::lock_guard guard(lock_);
  return mismatches_;
}

int BootLoaderSim::WholeImages() const {
  std::lock_guard guard(lock_);
  return wholeImages_;
}

int BootLoaderSim::GarbledBytes() const {
  std::lock_guard guard(lock_);
  return garbled_;
}

// Asked anew for each chunk of data, since the client may set speed and framing after it opens the
// port.
bool BootLoaderSim::LineIsRight() {
  termios line{};
  if (!port_.LineSettings(line)) return false;
  return cfgetispeed(&line) == B115200 && cfgetospeed(&line) == B115200 && (line.c_cflag & CSIZE) == CS8 &&
         !(line.c_cflag & PARENB) && !(line.c_cflag & CSTOPB);
}

// A hit clears the plan, so the same block goes through when it is sent again. The caller holds
// lock_.
bool BootLoaderSim::Hits(BootFault fault, int block) {
  if (fault_.fault != fault || fault_.block != block) return false;
  fault_ = {};
  return true;
}

void BootLoaderSim::Answer(std::uint8_t status) {
  const unsigned char reply[3] = {kSync1, kSync2, status};
  port_.Send(reply, sizeof reply);
}

void BootLoaderSim::AnswerWithoutStatus() {
  const unsigned char reply[2] = {kSync1, kSync2};
  port_.Send(reply, sizeof reply);
}

void BootLoaderSim::Receive(const unsigned char* data, std::size_t length) {
  // Called on the device thread only; the lock guards what the test reads.
  const int opens = port_.Opens();
  const bool lineRight = LineIsRight();
  std::unique_lock guard(lock_);
  if (opens != seenOpens_) {
    // A new open is a new transfer from the first block.
    seenOpens_ = opens;
    next_ = kFirstBlock;
    expectCheck_ = false;
    silent_ = false;
    pending_.clear();
  }
  if (!lineRight) {
    // At another speed or framing a UART reads noise: nothing is taken or answered.
    garbled_ += static_cast<int>(length);
    return;
  }
  pending_.insert(pending_.end(), data, data + length);
  // Bytes arrive in pieces of any size: the loop takes every complete block or check byte in
  // pending_ and leaves the rest for the next call.
  for (;;) {
    if (silent_) {
      pending_.clear();
      return;
    }
    if (expectCheck_) {
      if (pending_.empty()) return;
      const std::uint8_t check = pending_.front();
      pending_.erase(pending_.begin());
      TakeCheck(check);
      continue;
    }
    if (pending_.size() < static_cast<std::size_t>(kBlockBytes)) return;
    const int block = next_;
    if (Hits(BootFault::Gone, block)) {
      pending_.clear();
      silent_ = true;
      guard.unlock();
      // Gone before the port goes: whoever sees the port go sees the boot loader gone.
      appeared_ = false;
      port_.Unplug();
      return;
    }
    if (Hits(BootFault::Silence, block)) {
      // Stays set until the next open; the next pass drops what is pending, this block included.
      silent_ = true;
      continue;
    }
    // A refused block is removed without moving next_ or entering blocks_, so the next 64 bytes
    // count as the same block again. ShortAnswer does likewise.
    if (Hits(BootFault::BadStatus, block)) {
      pending_.erase(pending_.begin(), pending_.begin() + kBlockBytes);
      Answer(0x01);
      continue;
    }
    if (Hits(BootFault::ShortAnswer, block)) {
      pending_.erase(pending_.begin(), pending_.begin() + kBlockBytes);
      AnswerWithoutStatus();
      continue;
    }
    // The test reads what was taken meanwhile.
    guard.unlock();
    held_.WaitIfHeld(block);
    guard.lock();
    TakeBlock();
  }
}

void BootLoaderSim::TakeBlock() {
  const int block = next_++;
  // Blocks count from 1: block 385 lands at offset 384 * 64 = 24576. A block past 2048 has no
  // place in the image, but is still listed and answered.
  if (block >= 1 && block <= kImageBytes / kBlockBytes)
    std::copy(pending_.begin(), pending_.begin() + kBlockBytes, image_.begin() + (block - 1) * kBlockBytes);
  pending_.erase(pending_.begin(), pending_.begin() + kBlockBytes);
  blocks_.push_back(block);
  Answer(0x00);
  // Starting at 385, the first check byte is due after block 400, then after 416, up to 2048.
  if (block % kBlocksPerCheck == 0) expectCheck_ = true;
}

void BootLoaderSim::TakeCheck(std::uint8_t check) {
  expectCheck_ = false;
  // next_ already points past the last block taken: after block 400 it is 401, so last is 400,
  // first is 385, and the sum covers 1024 bytes from offset 24576.
  const int last = next_ - 1;
  const int first = last - kBlocksPerCheck + 1;
  std::uint8_t own = 0;
  if (first >= 1 && last <= kImageBytes / kBlockBytes)
    own = CheckByte(image_.data() + (first - 1) * kBlockBytes, static_cast<std::size_t>(kBlocksPerCheck) * kBlockBytes);
  ++checks_;
  if (check != own) ++mismatches_;
  if (last == kLastBlock && check == own) ++wholeImages_;
  // Changed only after the counters are updated, so the fault alters the reply and not the result.
  // It can hit only at a block where a check is due, such as 400; a plan for block 385 would not
  // fire.
  if (Hits(BootFault::WrongEcho, last)) own = static_cast<std::uint8_t>(own ^ 0x5A);
  Answer(own);
}

}  // namespace sim
