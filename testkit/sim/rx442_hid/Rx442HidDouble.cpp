/*
 * Plays an RX442 pedometer on HID: the server hands each incoming report to Serve, which cuts out
 * the frame, records it, shows it to the tap, waits while a test holds it, picks the fault that is
 * due and broadcasts what AnswerOrder makes of it. The fields that steer this are guarded by
 * lock_, which Serve does not hold while it waits or sleeps, so tests can still set and read them.
 * lastReply_ keeps the previous reply for the stale faults.
 */
#include "testkit/sim/rx442_hid/Rx442HidDouble.h"

#include <algorithm>

#include "platform/dev/hid/HidPaths.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

namespace sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kReportSize = 65;
// Longer than the longest pause of an order (400 ms), well short of the second that a
// late reply is waited for.
constexpr int kLateReplyMs = 450;

// Report ID 0, then the frame; what does not fit the report is cut off.
Bytes Report(int command, const Bytes& payload) {
  const Bytes frame = Rx442Device::OrderFrame(command, payload);
  Bytes r(kReportSize, 0);
  std::copy(frame.begin(), frame.begin() + static_cast<long>(std::min(frame.size(), kReportSize - 1)), r.begin() + 1);
  return r;
}

}  // namespace

Rx442HidDouble::Rx442HidDouble(Rx442Protocol protocol) : Rx442Device(protocol) {}

// server_ is declared before the lock and the request list and so destroyed after them; stopping
// it here keeps its handler from reaching fields that are gone.
Rx442HidDouble::~Rx442HidDouble() { Stop(); }

bool Rx442HidDouble::Start() {
  // Plugged in again after it was pulled: a new socket, and it answers again.
  server_.Stop();
  {
    std::lock_guard guard(lock_);
    unplug_ = false;
  }
  plat::dev::TableEntry entry;
  entry.friendlyName = "RX442";
  entry.vendorId = kVendorId;
  entry.productId = Protocol() == Rx442Protocol::New ? kProductNew : kProductOld;
  return server_.Start("rx442-hid", entry, [this](const std::uint8_t* r, std::size_t n) { Serve(r, n); });
}

void Rx442HidDouble::Stop() {
  held_.Release();
  server_.Stop();
}

void Rx442HidDouble::Unplug() {
  {
    std::lock_guard guard(lock_);
    // Set before the server drops the connections: Serve tests it after the hold, so a request
    // held during the unplug gets no answer when it is let go.
    unplug_ = true;
  }
  server_.Unplug();
}

std::wstring Rx442HidDouble::InterfacePath() const {
  const std::uint16_t product = Protocol() == Rx442Protocol::New ? kProductNew : kProductOld;
  return plat::Utf8ToWide(plat::dev::HidInterfacePath(kVendorId, product, server_.SocketPath()));
}

void Rx442HidDouble::InjectFaultOn(int command, Rx442Fault fault) {
  std::lock_guard guard(lock_);
  faultCommand_ = command;
  commandFault_ = fault;
}

void Rx442HidDouble::Serve(const std::uint8_t* report, std::size_t length) {
  if (length < 5 || report[1] != 0x10) return;
  // The frame is its length byte plus four: a length byte of 6 gives 10 bytes. The second bound
  // keeps a length byte larger than the report from reading past its end.
  const std::size_t frameLength = std::min<std::size_t>(report[3] + 4u, length - 1);
  Bytes frame(report + 1, report + 1 + frameLength);
  {
    std::lock_guard recorded(lock_);
    requests_.push_back(frame);
  }
  tap_.Seen(frame[1], Bytes(frame.begin() + std::min<std::size_t>(4, frame.size()), frame.end()));
  held_.WaitIfHeld(frame.size() > 1 ? frame[1] : -1);
  std::unique_lock guard(lock_);
  Rx442Fault fault = Rx442Fault::None;
  // The skip runs down only while a fault is armed: with skip 2 the requests see 2, 1 and 0, and
  // the third is hit. The swap takes the fault out, so it strikes once.
  if (fault_ != Rx442Fault::None && faultSkip_-- == 0) std::swap(fault, fault_);
  if (faultCommand_ >= 0 && frame.size() > 1 && frame[1] == faultCommand_) {
    fault = commandFault_;
    faultCommand_ = -1;
  }
  if (silent_ || fault == Rx442Fault::Silence || unplug_) return;
  if (fault == Rx442Fault::Gone) {
    unplug_ = true;
    server_.Unplug();
    return;
  }
  int command = 0;
  Bytes payload;
  if (!AnswerOrder(frame, command, payload)) return;
  Bytes reply = Report(command, payload);
  switch (fault) {
    case Rx442Fault::StaleFirst:
      if (!lastReply_.empty()) server_.Broadcast(lastReply_);
      server_.Broadcast(reply);
      break;
    case Rx442Fault::StaleOnly:
      if (!lastReply_.empty()) server_.Broadcast(lastReply_);
      break;
    case Rx442Fault::WrongCommand: {
      Bytes wrong = reply;
      wrong[2] = static_cast<std::uint8_t>(command + 0x11);
      server_.Broadcast(wrong);
      break;
    }
    case Rx442Fault::ShortReport:
      server_.Broadcast(Bytes(reply.begin(), reply.begin() + 20));
      break;
    // AnswerOrder has run by now, unlike with Silence or Gone, so the order reached the device
    // model though nothing is sent.
    case Rx442Fault::AnswerLost:
      return;
    case Rx442Fault::Late:
      lastReply_ = reply;
      guard.unlock();
      DeviceSleep(kLateReplyMs);
      server_.Broadcast(reply);
      return;
    case Rx442Fault::GoneAfterAnswer:
      server_.Broadcast(reply);
      unplug_ = true;
      server_.Unplug();
      return;
    default:
      server_.Broadcast(reply);
  }
  lastReply_ = reply;
}

#define RX442_LOCKED std::lock_guard guard(lock_)
std::vector<Bytes> Rx442HidDouble::Requests() const { RX442_LOCKED; return requests_; }
void Rx442HidDouble::ClearRequests() { RX442_LOCKED; requests_.clear(); }
void Rx442HidDouble::InjectFault(Rx442Fault fault, int skip) { RX442_LOCKED; fault_ = fault, faultSkip_ = skip; }
void Rx442HidDouble::SetSilent(bool silent) { RX442_LOCKED; silent_ = silent; }
#undef RX442_LOCKED

}  // namespace sim
