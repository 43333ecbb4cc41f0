/*
 * Turns spaced hex text into bytes and bytes back into upper-case text with one space between, so
 * frames can be written and compared as text.
 */
#pragma once
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

// "10 02 20 01" -> bytes; fixtures read like the protocol notes they come from.
inline std::vector<unsigned char> Hex(const std::string& text) {
  std::vector<unsigned char> out;
  std::istringstream in(text);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<unsigned char>(std::strtoul(byte.c_str(), nullptr, 16)));
  return out;
}

inline std::string HexText(const unsigned char* b, int n) {
  std::string out;
  // A space, two digits and the terminator.
  char piece[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(piece, sizeof piece, i ? " %02X" : "%02X", b[i]);
    out += piece;
  }
  return out;
}
