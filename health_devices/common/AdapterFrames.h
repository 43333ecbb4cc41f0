#pragma once
#include <cstddef>
#include <vector>

// The maker's USB Bluetooth adapter as all three health libraries speak to it: its frame
// (10, type, payload length n, check byte = the payload's sum, n payload bytes), the tunnel
// that carries a device order to the linked device, the check of the adapter's answers and
// the join of the device bytes it relays.
namespace health {

using Frame = std::vector<unsigned char>;

// Sum of `count` bytes modulo 256.
unsigned char ByteSum(const unsigned char* bytes, std::size_t count);

// 10 type n chk payload: the adapter's frame, and the device orders of the HID protocol.
Frame SumFrame(unsigned char type, const Frame& payload);

// A device order through the adapter: 10 84 (n + 1) chk 00 and the n order bytes, chk the
// sum of the order bytes.
Frame Tunnel(const Frame& order);

// Frames the adapter itself takes (types 1, 10, 128 to 131, 143); empty for another type.
Frame AdapterFrame(int type, int parameter);

// The adapter's notice that the link to the device is gone: 10 84 00 03.
bool IsLinkGoneNotice(const unsigned char* buf, int len);

// The buffer holds one whole answer of the adapter itself (types 1, 10, 128 to 131, 133,
// 143) whose check byte adds up (or whose length and check byte are both 0). The link-gone
// notice is no answer; it sets *notified when a flag is given.
bool IsAdapterAnswer(const unsigned char* buf, int len, bool* notified = nullptr);

// What a device order through the adapter got back, by the first frame: 2 the adapter
// answered instead (type 0x82, 0x83 or 0x84), 1 the device answered (type 0x85 relaying one
// of the orders `relayed` accepts), 0 nothing usable.
int RelayState(const unsigned char* buf, int len, bool (*relayed)(unsigned char order));

// Joins the device bytes of the relayed frames (10 85 n chk 00 and n - 1 device bytes
// each, back to back); false when a frame is not a relayed one.
bool JoinRelayed(const unsigned char* buf, int len, Frame& joined);

}  // namespace health
