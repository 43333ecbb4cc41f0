// The 85X monitor's short orders: 10 order 00 00, replies 10 order len ...
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BloodComOperationBase.h"
#include "BloodDataConverter.h"
#include "DevicePoll.h"
#include "HealthLog.h"
#include "platform/win/Clock.h"

namespace {
constexpr int kOrderSerial = 1;
constexpr int kOrderModel = 2;
constexpr int kOrderConnectStart = 3;
constexpr int kOrderConnectEnd = 4;
constexpr int kOrderVersion = 20;
constexpr int kOrderDateTime = 29;
constexpr int kOrderSetTime = 30;
constexpr int kOrderTimeZone = 31;
constexpr int kOrderMemory = 138;
constexpr int kOrderAllData = 0x8B;
constexpr int kAllDataPolls = 20;
constexpr int kAllDataPollMs = 1200;
// After the first bytes, the monitor is read until it has been quiet this long: the
// queue reports only part of a long answer at a time.
constexpr int kQuietMs = 50;
// A whole receive buffer takes about a second on the line.
constexpr int kQuietLimitMs = 10000;
}  // namespace

// Replies are accepted by the short-order check instead of a DLE check. A refused reply stays in
// m_RecvBuf, so one that arrives in pieces is checked again as it grows.
bool CBloodComOperation85X::onDataArrival() {
  return health::ReceivePoll(m_SerialPort, {m_RecvBuf, kReceiveCapacity, m_nRecvLen, m_nIdleCount}, 1,
                             [](unsigned char* data, int fill) {
                               return BloodDataConverter::CheckReceivedDataBloodNew(data, fill, 0);
                             });
}

// Expects an open port and leaves it open, also on failure; closing is up to the caller. Order 29,
// for example, goes out as 10 1D 00 00. The buffer is cleared first, so fixed positions read
// afterwards hold this reply or zero.
bool CBloodComOperation85X::ShortOrder(int* port, int order, int pauseMs, int runs, int retryMs) {
  ClearReceive();
  unsigned char frame[4];
  int size = 0;
  BloodDataConverter::BloodPublicFormatNew(order, frame, size);
  Send(frame, size);
  health::PauseMs(pauseMs);
  return Await(runs, retryMs);
}

bool CBloodComOperation85X::ConnectStart(int* port) {
  if (!OpenPort(port)) return false;
  if (ShortOrder(port, kOrderConnectStart, 100, 3, 1)) return true;
  HealthLog("CBloodComOperation85X::ConnectStart通信超时");
  m_SerialPort.Close();
  return false;
}

// Opens the port itself and reuses m_RecvBuf, so a reply must be parsed before this call. The port
// ends up closed even if no answer comes.
bool CBloodComOperation85X::ConnectEnd(int* port) {
  if (!OpenPort(port)) return false;
  const bool answered = ShortOrder(port, kOrderConnectEnd, 25, 3, 1);
  if (!answered) HealthLog("CBloodComOperation85X::ConnectEnd通信超时");
  m_SerialPort.Close();
  return answered;
}

bool CBloodComOperation85X::GetMachineInfo(int* port, MachineInfo* info) {
  HealthLog("CBloodComOperation85X::GetMachineInfo");
  if (!OpenPort(port)) return false;
  if (!ShortOrder(port, kOrderModel, 50, 5, 30)) {
    HealthLog("获取设备型号超时");
    m_SerialPort.Close();
    return false;
  }
  if (!BloodDataConverter::ByteToMachineInfoBloodNew(m_RecvBuf, m_nRecvLen, *info)) return false;
  // The port is closed first because the two calls below each open and close it themselves. If one
  // of them fails the result is false, although `info` already holds what the model reply gave.
  m_SerialPort.Close();
  if (!GetMachineSerialNum(port, info->serialNumber)) return false;
  return GetSoftVersion(port, info->firmwareVersion);
}

bool CBloodComOperation85X::GetMachineSerialNum(int* port, char* serial) {
  if (!OpenPort(port)) return false;
  if (!ShortOrder(port, kOrderSerial, 50, 3, 1)) {
    HealthLog("CBloodComOperation85X::GetMachineSerialNum 获取设备序列号超时");
    m_SerialPort.Close();
    return false;
  }
  BloodDataConverter::ByteToSerialNum(m_RecvBuf, m_nRecvLen, serial);
  m_SerialPort.Close();
  return true;
}

bool CBloodComOperation85X::GetSoftVersion(int* port, char* version) {
  if (!OpenPort(port)) return false;
  if (!ShortOrder(port, kOrderVersion, 50, 3, 1)) {
    HealthLog("CBloodComOperation85X::GetSoftVersion通信超时");
    m_SerialPort.Close();
    return false;
  }
  std::snprintf(version, 64, "%02x.%02x.%02x.%02x", m_RecvBuf[4], m_RecvBuf[5], m_RecvBuf[6], m_RecvBuf[7]);
  m_SerialPort.Close();
  return true;
}

bool CBloodComOperation85X::GetMemNumDouble(int* port, int* a, int* b, int* c, int* d) {
  if (!OpenPort(port)) return false;
  if (!ShortOrder(port, kOrderMemory, 1000, 3, 1)) {
    HealthLog("CBloodComOperation85X::GetMemNumDouble通信超时");
    m_SerialPort.Close();
    return false;
  }
  BloodDataConverter::ByteToMemeryNumDouble(m_RecvBuf, m_nRecvLen, *a, *b, *c, *d);
  m_SerialPort.Close();
  return true;
}

// Unlike the other reads of this class, this one runs between ConnectStart and ConnectEnd. The
// result of ConnectEnd is ignored, so a date already read still counts as success.
bool CBloodComOperation85X::GetDateTime(int* port, char* date, char* time) {
  if (!ConnectStart(port)) return false;
  if (!ShortOrder(port, kOrderDateTime, 10, 3, 1)) {
    HealthLog("CBloodComOperation85X::GetDateTime通信超时");
    ConnectEnd(port);
    return false;
  }
  BloodDataConverter::ByteToDateTimeBloodNew(m_RecvBuf, m_nRecvLen, date, time);
  ConnectEnd(port);
  return true;
}

// `zone` receives byte 4 of the reply as it stands, 0 to 255, with no conversion to a negative
// offset.
bool CBloodComOperation85X::GetTimeZone(int* port, int* zone) {
  if (!OpenPort(port)) return false;
  if (!ShortOrder(port, kOrderTimeZone, 10, 3, 1)) {
    HealthLog("CBloodComOperation85X::GetTimeZone通信超时");
    m_SerialPort.Close();
    return false;
  }
  *zone = m_RecvBuf[4];
  m_SerialPort.Close();
  return true;
}

// The zone travels in the same frame as the time and comes from m_iTimeZone, so SetTimeZone has to
// be called before this for a new zone to take effect.
bool CBloodComOperation85X::SetMachineTime(int* port, char* date, char* time) {
  if (!OpenPort(port)) return false;
  ClearReceive();
  unsigned char frame[9];
  int size = 0;
  if (!BloodDataConverter::CmdToTimeBloodNew(kOrderSetTime, frame, size, m_iTimeZone, date, time)) {
    m_SerialPort.Close();
    return false;
  }
  Send(frame, size);
  health::PauseMs(1000);
  if (!Await(3, 1)) {
    HealthLog("CBloodComOperation85X::SetMachineTime通信超时");
    m_SerialPort.Close();
    return false;
  }
  // Byte 3 of the reply is the monitor's verdict, with 0 for accepted. It is read before the port
  // is closed.
  const bool accepted = m_RecvBuf[3] == 0;
  m_SerialPort.Close();
  return accepted;
}

// Nothing is sent and `port` is not used; the zone is only kept for SetMachineTime. Negative
// offsets are moved up by a day: -5 becomes 19, while 8 stays 8.
bool CBloodComOperation85X::SetTimeZone(int*, int* zone) {
  if (!zone) return false;
  m_iTimeZone = *zone < 0 ? *zone + 24 : *zone;
  return true;
}

// The caller's count is not used: the monitor sends all the user's records, and `records` must
// have room for as many as the reply brings.
bool CBloodComOperation85X::GetBloodEveryDataFirst(int* port, int*, BloodData* records, int* outCount) {
  return GetBloodAllData(port, "\x01", records, outCount);
}

bool CBloodComOperation85X::GetBloodData(int* port, int*, BloodData* records, int* outCount) {
  return GetBloodAllData(port, "\x02", records, outCount);
}

bool CBloodComOperation85X::AllDataWait() {
  // The polls' time is one deadline: a late wake-up does not lengthen the wait.
  const plat::PollWindow window(kAllDataPolls * (kAllDataPollMs + 1), kAllDataPollMs);
  for (bool first = true; window.Open(); first = false) {
    window.Pause();
    if (health::TakeQueued(m_SerialPort, m_RecvBuf, kReceiveCapacity, m_nRecvLen) > 0) {
      if (!first) continue;
      health::ReadUntilQuiet(m_SerialPort, m_RecvBuf, kReceiveCapacity, m_nRecvLen, kQuietMs, kQuietLimitMs);
      return true;
    }
    // Checked only after the queue came up empty, so bytes that arrived before the device went are
    // still taken.
    if (health::PortGone(m_SerialPort)) return false;
    health::PauseMs(1);
  }
  return false;
}

// The order is sent once and the runs only go on waiting for its answer. One wait lasts up to 20 *
// 1201 = 24020 ms, so with the pauses an unanswered call takes about 76 seconds, unless the device
// goes.
bool CBloodComOperation85X::GetBloodAllData(int* port, const char* user, BloodData* records, int* count) {
  if (!OpenPort(port)) return false;
  ClearReceive();
  // The user number is the first character of the string, not a digit: "\x01" gives the frame 10
  // 8B 01 01 01. A null `user` gives 0.
  const unsigned char u = user ? static_cast<unsigned char>(user[0]) : 0;
  const unsigned char frame[5] = {0x10, kOrderAllData, 0x01, u, u};
  Send(frame, sizeof frame);
  health::PauseMs(2000);
  bool answered = false;
  // A port whose device has gone fails the read at once: no run could be answered.
  for (int run = 0; run < 3 && !answered && !health::PortGone(m_SerialPort); ++run) {
    if (run > 0) health::PauseMs(1000);
    answered = AllDataWait();
  }
  if (!answered) {
    HealthLog("CBloodComOperation85X::GetBloodAllData 获取用户血压数据超时");
    m_SerialPort.Close();
    return false;
  }
  // After the 4-byte head come whole 16-byte records; an answer that stops inside one was
  // cut off, and what came of it would pass for all the user's readings.
  if (m_nRecvLen < 4 || (m_nRecvLen - 4) % 16 != 0) {
    HealthLogf("CBloodComOperation85X::GetBloodAllData 用户血压数据不完整 (%d字节)", m_nRecvLen);
    m_SerialPort.Close();
    return false;
  }
  // The length passed includes the head, which does not disturb the parser's len / 16: three
  // records make 4 + 48 = 52 bytes, and 52 / 16 is 3. A bare head of 4 bytes gives no records and
  // still counts as success.
  BloodDataConverter::ByteToBloodDataQM85X(m_RecvBuf, m_nRecvLen, records, count);
  m_SerialPort.Close();
  return true;
}
