// The DLE-framed protocol of the base and 8X6 monitors.
#include <cstring>

#include "BloodComOperationBase.h"
#include "BloodDataConverter.h"
#include "DevicePoll.h"
#include "HealthLog.h"
#include "DleReply.h"
#include "LineQuiet.h"

namespace {
// Both frames are stored complete, their bytes between 10 02 (DLE STX) and 10 03 (DLE ETX). Other
// commands are framed at run time from a command code.
constexpr unsigned char kConnectStart[8] = {0x10, 0x02, 0x20, 0x01, 0x00, 0x21, 0x10, 0x03};
constexpr unsigned char kConnectEnd[8] = {0x10, 0x02, 0x24, 0x01, 0x00, 0x25, 0x10, 0x03};
constexpr int kRecordRuns = 3;
constexpr int kRecordCommandUser1 = 0x18;
constexpr int kRecordCommandUser2 = 0x19;
}  // namespace

// A null `port` gives false with no attempt to open. The fill count is reset either way, so the
// next reply is collected from the start of m_RecvBuf.
bool CBloodComOperationBase::OpenPort(int* port) {
  m_nRecvLen = 0;
  return port && health::OpenDevicePort(m_SerialPort, this, *port);
}

// The bytes are zeroed as well as the count because ByteToTimeRes and ByteToTimeZongRes get the
// buffer without a length: a byte that a short reply lacks must not be one left over from the
// reply before.
void CBloodComOperationBase::ClearReceive() {
  m_nRecvLen = 0;
  std::memset(m_RecvBuf, 0, sizeof m_RecvBuf);
}

// True only if the port took all `count` bytes. The senders go by the reply instead of this
// result: a command that did not go out ends as a timeout in Await.
bool CBloodComOperationBase::Send(const unsigned char* bytes, int count) {
  return m_SerialPort.Write(const_cast<unsigned char*>(bytes), static_cast<unsigned long>(count)) ==
         static_cast<unsigned long>(count);
}

bool CBloodComOperationBase::Await(int runs, int retryMs) {
  return health::AwaitWithRetries([this] { return onDataArrival(); }, runs, retryMs);
}

// On true the port stays open and the caller owes a ConnectEnd on every path. On false there is
// nothing to undo: the port was not opened or is closed again.
bool CBloodComOperationBase::ConnectStart(int* port) {
  if (!OpenPort(port)) return false;
  Send(kConnectStart, sizeof kConnectStart);
  health::PauseMs(100);
  if (Await(3, 1)) return true;
  HealthLog("CBloodComOperationBase::ConnectStart通信超时");
  m_SerialPort.Close();
  return false;
}

// Reopening resets the fill count, and the answer is then received into m_RecvBuf, so a reply must
// be parsed before this call. The port is closed whether or not the monitor answers.
bool CBloodComOperationBase::ConnectEnd(int* port) {
  if (!OpenPort(port)) return false;
  Send(kConnectEnd, sizeof kConnectEnd);
  health::PauseMs(25);
  const bool answered = Await(3, 1);
  if (!answered) HealthLog("CBloodComOperationBase::ConnectEnd通信超时");
  m_SerialPort.Close();
  return answered;
}

bool CBloodComOperationBase::StartCommand(int* port, int command, int pauseMs) {
  if (!ConnectStart(port)) return false;
  // The answer to ConnectStart is still in the buffer; left there, it would stand in front of the
  // reply to `command`.
  ClearReceive();
  unsigned char frame[8];
  int size = 8;
  BloodDataConverter::BloodPublicFormat(command, frame, size);
  Send(frame, size);
  health::PauseMs(pauseMs);
  return true;
}

// `parse` runs only on an accepted reply, and its outcome is not passed on. The result is that of
// ConnectEnd, so false can also come after the caller's outputs were filled.
bool CBloodComOperationBase::Wrapped(int* port, int command, int pauseMs, int retryMs, const char* timeoutLog,
                                     const Parse& parse) {
  if (!StartCommand(port, command, pauseMs)) return false;
  if (!Await(3, retryMs)) {
    HealthLog(timeoutLog);
    ConnectEnd(port);
    return false;
  }
  parse(m_RecvBuf, m_nRecvLen);
  return ConnectEnd(port);
}

// The decoded bytes start afresh with each poll, while m_RecvBuf keeps what has arrived, so a
// later run checks the longer reply from its beginning.
bool CBloodComOperationBase::RecordPoll() {
  m_vecFrameBytes.clear();
  return health::ReceivePoll(m_SerialPort, {m_RecvBuf, kReceiveCapacity, m_nRecvLen, m_nIdleCount}, 1,
                             [this](unsigned char* data, int fill) {
                               const bool ended =
                                   BloodDataConverter::CheckBloodReceivedData(data, fill, m_vecFrameBytes);
                               // An accepted frame is not enough by itself: RecordReplyWhole has
                               // the last word on whether the record reply is complete.
                               return health::RecordReplyWhole(m_SerialPort, ended, m_vecFrameBytes, data, fill);
                             });
}

// On a timeout `parse` is not called, so the caller's records and count stay as they were. A null
// `timeoutLog` makes the timeout silent.
bool CBloodComOperationBase::RecordRead(int* port, int command, int pauseMs, int retryMs, const char* timeoutLog,
                                        const RecordParse& parse) {
  if (!StartCommand(port, command, pauseMs)) return false;
  // The command is sent once; further runs only wait for more of the same reply. With pauseMs 2000
  // and retryMs 1000, the fixed pauses of three failed runs come to 2000 + 2 * 1000 = 4000 ms,
  // besides the polls.
  for (int run = 0; run < kRecordRuns && !health::PortGone(m_SerialPort); ++run) {
    if (run > 0) health::PauseMs(retryMs);
    if (RecordPoll()) {
      parse(m_vecFrameBytes);
      return ConnectEnd(port);
    }
  }
  if (timeoutLog) HealthLog(timeoutLog);
  ConnectEnd(port);
  return false;
}

// `sixBytes` selects how the monitor wants its date and time coded; the rest of the exchange is
// the same for both codings.
bool CBloodComOperationBase::SetTime(int* port, char* date, char* time,
                                     int (*sixBytes)(char*, char*, unsigned char*), const char* timeoutLog) {
  if (!ConnectStart(port)) return false;
  ClearReceive();
  unsigned char six[6] = {};
  const int tens = sixBytes(date, time, six);
  if (tens < 0) {
    ConnectEnd(port);
    return false;
  }
  // A frame has 13 bytes plus one for each 0x10 among the six, since DLE framing doubles that
  // value. Month 10 and hour 10 in BCD give tens = 2 and 15 bytes; six such bytes give the full
  // 19.
  unsigned char frame[19];
  BloodDataConverter::FormatSetTimeReQ(frame, 13 + tens, six);
  Send(frame, 13 + tens);
  health::PauseMs(1000);
  if (!Await(3, 1)) {
    HealthLog(timeoutLog);
    ConnectEnd(port);
    return false;
  }
  // The reply is judged before ConnectEnd receives over it. A refused time still ends the session
  // but returns false even if ConnectEnd is answered.
  if (BloodDataConverter::ByteToTimeRes(m_RecvBuf)) return ConnectEnd(port);
  ConnectEnd(port);
  return false;
}

bool CBloodComOperationBase::GetMachineSerialNum(int* port, char* serial) {
  return Wrapped(port, 0x60, 50, 1, "CBloodComOperationBase::GetMachineSerialNum通信超时",
                 [serial](unsigned char* reply, int len) { BloodDataConverter::ByteToSerialNum(reply, len, serial); });
}

// Works without ConnectStart: the port is opened, the command sent and, after a reply, the port
// simply closed. `info` must not be null.
bool CBloodComOperationBase::GetMachineInfo(int* port, MachineInfo* info) {
  HealthLog("CBloodComOperationBase::GetMachineInfo");
  if (!OpenPort(port)) return false;
  ClearReceive();
  unsigned char frame[8];
  int size = 8;
  BloodDataConverter::BloodPublicFormat(0x12, frame, size);
  Send(frame, size);
  health::PauseMs(50);
  if (!Await(5, 10)) {
    HealthLog("获取设备型号超时");
    ConnectEnd(port);
    return false;
  }
  BloodDataConverter::ByteToMachineInfo(m_RecvBuf, m_nRecvLen, *info);
  m_SerialPort.Close();
  return true;
}

bool CBloodComOperationBase::GetDateTime(int* port, char* date, char* time) {
  return Wrapped(port, 0x06, 10, 100, "CBloodComOperationBase::GetDateTime通信超时",
                 [date, time](unsigned char* reply, int len) {
                   BloodDataConverter::ByteToDateTime(reply, len, date, time);
                 });
}

bool CBloodComOperationBase::GetTimeZone(int* port, int* zone) {
  return Wrapped(port, 0x16, 10, 1, "CBloodComOperationBase::GetTimeZone通信超时",
                 [zone](unsigned char* reply, int len) { BloodDataConverter::ByteToTimeZone(reply, len, *zone); });
}

bool CBloodComOperationBase::GetMemNumSingle(int* port, int* a, int* b) {
  return Wrapped(port, 0x80, 10, 1, "CBloodComOperationBase::GetMemNumSingle通信超时",
                 [a, b](unsigned char* reply, int len) { BloodDataConverter::ByteToMemeryNumSingle(reply, len, *a, *b); });
}

// Sends the same command 0x80 as GetMemNumSingle, but waits 1000 ms instead of 10 before polling
// and reads four numbers from the reply.
bool CBloodComOperationBase::GetMemNumDouble(int* port, int* a, int* b, int* c, int* d) {
  return Wrapped(port, 0x80, 1000, 1, "CBloodComOperationBase::GetMemNumDouble通信超时",
                 [a, b, c, d](unsigned char* reply, int len) {
                   BloodDataConverter::ByteToMemeryNumDouble(reply, len, *a, *b, *c, *d);
                 });
}

// A null `count` is taken as 0, which lets the parser take no records.
bool CBloodComOperationBase::GetBloodEveryDataFirst(int* port, int* count, BloodData* records, int* outCount) {
  return RecordRead(port, kRecordCommandUser1, 2000, 1000,
                    "CBloodComOperationBase::GetBloodEveryDataFirst 获取用户血压数据超时",
                    [&](std::vector<int>& bytes) {
                      BloodDataConverter::ByteToBloodData(bytes, count ? *count : 0, records, outCount);
                    });
}

bool CBloodComOperationBase::GetBloodDataVector(int* port, int count, std::vector<BloodData>& records) {
  return RecordRead(port, kRecordCommandUser1, 2000, 1000, nullptr,
                    [&](std::vector<int>& bytes) { BloodDataConverter::ByteToBloodData(bytes, count, records); });
}

bool CBloodComOperationBase::GetBloodData(int* port, int* count, BloodData* records, int* outCount) {
  return RecordRead(port, kRecordCommandUser2, 1000, 1000, nullptr, [&](std::vector<int>& bytes) {
    BloodDataConverter::ByteToBloodData(bytes, count ? *count : 0, records, outCount);
  });
}

bool CBloodComOperationBase::GetBloodDataVector2(int* port, int count, std::vector<BloodData>& records) {
  return RecordRead(port, kRecordCommandUser2, 2000, 1, nullptr,
                    [&](std::vector<int>& bytes) { BloodDataConverter::ByteToBloodData(bytes, count, records); });
}

bool CBloodComOperationBase::SetMachineTime(int* port, char* date, char* time) {
  return SetTime(port, date, time, &BloodDataConverter::GetNumOf16, "CBloodComOperationBase::SetMachineTime通信超时");
}

bool CBloodComOperationBase::SetTimeZone(int* port, int* zone) {
  if (!ConnectStart(port)) return false;
  ClearReceive();
  unsigned char frame[13];
  // The null check comes after ConnectStart, so this path has to end the session as well.
  if (!zone || !BloodDataConverter::FormatSetTimeZoneReQ(frame, *zone)) {
    ConnectEnd(port);
    return false;
  }
  Send(frame, sizeof frame);
  health::PauseMs(1000);
  if (!Await(3, 1)) {
    HealthLog("CBloodComOperationBase::SetTimeZone通信超时");
    ConnectEnd(port);
    return false;
  }
  if (BloodDataConverter::ByteToTimeZongRes(m_RecvBuf)) return ConnectEnd(port);
  ConnectEnd(port);
  return false;
}

bool CBloodComOperation8X6::GetBloodEveryDataFirst(int* port, int* count, BloodData* records, int* outCount) {
  return RecordRead(port, kRecordCommandUser1, 2000, 1000,
                    "CBloodComOperation8X6::GetBloodEveryDataFirst 获取用户血压数据超时",
                    [&](std::vector<int>& bytes) {
                      BloodDataConverter::ByteToBloodDataQM8X6(bytes, count ? *count : 0, records, outCount);
                    });
}

bool CBloodComOperation8X6::GetBloodData(int* port, int* count, BloodData* records, int* outCount) {
  return RecordRead(port, kRecordCommandUser2, 1000, 1000, nullptr, [&](std::vector<int>& bytes) {
    BloodDataConverter::ByteToBloodDataQM8X6(bytes, count ? *count : 0, records, outCount);
  });
}

// Plain bytes change which values are doubled: minute 16 is 0x16 in BCD but 0x10 here, so it adds
// a byte and the frame grows from 13 to 14.
bool CBloodComOperation8X6::SetMachineTime(int* port, char* date, char* time) {
  return SetTime(port, date, time, &BloodDataConverter::GetNumOf16QM8X6,
                 "CBloodComOperation8X6::SetMachineTime通信超时");
}
