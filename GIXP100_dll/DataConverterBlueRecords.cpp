// Multi-piece step and prescription records of the Bluetooth pedometers, and the
// prescription write that spans four adapter frames.
#include <cstdio>
#include <cstring>

#include "DataConverter.h"
#include "HourBlocks.h"
#include "WireBytes.h"

namespace {

// Data byte k of a multi-piece answer: piece k / 15 of the 25-byte slots, its data
// starting at slot offset 10.
constexpr int DataAt(int k) { return 25 * (k / 15) + 10 + k % 15; }

struct Pieces {
  const unsigned char* buf;
  int D(int k) const { return buf[DataAt(k)]; }
  int D16(int k) const { return D(k) << 8 | D(k + 1); }
  int D24(int k) const { return D(k) << 16 | D(k + 1) << 8 | D(k + 2); }
};

constexpr double kTickSeconds = 0.0625;  // walking time counts 1/16 s ticks

int TicksToMinutes(int ticks) { return static_cast<int>(ticks * kTickSeconds / 60); }

void DateText(char (&out)[64], int yearByte, int month, int day) {
  std::snprintf(out, sizeof out, "%04d%02d%02d", yearByte + 2000, month, day);
}

bool AllZeroDate(int yearByte, int month, int day) { return yearByte == 0 && month == 0 && day == 0; }
bool DateInRange(int yearByte, int month, int day) {
  return yearByte >= 1 && yearByte <= 99 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Time text of a record by kind: 0 day, 1 hour, 2 current day, anything else empty.
void KindTime(char (&out)[64], int kind, int hour, int minute, int second) {
  switch (kind) {
    case 0: std::snprintf(out, sizeof out, "00:00:00"); break;
    case 1: std::snprintf(out, sizeof out, "%02d:00:00", hour); break;
    case 2: std::snprintf(out, sizeof out, "%02d:%02d:%02d", hour, minute, second); break;
    default: std::memset(out, 0, sizeof out); break;
  }
}

// D[0..13], the same in both record forms.
void StoreHead(const Pieces& p, GixBaseDataBlue& r) {
  r.count = p.D24(0);
  r.calories = p.D24(3) / 10.0;
  r.walkMinutes = TicksToMinutes(p.D24(6));
  r.exercise = p.D16(9) / 10.0;
  DateText(r.date, p.D(11), p.D(12), p.D(13));
}

// The fields of the three-piece record that every reader of it stores.
void StoreThreePiece(const Pieces& p, GixBaseDataBlue& r) {
  StoreHead(p, r);
  r.fastValue = p.D24(14);
  r.effectiveValue = p.D24(17);
  r.morningGoal = p.D16(20);
  r.morningBegin = p.D(22);
  r.morningEnd = p.D(23);
  r.morningSteps = p.D24(24);
  r.eveningGoal = p.D16(27);
  r.eveningBegin = p.D(29);
  r.eveningEnd = p.D(30);
  r.eveningSteps = p.D24(31);
  r.recipenumber = p.D16(34);
  r.taskBits = p.D(36);
  r.taskCount = p.D(37);
}

// The fields of the two-piece record (a request by package number).
void StoreTwoPiece(const Pieces& p, GixBaseDataBlue& r) {
  StoreHead(p, r);
  r.fastValue = p.D24(15);
  r.effectiveValue = p.D24(18);
  r.periodStatus = p.D(21);
  r.recipenumber = p.D16(22);
  r.taskBits = p.D(24);
  r.taskCount = p.D(25);
  r.packetNumber = p.D16(26);
}

// Prescription data bytes E[0..59]: one table for the read and the write.
constexpr int kPresBytes = 60;
constexpr int TaskTicksAt(int i) { return 2 + 2 * i; }
constexpr int TaskMinStrengthAt(int i) { return 18 + i; }
constexpr int TaskScopeStartAt(int i) { return 26 + 2 * i; }
constexpr int TaskScopeEndAt(int i) { return 27 + 2 * i; }
constexpr int kPresTaskCountAt = 42, kPresParamAAt = 43, kPresParamBAt = 44, kPresUnusedFrom = 46;

}  // namespace

bool DataConverter::ByteToDayData(unsigned char* buf, int, int index, GixBaseDataBlue* days,
                                  GixBaseDataBlue* current) {
  const Pieces p{buf};
  if (AllZeroDate(p.D(11), p.D(12), p.D(13))) return false;
  GixBaseDataBlue* target = nullptr;
  int kind = 0;
  switch (buf[56]) {  // reply code of the third piece
    case 0x53: target = days ? &days[index] : nullptr, kind = 0; break;
    case 0x51: target = days ? &days[index] : nullptr, kind = 1; break;
    case 0x55: target = current, kind = 2; break;
    default: return false;
  }
  if (!target) return false;
  *target = GixBaseDataBlue{};
  StoreThreePiece(p, *target);
  KindTime(target->time, kind, kind == 2 ? p.D(40) : p.D(42), p.D(41), p.D(42));
  return true;
}

bool DataConverter::ByteToDayOrHourOrCurrDate(unsigned char* buf, int, GixBaseDataBlue* record, int kind) {
  const Pieces p{buf};
  if (buf[6] != 0x51 && buf[6] != 0x53 && buf[6] != 0x55) return false;
  if (!record || !DateInRange(p.D(11), p.D(12), p.D(13))) return false;
  StoreThreePiece(p, *record);
  KindTime(record->time, kind, kind == 2 ? p.D(40) : p.D(42), p.D(41), p.D(42));
  return true;
}

bool DataConverter::ByteToHourOrCurrDataGotByPackNum(unsigned char* buf, int, GixBaseDataBlue* record, int kind) {
  const Pieces p{buf};
  if ((buf[6] != 0x51 && buf[6] != 0x55) || p.D(0) == 0xFF) return false;
  if (!record || !DateInRange(p.D(11), p.D(12), p.D(13))) return false;
  StoreTwoPiece(p, *record);
  KindTime(record->time, kind == 0 ? -1 : kind, p.D(14), p.D(28), p.D(29));
  return true;
}

bool DataConverter::ByteToHourOrCurrDataGotByPackNum862(unsigned char* buf, int len, GixBaseDataBlue* records,
                                                        int& count) {
  // Only whole two-piece records: a tail shorter than 50 bytes ends the walk.
  for (int i = 0; i + 50 <= len; i += 50) {
    const unsigned char* step = buf + i;
    if (step[6] != 0x53 || step[9] != 1) break;
    const Pieces p{step};
    if (!DateInRange(p.D(11), p.D(12), p.D(13))) return false;
    if (step[31] != 0x53 || step[34] != 0) break;
    GixBaseDataBlue r{};
    StoreTwoPiece(p, r);
    r.calories = 0;  // this form does not carry the calories
    KindTime(r.time, 1, p.D(14), 0, 0);
    records[count++] = r;
  }
  return true;
}

bool DataConverter::ByteToPrescriptionBlue(unsigned char* buf, int, PrescriptionInfo& info) {
  for (int piece = 0; piece < 4; ++piece)
    if (buf[25 * piece + 6] != 0x3D) return false;
  const Pieces e{buf};
  info.recipenumber = e.D16(0);
  for (int i = 0; i < 8; ++i) {
    info.tasks[i].executedtime = static_cast<int>(e.D16(TaskTicksAt(i)) * 62.5 / 60 / 1000);
    info.tasks[i].minstrength = e.D(TaskMinStrengthAt(i));
    info.tasks[i].scopeStart = e.D(TaskScopeStartAt(i));
    info.tasks[i].scopeEnd = e.D(TaskScopeEndAt(i));
  }
  info.taskCount = e.D(kPresTaskCountAt);
  info.recipeParamA = e.D(kPresParamAAt);
  info.recipeParamB = e.D16(kPresParamBAt);
  return true;
}

bool DataConverter::PrescriptionToByteBlue(int, unsigned char* out, int, PrescriptionInfo info, int link) {
  unsigned char e[kPresBytes];
  gix_wire::PutBe16(e, 0, info.recipenumber);
  for (int i = 0; i < 8; ++i) {
    // 16-bit count of 1/16-second ticks: minutes x 960
    const int ticks = static_cast<int>(info.tasks[i].executedtime * 60000 / 62.5);
    gix_wire::PutBe16(e, TaskTicksAt(i), ticks);
    e[TaskMinStrengthAt(i)] = static_cast<unsigned char>(info.tasks[i].minstrength);
    e[TaskScopeStartAt(i)] = static_cast<unsigned char>(info.tasks[i].scopeStart);
    e[TaskScopeEndAt(i)] = static_cast<unsigned char>(info.tasks[i].scopeEnd);
  }
  e[kPresTaskCountAt] = static_cast<unsigned char>(info.taskCount);
  e[kPresParamAAt] = static_cast<unsigned char>(info.recipeParamA);
  gix_wire::PutBe16(e, kPresParamBAt, info.recipeParamB);
  std::memset(e + kPresUnusedFrom, 0xFF, kPresBytes - kPresUnusedFrom);

  for (int k = 0; k < 4; ++k) {
    unsigned char* f = out + 25 * k;
    f[0] = 0x10, f[1] = 0x84, f[2] = 0x15, f[4] = static_cast<unsigned char>(link);
    f[5] = 0x1A, f[6] = 0x3E, f[7] = 0x10;
    f[9] = static_cast<unsigned char>(3 - k);  // pieces still to follow
    std::memcpy(f + 10, e + 15 * k, 15);
    unsigned chk = 0, sum = 0;
    for (int i = 9; i < 25; ++i) chk += f[i];
    f[8] = static_cast<unsigned char>(chk);
    for (int i = 4; i < 25; ++i) sum += f[i];
    f[3] = static_cast<unsigned char>(sum);
  }
  return true;
}

bool DataConverter::ByteToHosuInfo988(unsigned char* b, int, CommhosuInfo* hours, int& index, int) {
  const int year = b[7], month = b[8], day = b[9], hour = b[10];
  if (year == 0xFF || month == 0xFF || day == 0xFF || hour == 0xFF || month == 0 || day == 0) return false;
  CommhosuInfo& r = hours[index];
  DateText(r.walkdate, year, month, day);
  std::snprintf(r.timeOfDay, sizeof r.timeOfDay, "%02d:00:00", hour);
  FillHourBlocks(r, gix_wire::Be16(b, 5), gix_wire::Be16(b, 11), gix_wire::Be16(b, 13), gix_wire::Be16(b, 15),
                 gix_wire::Be24(b, 17));
  return true;
}

bool DataConverter::ByteToHosuInfoDay988(unsigned char* b, int len, CommhosuInfo* days, int& index,
                                         PresEveryData* results, int&, int packetNumber) {
  if (len < 40) return false;
  const int year = b[16], month = b[17], day = b[18], hour = b[19];
  if (year == 0xFF || month == 0xFF || day == 0xFF || hour == 0xFF || month == 0 || day == 0) return false;
  CommhosuInfo& d = days[index];
  d.stepNumber = gix_wire::Be24(b, 5);
  d.calorieConsumed = gix_wire::Be24(b, 8) / 10.0;
  d.fatConsumed = gix_wire::Be24(b, 8) / 70.0;
  d.walkTime = gix_wire::Be24(b, 11) / 16;
  d.exerciseAmount = gix_wire::Be16(b, 14) / 10.0;
  DateText(d.walkdate, year, month, day);
  std::snprintf(d.timeOfDay, sizeof d.timeOfDay, "%02d:00:00", hour);
  d.faststepnum = gix_wire::Be24(b, 25);
  d.remaineffectiveSteps = gix_wire::Be24(b, 28);
  std::snprintf(d.periods.zmstatus, sizeof d.periods.zmstatus, "%02x", b[31]);
  d.packetNumber = packetNumber;

  PresEveryData& p = results[index];
  p.packetNumber = packetNumber;
  p.recipenumber = gix_wire::Be16(b, 32);
  p.taskBits = b[34];
  p.taskCount = b[35];
  for (int i = 0; i < 8; ++i) p.taskState[i] = (p.taskBits >> i) & 1;
  std::memcpy(p.walkdate, d.walkdate, sizeof p.walkdate);
  return true;
}
