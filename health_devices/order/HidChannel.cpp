/*
 * Runs orders over a HID device: Send puts a frame into the write ring and pushes it out, then
 * WaitReply searches the packet store until a packet fits the order. TakeReply copies the stored
 * packets into reply_, empties the store and strips link answers from both ends. The store is
 * shared with the port's threads, so its lock is held from the match until the store is empty.
 * Open must have succeeded before an order can go out, and a reply stays readable only until the
 * next WaitReply clears it.
 */
#include "HidChannel.h"

#include <algorithm>
#include <cstring>

#include "HealthLog.h"
#include "platform/dev/hid/HidFile.h"
#include "platform/win/Clock.h"

namespace {

constexpr int kLooks = 4;
constexpr int kLookPauseMs = 100;
constexpr int kCloseStepMs = 100;
// The threads answer a pause within one of their cycles; this bounds the close wait.
constexpr int kCloseSteps = 50;
constexpr int kLoggedBytes = 17;
constexpr unsigned char kLinkAnswer[4] = {0x10, 0x03, 0x00, 0x00};

// Replies to these orders pass whatever their length byte says; TakeReply joins all stored packets
// for the same three.
bool AnyLength(int order) { return order == 0x80 || order == 0x81 || order == 0x90; }

bool IsSerialReply(const unsigned char* packet) { return packet[0] == 0x10 && packet[1] == 0x01 && packet[2] == 0x0D; }

}  // namespace

CHidChannel::CHidChannel(int kind) : kind_(kind) {}

CHidChannel::~CHidChannel() { Close(); }

// The device lives in a local pointer until Start has succeeded, so a failed open leaves the
// channel closed. The rings are emptied before the reader's pause is lifted, so the first reply
// does not land behind old bytes.
bool CHidChannel::Open(const wchar_t* path) {
  if (!path) return false;
  if (device_) return true;
  auto device = std::make_unique<CHidDev>(kind_);
  if (!device->Open(path, 2)) return false;
  CancelIo(device->FileHandle());
  if (!device->Start()) return false;  // the device's destructor stops what did start
  device->ResetBothRings();
  device->SetReaderPaused(false);
  device_ = std::move(device);
  return true;
}

// Asks both threads to pause and waits at most 50 steps of 100 ms, 5 seconds in all, before the
// port is closed. A thread that does not run, or has paused already, is not waited for. Closing a
// closed channel succeeds.
bool CHidChannel::Close() {
  if (!device_) return true;
  device_->SetReaderPaused(true);
  device_->SetWriterPaused(true);
  const bool readerRunning = device_->ThreadRunning(true) && !(device_->Status() & CBPort::kReaderPaused);
  const bool writerRunning = device_->ThreadRunning(false) && !(device_->Status() & CBPort::kWriterPaused);
  const plat::PollWindow window(kCloseSteps * kCloseStepMs, kCloseStepMs);
  while ((readerRunning || writerRunning) && window.Open()) {
    const std::uint16_t status = device_->Status();
    if ((readerRunning && (status & CBPort::kReaderPaused)) || (writerRunning && (status & CBPort::kWriterPaused)))
      break;
    window.Pause();
  }
  CancelIo(device_->FileHandle());
  device_->ClosePort();
  device_.reset();
  return true;
}

bool CHidChannel::Send(const unsigned char* bytes, int count) {
  if (!device_) return false;
  device_->SetWriterPaused(false);
  int taken = 0;
  device_->WriteRing(bytes, count, &taken);
  // Out at once: the order's pause is the device's time to answer, not the writer's to wake.
  device_->MovePending();
  return true;
}

bool CHidChannel::WaitReply(int order, int expectedLength) {
  std::memset(reply_, 0, sizeof reply_);
  replyLength_ = 0;
  if (!device_) return false;
  PacketStore& store = device_->rsStoreBuf;
  const plat::PollWindow window(kLooks * kLookPauseMs, kLookPauseMs);
  do {
    // What the device has answered counts however late the port's threads would move it.
    device_->MovePending();
    {
      std::lock_guard guard(store.lock);
      int expected = expectedLength;
      // The reply to order 2 may carry 7 payload bytes instead of the length asked for; the first
      // stored packet decides which length is looked for.
      if (order == 2 && store.ReadDataPack[0][2] == 7) expected = 7;
      if (store.ReadDataNum[0] > 0) {
        for (int j = 0; j < store.PackNum; ++j) {
          const unsigned char* packet = store.ReadDataPack[j];
          // A packet with 0x80 as its second byte passes for whatever order was sent, but its
          // length byte is still compared below.
          if (packet[0] != 0x10 || (packet[1] != order && packet[1] != 0x80)) continue;
          if (!AnyLength(order) && packet[2] != expected) continue;
          if (IsSerialReply(packet)) {
            HealthLogf("打印序列号接收,当前j = %d, rsStoreBuf.PackNum = %d", j, store.PackNum);
            HealthLog("\n");
            HealthLog("打印序列号接收rsStoreBuf.ReadDataPack[j][0] [j][1] [j][2]...");
            HealthLogBytes(packet, kLoggedBytes);
          }
          TakeReply(order, j);
          return true;
        }
      }
    }
    // The lock is released by now, so the port's threads can store packets between two looks.
    window.Pause();
  } while (window.Open());
  return false;
}

int CHidChannel::StoredPackets() {
  if (!device_) return 0;
  device_->MovePending();
  std::lock_guard guard(device_->rsStoreBuf.lock);
  return device_->rsStoreBuf.PackNum;
}

void CHidChannel::Append(const unsigned char* bytes, int count) {
  // Whatever the device sent, the reply never runs past its buffer.
  const int take = std::min(count, kReplyCapacity - replyLength_);
  if (take <= 0) return;
  std::memcpy(reply_ + replyLength_, bytes, static_cast<std::size_t>(take));
  replyLength_ += take;
}

void CHidChannel::TakeReply(int order, int matched) {
  PacketStore& store = device_->rsStoreBuf;
  replyLength_ = 0;
  std::memset(reply_, 0, sizeof reply_);
  if (store.ReadDataNum[0] > 0) {
    if (order == 0x80 || order == 0x81 || order == 0x90) {
      // Only the bytes each packet holds: a packet cut short mid-answer must not put its
      // unused tail between the records.
      for (int j = 0; j < store.PackNum; ++j) Append(store.ReadDataPack[j], store.ReadDataNum[j]);
    } else if (IsSerialReply(store.ReadDataPack[0]) && store.PackNum > 1) {
      // A serial number spread over several packets is joined from all of them, in store order.
      for (int j = 0; j < store.PackNum; ++j) {
        HealthLogf("****************当前iPackIndex = %d, j = %d,rsStoreBuf.ReadDataNum[j] = %d", matched, j,
                   store.ReadDataNum[j]);
        HealthLog("\n");
        HealthLog("****************打印序列号接收rsStoreBuf.ReadDataPack[j][i]");
        HealthLogBytes(store.ReadDataPack[j], kLoggedBytes);
        Append(store.ReadDataPack[j], store.ReadDataNum[j]);
      }
    } else {
      // The other orders take the last stored packet alone; `matched` serves only the log.
      const int last = store.PackNum - 1;
      Append(store.ReadDataPack[last], store.ReadDataNum[last]);
      if (store.ReadDataNum[last] == kLoggedBytes) {
        HealthLogf("当前iPackIndex = %d, rsStoreBuf.ReadDataNum[iPackIndex] = %d", last, store.ReadDataNum[last]);
        HealthLog("\n");
        HealthLog("打印序列号接收rsStoreBuf.ReadDataPack[iPackIndex][i]");
        HealthLogBytes(store.ReadDataPack[last], kLoggedBytes);
      }
    }
  }
  store.Clear();
  // A link answer in front of a 17-byte reply makes 21 bytes: the 17 move to the start and the 4
  // behind them are zeroed. Callers that read fixed positions rely on zeros past the reply.
  if (replyLength_ >= 4 && std::memcmp(reply_, kLinkAnswer, 4) == 0) {
    std::memmove(reply_, reply_ + 4, static_cast<std::size_t>(replyLength_ - 4));
    replyLength_ -= 4;
    std::memset(reply_ + replyLength_, 0, 4);
  }
  // The step above may have left fewer than four bytes, so the length is tested again before
  // looking back from the end.
  if (replyLength_ >= 4 && std::memcmp(reply_ + replyLength_ - 4, kLinkAnswer, 4) == 0) {
    replyLength_ -= 4;
    std::memset(reply_ + replyLength_, 0, 4);
  }
}
