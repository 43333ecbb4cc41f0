#include "LineQuiet.h"

#include "platform/win/Clock.h"

namespace health {

bool LineQuiet(CSerialPort& port, int ms) {
  plat::SleepProgramMs(ms);
  return port.GetInputSize() <= 0;
}

}  // namespace health
