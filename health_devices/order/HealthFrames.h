#pragma once
#include <cstddef>
#include <vector>

// Frames of the health devices' order protocol, both on HID and through the Bluetooth
// adapter: 10, type, payload length n, check byte (sum of the payload), n payload bytes.
namespace health {

using Frame = std::vector<unsigned char>;

// 10 type n chk payload.
Frame SumFrame(unsigned char type, const Frame& payload);

// Payload length that the reply to a HID order carries; -1 when any length passes.
int ExpectedReplyLength(int order);

// Order 13 from "%d:%d:%d" (HH MM SS 08) and order 15 from "%d/%d/%d" (YY MM DD, the year
// modulo 100). False for a null text or one that does not read as three numbers.
bool SetTimeOrder(const char* time, Frame& frame);
bool SetDateOrder(const char* date, Frame& frame);
// Order 27: user, sex, age, height, one byte each.
Frame SetUserOrder(int user, int sex, int age, int height);
// Order 21: 16 payload bytes, the first 1 when the flag is set.
Frame CustomDataOrder(bool flag);

// A device order through the adapter: 10 84 (n + 1) chk 00 and the n order bytes, chk the
// sum of the order bytes.
Frame Tunnel(const Frame& order);

// Frames the adapter itself takes (types 1, 10, 128 to 131, 143); empty for another type.
Frame AdapterFrame(int type, int parameter);

// Sum of `count` bytes modulo 256.
unsigned char ByteSum(const unsigned char* bytes, std::size_t count);

}  // namespace health
