/*
 * Builds the frames for a USB Bluetooth adapter and takes apart what it sends back. Tunnel wraps
 * an order for the linked device, RelayState judges the answer by its first frame, and JoinRelayed
 * strips the adapter heads to leave the device's own bytes. No state is kept between calls.
 */
#include "AdapterFrames.h"

#include <algorithm>

namespace health {
namespace {

unsigned char Byte(int value) { return static_cast<unsigned char>(value); }

bool IsAdapterType(unsigned char type) {
  return type == 1 || type == 10 || (type >= 128 && type <= 131) || type == 133 || type == 143;
}

}  // namespace

unsigned char ByteSum(const unsigned char* bytes, std::size_t count) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
  return static_cast<unsigned char>(sum);
}

// The length field is one byte, so the payload must not exceed 255 bytes.
Frame SumFrame(unsigned char type, const Frame& payload) {
  Frame frame(4 + payload.size());
  frame[0] = 0x10;
  frame[1] = type;
  frame[2] = static_cast<unsigned char>(payload.size());
  frame[3] = ByteSum(payload.data(), payload.size());
  std::copy(payload.begin(), payload.end(), frame.begin() + 4);
  return frame;
}

Frame Tunnel(const Frame& order) {
  Frame frame(5 + order.size());
  frame[0] = 0x10;
  frame[1] = 0x84;
  // The length counts the zero at frame[4], which limits an order to 254 bytes; the check byte is
  // the same with or without it. Order 10 80 02 00 00 00 gets length 7 and check 0x92.
  frame[2] = static_cast<unsigned char>(order.size() + 1);
  frame[3] = ByteSum(order.data(), order.size());
  std::copy(order.begin(), order.end(), frame.begin() + 5);
  return frame;
}

Frame AdapterFrame(int type, int parameter) {
  const unsigned char p = Byte(parameter);
  switch (type) {
    case 1:
    case 10:
    case 128:
    case 143:
      return SumFrame(Byte(type), {});
    case 129:
    case 130:
      return SumFrame(Byte(type), {p});
    case 131:
      // The check byte is the sum of p, 1 and 0, hence parameter + 1.
      return {0x10, 0x83, 0x03, Byte(parameter + 1), p, 0x01, 0x00};
    default:
      return {};
  }
}

bool IsLinkGoneNotice(const unsigned char* buf, int len) {
  return buf && len >= 4 && buf[0] == 0x10 && buf[1] == 0x84 && buf[2] == 0x00 && buf[3] == 0x03;
}

bool IsAdapterAnswer(const unsigned char* buf, int len, bool* notified) {
  if (IsLinkGoneNotice(buf, len)) {
    if (notified) *notified = true;
    return false;
  }
  if (!buf || len < 4 || buf[0] != 0x10 || !IsAdapterType(buf[1])) return false;
  const int n = buf[2];
  if (n == 0) return buf[3] == 0;
  return len >= 4 + n && ByteSum(buf + 4, static_cast<std::size_t>(n)) == buf[3];
}

int RelayState(const unsigned char* buf, int len, bool (*relayed)(unsigned char order)) {
  if (len < 2) return 0;
  const unsigned char type = buf[1];
  if (type == 0x82 || type == 0x83 || type == 0x84) return 2;
  // Device bytes start at offset 5, so buf[6] is the second of them, the type byte of the device's
  // own frame.
  return type == 0x85 && len > 6 && relayed(buf[6]) ? 1 : 0;
}

bool JoinRelayed(const unsigned char* buf, int len, Frame& joined) {
  joined.clear();
  for (int p = 0; p + 5 <= len;) {
    const int n = buf[p + 2];
    // Refusing n == 0 keeps `end` from falling before the first device byte. On false, `joined`
    // still holds the bytes of the frames before.
    if (buf[p] != 0x10 || buf[p + 4] != 0 || n == 0) return false;
    // A last frame cut short still gives the bytes that arrived. A full one with n = 21 adds 20
    // device bytes and moves p by 25.
    const int end = std::min(len, p + 4 + n);
    joined.insert(joined.end(), buf + p + 5, buf + end);
    p += n + 4;
  }
  return true;
}

}  // namespace health
