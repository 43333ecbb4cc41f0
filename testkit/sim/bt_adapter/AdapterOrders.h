#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "BtDevice.h"

namespace sim {

// The adapter's own orders, which it answers itself rather than relaying to a device:
// its identity ("VK50", asked on every serial port the client finds), its version, the
// scan for devices in reach, linking one, opening the data path to it, unlinking and
// restarting. Orders are 10 T n s payload; answers the same with T as sent and s the
// payload's sum.
class AdapterOrders {
 public:
  struct InReach {
    std::string name;
    int strength;  // smaller is stronger
    // Scan by scan, over and over, as a device's signal wavers; empty: `strength` always.
    std::vector<int> strengths{};
  };
  enum class Event { None, Linked, Unlinked };
  // A link order taken: the device it named by its place in the scan, and the strengths
  // the scan before it reported, place by place (empty: no scan yet).
  struct Link {
    int index;
    std::vector<int> strengths;
  };

  // The devices a scan reports; none: the adapter links nothing.
  void SetInReach(std::vector<InReach> devices);
  // "1.0.07": six characters, digits at 1, 3, 5 and 6.
  void SetVersion(const std::string& version);
  // The linked device is a health device: the link answer ends with 0x26.
  void SetHealthDevice(bool health);

  // Takes one order from the front of `pending` when it is one of the adapter's: the
  // bytes it took (0 while incomplete, -1 when the front is no adapter order), what to
  // send back (maybe nothing) and what changed of the link.
  int Take(const Bytes& pending, int link, Bytes& answer, Event& event);

  bool Linked() const;
  // The place in the scan of the device linked now; -1: none.
  int LinkedIndex() const;
  // Every link order the adapter answered, in order.
  std::vector<Link> Links() const;
  bool AnyInReach() const;
  bool ChannelOpen() const;
  // The order types received, in order (0x12 identity, 0x0A version, 0x80 scan ...).
  std::vector<int> Received() const;

 private:
  Bytes Answer(int type, const Bytes& order, int link, Event& event);

  mutable std::mutex lock_;
  std::vector<InReach> inReach_;
  std::string version_ = "1.0.07";
  bool health_ = false;
  bool linked_ = false;
  bool channelOpen_ = false;
  int scans_ = 0;  // scans answered
  std::vector<int> lastScan_;  // the strengths the last scan reported
  int linkedIndex_ = -1;
  std::vector<Link> links_;
  std::vector<int> received_;
};

}  // namespace sim
