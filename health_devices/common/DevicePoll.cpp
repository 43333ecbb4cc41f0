#include "DevicePoll.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/dev/SerialLine.h"
#include "platform/win/Clock.h"

namespace health {
namespace {
constexpr int kPolls = 20;
}

void PauseMs(int milliseconds) { plat::SleepProgramMs(milliseconds); }

bool OpenDevicePort(CSerialPort& port, CSerialPortHandler* handler, int portNumber) {
  if (port.IsOpen()) port.Close();
  port.AtachHandler(handler);
  if (portNumber >= 1 && port.Open(static_cast<unsigned long>(portNumber), kDeviceBaud)) return true;
  std::printf("Can't open 'COM%d', Please check!\n", portNumber);
  port.Close();
  return false;
}

bool PortGone(CSerialPort& port) { return port.GetInputSize() < 0; }

bool ReceivePoll(CSerialPort& port, ReceiveBuffer buffer, int emptySleepMs, const FrameCheck& check) {
  // A poll's sleep lasts at least a timer tick where the protocols were made: the window
  // is twenty of those, looked at every `emptySleepMs`.
  const plat::PollWindow window(kPolls * std::max(emptySleepMs, plat::dev::kPollTickMs), emptySleepMs);
  while (window.Open()) {
    const int queued = port.GetInputSize();
    if (queued < 0) return false;  // the port is gone: no reply will come
    if (queued == 0) {
      window.Pause();
      continue;
    }
    const int room = buffer.capacity - buffer.fill;
    if (room <= 0) {
      // A reply that does not fit the buffer is no reply of ours.
      std::printf("=========================receive buffer full: %d\n", buffer.fill);
      return false;
    }
    std::vector<unsigned char> chunk(static_cast<std::size_t>(std::min(queued, room)));
    const unsigned long got = port.Read(chunk.data(), static_cast<unsigned long>(chunk.size()), true);
    // A read that gives nothing (a line error was purged) is an empty poll: success
    // needs a checked reply.
    if (got == 0) continue;
    std::copy_n(chunk.data(), got, buffer.data + buffer.fill);
    buffer.fill += static_cast<int>(got);
    if (check(buffer.data, buffer.fill)) {
      std::printf("===Total Received byte: %d ===\n", buffer.fill);
      return true;
    }
  }
  std::printf("=========================dataNumber = %d\n", buffer.idle);
  return false;
}

int TakeQueued(CSerialPort& port, unsigned char* data, int capacity, int& fill) {
  const int queued = port.GetInputSize();
  const int room = capacity - fill;
  if (queued <= 0 || room <= 0) return 0;
  const unsigned long got = port.Read(data + fill, static_cast<unsigned long>(std::min(queued, room)), true);
  fill += static_cast<int>(got);
  return static_cast<int>(got);
}

QuietEnd UntilQuiet(const std::function<bool()>& more, int quietMs, int limitMs) {
  const std::uint64_t end = plat::ProgramMilliseconds() + static_cast<std::uint64_t>(std::max(limitMs, 0));
  for (;;) {
    PauseMs(quietMs);
    if (!more()) return QuietEnd::Quiet;
    if (plat::ProgramMilliseconds() >= end) return QuietEnd::TimedOut;
  }
}

QuietEnd ReadUntilQuiet(CSerialPort& port, unsigned char* data, int capacity, int& fill, int quietMs, int limitMs) {
  const QuietEnd end =
      UntilQuiet([&] { return TakeQueued(port, data, capacity, fill) > 0; }, quietMs, limitMs);
  return end == QuietEnd::Quiet && port.GetInputSize() > 0 ? QuietEnd::Full : end;
}

bool AwaitWithRetries(const std::function<bool()>& poll, int runs, int pauseMs) {
  for (int run = 0; run < runs; ++run) {
    if (run > 0) PauseMs(pauseMs);
    if (poll()) return true;
  }
  PauseMs(pauseMs);
  return false;
}

}  // namespace health
