/*
 * Decides when a record reply is complete, by its frame end followed by a pause in which nothing
 * arrives.
 */
#include "LineQuiet.h"

#include "DleReply.h"
#include "HealthLog.h"
#include "platform/win/Clock.h"

namespace health {

bool LineQuiet(CSerialPort& port, int ms) {
  plat::SleepProgramMs(ms);
  // A negative size, which PortGone treats as a lost port, counts as quiet too.
  return port.GetInputSize() <= 0;
}

bool RecordReplyWhole(CSerialPort& port, bool ended, const std::vector<int>& destuffed, const unsigned char* buf,
                      int len) {
  // The end test comes first, so an unfinished reply returns without spending the pause.
  if (!ended || !LineQuiet(port, kReplyQuietMs)) return false;
  if (!dle::CheckByteMatches(destuffed, buf, len)) {
    unsigned sum = 0;
    for (std::size_t i = 2; i < destuffed.size(); ++i) sum += static_cast<unsigned>(destuffed[i]);
    HealthLogf("record reply of %d bytes: check byte %02X, the bytes add up to %02X", len, buf[len - 3], sum & 0xFF);
  }
  return true;
}

}  // namespace health
