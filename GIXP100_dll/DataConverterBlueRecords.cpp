// Multi-piece step and prescription records of the Bluetooth pedometers, and the
// prescription write that spans four adapter frames.
#include <cstdio>
#include <cstring>

#include "DataConverter.h"
#include "HourBlocks.h"
#include "PrescriptionBytes.h"
#include "WireBytes.h"

using gix_wire::Be16;
using gix_wire::Be24;

namespace {

// Data byte k of a multi-piece answer: piece k / 15 of the 25-byte slots, its data
// starting at slot offset 10.
constexpr int DataAt(int k) { return 25 * (k / 15) + 10 + k % 15; }

// Reads one data byte in place, so the date can be checked before a record is gathered or written.
int D(const unsigned char* buf, int k) { return buf[DataAt(k)]; }

// Data bytes 0 .. N - 1 of a multi-piece answer, gathered from its pieces.
template <int N>
struct PieceData {
  unsigned char d[N];
  explicit PieceData(const unsigned char* buf) {
    // Skips the ten header bytes of each slot: k = 14 is at 24 and k = 15 at 35. The source must
    // reach the last index used, which means 50 bytes for N = 30 and 73 for N = 43.
    for (int k = 0; k < N; ++k) d[k] = buf[DataAt(k)];
  }
};
constexpr int kTwoPieceBytes = 30, kThreePieceBytes = 43;

constexpr double kTickSeconds = 0.0625;  // walking time counts 1/16 s ticks

// A minute is 960 ticks and the cast drops the remainder, so 1919 ticks count as 1 minute.
int TicksToMinutes(int ticks) { return static_cast<int>(ticks * kTickSeconds / 60); }

void DateText(char (&out)[64], int yearByte, int month, int day) {
  std::snprintf(out, sizeof out, "%04d%02d%02d", yearByte + 2000, month, day);
}

// The weaker of the two date tests: ByteToDayData uses it to turn away empty records only.
bool AllZeroDate(int yearByte, int month, int day) { return yearByte == 0 && month == 0 && day == 0; }
// Also turns away 0xFF filler, but does not know month lengths, so day 31 passes in February.
bool DateInRange(int yearByte, int month, int day) {
  return yearByte >= 1 && yearByte <= 99 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Time text of a record by kind: 0 day, 1 hour, 2 current day, anything else empty.
void KindTime(char (&out)[64], int kind, int hour, int minute, int second) {
  switch (kind) {
    case 0: std::snprintf(out, sizeof out, "00:00:00"); break;
    case 1: std::snprintf(out, sizeof out, "%02d:00:00", hour); break;
    case 2: std::snprintf(out, sizeof out, "%02d:%02d:%02d", hour, minute, second); break;
    // Reached on purpose with kind -1, when a reader wants no time text.
    default: std::memset(out, 0, sizeof out); break;
  }
}

// D[0..13], the same in both record forms.
void StoreHead(const unsigned char* d, GixBaseDataBlue& r) {
  r.count = Be24(d, 0);
  r.calories = Be24(d, 3) / 10.0;
  r.walkMinutes = TicksToMinutes(Be24(d, 6));
  r.exercise = Be16(d, 9) / 10.0;
  DateText(r.date, d[11], d[12], d[13]);
}

// The fields of the three-piece record that every reader of it stores.
void StoreThreePiece(const unsigned char* d, GixBaseDataBlue& r) {
  // Time and packet number are not stored here: the readers add the time with KindTime, because
  // its bytes depend on the kind of record.
  StoreHead(d, r);
  r.fastValue = Be24(d, 14);
  r.effectiveValue = Be24(d, 17);
  r.morningGoal = Be16(d, 20);
  r.morningBegin = d[22];
  r.morningEnd = d[23];
  r.morningSteps = Be24(d, 24);
  r.eveningGoal = Be16(d, 27);
  r.eveningBegin = d[29];
  r.eveningEnd = d[30];
  r.eveningSteps = Be24(d, 31);
  r.recipenumber = Be16(d, 34);
  r.taskBits = d[36];
  r.taskCount = d[37];
}

// The fields of the two-piece record (a request by package number).
void StoreTwoPiece(const unsigned char* d, GixBaseDataBlue& r) {
  StoreHead(d, r);
  // Starts one byte later than in the three-piece form, because d[14] holds the hour here.
  r.fastValue = Be24(d, 15);
  r.effectiveValue = Be24(d, 18);
  r.periodStatus = d[21];
  r.recipenumber = Be16(d, 22);
  r.taskBits = d[24];
  r.taskCount = d[25];
  r.packetNumber = Be16(d, 26);
}

// The prescription travels as its 46 bytes and 0xFF up to the end of the fourth piece.
constexpr int kPresPieces = 4, kPresBytes = 15 * kPresPieces;

}  // namespace

bool DataConverter::ByteToDayData(unsigned char* buf, int, int index, GixBaseDataBlue* days,
                                  GixBaseDataBlue* current) {
  // Runs before the target is touched, so an empty record leaves the caller's arrays as they were.
  if (AllZeroDate(D(buf, 11), D(buf, 12), D(buf, 13))) return false;
  GixBaseDataBlue* target = nullptr;
  int kind = 0;
  switch (buf[56]) {  // reply code of the third piece
    // A null array leaves target null and ends in false below. The index is used as given, so the
    // caller must keep it within days.
    case 0x53: target = days ? &days[index] : nullptr, kind = 0; break;
    case 0x51: target = days ? &days[index] : nullptr, kind = 1; break;
    case 0x55: target = current, kind = 2; break;
    default: return false;
  }
  if (!target) return false;
  const PieceData<kThreePieceBytes> p(buf);
  *target = GixBaseDataBlue{};
  StoreThreePiece(p.d, *target);
  // d[42] has two uses: it is the hour of an hourly record but the second of a current-day record,
  // whose hour is in d[40].
  KindTime(target->time, kind, kind == 2 ? p.d[40] : p.d[42], p.d[41], p.d[42]);
  return true;
}

bool DataConverter::ByteToDayOrHourOrCurrDate(unsigned char* buf, int, GixBaseDataBlue* record, int kind) {
  if (buf[6] != 0x51 && buf[6] != 0x53 && buf[6] != 0x55) return false;
  // All refusals come before the first write. Unlike ByteToDayData, this method does not clear the
  // record, so fields missing from the three-piece form, such as periodStatus and packetNumber,
  // keep the caller's values.
  if (!record || !DateInRange(D(buf, 11), D(buf, 12), D(buf, 13))) return false;
  const PieceData<kThreePieceBytes> p(buf);
  StoreThreePiece(p.d, *record);
  KindTime(record->time, kind, kind == 2 ? p.d[40] : p.d[42], p.d[41], p.d[42]);
  return true;
}

bool DataConverter::ByteToHourOrCurrDataGotByPackNum(unsigned char* buf, int, GixBaseDataBlue* record, int kind) {
  // The first data byte is the high byte of the step count; 0xFF there is refused as holding no
  // record.
  if ((buf[6] != 0x51 && buf[6] != 0x55) || D(buf, 0) == 0xFF) return false;
  if (!record || !DateInRange(D(buf, 11), D(buf, 12), D(buf, 13))) return false;
  const PieceData<kTwoPieceBytes> p(buf);
  StoreTwoPiece(p.d, *record);
  // Kind 0 is turned into -1 to get an empty time text instead of 00:00:00.
  KindTime(record->time, kind == 0 ? -1 : kind, p.d[14], p.d[28], p.d[29]);
  return true;
}

bool DataConverter::ByteToHourOrCurrDataGotByPackNum862(unsigned char* buf, int len, GixBaseDataBlue* records,
                                                        int& count) {
  // Only whole two-piece records: a tail shorter than 50 bytes ends the walk.
  for (int i = 0; i + 50 <= len; i += 50) {
    const unsigned char* step = buf + i;
    // The first piece must announce exactly one more; otherwise the walk ends with the records
    // found so far, and the result is still true. Callers have to look at count to learn whether
    // anything was read.
    if (step[6] != 0x53 || step[9] != 1) break;
    // A bad date fails the whole call, but records already stored and counted stay in place.
    if (!DateInRange(D(step, 11), D(step, 12), D(step, 13))) return false;
    // Offsets 31 and 34 are bytes 6 and 9 of the second slot: the same reply code, with no piece
    // to follow.
    if (step[31] != 0x53 || step[34] != 0) break;
    const PieceData<kTwoPieceBytes> p(step);
    GixBaseDataBlue r{};
    StoreTwoPiece(p.d, r);
    // Must follow StoreTwoPiece, which fills the calories from d[3..5].
    r.calories = 0;  // this form does not carry the calories
    KindTime(r.time, 1, p.d[14], 0, 0);
    // Appends at the incoming count, so the caller sets it beforehand and provides room for one
    // record per 50 bytes.
    records[count++] = r;
  }
  return true;
}

bool DataConverter::ByteToPrescriptionBlue(unsigned char* buf, int, PrescriptionInfo& info) {
  // All four reply codes are checked first, so info is not changed by a mixed or incomplete
  // answer.
  for (int piece = 0; piece < kPresPieces; ++piece)
    if (buf[25 * piece + 6] != 0x3D) return false;
  const PieceData<prescription_bytes::kSize> e(buf);
  prescription_bytes::Read(e.d, info);
  return true;
}

bool DataConverter::PrescriptionToByteBlue(int, unsigned char* out, int, PrescriptionInfo info, int link) {
  unsigned char e[kPresBytes];
  prescription_bytes::Write(info, e);
  // Fills the 14 bytes between the 46 of the prescription and the 60 that four pieces carry.
  std::memset(e + prescription_bytes::kSize, 0xFF, kPresBytes - prescription_bytes::kSize);

  for (int k = 0; k < kPresPieces; ++k) {
    unsigned char* f = out + 25 * k;
    // 0x15 is 21, the 25 bytes of a slot less the first four. The caller's buffer must hold four
    // slots, 100 bytes.
    f[0] = 0x10, f[1] = 0x84, f[2] = 0x15, f[4] = static_cast<unsigned char>(link);
    // 0x10 is 16: the piece counter at byte 9 and the 15 data bytes.
    f[5] = 0x1A, f[6] = 0x3E, f[7] = 0x10;
    f[9] = static_cast<unsigned char>(kPresPieces - 1 - k);  // pieces still to follow
    std::memcpy(f + 10, e + 15 * k, 15);
    unsigned chk = 0, sum = 0;
    for (int i = 9; i < 25; ++i) chk += f[i];
    // Has to be stored before the outer sum is taken, because that sum runs from byte 4 and
    // includes byte 8.
    f[8] = static_cast<unsigned char>(chk);
    for (int i = 4; i < 25; ++i) sum += f[i];
    f[3] = static_cast<unsigned char>(sum);
  }
  return true;
}

bool DataConverter::ByteToHosuInfo988(unsigned char* b, int, CommhosuInfo* hours, int& index, int) {
  const int year = b[7], month = b[8], day = b[9], hour = b[10];
  // 0xFF in a date or hour byte, or a zero month or day, means there is no usable record; the
  // entry at index is then left alone. The index itself is not advanced here.
  if (year == 0xFF || month == 0xFF || day == 0xFF || hour == 0xFF || month == 0 || day == 0) return false;
  CommhosuInfo& r = hours[index];
  DateText(r.walkdate, year, month, day);
  std::snprintf(r.timeOfDay, sizeof r.timeOfDay, "%02d:00:00", hour);
  FillHourBlocks(r, Be16(b, 5), Be16(b, 11), Be16(b, 13), Be16(b, 15), Be24(b, 17));
  return true;
}

bool DataConverter::ByteToHosuInfoDay988(unsigned char* b, int len, CommhosuInfo* days, int& index,
                                         PresEveryData* results, int&, int packetNumber) {
  if (len < 40) return false;
  const int year = b[16], month = b[17], day = b[18], hour = b[19];
  if (year == 0xFF || month == 0xFF || day == 0xFF || hour == 0xFF || month == 0 || day == 0) return false;
  CommhosuInfo& d = days[index];
  d.stepNumber = Be24(b, 5);
  d.calorieConsumed = Be24(b, 8) / 10.0;
  // Fat is one seventh of the calories from the same three bytes: a raw 700 gives 70.0 calories
  // and 10.0 fat.
  d.fatConsumed = Be24(b, 8) / 70.0;
  // Whole seconds from 1/16 s ticks, whereas the records above keep minutes.
  d.walkTime = Be24(b, 11) / 16;
  d.exerciseAmount = Be16(b, 14) / 10.0;
  DateText(d.walkdate, year, month, day);
  std::snprintf(d.timeOfDay, sizeof d.timeOfDay, "%02d:00:00", hour);
  d.faststepnum = Be24(b, 25);
  d.remaineffectiveSteps = Be24(b, 28);
  std::snprintf(d.periods.zmstatus, sizeof d.periods.zmstatus, "%02x", b[31]);
  d.packetNumber = packetNumber;

  // Uses the same index as days, so the two arrays run in parallel and need the same room.
  PresEveryData& p = results[index];
  p.packetNumber = packetNumber;
  p.recipenumber = Be16(b, 32);
  p.taskBits = b[34];
  p.taskCount = b[35];
  // Unpacks the lowest bit first: 0x05 sets entries 0 and 2 and clears the other six.
  for (int i = 0; i < 8; ++i) p.taskState[i] = (p.taskBits >> i) & 1;
  std::memcpy(p.walkdate, d.walkdate, sizeof p.walkdate);
  return true;
}
