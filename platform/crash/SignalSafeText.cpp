/*
 * Builds text in a fixed buffer without allocating, so that a signal handler can format and write
 * it; every number passes through Add, which keeps the bound.
 */
#include "platform/crash/SignalSafeText.h"

#include <unistd.h>

#include <cerrno>

namespace plat::crash {

SignalSafeText& SignalSafeText::Add(const char* text) {
  // Text that does not fit is cut silently, with one byte kept for the terminator; null adds
  // nothing.
  for (; text && *text && size_ + 1 < sizeof buffer_; ++text) buffer_[size_++] = *text;
  buffer_[size_] = '\0';
  return *this;
}

SignalSafeText& SignalSafeText::AddDigits(unsigned long long value, unsigned base, int width) {
  char digits[32];
  int n = 0;
  // Digits come lowest first and are reversed below: 7 at width 3 gives "700", then "007".
  do {
    digits[n++] = "0123456789abcdef"[value % base];
    value /= base;
  } while (value != 0 && n < static_cast<int>(sizeof digits));
  while (n < width && n < static_cast<int>(sizeof digits)) digits[n++] = '0';
  char text[sizeof digits + 1];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  text[n] = '\0';
  return Add(text);
}

SignalSafeText& SignalSafeText::AddDecimal(long long value) {
  if (value < 0) Add("-");
  // Negating as unsigned avoids overflow for the lowest long long.
  unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  return AddDigits(magnitude, 10, 1);
}

SignalSafeText& SignalSafeText::AddPadded(unsigned long long value, int width) { return AddDigits(value, 10, width); }

SignalSafeText& SignalSafeText::AddHex(unsigned long long value) { return Add("0x").AddDigits(value, 16, 16); }

bool SignalSafeText::WriteTo(int fd) const {
  for (std::size_t done = 0; done < size_;) {
    ssize_t n = write(fd, buffer_ + done, size_ - done);
    // An interrupted write is retried; a partial one resumes at done.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace plat::crash
