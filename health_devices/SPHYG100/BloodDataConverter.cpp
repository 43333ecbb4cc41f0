#include "BloodDataConverter.h"

#include <cstring>

#include "HealthLog.h"

namespace {

bool IsAnsweredCommand(int command) {
  static constexpr int kCommands[] = {4, 6, 7, 19, 23, 24, 25, 33, 37, 97, 128};
  for (int c : kCommands)
    if (c == command) return true;
  return false;
}

void LogLeadingBytes(const unsigned char* buf, int len) {
  HealthLogf("bufSize= %d", len);
  for (int i = 0; i < len; ++i) HealthLogf(" %d", buf[i]);
}

}  // namespace

bool BloodDataConverter::CheckReceivedData(unsigned char* buf, int len, int) {
  if (!buf || len <= 7) return false;
  if (buf[0] != 0x10) {
    LogLeadingBytes(buf, len);
    if (buf[1] == 0x10) {
      std::memmove(buf, buf + 1, static_cast<std::size_t>(len - 1));
      --len;
    }
    HealthLogf("bufSize= %d", len);
  }
  if (buf[len - 1] != 0x03 && buf[len - 2] != 0x10) return false;
  // The payload counted de-stuffed (10 10 is one byte); the buffer keeps its bytes, so a
  // reply still arriving is checked again from the same bytes.
  int left = 0;
  for (int i = 4; i <= len - 4; ++i, ++left)
    if (buf[i] == 0x10 && i < len - 4) ++i;
  if (left == 2) return true;
  return IsAnsweredCommand(buf[2]);
}
