/*
 * Builds the payloads of the orders that carry data and looks up how long the reply to an order
 * has to be. The setters parse or pack their arguments into single bytes and let SumFrame add the
 * framing; a text that does not parse leaves the caller's frame untouched.
 */
#include "HealthFrames.h"

#include <cstdio>

namespace health {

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
  // An order that is not in the table counts as one whose reply has no payload.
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
  // "2024/3/9" gives the bytes 24, 3, 9.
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

}  // namespace health
