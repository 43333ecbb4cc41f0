#pragma once
// A text field of a device or service record as a string: up to its terminator, and
// never past the field when a device left it unterminated.
#include <cstring>
#include <string>

template <std::size_t N>
std::string RecordText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}
