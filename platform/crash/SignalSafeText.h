#pragma once
// A text built in a fixed buffer with no allocation, no locale and no stdio, for use
// inside a signal handler. What does not fit is dropped.
#include <cstddef>

namespace plat::crash {

class SignalSafeText {
 public:
  SignalSafeText& Add(const char* text);
  SignalSafeText& AddDecimal(long long value);
  // Zero-padded to `width` digits.
  SignalSafeText& AddPadded(unsigned long long value, int width);
  // "0x" and 16 hex digits.
  SignalSafeText& AddHex(unsigned long long value);

  const char* c_str() const { return buffer_; }
  std::size_t size() const { return size_; }
  // Writes it all to the descriptor (retrying short writes); false on an error.
  bool WriteTo(int fd) const;

 private:
  SignalSafeText& AddDigits(unsigned long long value, unsigned base, int width);

  char buffer_[8192] = {};
  std::size_t size_ = 0;
};

}  // namespace plat::crash
