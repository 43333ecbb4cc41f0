/*
 * Turns the bytes of a serial line into requests and sends back what the derived device answers.
 * Receive gathers bytes in pending_, TakeRequest cuts whole requests off its front, and each is
 * logged and shown to the tap before the silence settings decide whether Answer and SendAll run.
 * lock_ covers the clock and whatever Answer touches, while requestsLock_ covers just the log, so
 * reading the log does not wait for an answer.
 */
#include "HealthSerialDevice.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

namespace sim {
namespace {
constexpr std::uint8_t kDle = 0x10;

void PutStuffed(Bytes& out, std::uint8_t b) {
  out.push_back(b);
  if (b == kDle) out.push_back(kDle);
}

// One stuffed byte at `i`; false when the input ends first.
bool GetStuffed(const Bytes& in, std::size_t& i, std::uint8_t& b) {
  if (i >= in.size()) return false;
  b = in[i++];
  if (b != kDle) return true;
  // Half of a pair has arrived. The caller drops its index and parses the frame again from the
  // front when more bytes are in.
  if (i >= in.size()) return false;
  ++i;  // the doubled one
  return true;
}
}  // namespace

// len counts the payload before doubling and is one byte, so a payload may hold at most 255 bytes.
// Command 0x05 with payload 10 goes out as 10 02 05 01 10 10 16 10 03: the sum 05 + 01 + 10 takes
// the doubled byte once.
Bytes EncodeHealthDle(int command, const Bytes& payload) {
  Bytes out = {kDle, 0x02};
  const auto cmd = static_cast<std::uint8_t>(command);
  const auto len = static_cast<std::uint8_t>(payload.size());
  PutStuffed(out, cmd);
  PutStuffed(out, len);
  unsigned sum = cmd + len;
  for (std::uint8_t b : payload) {
    PutStuffed(out, b);
    sum += b;
  }
  out.push_back(static_cast<std::uint8_t>(sum));
  out.push_back(kDle);
  out.push_back(0x03);
  return out;
}

std::int64_t ChinaSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm reads the fields as UTC, whatever the host's zone; China is eight hours ahead, so
  // 1970-01-01 08:00:00 there gives 0.
  return static_cast<std::int64_t>(::timegm(&tm)) - 8 * 3600;
}

HealthSerialDevice::~HealthSerialDevice() { Stop(); }

void HealthSerialDevice::SetClock(int year, int month, int day, int hour, int minute, int second) {
  std::lock_guard guard(lock_);
  const int values[6] = {year - 2000, month, day, hour, minute, second};
  std::copy(std::begin(values), std::end(values), clock_);
}

void HealthSerialDevice::SetClock(std::int64_t seconds) {
  std::lock_guard guard(lock_);
  SetClockLocked(seconds);
}

// Answer already runs under lock_, and a std::mutex cannot be taken twice by one thread, so an
// answer that sets the clock has to use this and not SetClock.
void HealthSerialDevice::SetClockLocked(std::int64_t seconds) {
  const std::time_t shown = static_cast<std::time_t>(seconds + 8 * 3600);
  std::tm t{};
  ::gmtime_r(&shown, &t);
  const int values[6] = {t.tm_year + 1900 - 2000, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
  std::copy(std::begin(values), std::end(values), clock_);
}

std::int64_t HealthSerialDevice::Clock() const {
  std::lock_guard guard(lock_);
  return ChinaSeconds(2000 + clock_[0], clock_[1], clock_[2], clock_[3], clock_[4], clock_[5]);
}

bool HealthSerialDevice::Start(unsigned comNumber, const std::string& friendlyName) {
  return pty_.Start(comNumber, friendlyName,
                    [this](const unsigned char* data, std::size_t length) { Receive(data, length); });
}

void HealthSerialDevice::Stop() {
  // Replies are let go first, since a Receive waiting in WaitIfHeld cannot return while its reply
  // is held.
  held_.Release();
  pty_.Stop();
}

std::vector<SerialRequest> HealthSerialDevice::Requests() const {
  std::lock_guard guard(requestsLock_);
  return requests_;
}

void HealthSerialDevice::ClearRequests() {
  std::lock_guard guard(requestsLock_);
  requests_.clear();
}

bool HealthSerialDevice::TakeRequest(SerialRequest& request) {
  while (!pending_.empty() && pending_[0] != kDle) pending_.erase(pending_.begin());
  // The shortest request is a short order without payload, 10 order 00 chk.
  if (pending_.size() < 4) return false;
  // Receive reuses one object and the resynchronising call passes it on, so payload bytes of an
  // abandoned parse must go.
  request = {};
  std::size_t end = 0;
  // 10 02 00 00 is the short order 2; no DLE command is 0.
  if (pending_[1] == 0x02 && pending_[2] != 0x00) {
    std::size_t i = 2;
    std::uint8_t cmd = 0, len = 0, b = 0;
    if (!GetStuffed(pending_, i, cmd) || !GetStuffed(pending_, i, len)) return false;
    for (int k = 0; k < len; ++k) {
      if (!GetStuffed(pending_, i, b)) return false;
      request.payload.push_back(b);
    }
    // i stands on the check byte; it and the closing 10 03 are still needed.
    if (i + 3 > pending_.size()) return false;
    if (pending_[i + 1] != kDle || pending_[i + 2] != 0x03) {
      // One byte goes, not the whole stretch, because a real frame may begin inside it.
      pending_.erase(pending_.begin());  // not a frame of ours: resynchronise
      return TakeRequest(request);
    }
    request.dle = true;
    request.command = cmd;
    end = i + 3;
  } else {
    const std::size_t n = pending_[2];
    // With n = 2 the request takes 6 bytes: four of header, then the payload from index 4.
    if (pending_.size() < 4 + n) return false;
    request.command = pending_[1];
    request.payload.assign(pending_.begin() + 4, pending_.begin() + 4 + static_cast<long>(n));
    end = 4 + n;
  }
  request.raw.assign(pending_.begin(), pending_.begin() + static_cast<long>(end));
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(end));
  return true;
}

void HealthSerialDevice::SendAll(const Bytes& reply) {
  // A device keeps sending while the client is busy elsewhere; it stops only when nobody
  // has read for a good while (the port closed for good).
  std::size_t sent = 0;
  auto lastProgress = std::chrono::steady_clock::now();
  while (sent < reply.size() && std::chrono::steady_clock::now() - lastProgress < kGiveUp) {
    const std::size_t n = pty_.Send(reply.data() + sent, reply.size() - sent);
    sent += n;
    if (n > 0) {
      // The limit runs from the last byte accepted, so a long reply may take longer than kGiveUp
      // in total.
      lastProgress = std::chrono::steady_clock::now();
    } else {
      const DeviceTakesTime reopen;  // the port closed: wait for the client to open it again
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
}

void HealthSerialDevice::Receive(const unsigned char* data, std::size_t length) {
  pending_.insert(pending_.end(), data, data + length);
  SerialRequest request;
  while (TakeRequest(request)) {
    {
      std::lock_guard guard(requestsLock_);
      requests_.push_back(request);
    }
    tap_.Seen(request.command, request.payload);
    const int silence = silenceAfter_.load();
    if (silence == 0 || request.command == silentCommand_) continue;
    // After SilenceAfter(2) two requests are answered while the count falls to 0, and the third
    // gets nothing. -1 passes both tests and stays.
    if (silence > 0) silenceAfter_ = silence - 1;
    // Waits before taking lock_, so the clock can still be read or set while a reply is held.
    held_.WaitIfHeld(request.command);
    Bytes reply;
    {
      std::lock_guard guard(lock_);
      reply = Answer(request);
    }
    if (checkByteOff_ && reply.size() >= 7 && reply[1] == 0x02) {
      // Off by one, or by two where one would make it 0x10 and change the framing.
      std::uint8_t& check = reply[reply.size() - 3];
      check = static_cast<std::uint8_t>(check + (check == 0x0F ? 2 : 1));
    }
    // Comes after the check byte is changed, because that byte is found by counting back from the
    // end of the full frame.
    if (request.command == cutCommand_) reply.resize(reply.size() / 2);
    SendAll(reply);
  }
}

}  // namespace sim
