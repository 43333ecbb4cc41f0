// The RX442 frame family: 0x10, command, payload length, payload sum, payload.
// No stuffing and no trailer; numbers are big-endian. The codec keeps no state.
#include "DataConverter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "DeviceClockCount.h"
#include "DayRecordFields.h"
#include "GixLog.h"
#include "GixRecordText.h"
#include "GixRecords.h"
#include "HourBlocks.h"
#include "PeriodSettings.h"
#include "PrescriptionBytes.h"
#include "Rx442Frame.h"
#include "WireBytes.h"

namespace {

using Byte = unsigned char;
using gix_wire::Be16;
using gix_wire::Be24;
using gix_wire::Be32;

constexpr int kSecondsChinaAhead = 28800;  // device clocks are shown in UTC+8

// Appends big-endian fields to a payload being built.
class Payload {
 public:
  Payload& U8(unsigned v) { return Put(v & 0xFF); }
  Payload& U16(unsigned v) { return U8(v >> 8).U8(v); }
  Payload& U24(unsigned v) { return U8(v >> 16).U8(v >> 8).U8(v); }
  Payload& Bytes(const Byte* bytes, int count) {
    for (int i = 0; i < count; ++i) U8(bytes[i]);
    return *this;
  }
  int size() const { return size_; }
  const Byte* data() const { return bytes_; }

 private:
  Payload& Put(unsigned v) {
    // Bytes past the 64th are dropped without notice. The longest payload built here has 16 bytes,
    // so a new, longer one must be checked against this limit.
    if (size_ < int(sizeof bytes_)) bytes_[size_++] = Byte(v);
    return *this;
  }
  Byte bytes_[64] = {};
  int size_ = 0;
};

// length is an output, and the room in out is not checked. The caller needs space for the four
// header bytes and up to 16 payload bytes.
bool WriteFrame(int command, const Payload& payload, unsigned char* out, int& length) {
  length = WriteRx442Frame(command, payload.data(), payload.size(), out);
  return true;
}

// The ten bytes of the walking periods.
void PeriodsOut(Payload& p, const GixConfigInfo& c) {
  Byte periods[10];
  WritePeriodSettings(c, 3, periods);
  p.Bytes(periods, sizeof periods);
}

void PeriodsIn(const Byte* b, GixConfigInfo& c) { ReadPeriodSettings(b, 3, c); }

// The RX442 write frames cut the prescription bytes into four runs, each after a part byte;
// its reports carry recipeParamB doubled.
struct Run {
  int from, count;
};
// Both tables cover the same 46 bytes without gap or overlap: each run starts where the one before
// it ends. kOldRuns serves the frames 0x5A to 0x5D and their read-back, kNewRuns the 0x16 frames,
// so a change of prescription_bytes::kSize touches both.
constexpr Run kOldRuns[4] = {{0, 12}, {12, 12}, {24, 12}, {36, 10}};
constexpr Run kNewRuns[4] = {{0, 12}, {12, 13}, {25, 13}, {38, 8}};

void PrescriptionOut(const PrescriptionInfo& p, Byte (&bytes)[prescription_bytes::kSize]) {
  prescription_bytes::Write(p, bytes);
  // Must follow Write, since it overwrites the value stored there: a recipeParamB of 60 is sent as
  // 120. Doubling as unsigned keeps a large value from overflowing a signed int.
  gix_wire::PutBe16(bytes, prescription_bytes::kParamB, static_cast<int>(static_cast<unsigned>(p.recipeParamB) * 2));
}

// The fields of the prescription bytes, with the task numbers and greatest strengths the
// reports leave to the reader.
void PrescriptionIn(const Byte* bytes, PrescriptionInfo& p) {
  // Read has to come first, because the steps below work on the fields it fills in. Task numbers
  // count from 0, and the loop stops at 8 even if taskCount is larger.
  prescription_bytes::Read(bytes, p);
  p.recipeParamB /= 2;
  for (int i = 0; i < 8 && i < p.taskCount; ++i) p.tasks[i].tasknumber = i;
  for (auto& task : p.tasks) task.maxstrength = p.recipeParamA;
}

// The 42-byte day record (the RX422 day packet's from its packet number on), gathered
// from wherever its bytes sit in the reply.
constexpr int kDayRecordSize = 42;
// Each 19-byte part has five leading bytes and 14 record bytes. Record byte 14 therefore sits at
// 24, the sixth byte of the second part, and byte 41 at 56, the last byte of the third.
int ThreePartOffset(int i) { return i < 14 ? 5 + i : i < 28 ? 10 + i : 15 + i; }
int OneReportOffset(int i) { return 5 + i; }

// The constructor has no length to check, so callers must first make sure that the reply reaches
// offset(41): 57 bytes for ThreePartOffset, 47 for OneReportOffset.
struct DayRecord {
  Byte d[kDayRecordSize];
  DayRecord(const Byte* reply, int (*offset)(int)) {
    for (int i = 0; i < kDayRecordSize; ++i) d[i] = reply[offset(i)];
  }
};

void FillDay(const Byte* r, const char* walkdate, int packet, CommhosuInfo& d) {
  CopyRecordText(d.walkdate, walkdate);
  CopyRecordText(d.timeOfDay, "00:00:00");
  d.packetNumber = packet;
  day_record::FillCounters(d, r);
  day_record::FillPeriods(d.periods, r, day_record::kRX422Periods);
}

// An unwritten slot holds FF FF FF FF where its seconds belong. A single FF byte is part of
// a real time (one hour in 256 has it in its low byte) and must not drop the record.
bool SecondsAreEmpty(const Byte* p) { return p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF && p[3] == 0xFF; }

bool DateIsEmptyOrBad(unsigned year, unsigned month, unsigned day) {
  return year == 0xFF || month == 0xFF || month == 0 || month > 12 || day == 0xFF || day == 0 || day > 31;
}

}  // namespace

// ---- builders ----

bool DataConverter::ByteCmdToByteGet442(int command, unsigned char* out, int& length, int value) {
  // The command decides the payload shape: none, one zero byte, a packet number between zero
  // bytes, or two bare bytes. With value 300, 0x50 gets 00 01 2C 00 and 0x80 gets 01 2C. The other
  // groups ignore value, and an unknown command returns false with out and length untouched.
  Payload p;
  switch (command) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x06: case 0x08: case 0x0B: case 0x0C:
    case 0x0D: case 0x10: case 0x14: case 0x1D: case 0x69:
      break;
    case 0x12: case 0x20: case 0x22: case 0x24: case 0x30: case 0x38: case 0x3C: case 0x40:
    case 0x42: case 0x44: case 0x46: case 0x62: case 0xF0:
      p.U8(0);
      break;
    case 0x50: case 0x52: case 0x54:
      p.U8(0).U16(value).U8(0);
      break;
    case 0x80: case 0x81: case 0x82:
      p.U16(value);
      break;
    case 0x90: case 0x92: case 0x94:
      p.U16(0);
      break;
    default:
      return false;
  }
  return WriteFrame(command, p, out, length);
}

bool DataConverter::ByteCmdToByteConfigInfo442(int command, unsigned char* out, int& length, GixConfigInfo config) {
  // 0x32 is the older form: it has a leading zero byte and sends the switch as AA or 55, where
  // 0x07 sends presSwitch as a plain number. The goal goes in whole thousands, so 8500 is sent as
  // 8.
  const bool old = command == 0x32;
  if (!old && command != 0x07) return false;
  Payload p;
  if (old) p.U8(0);
  p.U8(config.weight).U8(config.stepwith).U8(config.goalStepNum / 1000).U8(config.displayMode);
  p.U8(old ? (config.presSwitch ? 0xAA : 0x55) : unsigned(config.presSwitch));
  PeriodsOut(p, config);
  return WriteFrame(command, p, out, length);
}

bool DataConverter::ByteCmdToByteD3N4RX442New(int command, unsigned char* out, int& length, GixConfigInfo config) {
  if (command != 0x16) return false;
  Payload p;
  // Command 0x16 is shared with ByteCmdToPres442New; the second payload byte, 1 here and 2 there,
  // tells the period settings from a prescription part.
  p.U8(1).U8(1);
  PeriodsOut(p, config);
  return WriteFrame(command, p, out, length);
}

bool DataConverter::ByteCmdToByteTime_442(int command, unsigned char* out, int& length, const char* date,
                                          const char* time, int& timeZone) {
  if (command != 0xF2 && command != 0x1E) return false;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (date) std::sscanf(date, "%d/%d/%d", &year, &month, &day);
  if (time) std::sscanf(time, "%d:%d:%d", &hour, &minute, &second);
  // sscanf leaves unread fields at 0. A null or unreadable date therefore fails the year check,
  // while a null time goes through as midnight.
  if (year < 2000 || month > 12 || day > 31 || hour > 24 || minute > 60 || second > 60) return false;
  Payload p;
  if (command == 0xF2) {
    p.U8(0).U8(year - 2000).U8(month).U8(day).U8(hour).U8(minute).U8(second);
  } else {
    // China time, as the clock is read back.
    const auto seconds = static_cast<std::time_t>(ChinaClockCount(year, month, day, hour, minute, second));
    // One time zone byte, then the 32-bit count high byte first; U8 trims each shifted value to
    // its low byte. timeZone is only read here.
    p.U8(timeZone).U8(unsigned(seconds) >> 24).U8(unsigned(seconds) >> 16).U16(unsigned(seconds));
  }
  return WriteFrame(command, p, out, length);
}

bool DataConverter::ByteCmdToByteBind_442(int command, unsigned char* out, int& length, bool bind) {
  if (command != 0x3A) return false;
  Payload p;
  // The payload is 14 bytes long: a zero, the flag and 12 more zeros. ByteToIsBind442 expects the
  // same layout, with the flag at byte 5 after the four header bytes.
  p.U8(0).U8(bind ? 1 : 0);
  for (int i = 0; i < 12; ++i) p.U8(0);
  return WriteFrame(command, p, out, length);
}

bool DataConverter::ByteCmdToPrescription442(unsigned char* out, int& length, PrescriptionInfo pres, int command) {
  if (command < 0x5A || command > 0x5D) return false;
  const int part = command - 0x5A;
  Byte bytes[prescription_bytes::kSize];
  PrescriptionOut(pres, bytes);
  Payload p;
  // The part byte counts down: 0x5A carries 3 and prescription bytes 0 to 11, 0x5D carries 0 and
  // bytes 36 to 45. It takes all four commands to transfer a whole prescription.
  p.U8(3 - part).Bytes(bytes + kOldRuns[part].from, kOldRuns[part].count);
  return WriteFrame(command, p, out, length);
}

bool DataConverter::ByteCmdToPres442New(unsigned char* out, int& length, PrescriptionInfo pres, int part) {
  if (part < 0 || part > 3) return false;
  Byte bytes[prescription_bytes::kSize];
  PrescriptionOut(pres, bytes);
  Payload p;
  // After 01 02 the part byte counts down from 3 as in the older frames. Part 1 sends the part
  // byte 2 and the 13 bytes from 12 to 24.
  p.U8(1).U8(2).U8(3 - part).Bytes(bytes + kNewRuns[part].from, kNewRuns[part].count);
  return WriteFrame(0x16, p, out, length);
}

bool DataConverter::ByteCmdToBootReady442New(int command, unsigned char* out, int& length) {
  return WriteFrame(command, Payload(), out, length);
}

// ---- parsers ----

bool DataConverter::ByteToSerialNumber442(const unsigned char* bytes, int length, char* serial) {
  if (length < 17) return false;
  char* at = serial;
  // Twelve bytes become three decimal digits each, so serial needs 37 bytes with the terminator. A
  // byte of 7 is written as 007.
  for (int i = 5; i <= 16; ++i) at += std::sprintf(at, "%03d", bytes[i]);
  return true;
}

bool DataConverter::ByteToMachineInfo442(const unsigned char* b, int length, MachineInfo& info, bool newProtocol) {
  if (length < (newProtocol ? 11 : 20)) return false;
  if (newProtocol) {
    // Another value in b[5] leaves deviceKind as the caller had it. The firmware version is not
    // taken from this reply; ByteToVersion442New reads it from its own.
    if (b[5] == 1) CopyRecordText(info.deviceKind, "PEDO");
    std::snprintf(info.model, sizeof info.model, "%c%c%c%c%c", b[6], b[7], b[8], b[9], b[10]);
  } else {
    std::snprintf(info.deviceKind, sizeof info.deviceKind, "%c%c%c%c", b[5], b[6], b[7], b[8]);
    std::snprintf(info.model, sizeof info.model, "%c%c%c%c%c", b[10], b[11], b[12], b[13], b[14]);
    std::snprintf(info.firmwareVersion, sizeof info.firmwareVersion, "%02x.%02x.%02x", b[16], b[17], b[18]);
  }
  return true;
}

bool DataConverter::ByteToVersion442New(const unsigned char* b, int length, MachineInfo& info) {
  if (length < 8) return false;
  std::snprintf(info.firmwareVersion, sizeof info.firmwareVersion, "%02x.%02x.%02x.%02x", b[4], b[5], b[6], b[7]);
  return true;
}

bool DataConverter::ByteToDevicePara442(const unsigned char* bytes, int length, GixConfigInfo& config,
                                        bool newProtocol) {
  // The old reply carries a leading 00, so its last field ends one byte later.
  const int first = newProtocol ? 4 : 5;
  // 15 is the five setting bytes and the ten period bytes: the new reply needs 4 + 15 = 19 bytes,
  // the old one 20.
  if (length < 19 || length < first + 15) return false;
  const Byte* b = bytes + first;
  config.weight = b[0];
  config.stepwith = b[1];
  config.goalStepNum = b[2] * 1000;
  config.displayMode = b[3];
  config.presSwitch = b[4] == 0x55 ? 0 : 1;
  PeriodsIn(b + 5, config);
  return true;
}

bool DataConverter::ByteToD3N4_442(const unsigned char* bytes, int length, GixConfigInfo& config) {
  if (length < 16) return false;
  PeriodsIn(bytes + 5, config);
  return true;
}

bool DataConverter::ByteToD3N4RX442New(const unsigned char* bytes, int length, GixConfigInfo& config) {
  if (length < 16) return false;
  PeriodsIn(bytes + 6, config);
  return true;
}

bool DataConverter::ByteToPrescriptionHid_442(const unsigned char* bytes, int length, PrescriptionInfo& pres,
                                              bool newProtocol) {
  // The 46 prescription bytes start at 5 or 6, which gives the least lengths of 51 and 52.
  if (length < (newProtocol ? 52 : 51)) return false;
  PrescriptionIn(bytes + (newProtocol ? 6 : 5), pres);
  return true;
}

bool DataConverter::ByteToPrescription_442(const unsigned char* b, int length, PrescriptionInfo& pres) {
  if (length < 66) return false;
  // The four write frames 0x5A..0x5D laid end to end: each 17 bytes long, its run after the
  // four header bytes and the part byte.
  Byte bytes[prescription_bytes::kSize];
  // Part 2 is copied from byte 17 * 2 + 5 = 39 to offset 24. The last run starts at 56 and has 10
  // bytes, hence the 66 checked above.
  for (int part = 0; part < 4; ++part) std::memcpy(bytes + kOldRuns[part].from, b + 17 * part + 5, kOldRuns[part].count);
  PrescriptionIn(bytes, pres);
  return true;
}

bool DataConverter::ByteToPrescSwitch_442(const unsigned char* b, int length, int& on) {
  if (length < 7) return false;
  on = b[6] == 0xAA ? 1 : 0;
  return true;
}

bool DataConverter::ByteToIsBind442(const unsigned char* b, int length, bool& bound) {
  if (length < 18) return false;
  bound = b[5] == 1;
  return true;
}

bool DataConverter::ByteToVoltage442(const unsigned char* b, int length, float& volts) {
  // A zero divisor is no voltage at all; refuse it rather than report infinity.
  if (length < 7 || Be16(b, 5) == 0) return false;
  // The reading stands in the divisor, so a larger one means a lower voltage: 2048 gives 5939.2 /
  // 2048 + 0.2 = 3.1.
  volts = float(5939.2 / Be16(b, 5) + 0.2);
  return true;
}

bool DataConverter::ByteToVoltage442New(const unsigned char* b, int length, int& first, int& second) {
  if (length < 11) return false;
  first = b[7];
  second = b[8];
  return true;
}

bool DataConverter::ByteToPacket442(const unsigned char* b, int length, int& days, int& hours, int& prescriptions) {
  if (length < 11) return false;
  days = b[6];
  hours = Be16(b, 7);
  prescriptions = b[10];
  return true;
}

bool DataConverter::ByteToHardWare442New(const unsigned char* b, int length, char* maker) {
  if (length < 5) return false;
  // GBK: "Morvek集团" and "西铁城".
  static const char kMaker1[] = "Morvek\xBC\xAF\xCD\xC5";
  static const char kMaker2[] = "\xCE\xF7\xCC\xFA\xB3\xC7";
  // maker must hold at least 11 bytes: ten for the longer name and one for the terminator. An
  // unknown number gives an empty text.
  std::strcpy(maker, b[4] == 1 ? kMaker1 : b[4] == 2 ? kMaker2 : "");
  return true;
}

bool DataConverter::ByteToDateAndTime442(const unsigned char* b, int length, char* date, char* time,
                                         bool newProtocol) {
  if (length < (newProtocol ? 8 : 11)) return false;
  if (!newProtocol) {
    // Bytes of 100 and more make longer texts; they are cut to the callers' buffers.
    const bool cut = std::snprintf(date, kClockDateSize, "%04d/%02d/%02d", b[5] + 2000, b[6], b[7]) >= kClockDateSize;
    // cut comes last so that the time is formatted even when the date was already too long. A cut
    // text is logged, but the reply still counts as read.
    if (std::snprintf(time, kClockTimeSize, "%02d:%02d:%02d", b[8], b[9], b[10]) >= kClockTimeSize || cut)
      GixLogf("device clock bytes out of range: %u %u %u %u %u", b[6], b[7], b[8], b[9], b[10]);
    return true;
  }
  std::time_t shown = std::time_t(Be32(b, 4)) + kSecondsChinaAhead;
  std::tm utc{};
  char text[64] = {};
  // The text is split at fixed places, so it must have exactly 19 characters; a year of other than
  // four digits would shift them.
  if (!gmtime_r(&shown, &utc) || std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &utc) != 19) return false;
  std::memcpy(date, text, 10);
  date[10] = '\0';
  std::memcpy(time, text + 11, 8);
  time[8] = '\0';
  return true;
}

// dayOnly sets the time to midnight, but the date still comes from the shifted clock. date and
// time need nine bytes each.
bool DataConverter::ConvertUTCToStandTime(bool dayOnly, long long seconds, char* date, char* time) {
  std::time_t shown = std::time_t(seconds + kSecondsChinaAhead);
  std::tm utc{};
  char text[64] = {};
  if (!gmtime_r(&shown, &utc) || std::strftime(text, sizeof text, "%Y%m%d %H:%M:%S", &utc) == 0) return false;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (std::strlen(text) < 9) return false;
  std::sscanf(text, "%04d%02d%02d", &year, &month, &day);
  std::sscanf(text + 9, "%d:%d:%d", &hour, &minute, &second);
  // A count of 0 would show as 1970 and is refused; the first accepted one is 946656000, midnight
  // of 2000-01-01 in UTC+8.
  if (year < 2000 || month > 12 || day > 31 || hour > 24 || minute > 60 || second > 60) return false;
  std::memcpy(date, text, 8);
  date[8] = '\0';
  std::strcpy(time, dayOnly ? "00:00:00" : text + 9);
  return true;
}

bool DataConverter::ByteToHosuInfo442(const unsigned char* b, int length, CommhosuInfo* records, int& index,
                                      int packet, bool newProtocol) {
  char date[32] = {}, time[32] = {};
  unsigned number, total, paceA, paceB, steps;
  // The new form gives the time as a 32-bit count in b[6..9]; the older one has year, month, day
  // and hour as single bytes, so its times are whole hours.
  if (newProtocol) {
    if (length < 19) return false;
    if (SecondsAreEmpty(b + 6) || !ConvertUTCToStandTime(false, Be32(b, 6), date, time)) return false;
    number = Be16(b, 4);
    total = Be16(b, 10), paceA = Be16(b, 12), paceB = Be16(b, 14), steps = Be24(b, 16);
  } else {
    if (length < 20) return false;  // the record runs to byte 19
    if (b[7] == 0xFF || b[8] > 12 || b[9] > 31 || b[10] > 24) return false;
    std::snprintf(date, sizeof date, "%04d%02d%02d", b[7] + 2000, b[8], b[9]);
    std::snprintf(time, sizeof time, "%02d:00:00", b[10]);
    number = Be16(b, 5);
    total = Be16(b, 11), paceA = Be16(b, 13), paceB = Be16(b, 15), steps = Be24(b, 17);
  }
  // The slot is written after the checks have passed, so a refused record leaves it alone. index
  // is not moved on; that is the caller's job.
  CommhosuInfo& r = records[index];
  CopyRecordText(r.walkdate, date);
  CopyRecordText(r.timeOfDay, time);
  FillHourBlocks(r, int(number), int(total), int(paceA), int(paceB), int(steps));
  return true;
}

bool DataConverter::ByteToHosuInfoDay442(const unsigned char* b, int length, CommhosuInfo* records, int& index,
                                         int packet) {
  if (length < 57) return false;  // three 19-byte parts
  const DayRecord r(b, ThreePartOffset);
  if (DateIsEmptyOrBad(r.d[2], r.d[3], r.d[4])) return false;
  char date[16];
  std::snprintf(date, sizeof date, "%04u%02u%02u", r.d[2] + 2000u, unsigned(r.d[3]), unsigned(r.d[4]));
  FillDay(r.d, date, Be16(r.d, 0), records[index]);
  return true;
}

bool DataConverter::ByteToHosuInfoDay442Hid(const unsigned char* b, int length, CommhosuInfo* records, int& index,
                                            int packet) {
  if (length < 47) return false;
  const DayRecord r(b, OneReportOffset);
  char date[32] = {}, time[32] = {};
  int number;
  // In an 0x81 reply the number sits at 4 and the seconds at 6, so r.d[0..4] does not hold a
  // number and a date there; both are taken from b instead.
  if (b[1] == 0x81) {
    if (b[6] == 0xFF || !ConvertUTCToStandTime(true, Be32(b, 6), date, time)) return false;
    number = Be16(b, 4);
  } else {
    if (r.d[2] == 0xFF) return false;
    std::snprintf(date, sizeof date, "%04u%02u%02u", r.d[2] + 2000u, unsigned(r.d[3]), unsigned(r.d[4]));
    number = Be16(r.d, 0);
  }
  FillDay(r.d, date, number, records[index]);
  return true;
}

bool DataConverter::ByteToPrescription442(const unsigned char* b, int length, PresEveryData* results, int index) {
  if (length < 55) return false;
  PresEveryData& r = results[index];
  if (b[1] == 0x82) {
    // These two fields are stored before the time is checked, so the slot counts only when true is
    // returned.
    r.packetNumber = b[5];
    r.recipenumber = Be16(b, 6);
    char date[32] = {}, time[32] = {};
    if (SecondsAreEmpty(b + 9) || !ConvertUTCToStandTime(true, Be32(b, 9), date, time)) return false;
    CopyRecordText(r.walkdate, date);
    r.taskCount = b[13];
    r.taskBits = b[14];
    // The states come from b[8], lowest bit first: 0x05 sets tasks 0 and 2.
    for (int i = 0; i < 8; ++i) r.taskState[i] = (b[8] >> i) & 1;
    return true;
  }
  if (length < 70 && length != 55) return false;
  if (b[10] == 0xFF || b[11] == 0xFF || b[12] == 0xFF || b[11] > 12 || b[12] > 31) return false;
  r.packetNumber = Be16(b, 5);
  r.recipenumber = Be16(b, 7);
  r.taskBits = b[9];
  std::snprintf(r.walkdate, sizeof r.walkdate, "%04d%02d%02d", b[10] + 2000, b[11], b[12]);
  r.taskCount = b[13];
  for (int i = 0; i < 8; ++i) r.taskState[i] = (r.taskBits >> i) & 1;
  return true;
}

// ---- bulk answers of the Bluetooth RX442 ----

namespace {

// Splits a bulk answer into fixed records and parses each from a zeroed copy.
template <int kCount, int kSize, typename Record, typename Parse>
bool ParseBulk(const unsigned char* bytes, int length, Record* records, int& count, Parse parse) {
  // A short answer returns false with count untouched. Otherwise records must have room for kCount
  // entries, because a full answer fills them all.
  if (length < kCount * kSize) return false;
  count = 0;
  for (int i = 0; i < kCount; ++i) {
    Byte work[kSize + 1] = {};
    std::memcpy(work, bytes + i * kSize, kSize);
    // count is also the index that parse writes to. When a record is refused it stays, and the
    // next one takes the same slot, so the results close up without gaps; a parse that moved it as
    // well would skip slots.
    if (parse(work, kSize, records, count)) ++count;
  }
  return true;
}

}  // namespace

bool DataConverter::ByteToAllHosuInfo442(const unsigned char* bytes, int length, CommhosuInfo* records, int& count) {
  // 744 records are 31 days of 24 hours; at 20 bytes each the answer must have 14880 bytes.
  return ParseBulk<744, 20>(bytes, length, records, count, [](const Byte* w, int n, CommhosuInfo* r, int& at) {
    return ByteToHosuInfo442(w, n, r, at, 0, false);
  });
}

bool DataConverter::ByteToAllHosuInfoDay442(const unsigned char* bytes, int length, CommhosuInfo* records,
                                            int& count) {
  return ParseBulk<31, 57>(bytes, length, records, count, [](const Byte* w, int n, CommhosuInfo* r, int& at) {
    return ByteToHosuInfoDay442(w, n, r, at, 0);
  });
}

bool DataConverter::ByteToAllPresInfoDay442(const unsigned char* bytes, int length, PresEveryData* results,
                                            int& count) {
  // The record size of 70 is what ByteToPrescription442 asks for in its older layout; 31 of them
  // make 2170 bytes.
  return ParseBulk<31, 70>(bytes, length, results, count, [](const Byte* w, int n, PresEveryData* r, int& at) {
    return ByteToPrescription442(w, n, r, at);
  });
}
