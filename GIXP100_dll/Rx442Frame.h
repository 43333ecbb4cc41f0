#pragma once
#include <cstring>

// The RX442 frame: 0x10, command, payload length n, low byte of the payload sum, payload.
// Writes n + 4 bytes to out and returns that length.
inline int WriteRx442Frame(int command, const unsigned char* payload, int n, unsigned char* out) {
  unsigned sum = 0;
  for (int i = 0; i < n; ++i) sum += payload[i];
  out[0] = 0x10;
  out[1] = static_cast<unsigned char>(command);
  out[2] = static_cast<unsigned char>(n);
  out[3] = static_cast<unsigned char>(sum);
  if (n > 0) std::memcpy(out + 4, payload, n);
  return n + 4;
}
