/*
 * Plays a Bluetooth adapter on a simulated serial port. Receive collects bytes and splits them
 * into orders; AdapterOrders takes the adapter's own, and Serve sends the rest to the linked
 * device, applies injected faults and wraps the answers in slots. Answers pass through a queue to
 * the writer thread, which can pace them at line speed. lock_ guards orders, link and faults,
 * while queueLock_ guards the queue and writer state and is the inner one when both are held.
 */
#include "BtAdapterSim.h"

namespace sim {
namespace {

constexpr std::uint8_t kStart = 0x10, kToAdapter = 0x84, kFromAdapter = 0x85;
const Bytes kNotice{0x10, 0x84, 0x00, 0x03};

// Adds the bytes from `from` up to but not including `to`, modulo 256.
std::uint8_t Sum(const Bytes& b, std::size_t from, std::size_t to) {
  std::uint8_t s = 0;
  for (std::size_t i = from; i < to; ++i) s = static_cast<std::uint8_t>(s + b[i]);
  return s;
}

// One piece in its 25-byte slot: 10 85 L S link piece, zero padding when `padded`.
Bytes Slot(int link, const Bytes& piece, bool padded) {
  // The length counts the link byte as well, so a 20-byte piece gives 21. The sum covers link and
  // piece but not the padding, so it is filled in before the slot is resized.
  Bytes slot{kStart, kFromAdapter, static_cast<std::uint8_t>(piece.size() + 1), 0, static_cast<std::uint8_t>(link)};
  slot.insert(slot.end(), piece.begin(), piece.end());
  slot[3] = Sum(slot, 4, slot.size());
  if (padded) slot.resize(BtAdapterSim::kSlotBytes, 0);
  return slot;
}

}  // namespace

BtAdapterSim::BtAdapterSim() = default;

BtAdapterSim::~BtAdapterSim() { Stop(); }

void BtAdapterSim::Connect(std::shared_ptr<BtDevice> device, int link) {
  std::lock_guard guard(lock_);
  device_ = std::move(device);
  link_ = link & 0xFF;
  linkLost_ = false;
}

// Leaves device_ alone: a link order picks one of these by its place in the scan.
void BtAdapterSim::Hold(std::vector<std::shared_ptr<BtDevice>> devices, int link) {
  std::lock_guard guard(lock_);
  inReach_ = std::move(devices);
  link_ = link & 0xFF;
}

bool BtAdapterSim::Start(unsigned comNumber, const std::string& friendlyName) {
  {
    // Cleared before the writer starts, or after an earlier Stop the new thread would end at once.
    std::lock_guard guard(queueLock_);
    stopping_ = false;
  }
  unsentWatch_ = std::make_unique<InputWatch>([this] {
    std::lock_guard guard(queueLock_);
    // An answer on its way, unless the client has yet to make room for it; one queued
    // while the writer is free to take it.
    if (writing_) return !pty_.BlockedOnClient();
    return !queue_.empty() && !pacing_;
  });
  writer_ = std::thread([this] { WriteLoop(); });
  return pty_.Start(comNumber, friendlyName, [this](const unsigned char* d, std::size_t n) { Receive(d, n); });
}

void BtAdapterSim::Stop() {
  // Releases the holds first, because a held order waits inside Receive with lock_ taken.
  held_.Release();
  heldOrders_.Release();
  // The writer first: a long answer still queued is dropped, not paced out to nobody.
  {
    std::lock_guard guard(queueLock_);
    stopping_ = true;
    queue_.clear();
  }
  queueReady_.notify_all();
  if (writer_.joinable()) writer_.join();
  unsentWatch_.reset();
  pty_.Stop();
}

// The fault strikes once, after `skip` served requests of any kind: 2 lets two through and hits
// the third.
void BtAdapterSim::InjectFault(BtFault fault, int skip) {
  std::lock_guard guard(lock_);
  fault_ = fault;
  faultSkip_ = skip;
}

// Counts only requests with this order byte, and wins over a general fault due on the same
// request.
void BtAdapterSim::InjectFaultOn(int order, BtFault fault, int skip) {
  std::lock_guard guard(lock_);
  faultOrder_ = order;
  faultOrderSkip_ = skip;
  orderFault_ = fault;
}

// Input may arrive in any portions: an incomplete order stays in pending_ until a later call
// completes it, and one call may serve several.
void BtAdapterSim::Receive(const unsigned char* data, std::size_t length) {
  bytesReceived_ += length;
  std::lock_guard guard(lock_);
  pending_.insert(pending_.end(), data, data + length);
  for (;;) {
    // Resynchronise on a frame start.
    std::size_t at = 0;
    while (at < pending_.size() && pending_[at] != kStart) ++at;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(at));
    if (pending_.size() < 4) return;
    Bytes own;
    AdapterOrders::Event event = AdapterOrders::Event::None;
    const int type = pending_[1];
    const int taken = orders_.Take(pending_, link_, own, event);
    if (taken == 0) return;
    if (taken > 0) {
      pending_.erase(pending_.begin(), pending_.begin() + taken);
      if (event == AdapterOrders::Event::Linked) {
        linkLost_ = false;
        // With no linked place, -1 becomes a huge number and fails the range test, so the device
        // set by Connect stays.
        const std::size_t place = static_cast<std::size_t>(orders_.LinkedIndex());
        if (place < inReach_.size()) device_ = inReach_[place];
      }
      if (event == AdapterOrders::Event::Unlinked) linkLost_ = true;
      if (!own.empty()) {
        heldOrders_.WaitIfHeld(type);
        // Recorded under -1, which keeps the adapter's own answers apart from device orders.
        Answer(-1, {std::move(own)});
      }
      continue;
    }
    if (pending_[1] == kToAdapter) {
      const std::size_t total = pending_[2] + 4u;
      if (pending_.size() < total) return;
      Bytes frame(pending_.begin(), pending_.begin() + static_cast<long>(total));
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(total));
      // The size test comes first because a frame with length 0 has no link byte at index 4.
      if (total < 5 || Sum(frame, 4, total) != frame[3]) continue;  // the adapter drops a damaged frame
      Serve(frame[4], Bytes(frame.begin() + 5, frame.end()));
    } else if (pending_[1] == 0x22) {
      // The RX442 battery order goes out without an adapter header, zero-padded to 10.
      if (pending_.size() < 10) return;
      // All ten bytes are consumed but only the first five reach the device; the rest is padding.
      Bytes frame(pending_.begin(), pending_.begin() + 5);
      pending_.erase(pending_.begin(), pending_.begin() + 10);
      Serve(0, frame);
    } else if (device_ && device_->PassesThrough() && orders_.ChannelOpen()) {
      // Passed orders have no sum checked here; the length byte alone sets where they end.
      const std::size_t total = pending_[2] + 4u;
      if (pending_.size() < total) return;
      Bytes frame(pending_.begin(), pending_.begin() + static_cast<long>(total));
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(total));
      Serve(link_, frame, true);
    } else {
      // Dropping just this start byte lets the search resume at the next 0x10, which may begin a
      // real order.
      pending_.erase(pending_.begin());
    }
  }
}

void BtAdapterSim::Serve(int link, const Bytes& frame, bool passed) {
  ++requests_;
  const int order = frame.size() > 1 ? frame[1] : -1;
  BtFault fault = BtFault::None;
  if (fault_ != BtFault::None) {
    if (faultSkip_ > 0) {
      --faultSkip_;
    } else {
      fault = fault_;
      fault_ = BtFault::None;
    }
  }
  // The skip count drops only when the order matches, since && stops before it otherwise.
  if (faultOrder_ >= 0 && order == faultOrder_ && faultOrderSkip_-- == 0) {
    fault = orderFault_;
    faultOrder_ = -1;
  }
  if (fault == BtFault::LinkLost || fault == BtFault::LeavesReach) linkLost_ = true;
  if (fault == BtFault::LeavesReach) orders_.SetInReach({});
  // Link 0 is accepted whatever the current link is, as the battery order arrives without a link
  // number.
  if (linkLost_ || fault == BtFault::NoticeOnce || !device_ || (link != 0 && link != link_)) {
    Answer(order, {kNotice});
    return;
  }
  if (passed) {
    Bytes answer = device_->PassThrough(frame);
    Answer(order, answer.empty() || fault == BtFault::Silence ? std::vector<Bytes>{} : std::vector<Bytes>{answer});
    return;
  }
  held_.WaitIfHeld(frame.size() > 1 ? frame[1] : -1);
  std::vector<Bytes> pieces = device_->Answer(frame);
  if (pieces.empty() || fault == BtFault::Silence) {
    Answer(order, {});
    return;
  }
  // These two faults damage the device's frame before it is wrapped, so the slot's own sum still
  // matches. The cut and length faults below change the finished slot instead.
  if (fault == BtFault::WrongChecksum && pieces[0].size() > 3) ++pieces[0][3];
  if (fault == BtFault::OversizedCount && pieces[0].size() > 2) pieces[0][2] = 0xFF;
  std::vector<Bytes> slots;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    Bytes slot = Slot(link, pieces[i], device_->PaddedSlots());
    if (i == 0 && fault == BtFault::CutSlot) slot.resize(15);
    if (i == 0 && fault == BtFault::OversizedLength) slot[2] = 0xFF;
    slots.push_back(std::move(slot));
  }
  Answer(order, std::move(slots));
}

void BtAdapterSim::Answer(int order, std::vector<Bytes> pieces) {
  std::uint64_t bytes = 0;
  for (const Bytes& piece : pieces) bytes += piece.size();
  // Silent orders are recorded too, with 0 bytes, so AnsweredFrames tells them from orders not yet
  // served.
  answered_.push_back({order, bytes});
  for (Bytes& piece : pieces) Queue(std::move(piece));
}

std::vector<BtAdapterSim::Answered> BtAdapterSim::AnsweredFrames() {
  std::lock_guard guard(lock_);
  return answered_;
}

void BtAdapterSim::Queue(Bytes bytes) {
  {
    std::lock_guard guard(queueLock_);
    queue_.push_back(std::move(bytes));
  }
  queueReady_.notify_one();
}

void BtAdapterSim::WriteLoop() {
  for (;;) {
    Bytes next;
    std::int64_t lineMs = 0;
    {
      std::unique_lock guard(queueLock_);
      queueReady_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      next = std::move(queue_.front());
      queue_.pop_front();
      if (paced_) {
        // Ten bits a byte at the line's rate: what the slot costs on the real link, in
        // whole program milliseconds, the rest carried to the next slot. It arrives once
        // its last byte is over.
        lineOwedMs_ += static_cast<double>(next.size()) * 10 * 1000 / baud_;
        lineMs = static_cast<std::int64_t>(lineOwedMs_);
        lineOwedMs_ -= static_cast<double>(lineMs);
        pacing_ = lineMs > 0;
      }
      // Taken and not yet sent keeps the device busy, unless it waits out its line time.
      writing_ = !pacing_;
    }
    // Sleeps without queueLock_, so answers can still be queued and Stop can get in.
    if (lineMs > 0) DeviceSleep(lineMs);
    {
      std::lock_guard guard(queueLock_);
      pacing_ = false;
      // A stop during the wait drops this slot unsent.
      if (stopping_) return;
      writing_ = true;
    }
    pty_.Send(next.data(), next.size());
    bytesSent_ += next.size();
    std::lock_guard guard(queueLock_);
    writing_ = false;
  }
}

}  // namespace sim
