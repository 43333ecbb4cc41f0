/*
 * Plays a health device on HID: incoming reports are unpacked into a byte stream, cut into order
 * frames, answered by the device model and sent back in 64-byte reports. Receive does the
 * unpacking and Reply the answering, inside the handler that Start gives the server. lock_ guards
 * the stream, the request log, the fault settings and the gone flag, and is let go before a reply
 * is sent or waited for, so a test can arm faults or read the log meanwhile.
 */
#include "HealthHidDouble.h"

#include <chrono>
#include <thread>

#include <algorithm>

#include "platform/dev/hid/HidPaths.h"
#include "platform/win/CodePage.h"

namespace sim {

HealthHidDouble::HealthHidDouble(HealthKind kind) : device_(kind) {}

HealthHidDouble::~HealthHidDouble() { Stop(); }

std::uint16_t HealthHidDouble::ProductId() const {
  return device_.Kind() == HealthKind::Scale ? kProductScale : kProductGlucose;
}

bool HealthHidDouble::Start() {
  // Plugged in again after it was pulled: a new socket, and it answers again.
  server_.Stop();
  {
    std::lock_guard guard(lock_);
    gone_ = false;
    // Half an order left from before the unplugging must not be joined to the first bytes of the
    // new connection. The request log and armed faults stay as they were.
    stream_.clear();
  }
  plat::dev::TableEntry entry;
  entry.friendlyName = device_.Kind() == HealthKind::Scale ? "Scale" : "Glucose meter";
  entry.vendorId = kVendorId;
  entry.productId = ProductId();
  return server_.Start("health-hid", entry, [this](const std::uint8_t* r, std::size_t n) { Receive(r, n); });
}

void HealthHidDouble::Stop() {
  // Released first: a reply parked in WaitIfHeld would keep the server's handler from returning
  // while the server stops.
  held_.Release();
  server_.Stop();
}

void HealthHidDouble::Unplug() {
  {
    std::lock_guard guard(lock_);
    // Set before the socket goes, so that a reply still being worked out is dropped at Reply's
    // check.
    gone_ = true;
  }
  server_.Unplug();
}

std::wstring HealthHidDouble::InterfacePath() const {
  return plat::Utf8ToWide(plat::dev::HidInterfacePath(kVendorId, ProductId(), server_.SocketPath()));
}

std::vector<Bytes> HealthHidDouble::Requests() const {
  std::lock_guard guard(lock_);
  return requests_;
}

void HealthHidDouble::ClearRequests() {
  std::lock_guard guard(lock_);
  requests_.clear();
}

void HealthHidDouble::InjectFault(HealthHidFault fault, int skip) {
  std::lock_guard guard(lock_);
  fault_ = fault;
  faultSkip_ = skip;
}

void HealthHidDouble::InjectFaultOn(std::uint8_t command, HealthHidFault fault) {
  std::lock_guard guard(lock_);
  // One command at a time: a later call replaces both the command and its fault.
  faultCommand_ = command;
  commandFault_ = fault;
}

void HealthHidDouble::SendRaw(const Bytes& report) { server_.Broadcast(report); }

Bytes HealthHidDouble::Report(const Bytes& bytes) {
  Bytes report(kReportSize, 0);
  report[0] = 0xA5;
  // One report carries at most 62 bytes and the rest is cut off, so Reply splits longer answers
  // itself. Unused bytes stay zero.
  const std::size_t n = std::min(bytes.size(), kReportSize - 2);
  report[1] = static_cast<std::uint8_t>(n);
  std::copy_n(bytes.begin(), n, report.begin() + 2);
  return report;
}

void HealthHidDouble::Receive(const std::uint8_t* report, std::size_t length) {
  if (length < 2 || report[0] != 0xA5) return;
  // The stated length is held to what arrived: a 10-byte report that claims 62 yields 8 bytes.
  const std::size_t n = std::min<std::size_t>(report[1], length - 2);
  std::vector<Bytes> frames;
  {
    std::lock_guard guard(lock_);
    stream_.insert(stream_.end(), report + 2, report + 2 + n);
    for (;;) {
      // A frame starts at 0x10, and bytes before it are dropped. Its size is 4 plus byte 2, so a
      // payload of 2 needs 6 bytes; anything shorter waits for the next report.
      auto start = std::find(stream_.begin(), stream_.end(), 0x10);
      stream_.erase(stream_.begin(), start);
      if (stream_.size() < 4 || stream_.size() < 4u + stream_[2]) break;
      frames.emplace_back(stream_.begin(), stream_.begin() + 4 + stream_[2]);
      stream_.erase(stream_.begin(), stream_.begin() + 4 + stream_[2]);
    }
  }
  // Answered outside the lock, because Reply takes the same mutex and may block on a hold.
  for (const Bytes& frame : frames) Reply(frame);
}

void HealthHidDouble::Reply(const Bytes& frame) {
  if (frame.size() > 1) tap_.Seen(frame[1], Bytes(frame.begin() + std::min<std::size_t>(4, frame.size()), frame.end()));
  held_.WaitIfHeld(frame.size() > 1 ? frame[1] : -1);
  Bytes reply = device_.Answer(frame);
  HealthHidFault fault = HealthHidFault::None;
  {
    std::lock_guard guard(lock_);
    requests_.push_back(frame);
    // With a skip of 2 the counter goes 2, 1, 0 and the third order is hit; the swap then disarms
    // the fault. Orders the device leaves unanswered count too.
    if (fault_ != HealthHidFault::None && faultSkip_-- == 0) std::swap(fault, fault_);
    if (faultCommand_ >= 0 && frame.size() > 1 && frame[1] == faultCommand_) {
      // Wins over a one-shot fault that came due on the same order, which is spent all the same.
      fault = commandFault_;
    }
    if (gone_ || reply.empty() || fault == HealthHidFault::Silence) return;
    if (fault == HealthHidFault::Gone) gone_ = true;
  }
  Bytes report = Report(reply);
  switch (fault) {
    case HealthHidFault::Gone:
      server_.Unplug();
      return;
    case HealthHidFault::ShortReport:
      // The length byte keeps its old value and so promises more than the 20 bytes hold.
      report.resize(20);
      break;
    case HealthHidFault::OversizedLength:
      report[1] = 0xFF;
      break;
    case HealthHidFault::OversizedCount:
      report[2 + 2] = 0xFF;  // the frame's payload length
      break;
    default:
      break;
  }
  server_.Broadcast(report);
  // A long answer (the record downloads) goes on in further reports, one per millisecond
  // as a full-speed interrupt endpoint sends them.
  const std::size_t piece = kReportSize - 2;
  // A 150-byte reply goes out as 62, 62 and 26 bytes. A faulty reply ends after its first report.
  for (std::size_t at = piece; fault == HealthHidFault::None && at < reply.size(); at += piece) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_.Broadcast(Report(Bytes(reply.begin() + static_cast<long>(at),
                                   reply.begin() + static_cast<long>(std::min(reply.size(), at + piece)))));
  }
}

}  // namespace sim
