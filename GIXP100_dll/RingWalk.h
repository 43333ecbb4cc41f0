#pragma once
#include <atomic>
#include <vector>

// The pedometers keep their records in rings of numbered packets (hours, days, prescription
// days), and every download route asks for them one packet at a time in the same walk: from
// the start packet for at most planned + margin + 1 requests, after packet ring - 1 comes 0,
// and once anything has been stored a packet number asked for a second time ends the walk
// (the ring has been gone round). What a request sends, waits for and parses is the route's.

// What one request of a walk came to.
enum class PacketResult {
  kPassed,  // nothing stored (an empty slot, a reply the parser refused)
  kStored,  // a record stored
  kLast,    // a record stored, and the read wants no more: the walk ends here
  kFailed,  // no usable reply: the walk ends at once, and the route's failure follows
};

struct RingWalk {
  int start;      // the caller's start packet; requests and progress count from it
  int ring;       // packet numbers 0 .. ring - 1
  int span;       // planned + margin
  std::atomic<int>* progress;  // percent of the walk before each request and 100 at its end; may be null
};

// Percent of the walk after `done` of `span` requests. A walk planned for nothing at all
// (the device clock behind the last upload) shows as done.
inline int WalkPercent(long long done, int span) { return span > 0 ? static_cast<int>(done * 100 / span) : 100; }

// Walks the ring from `packet`, which must lie in the ring, calling `request(packet)` for
// each packet asked for; `packet` steps on after each request (it is the route's member that
// the replies and traces name). False when a request failed; true when the walk ended by
// itself, the progress then at 100.
template <class Request>
bool WalkRing(const RingWalk& walk, int& packet, Request&& request) {
  std::vector<bool> asked(static_cast<std::size_t>(walk.ring), false);
  bool stored = false;
  for (long long i = walk.start; i <= static_cast<long long>(walk.start) + walk.span; ++i) {
    if (walk.progress) *walk.progress = WalkPercent(i - walk.start, walk.span);
    if (stored && asked[packet]) break;
    asked[packet] = true;
    const PacketResult result = request(packet);
    if (result == PacketResult::kFailed) return false;
    if (result == PacketResult::kLast) break;
    stored = stored || result == PacketResult::kStored;
    packet = packet + 1 < walk.ring ? packet + 1 : 0;
  }
  if (walk.progress) *walk.progress = 100;
  return true;
}
