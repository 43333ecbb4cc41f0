#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AdapterOrders.h"
#include "BtDevice.h"
#include "PtyDevice.h"
#include "ReplyHold.h"

namespace sim {

// Faults of the adapter, each hitting the reply to one request.
enum class BtFault {
  None,
  LinkLost,       // the link drops: this and every later request gets the notice frame
  LeavesReach,    // as LinkLost, and the device is no longer in reach: scans find nothing
  NoticeOnce,     // this request alone gets the notice frame; the link stays up
  CutSlot,        // the first slot of the reply arrives cut to 15 bytes
  WrongChecksum,  // the first piece's device checksum is off by one
  Silence,        // no reply at all
  OversizedLength,  // the first slot's length byte says 255
  OversizedCount,   // the first piece's device length byte says 255
};

// The USB Bluetooth adapter on a pseudo-terminal, listed as a COM port. It takes
// 10 84 L S link frames, hands the device frame inside to the connected device, and
// sends the device's pieces back as 10 85 frames in 25-byte slots, paced at the serial
// line's byte rate on the program clock: a slot arrives once its last byte would have
// crossed the line. Frames for another link get the notice frame
// 10 84 00 03 that says the link is gone. Once the data path is open, a device that
// speaks its own serial orders gets the frames the adapter does not know as they came.
class BtAdapterSim {
 public:
  static constexpr int kSlotBytes = 25;
  static constexpr int kBaud = 57600;

  BtAdapterSim();
  ~BtAdapterSim();
  BtAdapterSim(const BtAdapterSim&) = delete;
  BtAdapterSim& operator=(const BtAdapterSim&) = delete;

  // Connects `device` on `link` (frames with link 0 reach it too, as packed frames do).
  void Connect(std::shared_ptr<BtDevice> device, int link);
  // The devices in reach, by their place in the scan (as Orders().SetInReach lists
  // them): the link order connects the one it names on `link`. Until then, and once it is
  // unlinked, the device connected last stays.
  void Hold(std::vector<std::shared_ptr<BtDevice>> devices, int link);
  bool Start(unsigned comNumber, const std::string& friendlyName = "Bluetooth Adapter Serial Port");
  void Stop();

  // The fault hits the reply to the request `skip` requests from now (0: the next one).
  void InjectFault(BtFault fault, int skip = 0);
  // The fault hits the reply to a frame relayed to the device with this order (its second
  // byte), `skip` such frames from now (0: the next one), once.
  void InjectFaultOn(int order, BtFault fault, int skip = 0);
  void SetPaced(bool paced) { paced_ = paced; }
  // The rate the replies are paced at, in bits per second of ten-bit bytes.
  void SetLineRate(int baud) { baud_ = baud > 0 ? baud : kBaud; }

  int Requests() const { return requests_; }
  // A frame the adapter took and the bytes it sent back for it: the device frame's order
  // (its second byte), or -1 for the adapter's own orders.
  struct Answered {
    int order;
    std::uint64_t answerBytes;
  };
  // Every frame taken since the start, in order.
  std::vector<Answered> AnsweredFrames();
  std::uint64_t BytesSent() const { return bytesSent_; }
  std::uint64_t BytesReceived() const { return bytesReceived_; }
  unsigned ComNumber() const { return pty_.ComNumber(); }
  // How many times the client has opened the adapter's port.
  int PortOpens() { return pty_.Opens(); }
  // The adapter's own orders (identity, version, scan, link, data path, unlink, restart).
  AdapterOrders& Orders() { return orders_; }
  // Holds the device's answer to a frame relayed to it until the test lets it go (by the
  // device frame's command byte). The adapter takes nothing more meanwhile.
  ReplyHold& Held() { return held_; }
  // The same for the adapter's answer to an order of its own (by its type: 0x80 a scan).
  ReplyHold& HeldOrders() { return heldOrders_; }
  // The adapter leaves the device table while its line stays open: the client hears of
  // its removal before an order to it fails.
  void Unlist() { pty_.Unlist(); }

 private:
  void Receive(const unsigned char* data, std::size_t length);
  // `passed`: a frame handed through the data path as it came, answered unframed.
  void Serve(int link, const Bytes& frame, bool passed = false);
  // Queues an answer's pieces and notes them as the answer to a frame of `order`.
  void Answer(int order, std::vector<Bytes> pieces);
  void Queue(Bytes bytes);
  void WriteLoop();

  PtyDevice pty_;
  AdapterOrders orders_;
  ReplyHold held_;
  ReplyHold heldOrders_;
  std::mutex lock_;
  std::shared_ptr<BtDevice> device_;
  std::vector<std::shared_ptr<BtDevice>> inReach_;  // by their place in the scan
  int link_ = 0;
  Bytes pending_;  // received bytes not yet a whole frame
  BtFault fault_ = BtFault::None;
  int faultSkip_ = 0;
  int faultOrder_ = -1;
  int faultOrderSkip_ = 0;
  BtFault orderFault_ = BtFault::None;
  bool linkLost_ = false;
  std::atomic<int> requests_{0};
  std::vector<Answered> answered_;  // under lock_
  std::atomic<std::uint64_t> bytesSent_{0};
  std::atomic<std::uint64_t> bytesReceived_{0};
  std::atomic<bool> paced_{true};
  std::atomic<int> baud_{kBaud};

  std::mutex queueLock_;
  std::condition_variable queueReady_;
  std::deque<Bytes> queue_;
  // Under queueLock_: an answer taken from the queue and not yet written; the writer
  // waiting out the line's time for the last one; program milliseconds of line time not
  // yet waited out.
  bool writing_ = false;
  bool pacing_ = false;
  double lineOwedMs_ = 0;
  bool stopping_ = false;
  std::thread writer_;
  std::unique_ptr<InputWatch> unsentWatch_;  // an answer not yet on its way keeps the device busy
};

}  // namespace sim
