#include "ZolviHidGixPulicOrder.h"

#include <algorithm>
#include <cstdio>

#include "DataConverter.h"
#include "SerialPort.h"
#include "platform/dev/SerialLine.h"
#include "platform/win/Clock.h"

bool CZolviFrameChecker::Check(unsigned char* buffer, int length, int packet) const {
  return DataConverter::CheckReceivedData(buffer, length, packet);
}

bool CZolviHidGixPulicOrder::onDataArrival() {
  return GatherReply([](unsigned char* buffer, int length, int packet) {
    return CZolviFrameChecker{}.Check(buffer, length, packet);
  });
}

bool CZolviHidGixPulicOrder::GatherReply(bool (*check)(unsigned char* buffer, int length, int packet)) {
  constexpr int kPolls = 20;
  constexpr int kLookMs = 1;
  // Twenty ticks of time for the reply, however late each pause ends; the queue is looked
  // at every millisecond meanwhile, so a reply is taken as soon as it is in.
  const plat::PollWindow window(kPolls * plat::dev::kPollTickMs, kLookMs);
  m_port->GetInputSize();
  while (window.Open()) {
    const int queued = m_port->GetInputSize();
    if (queued <= 0) {
      window.Pause();
      continue;
    }
    const int space = kReadBufferSize - m_readLength;
    const int take = std::min(queued, space);
    unsigned long got = take > 0 ? m_port->Read(m_readBuffer + m_readLength, static_cast<unsigned long>(take), true) : 0;
    m_readLength += static_cast<int>(got);
    if (queued > space) {
      // A reply cannot be this long: drop what does not fit and keep polling.
      unsigned char scratch[512];
      for (int left = queued - take; left > 0;) {
        unsigned long n = m_port->Read(scratch, static_cast<unsigned long>(std::min<int>(left, sizeof scratch)), true);
        if (n == 0) break;
        left -= static_cast<int>(n);
      }
      continue;
    }
    if (got > 0 && check(m_readBuffer, m_readLength, m_packetIndex)) {
      std::printf("===Total Received byte: %d ===\n", m_readLength);
      return true;
    }
  }
  std::printf("=========================dataNumber = %d\n", m_packetIndex);
  return false;
}
