#pragma once
#include <memory>

#include "HidDev.h"

// The order class's owner of one open HID device: opens and closes it, sends order
// frames and waits for the reply frame in the device's packet store.
class CHidChannel {
 public:
  // The whole packet store: a full glucose meter answers 1,024 readings (13 KiB) at once.
  static constexpr int kReplyCapacity = PacketStore::kPackets * PacketStore::kPacketBytes;

  explicit CHidChannel(int kind);
  ~CHidChannel();
  CHidChannel(const CHidChannel&) = delete;
  CHidChannel& operator=(const CHidChannel&) = delete;

  // Opens the device at `path` (UTF-16) unless one is open already, which stays in use.
  bool Open(const wchar_t* path);
  bool Close();
  // Queues the bytes and moves them to the device at once (the writer takes what the
  // device did not); true while the device is open.
  bool Send(const unsigned char* bytes, int count);
  // Looks four times, 100 ms apart, for a stored packet that starts the reply frame of
  // `order` with `expectedLength` payload bytes; the reply is then in Reply(). Before
  // each look it moves what is pending itself, so the window does not depend on the
  // port's threads getting the processor in time.
  bool WaitReply(int order, int expectedLength);
  // How many packets the store holds once what is pending has been moved; 0 while closed.
  int StoredPackets();

  bool IsOpen() const { return device_ != nullptr; }
  const unsigned char* Reply() const { return reply_; }
  int ReplyLength() const { return replyLength_; }
  CHidDev* Device() const { return device_.get(); }

 private:
  // Moves the store's packets into the reply as the order wants them and empties the
  // store. Caller holds the store's lock.
  void TakeReply(int order, int matched);
  void Append(const unsigned char* bytes, int count);

  int kind_;
  std::unique_ptr<CHidDev> device_;
  unsigned char reply_[kReplyCapacity] = {};
  int replyLength_ = 0;
};
