#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "DataConverter.h"
#include "GixLog.h"
#include "WireBytes.h"

using namespace gix_wire;

namespace {

// The frame looks finished: it ends in 03 (or its last-but-one byte is a DLE) and holds
// at least the bytes its length byte announces.
bool LooksComplete(const unsigned char* buf, int len) {
  return (buf[len - 1] == kEtx || buf[len - 2] == kDle) && len >= buf[3] + 7;
}

// De-stuffs the payload in place, from byte 4 up to the byte before the checksum;
// returns the payload bytes that result.
int DestuffPayload(unsigned char* buf, int len) {
  const int end = len - 3;
  int out = 4;
  for (int in = 4; in < end; ++in) {
    buf[out++] = buf[in];
    if (buf[in] == kDle && in + 1 < end && buf[in + 1] == kDle) ++in;
  }
  return out - 4;
}

bool IsAcceptedReply(int cmd) {
  switch (cmd) {
    case 0x12: case 0x13: case 0x20: case 0x21: case 0x24: case 0x25: case 0x27: case 0x29:
    case 0x70: case 0x71:
      return true;
    default:
      return (cmd >= 0x30 && cmd <= 0x47) || (cmd >= 0x50 && cmd <= 0x55);
  }
}

bool IsVerifiedReply(int cmd) {
  switch (cmd) {
    case 0x12: case 0x13: case 0x20: case 0x21: case 0x24: case 0x25: case 0x40: case 0x41:
    case 0x70: case 0x71:
      return true;
    default:
      return (cmd >= 0x30 && cmd <= 0x33) || (cmd >= 0x50 && cmd <= 0x53);
  }
}

// Day and hour replies must echo the packet that was asked for.
bool EchoesPacket(const unsigned char* buf, int packet) {
  const int cmd = buf[2];
  if (cmd != 0x51 && cmd != 0x53) return true;
  return Be16(buf, 5) == packet;
}

void LogReceived(const unsigned char* buf, int len) {
  GixLogf("bufSize= %d", len);
  for (int i = 0; i < len; ++i) GixLogf(" %d", buf[i]);
}

}  // namespace

bool DataConverter::CheckReceivedData(unsigned char* buf, int len, int packet) {
  if (!buf || len <= 7) return false;
  if (buf[0] != kDle) {
    LogReceived(buf, len);
    if (buf[1] == kDle) {
      // One stray byte before the frame: drop it.
      std::memmove(buf, buf + 1, len - 1);
      const int shifted = len - 1;
      len = buf[2] == 0x3F ? std::min(9, len) : shifted;
      GixLogf("bufSize= %d", len);
      if (len <= 7) return false;
    }
  }
  if (!LooksComplete(buf, len)) return false;
  if (DestuffPayload(buf, len) == 2) return true;
  return IsAcceptedReply(buf[2]) && EchoesPacket(buf, packet);
}

bool DataConverter::VerifyReceivedData(unsigned char* buf, int len, int packet) {
  if (!buf || len <= 7 || !LooksComplete(buf, len)) return false;
  // Command, length and de-stuffed payload, for the checksum.
  // A stuffed checksum (10 10) must not count as payload: stop after L payload bytes.
  unsigned char work[100] = {};
  const int wanted = std::min<int>(sizeof work, 2 + buf[3]);
  int used = 0;
  for (int in = 2; in < len - 3 && used < wanted; ++in) {
    work[used++] = buf[in];
    if (in >= 4 && buf[in] == kDle && in + 1 < len - 3 && buf[in + 1] == kDle) ++in;
  }
  DestuffPayload(buf, len);
  if (!IsVerifiedReply(buf[2])) return false;
  unsigned sum = 0;
  for (int i = 0; i < 28; ++i) sum += work[i];
  const unsigned char checksum = static_cast<unsigned char>(sum);
  if (checksum != 0 && checksum != buf[len - 3]) return false;
  return EchoesPacket(buf, packet);
}

bool DataConverter::CheckMachineInfo(unsigned char* raw, unsigned char* verified, int len, char* firmwareOut,
                                     char* dateOut, char* serialOut) {
  constexpr int kPayloadNeeded = 27;
  if (!verified || !firmwareOut || !dateOut || !serialOut) return false;
  const int payloadLength = len >= 4 ? verified[3] : 0;
  if (payloadLength < kPayloadNeeded || len < 4 + kPayloadNeeded) return false;
  const unsigned char* p = verified + 4;
  // The leading "kind/model" text ends at the first NUL; never read past the payload.
  const int textEnd = static_cast<int>(strnlen(reinterpret_cast<const char*>(p), payloadLength));
  std::string text(reinterpret_cast<const char*>(p), textEnd);
  std::vector<std::string> pieces;
  try {
    pieces = SplitText(text, "/");
  } catch (...) {
    return false;
  }
  if (pieces.size() < 2) return false;
  std::snprintf(firmwareOut, kFirmwareTextSize, "%s/%s/%02x%02x%02x", pieces[0].c_str(), pieces[1].c_str(), p[11],
                p[12], p[13]);
  std::snprintf(dateOut, kDateTextSize, "%02d%02d%02d", p[15], p[16], p[17]);
  auto serialFrom = [p](int first, const char* format) {
    char out[64];
    std::snprintf(out, sizeof out, format, p[first], p[first + 1], p[first + 2], p[first + 3], p[first + 4],
                  p[first + 5], p[first + 6], p[first + 7]);
    return std::string(out);
  };
  std::string serial;
  if (pieces[1].find("ZE400") != std::string::npos) {
    serial = serialFrom(19, "%d%d%d%d%d%d%d%d");
    std::string earlier = serialFrom(18, "%d%d%d%d%d%d%d%d");
    if (earlier != serial) serial += "@" + earlier;
  } else {
    serial = serialFrom(18, "%03d%03d%03d%03d%03d%03d%03d%03d");
  }
  std::snprintf(serialOut, kSerialTextSize, "%s", serial.c_str());
  return true;
}
