#pragma once
#include <cstdint>

// Big-endian fields of the device frames: the one set of readers and writers of every
// pedometer frame family.
namespace gix_wire {

inline int Be16(const unsigned char* b, int at) { return (b[at] << 8) | b[at + 1]; }
inline int Be24(const unsigned char* b, int at) { return (b[at] << 16) | (b[at + 1] << 8) | b[at + 2]; }
inline std::uint32_t Be32(const unsigned char* b, int at) {
  return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}
inline void PutBe16(unsigned char* b, int at, int v) {
  b[at] = static_cast<unsigned char>(v >> 8);
  b[at + 1] = static_cast<unsigned char>(v);
}
inline void PutBe24(unsigned char* b, int at, int v) {
  b[at] = static_cast<unsigned char>(v >> 16);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
  b[at + 2] = static_cast<unsigned char>(v);
}

constexpr unsigned char kDle = 0x10;
constexpr unsigned char kStx = 0x02;
constexpr unsigned char kEtx = 0x03;

}  // namespace gix_wire
