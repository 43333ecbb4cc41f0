/*
 * Turns serial replies about settings and prescriptions into records, flags and date texts. A
 * reply is read only after Fits has accepted its command byte and length; a refused one returns
 * false and leaves the output as it was. The values then come from fixed offsets, with two-byte
 * numbers high byte first. ByteToDay3Night4 and ByteToPrescription hand the bytes from 5 on to
 * shared layout readers. No state is kept between calls.
 */
#include <cstdio>
#include <cstring>

#include "DataConverter.h"
#include "PeriodSettings.h"
#include "PrescriptionBytes.h"
#include "WireBytes.h"

using namespace gix_wire;

namespace {

// The reply is the one expected and holds the bytes the parser reads: up to and
// including byte lastByte, then checksum and trailer.
bool Fits(const unsigned char* buf, int len, int cmd, int minLength) {
  // The null and length tests stand first because buf[2] may only be read once they hold.
  return buf && len >= minLength && len >= 8 && buf[2] == cmd;
}

void FormatDate(char (&out)[64], const unsigned char* b) {
  std::snprintf(out, sizeof out, "%04d%02d%02d", 2000 + b[0], b[1], b[2]);
}

}  // namespace

bool DataConverter::ByteToCommHosuInitInfo(unsigned char* buf, int len, CommHosuInitInfo& out) {
  if (!Fits(buf, len, 0x31, 19)) return false;
  out.weight = buf[5];
  out.stepwith = buf[6];
  // The goal travels in thousands: a byte of 8 becomes 8000 steps.
  out.goalStepNum = buf[7] * 1000;
  std::snprintf(out.initDate, sizeof out.initDate, "%04d/%02d/%02d", 2000 + buf[8], buf[9], buf[10]);
  std::snprintf(out.initTime, sizeof out.initTime, "%02d:%02d:%02d", buf[11], buf[12], buf[13]);
  return true;
}

bool DataConverter::ByteToDay3Night4(unsigned char* buf, int len, DAY3NIGHT4& out) {
  if (!Fits(buf, len, 0x39, 19)) return false;
  ReadPeriodSettings(buf + 5, 3, out);
  return true;
}

// A command other than 0x35 and 0x47 returns true and leaves out as it was, so the caller's
// starting value stands.
bool DataConverter::ByteToInt(int cmd, unsigned char* buf, int len, int& out) {
  if (cmd == 0x35) {
    if (!Fits(buf, len, 0x35, 19)) return false;
    out = buf[5] & 1;
  } else if (cmd == 0x47) {
    if (!Fits(buf, len, 0x47, 9)) return false;
    out = buf[4] & 1;
  }
  return true;
}

bool DataConverter::ByteToDayHourAddress(int cmd, unsigned char* buf, int len, int& day, int& hour, int& third) {
  if (!Fits(buf, len, 0x45, 12)) return false;
  day = Be16(buf, 4);
  hour = Be16(buf, 6);
  third = buf[8];
  return true;
}

bool DataConverter::ByteToPrescription(unsigned char* buf, int len, PrescriptionInfo& out) {
  // The prescription bytes run from byte 5 to 50; a shorter reply is rejected
  // rather than read past its end.
  if (!Fits(buf, len, 0x3D, 54)) return false;
  prescription_bytes::Read(buf + 5, out);
  return true;
}

bool DataConverter::ByteToSwitchInt(unsigned char* buf, int len, int& out) {
  if (!Fits(buf, len, 0x27, 10)) return false;
  // 0xAA alone counts as on; every other value gives 0.
  out = buf[5] == 0xAA ? 1 : 0;
  return true;
}

bool DataConverter::ByteToDateInfo(unsigned char* buf, int len, char* out) {
  if (!out || !Fits(buf, len, 0x71, 11)) return false;
  // The caller's buffer must hold kDateTextSize characters.
  std::snprintf(out, kDateTextSize, "%04d/%02d/%02d", 2000 + buf[5], buf[6], buf[7]);
  return true;
}

bool DataConverter::ByteToPrescriptionData(unsigned char* buf, int len, PresEveryData* days, int& index, int) {
  if (!days || index < 0 || !Fits(buf, len, 0x55, 17)) return false;
  // This is the high byte of recipenumber, so numbers from 0xFF00 up count as empty.
  if (buf[7] == 0xFF) return false;  // empty slot
  PresEveryData& day = days[index];
  day.packetNumber = Be16(buf, 5);
  day.recipenumber = Be16(buf, 7);
  day.taskBits = buf[9];
  // Bit i belongs to task i: 0x05 sets taskState 0 and 2.
  for (int i = 0; i < 8; ++i) day.taskState[i] = (buf[9] >> i) & 1;
  FormatDate(day.walkdate, buf + 10);
  day.taskCount = buf[13];
  return true;
}
