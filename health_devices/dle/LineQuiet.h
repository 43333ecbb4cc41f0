#pragma once
#include "SerialPort.h"

namespace health {

// True when nothing more arrives on `port` within `ms` program milliseconds. A long
// reply can look whole where the line's queue was cut (the tty reports about 4 KiB at a
// time): a reply is taken only once the device has stopped sending.
bool LineQuiet(CSerialPort& port, int ms);

constexpr int kReplyQuietMs = 20;

}  // namespace health
