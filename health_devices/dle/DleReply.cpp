#include "DleReply.h"

#include <cstring>

namespace health::dle {
namespace {
constexpr unsigned char kDle = 0x10;
constexpr int kHeader = 2;   // 10 02
constexpr int kTrailer = 3;  // chk 10 03
}  // namespace

int FrameStart(const unsigned char* buf, int len) {
  return (len >= 2 && buf[0] != kDle && buf[1] == kDle) ? 1 : 0;
}

bool Ended(const unsigned char* buf, int len) {
  if (len < kHeader + kTrailer) return false;
  if (buf[len - 1] != 0x03 || buf[len - 2] != kDle) return false;
  const int end = len - kTrailer;
  for (int i = kHeader; i < end; ++i)
    // A pair that runs into the check byte is whole only as a doubled check byte 0x10
    // (the pedometers, which the monitor library identifies too, double theirs).
    if (buf[i] == kDle && ++i >= end) return i == end && buf[end] == kDle;
  return true;
}

int DestuffedSize(const unsigned char* buf, int from, int to) {
  int size = 0;
  for (int i = from; i < to; ++i, ++size)
    if (buf[i] == kDle && i + 1 < to) ++i;
  return size;
}

int Compact(unsigned char* buf, int len) {
  if (len < kHeader + kTrailer) return len;
  const int end = len - kTrailer;
  int out = kHeader;
  for (int i = kHeader; i < end; ++i) {
    if (buf[i] == kDle && i + 1 < end) ++i;
    buf[out++] = buf[i];
  }
  std::memmove(buf + out, buf + end, kTrailer);
  return out + kTrailer;
}

int DropStrayByte(unsigned char* buf, int len) {
  if (FrameStart(buf, len) == 0) return len;
  std::memmove(buf, buf + 1, static_cast<std::size_t>(len - 1));
  return len - 1;
}

void DestuffedBytes(const unsigned char* buf, int len, std::vector<int>& out) {
  out.clear();
  const int end = len - kTrailer;
  for (int i = 0; i < end; ++i) {
    if (i >= kHeader && buf[i] == kDle && i + 1 < end && buf[i + 1] == kDle) ++i;
    out.push_back(buf[i]);
  }
}

bool CheckByteMatches(const std::vector<int>& destuffed, const unsigned char* buf, int len) {
  if (len < kHeader + kTrailer) return false;
  unsigned sum = 0;
  for (std::size_t i = kHeader; i < destuffed.size(); ++i) sum += static_cast<unsigned>(destuffed[i]);
  return (sum & 0xFF) == buf[len - kTrailer];
}

}  // namespace health::dle
