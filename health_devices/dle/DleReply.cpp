/*
 * Builds request frames and takes replies apart, where a 0x10 among the data is sent twice.
 * CheckReply and CheckRecordReply both begin with WholeFrame, which copies the gathered bytes,
 * drops a stray first byte if the rule says so and applies the rule's end test. CheckReply then
 * sizes the payload, consults the rule and writes the compacted frame back, while CheckRecordReply
 * hands out integers that CheckByteMatches can add up.
 */
#include "DleReply.h"

#include <cstring>

#include "HealthLog.h"

namespace health::dle {
namespace {
constexpr unsigned char kDle = 0x10;
constexpr int kHeader = 2;   // 10 02
constexpr int kTrailer = 3;  // chk 10 03
// The meter protocol's time-zone setting ahead of the zone byte.
constexpr unsigned char kZoneSetting[5] = {0x01, 0x00, 0x00, 0x00, 0x00};

bool LooselyEnded(const unsigned char* buf, int len) {
  // Seven bytes surround the payload: 10 02, cmd, len, chk and 10 03. A length byte of 2 therefore
  // needs at least 9 bytes; bytes added by doubling are not allowed for.
  return (buf[len - 1] == 0x03 || buf[len - 2] == kDle) && len >= buf[3] + 7;
}

// The front of every check: long enough, the stray byte dropped where the rule says so,
// and the end test, on a copy of the reply.
bool WholeFrame(const unsigned char* buf, int len, const ReplyRule& rule, std::vector<unsigned char>& frame) {
  // With at least 8 bytes, 7 remain after a stray byte is dropped, so the end tests can index the
  // header and the trailer.
  if (!buf || len < 8) return false;
  frame.assign(buf, buf + len);
  if (rule.dropStrayByte && buf[0] != kDle) {
    LogStrayStart(buf, len);
    frame.resize(static_cast<std::size_t>(DropStrayByte(frame.data(), len)));
    HealthLogf("bufSize= %d", static_cast<int>(frame.size()));
  }
  const int n = static_cast<int>(frame.size());
  return rule.strictEnd ? Ended(frame.data(), n) : LooselyEnded(frame.data(), n);
}

}  // namespace

int WriteFrame(unsigned char cmd, const unsigned char* payload, int n, unsigned char* out) {
  int at = 0;
  const auto stuffed = [&](unsigned char b) {
    out[at++] = b;
    if (b == kDle) out[at++] = kDle;
  };
  out[at++] = kDle;
  out[at++] = 0x02;
  stuffed(cmd);
  stuffed(static_cast<unsigned char>(n));
  unsigned check = cmd + static_cast<unsigned>(n);
  for (int i = 0; i < n; ++i) {
    stuffed(payload[i]);
    check += payload[i];
  }
  // Only the low byte is sent, and it counts a doubled byte once: command 01 with payload 10 goes
  // out as 10 02 01 01 10 10 12 10 03.
  out[at++] = static_cast<unsigned char>(check);
  out[at++] = kDle;
  out[at++] = 0x03;
  return at;
}

bool WriteZoneFrame(unsigned char cmd, int zone, unsigned char* out) {
  if (zone < -12 || zone > 12) return false;
  unsigned char payload[6];
  std::memcpy(payload, kZoneSetting, sizeof kZoneSetting);
  // Below zero the low four bits hold the hours, so zone -8 becomes F8.
  payload[5] = zone >= 0 ? static_cast<unsigned char>(zone) : static_cast<unsigned char>(0xF0 | -zone);
  WriteFrame(cmd, payload, sizeof payload, out);
  return true;
}

bool CheckReply(unsigned char* buf, int len, const ReplyRule& rule) {
  std::vector<unsigned char> frame;
  if (!WholeFrame(buf, len, rule, frame)) return false;
  const int n = static_cast<int>(frame.size());
  const int payload = n - 7;
  // The way of counting can decide the outcome: a payload sent as 10 10 05 counts as 3 as sent but
  // 2 de-stuffed, and a count of 2 passes without asking `accepts`.
  const int left = rule.shortPayloadAsSent && payload <= 4 ? payload : DestuffedSize(frame.data(), 4, n - kTrailer);
  if (left != 2 && !rule.accepts(frame.data())) return false;
  if (rule.keepAsArrived) return true;
  const int compact = Compact(frame.data(), n);
  std::memcpy(buf, frame.data(), static_cast<std::size_t>(compact));
  std::memset(buf + compact, 0, static_cast<std::size_t>(len - compact));
  return true;
}

bool CheckRecordReply(unsigned char* buf, int len, const ReplyRule& rule, std::vector<int>& bytes) {
  std::vector<unsigned char> frame;
  if (!WholeFrame(buf, len, rule, frame)) return false;
  DestuffedBytes(frame.data(), static_cast<int>(frame.size()), bytes);
  return rule.accepts(frame.data());
}

void LogStrayStart(const unsigned char* buf, int len) {
  HealthLogf("bufSize= %d", len);
  for (int i = 0; i < len; ++i) HealthLogf(" %d", buf[i]);
}

int FrameStart(const unsigned char* buf, int len) {
  return (len >= 2 && buf[0] != kDle && buf[1] == kDle) ? 1 : 0;
}

bool Ended(const unsigned char* buf, int len) {
  if (len < kHeader + kTrailer) return false;
  if (buf[len - 1] != 0x03 || buf[len - 2] != kDle) return false;
  const int end = len - kTrailer;
  for (int i = kHeader; i < end; ++i)
    // A pair that runs into the check byte is whole only as a doubled check byte 0x10
    // (the pedometers, which the monitor library identifies too, double theirs).
    if (buf[i] == kDle && ++i >= end) return i == end && buf[end] == kDle;
  return true;
}

int DestuffedSize(const unsigned char* buf, int from, int to) {
  int size = 0;
  // A 0x10 in the last place of the range has no partner to skip and counts as itself, so nothing
  // at `to` or beyond is read.
  for (int i = from; i < to; ++i, ++size)
    if (buf[i] == kDle && i + 1 < to) ++i;
  return size;
}

int Compact(unsigned char* buf, int len) {
  if (len < kHeader + kTrailer) return len;
  const int end = len - kTrailer;
  int out = kHeader;
  for (int i = kHeader; i < end; ++i) {
    if (buf[i] == kDle && i + 1 < end) ++i;
    // `out` never gets ahead of `i`, so no byte is overwritten before it has been read.
    buf[out++] = buf[i];
  }
  // The trailer may move by less than its own three bytes, so source and target can overlap and
  // memcpy would not do.
  std::memmove(buf + out, buf + end, kTrailer);
  return out + kTrailer;
}

int DropStrayByte(unsigned char* buf, int len) {
  if (FrameStart(buf, len) == 0) return len;
  std::memmove(buf, buf + 1, static_cast<std::size_t>(len - 1));
  return len - 1;
}

void DestuffedBytes(const unsigned char* buf, int len, std::vector<int>& out) {
  out.clear();
  const int end = len - kTrailer;
  for (int i = 0; i < end; ++i) {
    // The header is copied as it is, and a 0x10 without a second one behind it is kept, unlike in
    // Compact, which drops it.
    if (i >= kHeader && buf[i] == kDle && i + 1 < end && buf[i + 1] == kDle) ++i;
    out.push_back(buf[i]);
  }
}

bool CheckByteMatches(const std::vector<int>& destuffed, const unsigned char* buf, int len) {
  if (len < kHeader + kTrailer) return false;
  unsigned sum = 0;
  for (std::size_t i = kHeader; i < destuffed.size(); ++i) sum += static_cast<unsigned>(destuffed[i]);
  // The sum covers command, length and payload; the check byte comes from the raw frame because
  // DestuffedBytes stops before it.
  return (sum & 0xFF) == buf[len - kTrailer];
}

}  // namespace health::dle
