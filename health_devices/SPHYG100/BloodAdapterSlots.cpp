// The Bluetooth adapter, driven through the blood-pressure object by every model.
#include <algorithm>
#include <cstring>

#include "AdapterFrames.h"
#include "BloodComOperationBase.h"
#include "BloodDataConverter.h"
#include "DevicePoll.h"

namespace {
constexpr int kTypeId = 1;
constexpr int kTypeVersion = 10;
constexpr int kTypeScan = 128;
constexpr int kTypeConnect = 129;
constexpr int kTypeUnlink = 130;
constexpr int kTypeOpenChannel = 131;
constexpr int kTypeRestart = 143;
constexpr int kAdapterEmptyPollMs = 100;
constexpr unsigned char kLinkedMark = 0x26;
// The machine-information order of a device behind the adapter (a pedometer's device
// frame), tunnelled.
const health::Frame kMachineInfoTunnel = health::Tunnel({0x1A, 0x12, 0x01, 0x00, 0x00});

// The converter ignores the size it is given, so this value decides how many bytes are sent and
// must match the frame built for the type. The longest is 7, which is why the callers' frame
// buffers hold 7 bytes.
int FrameSize(int type) {
  switch (type) {
    case kTypeConnect:
    case kTypeUnlink:
      return 5;
    case kTypeOpenChannel:
      return 7;
    default:
      return 4;
  }
}
}  // namespace

// One poll. The null pointer means a notification is not reported, so orders that must stop on one
// use NotifiedWait.
bool CBloodComOperationBase::AdapterWait() {
  return health::ReceivePoll(m_SerialPort, {m_RecvBuf, kReceiveCapacity, m_nRecvLen, m_nIdleCount},
                             kAdapterEmptyPollMs, [](unsigned char* data, int fill) {
                               return BloodDataConverter::CheckReceivedDataFromBlueAdapter(data, fill, 0, nullptr);
                             });
}

bool CBloodComOperationBase::NotifiedWait() {
  m_bNotified = false;
  // The notification ends the poll at once, as a failure.
  const bool ended = health::ReceivePoll(m_SerialPort, {m_RecvBuf, kReceiveCapacity, m_nRecvLen, m_nIdleCount},
                                         kAdapterEmptyPollMs, [this](unsigned char* data, int fill) {
                                           return BloodDataConverter::CheckReceivedDataFromBlueAdapter(
                                                      data, fill, 0, &m_bNotified) ||
                                                  m_bNotified;
                                         });
  // The poll ends as true for an answer and for the notification alike; the flag tells them apart.
  return ended && !m_bNotified;
}

// Returns with the port still open, answered or not, so that the caller can read the buffer and
// then close it.
bool CBloodComOperationBase::AdapterOrder(int* port, const unsigned char* frame, int size, int runs) {
  if (!OpenPort(port)) return false;
  ClearReceive();
  Send(frame, size);
  health::PauseMs(10);
  return health::AwaitWithRetries([this] { return AdapterWait(); }, runs, 1);
}

// Gives 1 when info was filled, 0 when the port did not open or no answer came, and -1 when the
// adapter sent its notification instead.
int CBloodComOperationBase::GetMachineInfoBlueToothAdapter(int* port, MachineInfo* info) {
  if (!OpenPort(port)) return 0;
  ClearReceive();
  Send(kMachineInfoTunnel.data(), static_cast<int>(kMachineInfoTunnel.size()));
  health::PauseMs(10);
  // The loop tests the flag before its first wait, so one left true by an earlier call would skip
  // the wait altogether.
  m_bNotified = false;
  bool answered = false;
  for (int run = 0; run < 3 && !answered && !m_bNotified; ++run) {
    if (run > 0) health::PauseMs(1);
    answered = NotifiedWait();
  }
  m_SerialPort.Close();
  if (m_bNotified) return -1;
  if (!answered) return 0;
  // The receive buffer belongs to the object, not the port, so it can still be read after the
  // close.
  BloodDataConverter::ByteToMachineInfoBlueTooth(m_RecvBuf, m_nRecvLen, *info);
  return 1;
}

// Without an answer id is left as it was. The type is also what ByteToAdapterId looks for in byte
// 1 of the reply.
bool CBloodComOperationBase::GetAdapterId(int* port, char* id) {
  unsigned char frame[7];
  BloodDataConverter::FormatSendDataBlueAdapter(kTypeId, frame, 4, 0);
  const bool answered = AdapterOrder(port, frame, FrameSize(kTypeId), 3);
  if (answered) BloodDataConverter::ByteToAdapterId(m_RecvBuf, m_nRecvLen, id);
  m_SerialPort.Close();
  return answered;
}

bool CBloodComOperationBase::GetAdapterVertion(int* port, char* version) {
  unsigned char frame[7];
  BloodDataConverter::FormatSendDataBlueAdapter(kTypeVersion, frame, 4, 0);
  const bool answered = AdapterOrder(port, frame, FrameSize(kTypeVersion), 3);
  if (answered) BloodDataConverter::ByteToAdapterVersion(m_RecvBuf, m_nRecvLen, version);
  m_SerialPort.Close();
  return answered;
}

// False only when the port does not open. A scan with no reply still gives true with a count of 0,
// and the caller must look at the bytes itself.
bool CBloodComOperationBase::GetBlueToothDeviceNames(int* port, unsigned char* buffer, int* count) {
  if (!OpenPort(port)) return false;
  ClearReceive();
  unsigned char frame[7];
  BloodDataConverter::FormatSendDataBlueAdapter(kTypeScan, frame, 4, 0);
  Send(frame, FrameSize(kTypeScan));
  health::PauseMs(10);
  for (int run = 0; run < 3; ++run) {
    if (run > 0) health::PauseMs(1);
    if (AdapterWait()) break;
  }
  // Whatever came, complete or not, goes to the caller.
  const int n = std::min(m_nRecvLen, kScanReplyCapacity);
  // The caller's buffer must have room for kScanReplyCapacity bytes; anything beyond that is cut
  // off.
  std::memcpy(buffer, m_RecvBuf, static_cast<std::size_t>(n));
  *count = n;
  m_SerialPort.Close();
  return true;
}

// number is read and written: on entry the device's place in the scan, on success the link number
// from the answer. A place outside 1 to 255 is sent as 0.
bool CBloodComOperationBase::ConnectBlueToothDevice(int* port, int, int* number) {
  unsigned char frame[7];
  // The order names the device chosen by its place in the scan; with several in reach,
  // the first place would link another than the one chosen. The answer's link number
  // then takes its place.
  const int place = *number > 0 && *number < 256 ? *number : 0;
  BloodDataConverter::FormatSendDataBlueAdapter(kTypeConnect, frame, 5, place);
  if (!AdapterOrder(port, frame, FrameSize(kTypeConnect), 3)) {
    m_SerialPort.Close();
    return false;
  }
  // number keeps its entry value when byte 1 of the reply is not the connect type.
  BloodDataConverter::ByteToConnectNo(m_RecvBuf, m_nRecvLen, *number);
  // A new answer replaces the old one whole: a short one must not keep an old link mark.
  std::memset(m_ConnectAnswer, 0, sizeof m_ConnectAnswer);
  // Reply bytes 5 to 12 become entries 0 to 7, so the link mark tested in entry 7 is reply byte
  // 12. A reply under 13 bytes leaves that entry 0, which does not count as linked.
  for (int i = 5; i <= 12 && i < m_nRecvLen; ++i) m_ConnectAnswer[i - 5] = m_RecvBuf[i];
  m_SerialPort.Close();
  return true;
}

bool CBloodComOperationBase::UnlinkBlueToothDevice(int* port, int) {
  if (!OpenPort(port)) return false;
  ClearReceive();
  unsigned char frame[7];
  BloodDataConverter::FormatSendDataBlueAdapter(kTypeUnlink, frame, 5, 0);
  Send(frame, FrameSize(kTypeUnlink));
  health::PauseMs(10);
  m_bNotified = false;
  bool done = false;
  for (int run = 0; run < 3 && !done && !m_bNotified; ++run) {
    if (run > 0) health::PauseMs(1);
    done = NotifiedWait();
  }
  m_SerialPort.Close();
  // The link-gone notification says the unlink happened.
  return done || m_bNotified;
}

bool CBloodComOperationBase::OpenBlueToothDataChannel(int* port, int) {
  unsigned char frame[7];
  BloodDataConverter::FormatSendDataBlueAdapter(kTypeOpenChannel, frame, 7, 0);
  // The frame depends on the last connect answer, so ConnectBlueToothDevice must have run on this
  // same object. Byte 3 is the sum of the three bytes after it, 0 + 2 + 3 = 5, and has to change
  // with them.
  if (m_ConnectAnswer[7] == kLinkedMark) {
    frame[3] = 0x05;
    frame[4] = 0x00;
    frame[5] = 0x02;
    frame[6] = 0x03;
  }
  const bool answered = AdapterOrder(port, frame, FrameSize(kTypeOpenChannel), 3);
  m_SerialPort.Close();
  return answered;
}

// The waits only give the adapter time to answer; the result is true once the order has gone out,
// whether or not a reply came.
bool CBloodComOperationBase::RestartBlueToothAdapter(int* port) {
  if (!OpenPort(port)) return false;
  ClearReceive();
  unsigned char frame[7];
  BloodDataConverter::FormatSendDataBlueAdapter(kTypeRestart, frame, 4, 0);
  Send(frame, FrameSize(kTypeRestart));
  health::PauseMs(10);
  for (int run = 0; run < 3; ++run) {
    if (run > 0) health::PauseMs(1);
    if (AdapterWait()) break;
  }
  m_SerialPort.Close();
  return true;
}

// Sends nothing: it judges the stored connect answer. m_iLinkState stays -1 until the first call,
// then is 1 for linked or 2 for not linked.
bool CBloodComOperationBase::CheckConnectAnswer(int) {
  if (m_ConnectAnswer[7] == kLinkedMark) {
    m_iLinkState = 1;
    return true;
  }
  m_iLinkState = 2;
  return false;
}
