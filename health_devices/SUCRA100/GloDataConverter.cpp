/*
 * Builds request frames for a glucose meter and turns its replies into readings, clock texts and
 * identity fields, keeping no state between calls. A serial reply goes through CheckReceivedData
 * or CheckGloReceivedData first, and the parsers then read fixed positions in the result. The
 * record parsers differ in record size, in the byte order of the count and in how a reading is
 * scaled, so each must be paired with the layout the reply really has.
 */
#include "GloDataConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "DeviceClock.h"
#include "DleReply.h"

namespace {

constexpr unsigned char kDle = 0x10;
// The 867 keeps at most this many readings.
constexpr int k867Capacity = 1000;

int At(const unsigned char* buf, int len, int i) { return i < len ? buf[i] : 0; }
int At(const std::vector<int>& bytes, std::size_t i) { return i < bytes.size() ? bytes[i] & 0xFF : 0; }

bool AnsweredCommand(const unsigned char* frame) {
  for (int c : {17, 19, 23, 33, 35, 37, 39, 41})
    if (c == frame[2]) return true;
  return false;
}

bool RecordReply(const unsigned char* frame) { return frame[2] == 0x17; }

// The meter's replies: the strict end test, the short payload counted as it was sent.
constexpr health::dle::ReplyRule kReply{true, false, true, AnsweredCommand};
constexpr health::dle::ReplyRule kRecordReply{true, false, true, RecordReply};

// Splits at `separator` into at most `max` numbers; the count found.
int Numbers(const char* text, char separator, int* out, int max) {
  if (!text) return 0;
  int n = 0;
  const char* p = text;
  while (n < max && *p) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    // No number here ends the split uncounted: "2024//5" at '/' gives 1.
    if (end == p) break;
    out[n++] = static_cast<int>(v);
    // The number before a foreign separator has already been counted, so "2024-05" split at '/'
    // also gives 1.
    if (*end != separator) break;
    p = end + 1;
  }
  return n;
}

// The set-time request: the six bytes, and the 867's 00 08 after them.
int SetTimeFrame(unsigned char* out, const unsigned char* six, bool zoneTail) {
  unsigned char payload[8] = {};
  std::memcpy(payload, six, 6);
  payload[7] = 0x08;
  return health::dle::WriteFrame(0x20, payload, zoneTail ? 8 : 6, out);
}

// Records of `size` bytes from position 13 of the de-stuffed reply: at most `count`, no
// more than present and no more than `cap`.
int RecordsToTake(const std::vector<int>& bytes, int count, std::size_t size, int cap) {
  // The size is tested before the subtraction because it is unsigned and would wrap for a shorter
  // reply. The division drops a partial record: 45 bytes leave 32 after the head, which is 2
  // records of 14.
  const int present = bytes.size() > 13 ? static_cast<int>((bytes.size() - 13) / size) : 0;
  return std::max(0, std::min({count, present, cap}));
}

// The reading comes low byte first and in tenths: 0x37 0x00 is 55, stored as 5.5. Seconds are
// written as 00 and oritag as -1, since neither is taken from the record.
GloData Record807(const std::vector<int>& b, std::size_t p) {
  GloData r;
  r.glucoseData = static_cast<float>(At(b, p + 6) * 256 + At(b, p + 5)) / 10.0f;
  std::snprintf(r.date, sizeof r.date, "%04d%02d%02d", At(b, p) + 2000, At(b, p + 1), At(b, p + 2));
  std::snprintf(r.time, sizeof r.time, "%02d:%02d:00", At(b, p + 3), At(b, p + 4));
  r.reserved = 0;
  r.oritag = -1;
  return r;
}

}  // namespace

void GloDataConverter::GloPublicFormat(int cmd, unsigned char* out, int size) {
  // Below 7 bytes the fixed head and tail would overlap, so `out` is left untouched.
  if (size < 7) return;
  std::memset(out, 0, static_cast<std::size_t>(size));
  out[0] = kDle;
  out[1] = 0x02;
  out[2] = static_cast<unsigned char>(cmd);
  const bool withData = cmd == 18 || cmd == 20 || cmd == 22 || cmd == 34 || cmd == 36 || cmd == 40;
  out[3] = withData ? 1 : 0;
  // The check byte is the command plus the length, the one payload byte being 0. With size 8,
  // command 22 gives 10 02 16 01 00 17 10 03.
  out[size - 3] = static_cast<unsigned char>(withData ? cmd + 1 : cmd);
  out[size - 2] = kDle;
  out[size - 1] = 0x03;
}

bool GloDataConverter::CheckReceivedData(unsigned char* buf, int len, int) {
  return health::dle::CheckReply(buf, len, kReply);
}

bool GloDataConverter::ByteToMachineInfo(unsigned char* buf, int len, MachineInfo& info) {
  const auto b = [&](int i) { return At(buf, len, i); };
  // A zero byte ends the model text early, so a reply too short to reach position 9 yields an
  // empty model.
  std::snprintf(info.model, sizeof info.model, "%c%c%c%c%c", b(9), b(10), b(11), b(12), b(13));
  std::snprintf(info.firmwareVersion, sizeof info.firmwareVersion, "%02x%02x%02x", b(15), b(16), b(17));
  std::snprintf(info.productionDate, sizeof info.productionDate, "%02x/%02x/%02x", b(18), b(19), b(20));
  std::string serial;
  char one[8];
  for (int i = 22; i <= 29; ++i) {
    // Three digits per byte keep the serial at a fixed 24 digits before it is copied: a byte of 7
    // becomes 007.
    std::snprintf(one, sizeof one, "%03d", b(i));
    serial += one;
  }
  std::snprintf(info.serialNumber, sizeof info.serialNumber, "%s", serial.c_str());
  return true;
}

// The caller's buffers must hold 13 bytes for `date` and 12 for `time`, the longest texts these
// byte values can print, terminators included.
bool GloDataConverter::ByteToDateTime(unsigned char* buf, int len, char* date, char* time) {
  const auto b = [&](int i) { return At(buf, len, i); };
  std::sprintf(date, "%04d/%02d/%02d", b(4) + 2000, b(5), b(6));
  std::sprintf(time, "%02d:%02d:%02d", b(7), b(8), b(9));
  return true;
}

bool GloDataConverter::FormatSetTimeReQ(unsigned char* out, const int&, unsigned char* six) {
  SetTimeFrame(out, six, false);
  return true;
}

int GloDataConverter::FormatSetTimeReQ867(unsigned char* out, unsigned char* six) {
  return SetTimeFrame(out, six, true);
}

int GloDataConverter::GetNumOf16(const unsigned char* bytes, const int& n) {
  return static_cast<int>(std::count(bytes, bytes + n, kDle));
}

void GloDataConverter::ChangeDateTimeToCharSz(char* date, char* time, unsigned char* six) {
  int d[3] = {}, t[3] = {};
  // Nothing is written unless both texts yield three numbers, so the caller has to zero `six`
  // beforehand.
  if (Numbers(date, '/', d, 3) < 3 || Numbers(time, ':', t, 3) < 3) return;
  const int values[6] = {d[0] - 2000, d[1], d[2], t[0], t[1], t[2]};
  // Values are cut to a byte without a range check. 2024/05/17 and 08:30:00 give 24, 5, 17, 8, 30,
  // 0.
  for (int i = 0; i < 6; ++i) six[i] = static_cast<unsigned char>(values[i]);
}

// Command 33 answers the set-time request 0x20; only a first payload byte of 1 counts as done.
bool GloDataConverter::ByteToTimeRes(unsigned char* buf) { return buf[2] == 33 && buf[4] == 1; }

// Writes the same 8 bytes as GloPublicFormat(20, out, 8); the two other arguments are ignored.
bool GloDataConverter::ByteToRegisterInfo(int, unsigned char* out, int) {
  const unsigned char frame[8] = {kDle, 0x02, 0x14, 0x01, 0x00, 0x15, kDle, 0x03};
  std::memcpy(out, frame, sizeof frame);
  return true;
}

bool GloDataConverter::GloToByte(unsigned char* buf, int& out) {
  if (buf[2] != 21) return false;
  out = buf[4];
  return true;
}

bool GloDataConverter::CheckGloReceivedData(unsigned char* buf, int len, std::vector<int>& bytes) {
  return health::dle::CheckRecordReply(buf, len, kRecordReply, bytes);
}

bool GloDataConverter::ByteToGloData(std::vector<int>& bytes, GloData* out, int* count) {
  // The count comes low byte first: 0x2C 0x01 announces 300 records.
  const int announced = At(bytes, 5) * 256 + At(bytes, 4);
  const int n = RecordsToTake(bytes, announced, 14, kGloRecordCapacity);
  for (int i = 0; i < n; ++i) out[i] = Record807(bytes, 13 + static_cast<std::size_t>(i) * 14);
  *count = n;
  return true;
}

bool GloDataConverter::ByteToGloData(std::vector<int>& bytes, std::vector<GloData>& out) {
  const int n = RecordsToTake(bytes, At(bytes, 4), 14, kGloRecordCapacity);
  // Readings are appended, so whatever the caller already had in `out` stays in front.
  for (int i = 0; i < n; ++i) out.push_back(Record807(bytes, 13 + static_cast<std::size_t>(i) * 14));
  return true;
}

void GloDataConverter::ByteToGloData867(std::vector<int>& bytes, GloData* out, int* count) {
  // Here the count comes high byte first, the reverse of the array form for 14-byte records: 0x01
  // 0x2C is 300.
  const int n = RecordsToTake(bytes, At(bytes, 4) * 256 + At(bytes, 5), 15, k867Capacity);
  for (int i = 0; i < n; ++i) {
    const std::size_t p = 13 + static_cast<std::size_t>(i) * 15;
    GloData r;
    // Byte 6 is shared: its high nibble is the tag and its low nibble the top four bits of the
    // reading. 0x10 0x6C is tag 1 and reading 108, stored as 108 / 18 = 6.0. A tag above 9 becomes
    // 0.
    const int f = At(bytes, p + 6), l = At(bytes, p + 7);
    r.oritag = (f >> 4) <= 9 ? f >> 4 : 0;
    const int reading = (f & 0x0F) * 256 + l;
    char text[32];
    // Going through text rounds to one decimal, so 100 / 18 is stored as 5.6 rather than 5.555.
    std::snprintf(text, sizeof text, "%.1f", reading / 18.0);
    r.glucoseData = std::strtof(text, nullptr);
    std::snprintf(r.date, sizeof r.date, "%04d%02d%02d", At(bytes, p) + 2000, At(bytes, p + 1), At(bytes, p + 2));
    std::snprintf(r.time, sizeof r.time, "%02d:%02d:%02d", At(bytes, p + 3), At(bytes, p + 4), At(bytes, p + 5));
    r.reserved = 0;
    out[i] = r;
  }
  *count = n;
}

void GloDataConverter::ByteToGloDataAll(const unsigned char* buf, int len, GloData* out, int* count) {
  constexpr int kFirst = 16, kSize = 13, kRead = 8;  // a record is read through its meal tag
  const int announced = At(buf, len, 4) * 256 + At(buf, len, 5);
  int n = 0;
  // Records start 13 bytes apart, yet only the 8 bytes read must be present, so a last record cut
  // after its tag still counts. With len 37 the starts are 16 and 29, and 29 + 8 just fits: 2
  // records.
  for (int p = kFirst; n < announced && n < kGloRecordCapacity && p + kRead <= len; p += kSize, ++n) {
    GloData& r = out[n];
    const std::string shown = health::ChinaTimeText(health::SecondsAt(buf + p), "%Y%m%d %H:%M:%S");
    std::snprintf(r.date, sizeof r.date, "%.8s", shown.c_str());
    // In "20240517 08:30:00" the date takes the first 8 characters and the time starts at 9, past
    // the space. A shorter text leaves the time empty.
    std::snprintf(r.time, sizeof r.time, "%s", shown.size() > 9 ? shown.c_str() + 9 : "");
    // The reading is high byte first here, unlike in Record807.
    r.glucoseData = static_cast<float>(buf[p + 5] * 256 + buf[p + 6]) / 10.0f;
    r.oritag = buf[p + 7];
  }
  *count = n;
}

int GloDataConverter::hex_char_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// Stops at `n` characters or at the terminator, and a null text gives 0. A character that is not a
// hex digit counts as digit 0, so "1G" is 16. Keep `n` at 7 or less, because eight digits can
// exceed an int.
int GloDataConverter::hex_to_decimal(const char* text, int n) {
  int value = 0;
  for (int i = 0; i < n && text && text[i]; ++i) value = value * 16 + hex_char_value(text[i]);
  return value;
}

bool GloDataConverter::FormatSetTimeZoneReQ(unsigned char* out, int zone) {
  return health::dle::WriteZoneFrame(0x26, zone, out);
}

bool GloDataConverter::ByteToTimeZone(unsigned char* buf, int len, int& zone) {
  // The zone is a sign nibble and a magnitude, not two's complement: 0x08 is 8 and 0xF8 is -8. For
  // 0x10 to 0xEF `zone` keeps the caller's value.
  const int b = At(buf, len, 4);
  if (b < 16)
    zone = b;
  else if (b >= 0xF0)
    zone = -(b & 0x0F);
  return true;
}

bool GloDataConverter::ByteToTimeZongRes(unsigned char* buf) { return buf[2] == 38 && buf[4] == 1; }
