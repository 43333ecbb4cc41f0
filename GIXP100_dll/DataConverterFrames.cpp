/*
 * Builds request frames for the device in buffers that the caller owns. The serial builders first
 * arrange a small payload, then pass it to WriteSerialFrame, which adds the start marker, command,
 * length, checksum and end marker and doubles payload and checksum bytes that equal kDle. Because
 * of that doubling a frame can outgrow its plain size, and a buffer too short for it gives false
 * with nothing written. DataAndTimeToByteBlue lays out a different frame with two nested sums and
 * does not use that path. No state is kept between calls.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "DataConverter.h"
#include "PeriodSettings.h"
#include "PrescriptionBytes.h"
#include "WireBytes.h"

using namespace gix_wire;

namespace {

// Sums command, payload length and payload as they stand before doubling, and keeps the low byte.
// Command 0x20 with the payload 00 gives 0x20 + 1 + 0 = 0x21.
unsigned char SerialChecksum(int cmd, const unsigned char* payload, int payloadLength) {
  unsigned sum = static_cast<unsigned>(cmd) + static_cast<unsigned>(payloadLength);
  for (int i = 0; i < payloadLength; ++i) sum += payload[i];
  return static_cast<unsigned char>(sum);
}

// The one-byte-00 requests that FormatSendData builds on its own.
bool IsPlainRequest(int cmd) {
  switch (cmd) {
    case 0x12: case 0x20: case 0x24: case 0x30: case 0x34: case 0x38: case 0x46: case 0x70:
      return true;
    default:
      return false;
  }
}

// "a/b/c" or "a:b:c" into three numbers; false unless there are three pieces.
bool ThreeNumbers(const char* text, const char* separator, int (&out)[3]) {
  std::vector<std::string> pieces;
  try {
    pieces = DataConverter::SplitText(text, separator);
  } catch (...) {
    return false;
  }
  if (pieces.size() < 3) return false;
  // Pieces after the third are ignored, and atoi stops at the first non-digit, so the day in
  // "2024/05/17 08:30" is still 17.
  for (int i = 0; i < 3; ++i) out[i] = std::atoi(pieces[i].c_str());
  return true;
}

// The packet number goes high byte first: 300 becomes 01 2C between the two zero bytes. The frame
// takes 11 bytes, and one more for each payload or checksum byte that equals kDle.
bool DataPacketRequest(int cmd, int packet, unsigned char* buf, int len) {
  const unsigned char payload[4] = {0x00, static_cast<unsigned char>(packet >> 8),
                                    static_cast<unsigned char>(packet), 0x00};
  return DataConverter::WriteSerialFrame(cmd, payload, 4, buf, len);
}

}  // namespace

int DataConverter::SerialFrameLength(int cmd, const unsigned char* payload, int payloadLength) {
  // The 7 covers two start bytes, command, length, checksum and two end bytes. This count has to
  // follow the same doubling as WriteSerialFrame, which relies on it for its bounds check.
  int length = 7 + payloadLength;
  for (int i = 0; i < payloadLength; ++i) length += payload[i] == kDle;
  return length + (SerialChecksum(cmd, payload, payloadLength) == kDle);
}

bool DataConverter::WriteSerialFrame(int cmd, const unsigned char* payload, int payloadLength,
                                     unsigned char* buf, int len) {
  // The length travels in one byte, hence the limit of 255. Both checks must stay ahead of the
  // first write.
  if (!buf || payloadLength < 0 || payloadLength > 255) return false;
  if (SerialFrameLength(cmd, payload, payloadLength) > len) return false;
  const unsigned char checksum = SerialChecksum(cmd, payload, payloadLength);
  int at = 0;
  buf[at++] = kDle;
  buf[at++] = kStx;
  buf[at++] = static_cast<unsigned char>(cmd);
  buf[at++] = static_cast<unsigned char>(payloadLength);
  for (int i = 0; i < payloadLength; ++i) {
    buf[at++] = payload[i];
    if (payload[i] == kDle) buf[at++] = kDle;
  }
  buf[at++] = checksum;
  if (checksum == kDle) buf[at++] = kDle;
  buf[at++] = kDle;
  buf[at++] = kEtx;
  return true;
}

bool DataConverter::FormatSendData(int cmd, unsigned char* buf, int len) {
  if (!buf) return false;
  if (IsPlainRequest(cmd)) {
    const unsigned char zero = 0x00;
    return WriteSerialFrame(cmd, &zero, 1, buf, len);
  }
  // The caller put the payload at the start of buf: one byte for an 8-byte frame,
  // otherwise the four bytes of a data-packet request.
  unsigned char payload[4] = {};
  const int count = len == 8 ? 1 : 4;
  if (len < count) return false;
  // WriteSerialFrame fills buf from its start, so the payload must be copied out before it is
  // overwritten.
  std::memcpy(payload, buf, count);
  return WriteSerialFrame(cmd, payload, count, buf, len);
}

bool DataConverter::FormatDataSendRequest(int packet, int dayFlag, unsigned char* buf, int len) {
  return DataPacketRequest(dayFlag ? 0x52 : 0x50, packet, buf, len);
}

bool DataConverter::SendPrescriptionData(int cmd, int packet, unsigned char* buf, int len) {
  return DataPacketRequest(cmd, packet, buf, len);
}

bool DataConverter::SetDayDataToByte(int cmd, unsigned char* buf, int len) {
  // Payload 00 (then zeros) with the length byte len - 7; one body, three names.
  if (len < 8 || len > 7 + 255) return false;
  unsigned char payload[255] = {};
  // With len - 7 payload bytes the plain frame fills buf exactly, so a checksum equal to kDle
  // leaves no room for its double and the call returns false.
  return WriteSerialFrame(cmd, payload, len - 7, buf, len);
}

bool DataConverter::SetHourDataToByte(int cmd, unsigned char* buf, int len) { return SetDayDataToByte(cmd, buf, len); }

bool DataConverter::GetCurrentDayHourAddress(int cmd, unsigned char* buf, int len) {
  return SetDayDataToByte(cmd, buf, len);
}

bool DataConverter::IntToByte(int cmd, unsigned char* buf, int len, int value) {
  // The value sits in the second payload byte, so at least two are needed: 7 + 2 = 9. Its low
  // eight bits are sent; 300 would go out as 44.
  if (len < 9 || len > 7 + 255) return false;
  unsigned char payload[255] = {};
  payload[1] = static_cast<unsigned char>(value);
  return WriteSerialFrame(cmd, payload, len - 7, buf, len);
}

bool DataConverter::IntToSwitchByte(const int& cmd, unsigned char* buf, const int& state) {
  const unsigned char payload[3] = {0x00, static_cast<unsigned char>(state == 1 ? 0xAA : 0x55), 0x00};
  // buf must hold 10 bytes, 7 of framing and 3 of payload; no length is passed in to check that.
  return WriteSerialFrame(cmd, payload, 3, buf, 10);
}

bool DataConverter::CommHosuInitInfoPayload(const CommHosuInitInfo& info, unsigned char (&out)[12]) {
  std::memset(out, 0, sizeof out);
  out[1] = static_cast<unsigned char>(info.weight);
  out[2] = static_cast<unsigned char>(info.stepwith);
  // The goal is sent in whole thousands: 8500 steps go out as 8.
  out[3] = static_cast<unsigned char>(info.goalStepNum / 1000);
  const bool noDate = info.initDate[0] == '\0';
  const bool noTime = info.initTime[0] == '\0';
  if (noDate && noTime) {
    std::memset(out + 4, 0xFF, 6);  // keep the device clock
    return true;
  }
  // A date without a time, or the reverse, is refused; out is then partly filled and must not be
  // sent.
  if (noDate || noTime) return false;
  int date[3], time[3];
  if (!ThreeNumbers(info.initDate, "/", date) || !ThreeNumbers(info.initTime, ":", time)) return false;
  out[4] = static_cast<unsigned char>(date[0] - 2000);
  out[5] = static_cast<unsigned char>(date[1]);
  out[6] = static_cast<unsigned char>(date[2]);
  out[7] = static_cast<unsigned char>(time[0]);
  out[8] = static_cast<unsigned char>(time[1]);
  out[9] = static_cast<unsigned char>(time[2]);
  return true;
}

bool DataConverter::CommHosuInitInfoToByte(int cmd, unsigned char* buf, int len, CommHosuInitInfo info) {
  unsigned char payload[12];
  if (!CommHosuInitInfoPayload(info, payload)) return false;
  return WriteSerialFrame(cmd, payload, 12, buf, len);
}

void DataConverter::Day3Night4Payload(const DAY3NIGHT4& d, unsigned char (&out)[12]) {
  std::memset(out, 0, sizeof out);
  WritePeriodSettings(d, 3, out + 1);
}

bool DataConverter::Day3Night4InitInfoToByte(int cmd, unsigned char* buf, int len, DAY3NIGHT4 d) {
  unsigned char payload[12];
  Day3Night4Payload(d, payload);
  return WriteSerialFrame(cmd, payload, 12, buf, len);
}

void DataConverter::PrescriptionPayload(const PrescriptionInfo& p, unsigned char (&out)[48]) {
  std::memset(out, 0, sizeof out);
  prescription_bytes::Write(p, out + 1);  // the prescription bytes sit between two zero bytes
}

bool DataConverter::PrescriptionToByte(int cmd, unsigned char* buf, int len, PrescriptionInfo p) {
  unsigned char payload[48];
  PrescriptionPayload(p, payload);
  return WriteSerialFrame(cmd, payload, 48, buf, len);
}

bool DataConverter::DataAndTimeToByteBlue(int cmd, unsigned char* buf, int len, int n, char* const date,
                                          char* const time, int link) {
  if (!buf || len < 16) return false;
  unsigned char clock[6];
  const bool noDate = !date || date[0] == '\0';
  const bool noTime = !time || time[0] == '\0';
  if (noDate && noTime) {
    std::memset(clock, 0xFF, sizeof clock);
  } else {
    int d[3], t[3];
    if (noDate || noTime || !ThreeNumbers(date, "/", d) || !ThreeNumbers(time, ":", t)) return false;
    const int values[6] = {d[0] - 2000, d[1], d[2], t[0], t[1], t[2]};
    for (int i = 0; i < 6; ++i) clock[i] = static_cast<unsigned char>(values[i]);
  }
  unsigned char* inner = buf + 5;
  inner[0] = 0x1A;
  inner[1] = static_cast<unsigned char>(cmd);
  inner[2] = static_cast<unsigned char>(n);
  inner[4] = 0x00;
  std::memcpy(inner + 5, clock, 6);
  unsigned innerSum = 0;
  // The inner sum covers the zero byte and the six clock bytes. It has to be stored before the
  // outer sum is taken, because that one runs over the whole inner block, this sum included, plus
  // link.
  for (int i = 4; i < 11; ++i) innerSum += inner[i];
  inner[3] = static_cast<unsigned char>(innerSum);
  unsigned outerSum = static_cast<unsigned>(link);
  for (int i = 0; i < 11; ++i) outerSum += inner[i];
  buf[0] = 0x10;
  buf[1] = 0x84;
  // For a len of 16 this is 12: the link byte and the 11 inner bytes.
  buf[2] = static_cast<unsigned char>(len - 4);
  buf[3] = static_cast<unsigned char>(outerSum);
  buf[4] = static_cast<unsigned char>(link);
  return true;
}
