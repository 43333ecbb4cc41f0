#include "Base64.h"

#include <array>
#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kFill = '=';

// Character to value; characters outside the alphabet are 0, which is exactly what the
// lenient decoder wants and what the strict one never looks up.
constexpr std::array<std::uint8_t, 256> MakeValues() {
  std::array<std::uint8_t, 256> values{};
  for (std::uint8_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = i;
  return values;
}
constexpr std::array<std::uint8_t, 256> kValues = MakeValues();

std::uint32_t Value(char c) { return kValues[static_cast<unsigned char>(c)]; }

// Emits the first `bytes` (1 to 3) bytes of the 24-bit group made of `chars`.
void EmitGroup(const char* chars, int bytes, std::string& out) {
  const std::uint32_t group = Value(chars[0]) << 18 | Value(chars[1]) << 12 |
                              (bytes > 1 ? Value(chars[2]) << 6 : 0) | (bytes > 2 ? Value(chars[3]) : 0);
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((group >> (16 - 8 * i)) & 0xFF));
}

}  // namespace

bool IsBase64Char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

std::string Base64Encode(const char* data, int length) {
  std::string out;
  if (data == nullptr || length <= 0) return out;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  out.reserve((static_cast<std::size_t>(length) + 2) / 3 * 4);
  for (int i = 0; i < length; i += 3) {
    const int taken = length - i < 3 ? length - i : 3;
    const std::uint32_t group = bytes[i] << 16 | (taken > 1 ? bytes[i + 1] << 8 : 0) | (taken > 2 ? bytes[i + 2] : 0);
    for (int k = 0; k < 4; ++k) out.push_back(k <= taken ? kAlphabet[(group >> (18 - 6 * k)) & 63] : kFill);
  }
  return out;
}

std::string Base64Decode(const std::string& text) {
  std::string out;
  std::size_t end = 0;
  while (end < text.size() && text[end] != kFill && IsBase64Char(static_cast<unsigned char>(text[end]))) ++end;
  std::size_t pos = 0;
  for (; pos + 4 <= end; pos += 4) EmitGroup(text.data() + pos, 3, out);
  // Two or three leftover characters carry one or two bytes; one carries none.
  if (end - pos >= 2) EmitGroup(text.data() + pos, static_cast<int>(end - pos) - 1, out);
  return out;
}

std::string Base64DecodeCounted(const char* text, int length, int& count) {
  std::string out;
  if (text == nullptr || length <= 0) return out;
  int pos = 0;
  while (pos < length) {
    if (text[pos] == '\r' || text[pos] == '\n') {
      ++pos;
      continue;
    }
    // A short last group is read like a filled one: what is missing counts as "=".
    char group[4] = {kFill, kFill, kFill, kFill};
    const int available = length - pos < 4 ? length - pos : 4;
    for (int i = 0; i < available; ++i) group[i] = text[pos + i];
    if (available >= 2) {
      const int bytes = group[2] == kFill ? 1 : group[3] == kFill ? 2 : 3;
      EmitGroup(group, bytes, out);
      count += bytes;
    }
    pos += 4;
  }
  return out;
}
