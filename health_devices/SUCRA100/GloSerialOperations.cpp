// The meter on a serial port: DLE frames, one exchange per operation.
#include <cstring>

#include "DevicePoll.h"
#include "GloComOperationBase.h"
#include "GloDataConverter.h"
#include "DleReply.h"
#include "LineQuiet.h"

namespace {
constexpr int kMachineInfo = 0x12, kDateTime = 0x24, kRecords = 0x16, kRegister = 0x14;
constexpr int kRecordRuns = 3;
constexpr int kRecordRetryMs = 1000;
}  // namespace

bool CGloComOperationBase::OpenMeterPort(int* port) {
  m_nGloRecvLen = 0;
  return port && health::OpenDevicePort(*m_SerialPort, this, *port);
}

// The bytes are zeroed along with the fill because ByteToTimeRes and GloToByte read fixed
// positions without being given a length; leftovers of an earlier reply must not show there.
void CGloComOperationBase::ClearMeterBuffer() {
  m_nGloRecvLen = 0;
  std::memset(m_GloRecvBuf, 0, sizeof m_GloRecvBuf);
}

bool CGloComOperationBase::SerialDataArrival() {
  // The check runs inside the poll and de-stuffs the frame in place, so once this succeeds the
  // parsers can use m_GloRecvBuf directly.
  return health::ReceivePoll(*m_SerialPort, {m_GloRecvBuf, kFrameCapacity, m_nGloRecvLen, m_nIdleCount}, 1,
                             [](unsigned char* data, int fill) { return GloDataConverter::CheckReceivedData(data, fill, 0); });
}

// On success the port is still open, and closing it is the caller's task once the reply is parsed.
// When no reply is accepted the port is closed here, so callers just return false.
bool CGloComOperationBase::SerialExchange(int* port, const unsigned char* frame, int size, int pauseMs) {
  if (!OpenMeterPort(port)) return false;
  ClearMeterBuffer();
  m_SerialPort->Write(const_cast<unsigned char*>(frame), static_cast<unsigned long>(size));
  health::PauseMs(pauseMs);
  if (health::AwaitWithRetries([this] { return SerialDataArrival(); }, 3, 1)) return true;
  m_SerialPort->Close();
  return false;
}

// `info` must not be null; it is written only after an accepted reply.
bool CGloComOperationBase::GetMachineInfo(int* port, MachineInfo* info) {
  unsigned char frame[8];
  GloDataConverter::GloPublicFormat(kMachineInfo, frame, sizeof frame);
  if (!SerialExchange(port, frame, sizeof frame, 10)) return false;
  GloDataConverter::ByteToMachineInfo(m_GloRecvBuf, m_nGloRecvLen, *info);
  m_SerialPort->Close();
  return true;
}

bool CGloComOperationBase::GetDateTime(int* port, char* date, char* time) {
  unsigned char frame[8];
  GloDataConverter::GloPublicFormat(kDateTime, frame, sizeof frame);
  if (!SerialExchange(port, frame, sizeof frame, 10)) return false;
  GloDataConverter::ByteToDateTime(m_GloRecvBuf, m_nGloRecvLen, date, time);
  m_SerialPort->Close();
  return true;
}

bool CGloComOperationBase::SetDateTimeFrame(int* port, char* date, char* time, bool zoneTail) {
  if (!OpenMeterPort(port)) return false;
  // Too short for "yyyy/m/d" and "h:m:s": refused with the port left open.
  if (!date || !time || std::strlen(date) <= 9 || std::strlen(time) <= 7) return false;
  // Has to start at zero, because ChangeDateTimeToCharSz leaves it alone when a text does not
  // split.
  unsigned char six[6] = {};
  GloDataConverter::ChangeDateTimeToCharSz(date, time, six);
  // Room for the longer request: 15 bytes with the 867's tail, plus one for each of the six bytes
  // that is 0x10 and goes doubled, at most 21.
  unsigned char frame[24];
  int size = 0;
  if (zoneTail) {
    size = GloDataConverter::FormatSetTimeReQ867(frame, six);
  } else {
    // Four head bytes, six payload bytes, the check byte and 10 03 make 13. 2016/10/05 08:30:00
    // holds a single 0x10, the year byte, so its frame is 14 long.
    size = 13 + GloDataConverter::GetNumOf16(six, 6);
    GloDataConverter::FormatSetTimeReQ(frame, size, six);
  }
  if (!SerialExchange(port, frame, size, 1000)) return false;
  // An accepted reply only shows that the meter answered; whether it took the time is in the
  // payload. The port is closed either way.
  const bool set = GloDataConverter::ByteToTimeRes(m_GloRecvBuf);
  m_SerialPort->Close();
  return set;
}

bool CGloComOperationBase::SetDateTime(int* port, char* date, char* time) {
  return SetDateTimeFrame(port, date, time, false);
}

bool CGloComOperation867::SetDateTime(int* port, char* date, char* time) {
  return SetDateTimeFrame(port, date, time, true);
}

// Sends the request once and then polls up to three times without asking again, leaving
// m_GloRecvBuf uncleared between runs. True means m_vecFrameBytes holds the reply and the port is
// still open for the caller to close.
bool CGloComOperationBase::DownloadRecords(int* port, int pauseMs) {
  if (!OpenMeterPort(port)) return false;
  ClearMeterBuffer();
  unsigned char frame[8];
  GloDataConverter::GloPublicFormat(kRecords, frame, sizeof frame);
  m_SerialPort->Write(frame, sizeof frame);
  health::PauseMs(pauseMs);
  for (int run = 0; run < kRecordRuns; ++run) {
    if (run > 0) health::PauseMs(kRecordRetryMs);
    // Emptied before each run so that bytes de-stuffed for a refused reply cannot carry over into
    // the next.
    m_vecFrameBytes.clear();
    const bool whole = health::ReceivePoll(
        *m_SerialPort, {m_GloRecvBuf, kFrameCapacity, m_nGloRecvLen, m_nIdleCount}, 1,
        [this](unsigned char* data, int fill) {
          // The end test alone does not finish the download: RecordReplyWhole gets its result
          // together with the de-stuffed and the raw bytes, and has the last word.
          const bool ended = GloDataConverter::CheckGloReceivedData(data, fill, m_vecFrameBytes);
          return health::RecordReplyWhole(*m_SerialPort, ended, m_vecFrameBytes, data, fill);
        });
    if (whole) return true;
  }
  // With the two pauses between runs, a failed download sleeps pauseMs + 3000 ms in all, on top of
  // the polling itself.
  health::PauseMs(kRecordRetryMs);
  m_SerialPort->Close();
  return false;
}

// `records` needs room for kGloRecordCapacity readings, as `count` is output only and cannot limit
// the parse. On failure neither is written.
bool CGloComOperationBase::GetGloData(int* port, GloData* records, int* count) {
  if (!DownloadRecords(port, 1000)) return false;
  GloDataConverter::ByteToGloData(m_vecFrameBytes, records, count);
  m_SerialPort->Close();
  return true;
}

// Waits three times as long as the base before the first poll and parses 15-byte records;
// `records` needs room for 1000 readings.
bool CGloComOperation867::GetGloData(int* port, GloData* records, int* count) {
  if (!DownloadRecords(port, 3000)) return false;
  GloDataConverter::ByteToGloData867(m_vecFrameBytes, records, count);
  m_SerialPort->Close();
  return true;
}

bool CGloComOperationBase::GetGloDataVector(int* port, std::vector<GloData>& records) {
  if (!DownloadRecords(port, 1000)) return false;
  GloDataConverter::ByteToGloData(m_vecFrameBytes, records);
  m_SerialPort->Close();
  return true;
}

bool CGloComOperationBase::SendCommand16(int* port, int value) {
  // The command byte 0x10 goes doubled; the port stays open on success.
  const unsigned char v = static_cast<unsigned char>(value);
  // The check byte sums the command once, the length 2 and the payload: 0x10 + 0x02 + v + 0, so a
  // value of 5 gives 0x17.
  const unsigned char frame[10] = {0x10, 0x02, 0x10, 0x10, 0x02, v, 0x00, static_cast<unsigned char>(v + 0x12), 0x10, 0x03};
  return SerialExchange(port, frame, sizeof frame, 1000);
}

bool CGloComOperationBase::GetRegisterInfo(int* port, int* out) {
  unsigned char frame[8];
  GloDataConverter::ByteToRegisterInfo(kRegister, frame, sizeof frame);
  if (!SerialExchange(port, frame, sizeof frame, 400)) return false;
  if (out) GloDataConverter::GloToByte(m_GloRecvBuf, *out);
  return true;
}
