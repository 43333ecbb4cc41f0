/*
 * Answers the orders a client sends to a Bluetooth adapter, from a list of devices the test puts
 * in reach. Take finds one complete order at the start of the pending bytes, records its type and
 * lets Answer build the reply and change the link state. A scan fixes the places by which a later
 * link order names a device, and a channel opens only on a link. The setters, getters and Take
 * share all state under one mutex.
 */
#include "AdapterOrders.h"

#include <algorithm>

#include "HealthSerialDevice.h"
#include "ShortFrame.h"

namespace sim {
namespace {

constexpr std::uint8_t kFrameStart = 0x10;
constexpr int kIdentity = 0x12, kVersion = 0x0A, kScan = 0x80, kLink = 0x81, kUnlink = 0x82, kOpenChannel = 0x83,
              kRestart = 0x8F;
constexpr std::uint8_t kHealthMark = 0x26;

// kIdentity is left out because that order comes in another frame, which Take handles by itself.
bool IsAdapterType(int type) {
  for (int t : {kVersion, kScan, kLink, kUnlink, kOpenChannel, kRestart})
    if (t == type) return true;
  return false;
}

// The link number as the client reads it: the byte printed in hex, read as decimal.
std::uint8_t LinkByte(int link) {
  // Link 12 gives 0x12, which prints as "12". Only the last two decimal digits are kept.
  return static_cast<std::uint8_t>(((link / 10) % 10) << 4 | (link % 10));
}

}  // namespace

void AdapterOrders::SetInReach(std::vector<InReach> devices) {
  std::lock_guard guard(lock_);
  inReach_ = std::move(devices);
}

void AdapterOrders::SetVersion(const std::string& version) {
  std::lock_guard guard(lock_);
  version_ = version;
}

void AdapterOrders::SetHealthDevice(bool health) {
  std::lock_guard guard(lock_);
  health_ = health;
}

bool AdapterOrders::Linked() const {
  std::lock_guard guard(lock_);
  return linked_;
}

int AdapterOrders::LinkedIndex() const {
  std::lock_guard guard(lock_);
  return linked_ ? linkedIndex_ : -1;
}

std::vector<AdapterOrders::Link> AdapterOrders::Links() const {
  std::lock_guard guard(lock_);
  return links_;
}

bool AdapterOrders::AnyInReach() const {
  std::lock_guard guard(lock_);
  return !inReach_.empty();
}

bool AdapterOrders::ChannelOpen() const {
  std::lock_guard guard(lock_);
  return channelOpen_;
}

std::vector<int> AdapterOrders::Received() const {
  std::lock_guard guard(lock_);
  return received_;
}

// Returns how many bytes the order took, 0 when more must arrive, or -1 when the bytes do not
// begin an order handled here; fewer than two bytes also give -1. An order can be consumed with an
// empty answer, meaning that the adapter stays silent.
int AdapterOrders::Take(const Bytes& pending, int link, Bytes& answer, Event& event) {
  answer.clear();
  event = Event::None;
  if (pending.size() < 2 || pending[0] != kFrameStart) return -1;
  if (pending[1] == 0x02) {
    // The identity order of the serial health devices, 10 02 12 n ... 10 03; other
    // orders that begin so (the newer monitors' "10 02 00 00") are not the adapter's.
    if (pending.size() < 3) return 0;
    if (pending[2] != kIdentity) return -1;
    // Looks for the closing 10 03. In 10 02 12 01 10 03 it stands at i = 4, so 6 bytes are
    // consumed.
    for (std::size_t i = 3; i + 1 < pending.size(); ++i) {
      if (pending[i] != kFrameStart || pending[i + 1] != 0x03) continue;
      std::lock_guard guard(lock_);
      received_.push_back(kIdentity);
      answer = EncodeHealthDle(kIdentity + 1, {'V', 'K', '5', '0', 0});
      return static_cast<int>(i + 2);
    }
    return 0;
  }
  const int type = pending[1];
  if (!IsAdapterType(type)) return -1;
  if (pending.size() < 4) return 0;
  // The third byte is the payload's length, with four bytes of frame around it: 10 81 01 S 00 has
  // length 1 and 5 bytes in all.
  const std::size_t total = pending[2] + 4u;
  if (pending.size() < total) return 0;
  const Bytes order(pending.begin(), pending.begin() + static_cast<long>(total));
  std::lock_guard guard(lock_);
  received_.push_back(type);
  answer = Answer(type, order, link, event);
  return static_cast<int>(total);
}

// Runs with lock_ held by Take, so it must not call the public getters, which lock it again.
Bytes AdapterOrders::Answer(int type, const Bytes& order, int link, Event& event) {
  switch (type) {
    case kVersion: {
      Bytes v(6, 0);
      for (std::size_t i = 0; i < 6 && i < version_.size(); ++i) {
        const char c = version_[i];
        // Digits go out as their values, except at places 1 and 3, which keep their character:
        // "5.1.20" becomes 05 2E 01 2E 02 00. A shorter version is filled with zeros.
        v[i] = c >= '0' && c <= '9' && i != 1 && i != 3 ? static_cast<std::uint8_t>(c - '0') : static_cast<std::uint8_t>(c);
      }
      return ShortFrame(type, v);
    }
    case kScan: {
      Bytes body;
      lastScan_.clear();
      for (const InReach& d : inReach_) {
        // A device with several strengths goes through them scan by scan: with {40, 60} the third
        // scan shows 40 again. scans_ rises after the loop, so all devices in a scan use the same
        // turn.
        const int strength =
            d.strengths.empty() ? d.strength : d.strengths[static_cast<std::size_t>(scans_) % d.strengths.size()];
        lastScan_.push_back(strength);
        body.push_back(static_cast<std::uint8_t>(strength));
        body.insert(body.end(), d.name.begin(), d.name.end());
        body.push_back(0);
      }
      // The frame's length is a single byte, so a longer list is cut at 255, possibly within a
      // name.
      if (body.size() > 255) body.resize(255);
      ++scans_;
      return ShortFrame(type, body);
    }
    case kLink: {
      // The order names the device by its place in the scan (10 81 01 S place). Nobody
      // there: no answer, as the adapter finds nobody to link.
      const std::size_t index = order.size() > 4 ? order[4] : 0;
      if (index >= inReach_.size()) return {};
      linkedIndex_ = static_cast<int>(index);
      // Keeps the strengths of the latest scan beside the chosen place, so a test can compare the
      // choice with what the client was shown.
      links_.push_back({linkedIndex_, lastScan_});
      linked_ = true;
      // A new link starts without a channel; the client must open one again.
      channelOpen_ = false;
      event = Event::Linked;
      Bytes body{LinkByte(link), 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(health_ ? kHealthMark : 0x00)};
      return ShortFrame(type, body);
    }
    case kOpenChannel:
      if (!linked_) return {};
      channelOpen_ = true;
      return ShortFrame(type, {0x01});
    case kUnlink:
    case kRestart:
      // Only a link made by the link order goes; a device connected by the test stays.
      if (linked_) event = Event::Unlinked;
      // The reply is sent whether or not a link existed; only the event depends on it.
      linked_ = channelOpen_ = false;
      return ShortFrame(type, {});
    default:
      return {};
  }
}

}  // namespace sim
