// Frames of the USB Bluetooth adapter and the short answers relayed through it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BlueStepRecords.h"
#include "DataConverter.h"
#include "GixRecordText.h"
#include "PeriodSettings.h"
#include "WireBytes.h"

using namespace gix_wire;

namespace {

constexpr unsigned char kAdapterStart = 0x10;
constexpr unsigned char kToAdapter = 0x84;
constexpr unsigned char kFromAdapter = 0x85;
constexpr unsigned char kDeviceStart = 0x1A;
constexpr int kSlot = 25;

// Adds bytes from index from up to, but not including, to. The cast keeps only the low eight bits,
// so a total of 0x105 becomes 0x05.
unsigned char Sum(const unsigned char* b, int from, int to) {
  unsigned sum = 0;
  for (int i = from; i < to; ++i) sum += b[i];
  return static_cast<unsigned char>(sum);
}

// Writes only the first three bytes. Byte 2 counts what follows the checksum at byte 3, which is
// the link byte and the device frame, so a 16-byte message announces 12.
void AdapterHeader(unsigned char* out, int len) {
  out[0] = kAdapterStart;
  out[1] = kToAdapter;
  out[2] = static_cast<unsigned char>(len - 4);
}

// Adapter header around a device frame already laid out from byte 5 (frameLength bytes):
// S = link + the device frame's bytes.
void CloseAdapterFrame(unsigned char* out, int len, int link, int frameLength) {
  // The length byte comes from len but the checksum covers frameLength bytes, so the two agree
  // only when len is frameLength + 5. The device frame must be complete before this call, because
  // later changes to it would not be in the sum.
  AdapterHeader(out, len);
  out[4] = static_cast<unsigned char>(link);
  out[3] = static_cast<unsigned char>(out[4] + Sum(out, 5, 5 + frameLength));
}

// The requests without data that FormatSendDataBlue builds in full.
bool IsPlainBlueRequest(int cmd) {
  switch (cmd) {
    case 0x12: case 0x24: case 0x30: case 0x34: case 0x3C: case 0x42: case 0x54: case 0x60: case 0xF0:
      return true;
    default:
      return false;
  }
}

// Decides which command codes CheckSlot lets through; a new reply type has to be listed here or
// its answers are rejected as bad.
bool IsReplyCode(unsigned char code) {
  static constexpr unsigned char kReplies[] = {0x13, 0x21, 0x23, 0x25, 0x31, 0x33, 0x35, 0x37, 0x39, 0x3B,
                                               0x3D, 0x3F, 0x41, 0x43, 0x45, 0x47, 0x51, 0x53, 0x55, 0x5A,
                                               0x5B, 0x5C, 0x5D, 0x61, 0x63, 0x91, 0x93, 0x95, 0xF1, 0xF3};
  for (unsigned char r : kReplies)
    if (r == code) return true;
  return false;
}

// This four-byte message has a length byte of 0 and would fail CheckSlot, so both checkers test
// for it first and report it as -1 instead of 0.
bool IsNotice(const unsigned char* buf, int len) {
  return buf && len >= 4 && buf[0] == 0x10 && buf[1] == 0x84 && buf[2] == 0x00 && buf[3] == 0x03;
}

enum class SlotVerdict { kBad, kMore, kLast };

// One 25-byte answer slot with r bytes present.
SlotVerdict CheckSlot(const unsigned char* slot, int r) {
  // Three bytes are needed before the length at slot[2] can be read.
  if (r < 3) return SlotVerdict::kBad;
  const int l = slot[2];
  // The order of the tests matters: once l is at least 5 and l + 4 fits in r, at least nine bytes
  // are present and slot[6] can be read. A full slot has l = 21, since 21 + 4 = 25.
  if (l < 5 || slot[0] != kAdapterStart || l + 4 > r || slot[1] != kFromAdapter || !IsReplyCode(slot[6]))
    return SlotVerdict::kBad;
  // Byte 9 holds the number of pieces still to follow, so zero marks the end of the answer.
  return slot[9] == 0 ? SlotVerdict::kLast : SlotVerdict::kMore;
}

// Payload of the parameter write and read: 00, weight, stride, prescription switch, goal in
// thousands, the walking periods with goals of `goalBytes` (3 in the newer layout, 2 in the
// older), the display mode.
constexpr int kConfigPeriodsAt = 5;
int GoalBytesFor(const MachineInfo& info) { return DataConverter::UsesNewerConfigLayout(info) ? 3 : 2; }
// With 3-byte goals the payload is 16 bytes and the display mode is at 15; with 2-byte goals it is
// 14 bytes and the mode is at 13. The period block between offset 5 and the mode therefore takes
// 10 or 8 bytes, and these two formulas must change together.
int ConfigPayloadLength(int goalBytes) { return 10 + 2 * goalBytes; }
int DisplayModeAt(int goalBytes) { return 9 + 2 * goalBytes; }

}  // namespace

// --- request builders ---

void DataConverter::FormatSendDataBlue(int cmd, unsigned char* out, int len, int n, int link) {
  AdapterHeader(out, len);
  // For any other command only the three header bytes are written, and the rest of the buffer
  // stays as the caller left it.
  if (!IsPlainBlueRequest(cmd)) return;
  out[4] = static_cast<unsigned char>(link);
  out[5] = kDeviceStart;
  out[6] = static_cast<unsigned char>(cmd);
  out[7] = static_cast<unsigned char>(n);
  out[8] = 0;
  out[9] = 0;
  // Bytes 8 and 9 are zero and can be left out of the sum. With link 0, command 0x24 and n = 1 the
  // result is 0x1A + 0x24 + 0x01 = 0x3F.
  out[3] = static_cast<unsigned char>(link + kDeviceStart + cmd + n);
}

void DataConverter::FormatClearData(int cmd, unsigned char* out, int len, int link) {
  AdapterHeader(out, len);
  if (cmd != 0x22 && cmd != 0x44) return;
  out[4] = static_cast<unsigned char>(link);
  out[5] = kDeviceStart;
  out[6] = static_cast<unsigned char>(cmd);
  out[7] = 0x01;
  out[8] = 0;
  out[9] = 0;
  // 0x1B is the device start 0x1A plus the 0x01 in byte 7, so command 0x22 on link 0 gives 0x3D.
  out[3] = static_cast<unsigned char>(link + cmd + 0x1B);
}

void DataConverter::FormatSetDisplayModeBlue(int cmd, unsigned char* out, int mode, int len, int link) {
  AdapterHeader(out, len);
  if (cmd != 0x36) return;
  // A mode outside 0 to 2 leaves byte 10 as the caller filled it; the checksums below are taken
  // from that byte, so they match it either way.
  if (mode >= 0 && mode <= 2) out[10] = static_cast<unsigned char>(mode);
  out[5] = kDeviceStart;
  out[6] = 0x36;
  out[7] = 0x02;
  out[8] = out[10];  // the payload is 00 mode
  out[9] = 0;
  CloseAdapterFrame(out, len, link, 6);
}

void DataConverter::YearMonthDayInfoToByte(int cmd, unsigned char* out, int len, int n, int year, int month,
                                           int day, int hour, int link) {
  // Only n = 5 adds the hour. The frame's length byte repeats n itself, so it describes the
  // payload correctly for 4 and 5 alone; len must then be 13 or 14.
  const int payloadLength = n == 5 ? 5 : 4;
  unsigned char* frame = out + 5;
  frame[0] = kDeviceStart;
  frame[1] = static_cast<unsigned char>(cmd);
  frame[2] = static_cast<unsigned char>(n);
  unsigned char* payload = frame + 4;
  payload[0] = 0;
  // Adding 48 makes 2000 a multiple of 256: 2024 + 48 = 2072 = 8 * 256 + 24, and the cast keeps
  // 24.
  payload[1] = static_cast<unsigned char>(year + 48);  // year - 2000 in the low byte
  payload[2] = static_cast<unsigned char>(month);
  payload[3] = static_cast<unsigned char>(day);
  if (payloadLength == 5) payload[4] = static_cast<unsigned char>(hour);
  frame[3] = Sum(payload, 0, payloadLength);
  CloseAdapterFrame(out, len, link, payloadLength + 4);
}

void DataConverter::PackageNumToByte(int cmd, unsigned char* out, int, int package, int link) {
  unsigned char* frame = out + 5;
  frame[0] = kDeviceStart;
  frame[1] = static_cast<unsigned char>(cmd);
  frame[2] = 0x07;
  // Clears the first five of the seven payload bytes; the package number fills the last two. This
  // is why the payload checksum needs only bytes 9 and 10: package 300 is 0x01 0x2C and gives
  // 0x2D.
  std::memset(frame + 4, 0, 5);
  PutBe16(frame, 9, package);
  frame[3] = static_cast<unsigned char>(frame[9] + frame[10]);
  // The total is fixed at 5 + 11 = 16 bytes whatever length the caller passes, so out must have
  // room for that many.
  CloseAdapterFrame(out, 16, link, 11);
}

void DataConverter::PackageNumToByte862(int cmd, unsigned char* out, int, int first, int second, int link) {
  unsigned char* frame = out + 5;
  frame[0] = kDeviceStart;
  frame[1] = static_cast<unsigned char>(cmd);
  frame[2] = 0x05;
  frame[4] = 0;
  PutBe16(frame, 5, first);
  PutBe16(frame, 7, second);
  // The sum can start at byte 5 because the first payload byte, at 4, is zero.
  frame[3] = Sum(frame, 5, 9);
  CloseAdapterFrame(out, 14, link, 9);
}

bool DataConverter::UsesNewerConfigLayout(const MachineInfo& info) {
  const char* model = info.model;
  if (!std::strncmp(model, "RX862", sizeof info.model) || !std::strncmp(model, "RX852", sizeof info.model) ||
      !std::strncmp(model, "RX988", sizeof info.model))
    return true;
  // RX868 exists with both layouts, so here the firmware decides as well as the model. The write
  // and the read of the parameters both ask this method and so stay in step.
  return std::strncmp(model, "RX868", sizeof info.model) == 0 && HasNewerBlueFirmware(info);
}

void DataConverter::ConfigParaToByte(int cmd, MachineInfo info, unsigned char* out, int len, GixConfigInfo config,
                                     int link) {
  const int goalBytes = GoalBytesFor(info);
  const int n = ConfigPayloadLength(goalBytes);
  unsigned char* frame = out + 5;
  unsigned char* p = frame + 4;
  frame[0] = kDeviceStart;
  frame[1] = static_cast<unsigned char>(cmd);
  frame[2] = static_cast<unsigned char>(n);
  p[0] = 0;
  p[1] = static_cast<unsigned char>(config.weight);
  p[2] = static_cast<unsigned char>(config.stepwith);
  p[3] = static_cast<unsigned char>(config.presSwitch);
  // The goal travels in whole thousands and the division drops the rest: 7500 is sent as 7 and
  // would read back as 7000.
  p[4] = static_cast<unsigned char>(config.goalStepNum / 1000);
  WritePeriodSettings(config, goalBytes, p + kConfigPeriodsAt);
  p[DisplayModeAt(goalBytes)] = static_cast<unsigned char>(config.displayMode);
  // Has to come after the period block and the display mode, since it sums all n payload bytes.
  frame[3] = Sum(p, 0, n);
  CloseAdapterFrame(out, len, link, n + 4);
}

// Builds a bare device frame from byte 0, without adapter header; WriteInPackingBlue expects a
// frame in that position. For an unlisted command neither out nor outLen changes.
void DataConverter::ReadDataInfoToByte988(int cmd, unsigned char* out, int& outLen, int value) {
  if (cmd != 0x50 && cmd != 0x52 && cmd != 0x46) return;
  out[0] = kDeviceStart;
  out[1] = static_cast<unsigned char>(cmd);
  if (cmd == 0x46) {
    out[2] = 0x01;
    out[3] = out[4] = 0;
    outLen = 5;
    return;
  }
  out[2] = 0x07;
  // Clears bytes 4 to 11, so the buffer needs 12 bytes although outLen reports 11.
  std::memset(out + 4, 0, 8);  // payload and byte 11
  if (cmd == 0x50) {
    out[3] = out[10] = static_cast<unsigned char>(value);
  } else {
    // Splits the value high byte first: 300 becomes 1 and 44, with checksum 45.
    out[9] = static_cast<unsigned char>(value / 256);
    out[10] = static_cast<unsigned char>(value % 256);
    out[3] = static_cast<unsigned char>(out[9] + out[10]);
  }
  outLen = 11;
}

bool DataConverter::CmdToByte988(int cmd, unsigned char* out, int& outLen, int value) {
  if (!out) return false;
  switch (cmd) {
    case 0x38: case 0x40: case 0x42:
      out[0] = kDeviceStart, out[1] = static_cast<unsigned char>(cmd), out[2] = 0x01, out[3] = 0, out[4] = 0;
      outLen = 5;
      return true;
    case 0x3A:
      out[0] = kDeviceStart, out[1] = 0x3A, out[2] = 0x0D;
      // The value is the only payload byte that is not zero, so it is also its own checksum.
      out[3] = out[5] = static_cast<unsigned char>(value);
      out[4] = 0;
      std::memset(out + 6, 0, 11);
      outLen = 18;  // the caller's zeroed buffer gives the 18th byte
      return true;
    default:
      return false;
  }
}

void DataConverter::WriteInPackingBlue(unsigned char* buf, int len, int& n) {
  // A null buffer or a length outside 0 to kBluePackLimit leaves both buf and n unchanged, and the
  // caller gets no other signal.
  if (!buf || n < 0 || n > kBluePackLimit) return;
  unsigned char frame[kBluePackLimit];
  // The frame moves five bytes up within the same buffer, so it is copied aside first; writing the
  // header directly would overwrite its start.
  std::memcpy(frame, buf, n);
  buf[0] = kAdapterStart;
  buf[1] = kToAdapter;
  buf[2] = static_cast<unsigned char>(n + 1);
  buf[3] = Sum(frame, 0, n);
  buf[4] = 0;
  std::memcpy(buf + 5, frame, n);
  // n now counts the whole message, so buf must have five bytes to spare. An 11-byte frame gets
  // length byte 12 and leaves n at 16.
  n += 5;
}

// --- reply checks and unpacking ---

int DataConverter::CheckReceivedDataBlue(unsigned char* buf, int len, int) {
  // Returns -1 for the notice, 1 once a last piece is reached and 0 for a malformed or still
  // incomplete answer. Two slots whose byte 9 reads 1 and then 0 give 1; the first slot alone
  // gives 0.
  if (IsNotice(buf, len)) return -1;
  if (!buf || len <= 0) return 0;
  for (int at = 0; at < len; at += kSlot) {
    const int present = len - at < kSlot ? len - at : kSlot;
    switch (CheckSlot(buf + at, present)) {
      case SlotVerdict::kBad: return 0;
      case SlotVerdict::kLast: return 1;
      case SlotVerdict::kMore: break;
    }
  }
  return 0;  // every piece so far announces more to follow
}

int DataConverter::CheckReceivedDataBlue442(unsigned char* buf, int len, int) {
  if (IsNotice(buf, len)) return -1;
  if (!buf || len <= 0) return 0;
  // Looks at the first slot only and accepts it even when it announces more pieces, unlike
  // CheckReceivedDataBlue.
  return CheckSlot(buf, len < kSlot ? len : kSlot) == SlotVerdict::kBad ? 0 : 1;
}

void DataConverter::ReadOutPackingBlue(const unsigned char* src, int len, unsigned char* dst, int& count) {
  count = 0;
  int i = 0;
  while (i + 2 < len) {
    // The length byte includes the link byte, which is not copied. A length of 21 gives 20 frame
    // bytes at offset 5 and puts the next header at 25.
    const int n = src[i + 2] - 1;
    if (n > 0) {
      const int available = len - (i + 5);
      // A truncated last piece is copied as far as it goes rather than read past len.
      const int take = n < available ? n : available;
      if (take > 0) {
        std::memcpy(dst + count, src + i + 5, take);
        count += take;
      }
    }
    const int j = i + n + 5;
    // Anything but a 10 85 header at the computed position ends the walk, keeping what was
    // gathered so far.
    if (j + 1 >= len || src[j] != kAdapterStart || src[j + 1] != kFromAdapter) break;
    i = j;
  }
}

// --- short answers ---

bool DataConverter::ByteToConfigPara(MachineInfo info, unsigned char* buf, int, GixConfigInfo& config) {
  if (buf[6] != 0x31) return false;
  const int goalBytes = GoalBytesFor(info);
  // The payload sits at the same offset as in ConfigParaToByte, so both use the same field
  // positions.
  const unsigned char* p = buf + 9;
  config.weight = p[1];
  config.stepwith = p[2];
  config.presSwitch = p[3];
  config.goalStepNum = p[4] * 1000;
  ReadPeriodSettings(p + kConfigPeriodsAt, goalBytes, config);
  config.displayMode = p[DisplayModeAt(goalBytes)];
  return true;
}

bool DataConverter::ByteToSerialNumBlue(unsigned char* buf, int, MachineInfo& info) {
  if (buf[6] != 0x61) return false;
  std::snprintf(info.serialNumber, sizeof info.serialNumber, "%03d%03d%03d%03d%03d%03d%03d%03d", buf[14], buf[15],
                buf[16], buf[17], buf[18], buf[19], buf[20], buf[21]);
  char hex[11];
  std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x%02x", buf[17], buf[18], buf[19], buf[20], buf[21]);
  std::memset(info.serialHex, 0, sizeof info.serialHex);
  // Writes the ASCII code of each hex digit as two more hex digits: byte 0x1f becomes "1f" and
  // then "3166". The lower case of the first step matters, because 'F' would give 46 instead of
  // 66. The result is 20 characters plus the terminator.
  for (int i = 0; i < 10; ++i) std::snprintf(info.serialHex + 2 * i, 3, "%02X", static_cast<unsigned char>(hex[i]));
  return true;
}

bool DataConverter::ByteToDataAndTimeBlue(unsigned char* buf, int, char* date, char* time) {
  if (buf[6] != 0xF1) return false;
  std::snprintf(date, kDateTextSize, "%04d/%02d/%02d", buf[10] + 2000, buf[11], buf[12]);
  std::snprintf(time, kDateTextSize, "%02d:%02d:%02d", buf[13], buf[14], buf[15]);
  return true;
}

int DataConverter::ByteToDisplayModeBlue(unsigned char* buf, int, int& mode) {
  // The reply code is not looked at, and the byte is passed on without a range check.
  mode = buf[10];
  return 1;
}

int DataConverter::ByteToElectricityBlue(unsigned char* buf, int, float& volts) {
  const int raw = Be16(buf, 10);
  // The factor is 3.6 / 1024, so a raw 853 gives about 2.9988, which the next line rounds to three
  // decimals as 2.999.
  const float x = static_cast<float>(raw * 3.6 * 0.0009765625);
  volts = std::floor(x * 1000.0f + 0.5f) / 1000.0f;
  return 1;
}

bool DataConverter::ByteToMorvekBind(unsigned char* buf, int len, bool& bound) {
  // Only 0 and 1 count as an answer; for other values, or a short buffer, bound keeps its old
  // value.
  if (!buf || len < 16 || buf[10] > 1) return false;
  bound = buf[10] == 1;
  return true;
}

bool DataConverter::ByteToDayHourPackageBlue(unsigned char* buf, int len, int& a, int& b) {
  if (!buf || len < 12) return false;
  a = buf[6];
  b = Be16(buf, 7);
  return true;
}
