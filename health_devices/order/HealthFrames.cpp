#include "HealthFrames.h"

#include <cstdio>

namespace health {

unsigned char ByteSum(const unsigned char* bytes, std::size_t count) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
  return static_cast<unsigned char>(sum);
}

Frame SumFrame(unsigned char type, const Frame& payload) {
  Frame frame = {0x10, type, static_cast<unsigned char>(payload.size()), ByteSum(payload.data(), payload.size())};
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

int ExpectedReplyLength(int order) {
  struct Expected {
    int order, length;
  };
  static constexpr Expected kTable[] = {
      {1, 13}, {2, 5}, {3, 0}, {4, 0},  {10, 3}, {11, 3}, {12, 4},    {13, 0},    {14, 3},
      {15, 0}, {20, 8}, {21, 0}, {27, 0}, {28, 16}, {29, 4}, {0x80, -1}, {0x81, -1}, {0x90, -1},
  };
  for (const Expected& e : kTable)
    if (e.order == order) return e.length;
  return 0;
}

namespace {
bool ThreeNumbers(const char* text, const char* format, int& a, int& b, int& c) {
  return text && std::sscanf(text, format, &a, &b, &c) == 3;
}
unsigned char Byte(int value) { return static_cast<unsigned char>(value); }
}  // namespace

bool SetTimeOrder(const char* time, Frame& frame) {
  int h = 0, m = 0, s = 0;
  if (!ThreeNumbers(time, "%d:%d:%d", h, m, s)) return false;
  frame = SumFrame(13, {Byte(h), Byte(m), Byte(s), 8});
  return true;
}

bool SetDateOrder(const char* date, Frame& frame) {
  int y = 0, m = 0, d = 0;
  if (!ThreeNumbers(date, "%d/%d/%d", y, m, d)) return false;
  frame = SumFrame(15, {Byte(y % 100), Byte(m), Byte(d)});
  return true;
}

Frame SetUserOrder(int user, int sex, int age, int height) {
  return SumFrame(27, {Byte(user), Byte(sex), Byte(age), Byte(height)});
}

Frame CustomDataOrder(bool flag) {
  Frame payload(16, 0);
  if (flag) payload[0] = 1;
  return SumFrame(21, payload);
}

Frame Tunnel(const Frame& order) {
  Frame frame = {0x10, 0x84, static_cast<unsigned char>(order.size() + 1), ByteSum(order.data(), order.size()), 0x00};
  frame.insert(frame.end(), order.begin(), order.end());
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
      return {0x10, 0x83, 0x03, Byte(parameter + 1), p, 0x01, 0x00};
    default:
      return {};
  }
}

}  // namespace health
