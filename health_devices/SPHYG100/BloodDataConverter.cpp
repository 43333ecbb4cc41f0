/*
 * Builds the order frames for the blood-pressure monitors and their Bluetooth adapter, and checks
 * and reads the replies. It keeps no state of its own: buffers, lengths and results belong to the
 * caller. A reply first goes through the check for its protocol, which may move the frame to the
 * front of the buffer, because the readers use fixed offsets from byte 0. There are two monitor
 * protocols, the DLE frames with doubled 0x10 bytes and the short orders with a 4-byte header. The
 * record readers turn either kind into the same BloodData.
 */
#include "BloodDataConverter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "AdapterFrames.h"
#include "DeviceClock.h"
#include "DleReply.h"
#include "HealthLog.h"
#include "platform/win/WallClock.h"

namespace {

constexpr unsigned char kDle = 0x10;
// A record dated further ahead than two years of 365 days is not a real one.
constexpr long long kFutureLimit = 63072000;

// Byte i of the reply, 0 past its end.
int At(const unsigned char* buf, int len, int i) { return i < len ? buf[i] : 0; }
// The de-stuffed reply is held as ints; the mask brings each back to one byte.
int At(const std::vector<int>& bytes, std::size_t i) { return i < bytes.size() ? bytes[i] & 0xFF : 0; }

bool Contains(std::initializer_list<int> set, int value) { return std::find(set.begin(), set.end(), value) != set.end(); }

// Frame byte 2 is the command. Orders 18, 32, 36 and 96 are not in this list but 19, 33, 37 and 97
// are. 7 and 23 must stay, since ByteToTimeRes and ByteToTimeZongRes look for them.
bool AnsweredCommand(const unsigned char* frame) {
  return Contains({4, 6, 7, 19, 23, 24, 25, 33, 37, 97, 128}, frame[2]);
}

// Narrower than AnsweredCommand, so a late reply to another order is not taken for records.
bool RecordReply(const unsigned char* frame) { return frame[2] == 24 || frame[2] == 25; }

// The monitor's replies: the strict end test, a stray leading byte dropped.
constexpr health::dle::ReplyRule kReply{true, true, false, AnsweredCommand};
constexpr health::dle::ReplyRule kRecordReply{true, true, false, RecordReply};

// Zone byte: below 16 the zone east, 0xF0 and above minus its low four bits.
int ZoneFromByte(int byte, int otherwise) {
  // Examples: 0x08 gives 8 and 0xF5 gives -5. Bytes 0x10 to 0xEF name no zone and give the
  // caller's fallback.
  if (byte < 16) return byte;
  if (byte >= 0xF0) return -(byte & 0x0F);
  return otherwise;
}

void CopyText(char* out, std::size_t capacity, const std::string& text) {
  std::snprintf(out, capacity, "%s", text.c_str());
}

// Splits `text` at `separator` into whole numbers; false unless exactly three.
bool ThreeNumbers(const char* text, char separator, int (&parts)[3]) {
  // "2024/3/15" gives 2024, 3 and 15. On failure parts may already be partly filled, so it is only
  // to be read after true.
  if (!text) return false;
  int n = 0;
  const char* p = text;
  while (true) {
    // Reached with three numbers taken and another separator read, so both a fourth number and a
    // trailing separator are refused.
    if (n == 3) return false;
    char* end = nullptr;
    const long value = std::strtol(p, &end, 10);
    if (end == p || value < 0 || value > 9999) return false;
    parts[n++] = static_cast<int>(value);
    if (*end == '\0') break;
    if (*end != separator) return false;
    p = end + 1;
  }
  return n == 3;
}

// Six bytes of the date and time; `bcd` chooses the encoding. -1 when the texts do not
// split or a value does not fit its byte.
int SixBytes(char* date, char* time, unsigned char* six, bool bcd) {
  // The result is the number of bytes equal to 0x10, the frame mark. In BCD 2016/10/05 gives 0x16,
  // 0x10, 0x05, which counts one; in plain bytes the year 16 is itself 0x10.
  int d[3];
  int t[3];
  if (!ThreeNumbers(date, '/', d) || !ThreeNumbers(time, ':', t)) return -1;
  // The year travels as its distance from 2000, so 1999 becomes -1 and is refused below.
  const int values[6] = {d[0] - 2000, d[1], d[2], t[0], t[1], t[2]};
  int tens = 0;
  for (int i = 0; i < 6; ++i) {
    // This checks only that a value fits its encoding, not the calendar: month 13 passes.
    if (values[i] < 0 || values[i] > (bcd ? 99 : 255)) return -1;
    six[i] = bcd ? BloodDataConverter::Change10DataTo16(values[i]) : static_cast<unsigned char>(values[i]);
    if (six[i] == kDle) ++tens;
  }
  return tens;
}

void RecordTexts(BloodData& record, int year, int month, int day, int hour, int minute) {
  // The record carries no seconds, so the time text ends in 00.
  std::snprintf(record.date, sizeof record.date, "%04d%02d%02d", year, month, day);
  std::snprintf(record.time, sizeof record.time, "%02d:%02d:00", hour, minute);
}

// Takes records of `size` bytes from position 4 of the de-stuffed reply with `parse`.
template <typename Parse>
int TakeRecords(const std::vector<int>& bytes, int count, std::size_t size, Parse parse) {
  // Only whole records count: 60 bytes of 18-byte records give (60 - 4) / 18 = 3, and the 2 bytes
  // left over are ignored. A negative count takes none.
  const std::size_t present = bytes.size() > 4 ? (bytes.size() - 4) / size : 0;
  const int n = std::max(0, std::min({count, static_cast<int>(present), kBloodRecordsPerUser}));
  for (int i = 0; i < n; ++i) parse(i, 4 + static_cast<std::size_t>(i) * size);
  return n;
}

BloodData DleRecord(const std::vector<int>& b, std::size_t p) {
  BloodData r;
  r.bloodPackage = At(b, p);
  r.highblood = At(b, p + 1);
  r.lowblood = At(b, p + 2);
  r.pulserate = At(b, p + 3);
  r.heartrate = At(b, p + 4);
  // The five clock bytes are BCD, so 0x24 as the year gives 2024.
  const auto bcd = [&](std::size_t i) { return BloodDataConverter::Change16DataTo10(static_cast<unsigned char>(At(b, p + i))); };
  RecordTexts(r, 2000 + bcd(5), bcd(6), bcd(7), bcd(8), bcd(9));
  r.timeZone = ZoneFromByte(At(b, p + 10), 0);
  return r;
}

}  // namespace

unsigned char BloodDataConverter::Change10DataTo16(int value) {
  // 45 becomes 4 * 16 + 5 = 0x45. Values must be 0 to 99, which SixBytes ensures before calling.
  return static_cast<unsigned char>((value / 10) * 16 + value % 10);
}

// The reverse: 0x45 is 69, and 69 / 16 = 4 with 5 left gives 45.
int BloodDataConverter::Change16DataTo10(unsigned char value) { return (value / 16) * 10 + value % 16; }

void BloodDataConverter::BloodPublicFormat(int cmd, unsigned char* out, int& size) {
  // A command outside the list is framed only when size comes in as 8; otherwise out and size stay
  // as they were. out needs room for 8 bytes.
  if (!Contains({4, 6, 18, 23, 24, 25, 32, 36, 96, 128}, cmd) && size != 8) return;
  const unsigned char check = static_cast<unsigned char>(cmd + 1);
  // The check is the command plus the 0x01 after it. A check of 0x10 would look like a frame mark,
  // so the slot before it then holds a second 0x10. Command 4 gives 10 02 04 01 00 05 10 03.
  const unsigned char frame[8] = {kDle, 0x02, static_cast<unsigned char>(cmd), 0x01,
                                  static_cast<unsigned char>(check == kDle ? kDle : 0x00), check, kDle, 0x03};
  std::memcpy(out, frame, sizeof frame);
  size = 8;
}

void BloodDataConverter::BloodPublicFormatNew(int order, unsigned char* out, int& size) {
  // An unknown order leaves size and out untouched, so the caller needs a starting value for size
  // that it can recognise.
  if (!Contains({1, 2, 3, 4, 20, 29, 31, 138}, order)) return;
  size = 4;
  out[0] = kDle;
  out[1] = static_cast<unsigned char>(order);
  out[2] = 0;
  out[3] = 0;
}

bool BloodDataConverter::FormatSetTimeReQ(unsigned char* out, int, unsigned char* six) {
  health::dle::WriteFrame(0x07, six, 6, out);
  return true;
}

int BloodDataConverter::GetNumOf16(char* date, char* time, unsigned char* six) { return SixBytes(date, time, six, true); }

int BloodDataConverter::GetNumOf16QM8X6(char* date, char* time, unsigned char* six) {
  return SixBytes(date, time, six, false);
}

bool BloodDataConverter::FormatSetTimeZoneReQ(unsigned char* out, int zone) {
  return health::dle::WriteZoneFrame(0x17, zone, out);
}

bool BloodDataConverter::CmdToTimeBloodNew(int order, unsigned char* out, int& size, int& zone, char* date,
                                           char* time) {
  // size is set before the texts are read, so it is 9 even when the result is false and out holds
  // no frame.
  size = 9;
  long long t = 0;
  if (!health::ChinaClockSeconds(date, time, t)) return false;
  const unsigned char z = static_cast<unsigned char>(zone);
  const unsigned char t3 = static_cast<unsigned char>(t >> 24), t2 = static_cast<unsigned char>(t >> 16),
                      t1 = static_cast<unsigned char>(t >> 8), t0 = static_cast<unsigned char>(t);
  // The check is the low byte of the sum of the five payload bytes: zone 8 with seconds 0x5F000000
  // gives 0x08 + 0x5F = 0x67. A zone west is sent as its two's complement, -5 as 0xFB.
  const unsigned char frame[9] = {kDle, static_cast<unsigned char>(order), 0x05,
                                  static_cast<unsigned char>(z + t3 + t2 + t1 + t0), z, t3, t2, t1, t0};
  std::memcpy(out, frame, sizeof frame);
  return true;
}

void BloodDataConverter::FormatSendDataBlueAdapter(int type, unsigned char* out, int, int parameter) {
  const health::Frame frame = health::AdapterFrame(type, parameter);
  // A type with no frame leaves out unchanged. The size argument is ignored, so out must hold the
  // longest frame the type can give.
  if (!frame.empty()) std::memcpy(out, frame.data(), frame.size());
}

bool BloodDataConverter::CheckReceivedData(unsigned char* buf, int len, int) {
  return health::dle::CheckReply(buf, len, kReply);
}

bool BloodDataConverter::CheckBloodReceivedData(unsigned char* buf, int len, std::vector<int>& bytes) {
  return health::dle::CheckRecordReply(buf, len, kRecordReply, bytes);
}

bool BloodDataConverter::CheckReceivedDataBloodNew(unsigned char* buf, int len, int) {
  // The header is four bytes: mark, order, payload length and check.
  if (!buf || len <= 3) return false;
  int start = 0;
  if (buf[0] != kDle) {
    health::dle::LogStrayStart(buf, len);
    start = health::dle::FrameStart(buf, len);
  }
  const unsigned char* frame = buf + start;
  const int n = len - start;
  // Skipping stray bytes may leave less than a header, and bytes 1 and 2 are read next.
  if (n < 4) return false;
  if (!Contains({1, 2, 3, 4, 20, 29, 30, 31, 138}, frame[1])) {
    HealthLog("BloodDataConverter::CheckReceivedDataBloodNew 返回指令错误");
    return false;
  }
  // The reply is whole once its payload (length byte 2) is in.
  if (n < 4 + frame[2]) return false;
  // The frame is moved only once it is whole. Until then the stray bytes stay where they are, so
  // more input can be added at the same fill position.
  if (start) std::memmove(buf, frame, static_cast<std::size_t>(n));
  return true;
}

bool BloodDataConverter::CheckReceivedDataFromBlueAdapter(unsigned char* buf, int len, int, bool* notified) {
  return health::IsAdapterAnswer(buf, len, notified);
}

bool BloodDataConverter::ByteToSerialNum(unsigned char* buf, int len, char* out) {
  std::string text;
  char one[8];
  // Eight bytes of three digits each make 24 characters, so out needs 25 bytes. A byte of 7 is
  // written as 007.
  for (int i = 5; i <= 12; ++i) {
    std::snprintf(one, sizeof one, "%03d", At(buf, len, i));
    text += one;
  }
  std::strcpy(out, text.c_str());
  return true;
}

bool BloodDataConverter::ByteToMachineInfo(unsigned char* buf, int len, MachineInfo& info) {
  const auto b = [&](int i) { return At(buf, len, i); };
  std::snprintf(info.deviceKind, sizeof info.deviceKind, "%c%c%c%c", b(4), b(5), b(6), b(7));
  // For this kind the other fields keep what the caller had in them.
  if (std::strcmp(info.deviceKind, "VK50") == 0) return true;
  std::snprintf(info.model, sizeof info.model, "%c%c%c%c%c", b(9), b(10), b(11), b(12), b(13));
  std::snprintf(info.firmwareVersion, sizeof info.firmwareVersion, "%02x%02x%02x", b(15), b(16), b(17));
  // A pedometer's date bytes are printed as hex digits, so 0x19 shows as 19. The other kinds send
  // plain numbers, and 2000 is added to the year.
  if (std::strcmp(info.deviceKind, "PEDO") == 0)
    std::snprintf(info.productionDate, sizeof info.productionDate, "%02x/%02x/%02x", b(18), b(19), b(20));
  else
    std::snprintf(info.productionDate, sizeof info.productionDate, "%02d/%02d/%02d", b(18) + 2000, b(19), b(20));
  std::string serial;
  char one[8];
  // Other models write bytes 22 to 29 with three digits each. ZE400 numbers are unpadded and read
  // twice, from byte 23 and from byte 22; differing texts are both kept, joined by "@".
  if (std::strcmp(info.model, "ZE400") != 0) {
    for (int i = 22; i <= 29; ++i) {
      std::snprintf(one, sizeof one, "%03d", b(i));
      serial += one;
    }
  } else {
    std::string a, c;
    for (int i = 0; i < 8; ++i) {
      a += std::to_string(b(23 + i));
      c += std::to_string(b(22 + i));
    }
    serial = a == c ? a : a + "@" + c;
  }
  CopyText(info.serialNumber, sizeof info.serialNumber, serial);
  return true;
}

bool BloodDataConverter::ByteToMachineInfoBloodNew(unsigned char* buf, int len, MachineInfo& info) {
  if (len < 11 && At(buf, len, 2) != 7) return false;
  const auto b = [&](int i) { return At(buf, len, i); };
  // Any other value in byte 5 leaves deviceKind as the caller set it.
  if (b(5) == 5) CopyText(info.deviceKind, sizeof info.deviceKind, "SPHY");
  std::snprintf(info.model, sizeof info.model, "%c%c%c%c%c", b(6), b(7), b(8), b(9), b(10));
  // A fixed text; the date is not taken from the reply.
  CopyText(info.productionDate, sizeof info.productionDate, "2019/01/01");
  return true;
}

bool BloodDataConverter::ByteToMachineInfoBlueTooth(unsigned char* buf, int len, MachineInfo& info) {
  // The same fields as in ByteToMachineInfo lie 6 bytes further on in the relayed reply: the kind
  // at 10 instead of 4, the model at 15 instead of 9, the firmware version at 21 instead of 15.
  const auto b = [&](int i) { return At(buf, len, i); };
  std::snprintf(info.deviceKind, sizeof info.deviceKind, "%c%c%c%c", b(10), b(11), b(12), b(13));
  std::snprintf(info.model, sizeof info.model, "%c%c%c%c%c", b(15), b(16), b(17), b(18), b(19));
  std::snprintf(info.firmwareVersion, sizeof info.firmwareVersion, "%02x.%02x.%02x", b(21), b(22), b(23));
  return true;
}

bool BloodDataConverter::ByteToDateTime(unsigned char* buf, int len, char* date, char* time) {
  const auto bcd = [&](int i) { return Change16DataTo10(static_cast<unsigned char>(At(buf, len, i))); };
  const int year = bcd(4) + 2000, month = bcd(5), day = bcd(6);
  // Date and time are judged apart, so a month of 13 replaces the whole date text but keeps the
  // time. date needs 11 bytes and time 9.
  if (year < 2000 || month > 12 || day > 31)
    std::strcpy(date, "2000/12/31");
  else
    std::sprintf(date, "%04d/%02d/%02d", year, month, day);
  const int hour = bcd(7), minute = bcd(8), second = bcd(9);
  if (hour > 24 || minute > 60 || second > 60)
    std::strcpy(time, "12:00:00");
  else
    std::sprintf(time, "%02d:%02d:%02d", hour, minute, second);
  return true;
}

bool BloodDataConverter::ByteToDateTimeBloodNew(unsigned char* buf, int len, char* date, char* time) {
  // The seconds are bytes 4 to 7, so eight bytes are the least that can be read.
  if (len < 8) return false;
  const std::string text = health::ChinaTimeText(health::SecondsAt(buf + 4), "%Y/%m/%d %H:%M:%S");
  std::strcpy(date, text.substr(0, 10).c_str());
  // The date takes characters 0 to 9 and a space follows, so the time starts at 11.
  std::strcpy(time, text.size() > 11 ? text.substr(11).c_str() : "");
  return true;
}

bool BloodDataConverter::ByteToTimeZone(unsigned char* buf, int len, int& zone) {
  // A byte that names no zone leaves zone unchanged, so the caller must set it beforehand.
  zone = ZoneFromByte(At(buf, len, 4), zone);
  return true;
}

// There is no length here: the reply must already have passed its check and hold at least five
// bytes. Byte 4 is 1 when the device took the new time.
bool BloodDataConverter::ByteToTimeRes(unsigned char* buf) { return buf[2] == 7 && buf[4] == 1; }

bool BloodDataConverter::ByteToTimeZongRes(unsigned char* buf) { return buf[2] == 23 && buf[4] == 1; }

bool BloodDataConverter::ByteToMemeryNumSingle(unsigned char* buf, int len, int& a, int& b) {
  a = At(buf, len, 4);
  b = At(buf, len, 5);
  return true;
}

bool BloodDataConverter::ByteToMemeryNumDouble(unsigned char* buf, int len, int& a, int& b, int& c, int& d) {
  a = At(buf, len, 4);
  b = At(buf, len, 5);
  // With 2 in byte 3 only a and b are written, and c and d keep the caller's values.
  if (At(buf, len, 3) != 2) {
    c = At(buf, len, 6);
    d = At(buf, len, 7);
  }
  return true;
}

bool BloodDataConverter::ByteToAdapterId(unsigned char* buf, int len, char* out) {
  if (At(buf, len, 1) != 1) return false;
  const auto b = [&](int i) { return At(buf, len, i); };
  // Bytes are written without leading zeros, so 0x0A and 0x1B give "a1b". Six bytes need up to 13
  // characters with the terminator.
  std::sprintf(out, "%x%x%x%x%x%x", b(4), b(5), b(6), b(7), b(8), b(9));
  return true;
}

bool BloodDataConverter::ByteToAdapterVersion(unsigned char* buf, int len, char* out) {
  if (At(buf, len, 1) != 10) return false;
  const auto b = [&](int i) { return At(buf, len, i); };
  // Bytes 5 and 7 are characters and the others numbers: 1 '.' 2 '.' 0 3 gives "1.2.03".
  std::sprintf(out, "%d%c%d%c%d%d", b(4), b(5), b(6), b(7), b(8), b(9));
  return true;
}

bool BloodDataConverter::ByteToConnectNo(unsigned char* buf, int len, int& number) {
  if (At(buf, len, 1) != 0x81) return false;
  char hex[8];
  // The byte's hex digits are taken as decimal ones, so 0x12 gives 12, not 18.
  std::snprintf(hex, sizeof hex, "%x", At(buf, len, 4));
  number = std::atoi(hex);
  return true;
}

bool BloodDataConverter::ByteToBlueToothDeviceNames(unsigned char* buf, int len, char (*names)[kDeviceNameBytes],
                                                    int& count, int capacity) {
  if (At(buf, len, 1) != 0x80) return false;
  std::string name;
  // Names follow one another from byte 4, each ended by a zero byte. Repeated zeros add no empty
  // names, and a last name without its zero is dropped.
  for (int i = 4; i < len; ++i) {
    if (buf[i] != 0) {
      name += static_cast<char>(buf[i]);
      continue;
    }
    if (name.empty()) continue;
    // New names go after the count already there, so the caller must start it at 0 for a fresh
    // list. Names past capacity are counted but not stored, and the count is cut back at the end.
    if (count >= 0 && count < capacity) CopyText(names[count], kDeviceNameBytes, name);
    ++count;
    name.clear();
  }
  count = std::min(count, capacity);
  return true;
}

bool BloodDataConverter::ByteToBloodData(std::vector<int>& bytes, const int& count, BloodData* out, int* outCount) {
  *outCount = TakeRecords(bytes, count, 18, [&](int i, std::size_t p) { out[i] = DleRecord(bytes, p); });
  return true;
}

// Appends to out without clearing it, so records from earlier calls stay in front.
bool BloodDataConverter::ByteToBloodData(std::vector<int>& bytes, int count, std::vector<BloodData>& out) {
  TakeRecords(bytes, count, 18, [&](int, std::size_t p) { out.push_back(DleRecord(bytes, p)); });
  return true;
}

bool BloodDataConverter::ByteToBloodDataQM8X6(std::vector<int>& bytes, const int& count, BloodData* out,
                                              int* outCount) {
  *outCount = TakeRecords(bytes, count, 20, [&](int i, std::size_t p) {
    BloodData r;
    r.bloodPackage = At(bytes, p);
    r.highblood = At(bytes, p + 1);
    r.lowblood = At(bytes, p + 2);
    r.pulserate = At(bytes, p + 3);
    // Two separate flag bytes are packed into one value: byte 5 gives 0x80 and byte 4 gives 0x40,
    // so both set make 0xC0.
    r.heartrate = (At(bytes, p + 5) == 1 ? 0x80 : 0) | (At(bytes, p + 4) == 1 ? 0x40 : 0);
    // The clock bytes are plain numbers in this layout: a year byte of 24, not 0x24, means 2024.
    RecordTexts(r, 2000 + At(bytes, p + 7), At(bytes, p + 8), At(bytes, p + 9), At(bytes, p + 10), At(bytes, p + 11));
    r.timeZone = ZoneFromByte(At(bytes, p + 12), 0);
    out[i] = r;
  });
  return true;
}

bool BloodDataConverter::ByteToBloodDataQM85X(unsigned char* buf, const int& len, BloodData* out, int* count) {
  const long long limit = static_cast<long long>(plat::WallSeconds()) + kFutureLimit;
  int kept = 0;
  // Only whole 16-byte records are read. Skipped ones take no place in out, so the kept records
  // stand without gaps and the limit counts those alone.
  for (int p = 4; p + 16 <= len && kept < kBloodRecordsPerUser; p += 16) {
    const unsigned char* r = buf + p;
    // One 0xFF among the four readings or the four time bytes is enough to drop the record; the
    // ranges are bytes 1 to 4 and 7 to 10.
    const bool unset = std::any_of(r + 1, r + 5, [](unsigned char b) { return b == 0xFF; }) ||
                       std::any_of(r + 7, r + 11, [](unsigned char b) { return b == 0xFF; });
    const long long seconds = health::SecondsAt(r + 7);
    if (unset || seconds >= limit) continue;
    BloodData record;
    record.bloodPackage = r[0];
    record.highblood = r[1];
    record.lowblood = r[2];
    record.pulserate = r[3];
    record.heartrate = r[4];
    record.timeZone = r[11];
    const std::string text = health::ChinaTimeText(seconds, "%Y%m%d %H:%M:%S");
    // The text has 8 date digits, a space, and the time from position 9.
    CopyText(record.date, sizeof record.date, text.substr(0, 8));
    CopyText(record.time, sizeof record.time, text.size() > 9 ? text.substr(9) : "");
    out[kept++] = record;
  }
  *count = kept;
  return true;
}
