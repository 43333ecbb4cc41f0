#pragma once
#include <cstdint>

#include "BPort.h"
#include "tests/support/Eventually.h"

// Holds a port's reader and writer paused, as a busy machine that does not give them the
// processor would: true once each one asked for has reached its paused cycle, where it
// moves nothing. Send wakes the writer again: to keep it held, queue with WriteRing.
inline bool HoldPortThreads(CBPort& port, bool reader, bool writer) {
  if (reader) port.SetReaderPaused(true);
  if (writer) port.SetWriterPaused(true);
  const auto held =
      static_cast<std::uint16_t>((reader ? CBPort::kReaderPaused : 0) | (writer ? CBPort::kWriterPaused : 0));
  return testing_support::Eventually([&] { return (port.Status() & held) == held; });
}
