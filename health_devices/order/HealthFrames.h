#pragma once

#include "AdapterFrames.h"

// The HID orders of the health devices' order protocol: SumFrame (AdapterFrames.h) with
// the order as its type; through the Bluetooth adapter they travel in a Tunnel.
namespace health {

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

}  // namespace health
