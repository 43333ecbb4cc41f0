/*
 * Two converters between hex text and bytes. Hex takes either case and skips whatever is not a hex
 * digit; HexText writes upper-case pairs with single spaces, which Hex reads back to the same
 * bytes.
 */
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// "10 02 18" <-> bytes, for fixtures that read like the frames they stand for.
inline std::vector<std::uint8_t> Hex(const std::string& text) {
  std::vector<std::uint8_t> out;
  unsigned value = 0;
  int digits = 0;
  for (char c : text) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (v < 0) continue;
    value = value * 16 + static_cast<unsigned>(v);
    // Pairs form across skipped characters, so "1 0" gives 0x10; an odd digit left at the end is
    // dropped.
    if (++digits == 2) {
      out.push_back(static_cast<std::uint8_t>(value));
      value = 0;
      digits = 0;
    }
  }
  return out;
}

inline std::string HexText(const std::uint8_t* bytes, std::size_t n) {
  std::string out;
  char one[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(one, sizeof one, i ? " %02X" : "%02X", bytes[i]);
    out += one;
  }
  return out;
}
inline std::string HexText(const std::vector<std::uint8_t>& bytes) { return HexText(bytes.data(), bytes.size()); }
