#pragma once
#include <vector>

#include "SerialPort.h"

namespace health {

// True when nothing more arrives on `port` within `ms` program milliseconds. A long
// reply can look whole where the line's queue was cut (the tty reports about 4 KiB at a
// time): a reply is taken only once the device has stopped sending.
bool LineQuiet(CSerialPort& port, int ms);

constexpr int kReplyQuietMs = 20;

// A record reply that ends like a frame (`ended`) is whole once the line has been quiet
// kReplyQuietMs. Its check byte is not required to add up (long replies of real devices
// may not); one that differs from the sum of `destuffed` (DestuffedBytes of the reply) is
// logged.
bool RecordReplyWhole(CSerialPort& port, bool ended, const std::vector<int>& destuffed, const unsigned char* buf,
                      int len);

}  // namespace health
