// The adapter orders of the order class: the adapter's own frames, device orders tunnelled
// through it, and the waits that classify what comes back.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DevicePoll.h"
#include "DleReply.h"
#include "HealthFrames.h"
#include "HealthLog.h"
#include "ZolviHealthPulicOrder.h"
#include "platform/win/Clock.h"

using health::Frame;

namespace {

// HPBlueDataArrival looks up to 20 times, 100 ms apart: a window of 2 seconds.
constexpr int kStatePolls = 20;
constexpr int kStateEmptyMs = 100;
constexpr int kDevice = 9;  // first payload byte of the relayed device frame

// The two frames differ in the command, 0x20 or 0x24, and in the byte before the closing 10 03,
// which moves with it; a new command needs both changed.
const Frame kConnectStart = {0x10, 0x02, 0x20, 0x01, 0x00, 0x21, 0x10, 0x03};
const Frame kConnectEnd = {0x10, 0x02, 0x24, 0x01, 0x00, 0x25, 0x10, 0x03};

// RelayState gets this test to tell which order bytes count as a relayed device answer.
bool IsRelayedOrder(unsigned char order) {
  switch (order) {
    case 1: case 2: case 3: case 4: case 10: case 11: case 12: case 13: case 14: case 15:
    case 21: case 27: case 28: case 0x80: case 0x81:
      return true;
    default:
      return false;
  }
}

// Commands 48 to 71 and the listed ones pass by their number alone; 81 and 83 pass only with bytes
// 5 and 6 both zero.
bool IsAcceptedCommand(const unsigned char* frame) {
  static constexpr int kAccepted[] = {18, 19, 32, 33, 36, 37, 39, 41, 80, 82, 84, 85, 112, 113};
  const int command = frame[2];
  if ((command >= 48 && command <= 71) ||
      std::find(std::begin(kAccepted), std::end(kAccepted), command) != std::end(kAccepted))
    return true;
  return (command == 81 || command == 83) && frame[5] == 0 && frame[6] == 0;
}

// The device DLE frames of connect start and end, with the loose end test, kept as they
// came.
constexpr health::dle::ReplyRule kDleReply{false, false, false, IsAcceptedCommand, true};

// Both ends are included and each byte gives three digits: 5 becomes "005", and bytes 10 to 21
// give 36 digits.
void Append03d(std::string& text, const unsigned char* bytes, int from, int to) {
  char one[8];
  for (int i = from; i <= to; ++i) {
    std::snprintf(one, sizeof one, "%03d", bytes[i]);
    text += one;
  }
}

}  // namespace

bool CZolviHealthPulicOrder::HPBlueInitPort(int port) { return health::OpenDevicePort(*m_SerialPort, this, port); }

bool CZolviHealthPulicOrder::HPBlueConnectStartWithoutConnectCommand(int port) {
  m_nRecvLen = 0;
  return HPBlueInitPort(port);
}

void CZolviHealthPulicOrder::HPBlueClosePort() { m_SerialPort->Close(); }

// When AdapterFrame gives no frame for the type, `out` keeps what it held; a longer frame is cut
// to kAdapterFrameCapacity.
void CZolviHealthPulicOrder::HPBlueFormatSendDataBlueAdapter(int type, unsigned char* out, int, int parameter) {
  const Frame frame = health::AdapterFrame(type, parameter);
  if (out && !frame.empty()) std::memcpy(out, frame.data(), std::min<std::size_t>(frame.size(), kAdapterFrameCapacity));
}

// True only when the port took the whole frame.
bool CZolviHealthPulicOrder::WriteAdapter(const Frame& bytes) {
  Frame copy = bytes;
  return m_SerialPort->Write(copy.data(), static_cast<unsigned long>(copy.size())) == copy.size();
}

// This poll and the adapter's below fill the same buffer and counters and differ in the test that
// ends them, so m_nRecvLen has to be reset before a new exchange.
bool CZolviHealthPulicOrder::onDataArrival() {
  return health::ReceivePoll(*m_SerialPort, {m_RecvBuf, kReceiveCapacity, m_nRecvLen, m_nIdleCount}, 1,
                             [](unsigned char* data, int fill) { return health::dle::CheckReply(data, fill, kDleReply); });
}

bool CZolviHealthPulicOrder::HPBlueonDataArrivalFromBlueAdapter() {
  return health::ReceivePoll(*m_SerialPort, {m_RecvBuf, kReceiveCapacity, m_nRecvLen, m_nIdleCount}, kStateEmptyMs,
                             [](unsigned char* data, int fill) { return health::IsAdapterAnswer(data, fill); });
}

// The first read that brings bytes decides the result: RelayState classifies all that is in the
// buffer by then. Callers pause after writing, which gives the answer time to arrive. 0 stands for
// no usable answer: window over, buffer full or port failed.
int CZolviHealthPulicOrder::HPBlueDataArrival() {
  m_SerialPort->GetInputSize();
  const plat::PollWindow window(kStatePolls * kStateEmptyMs, kStateEmptyMs);
  while (window.Open()) {
    const int queued = m_SerialPort->GetInputSize();
    const int room = kReceiveCapacity - m_nRecvLen;
    if (room <= 0) return 0;  // more than any answer: none of ours
    if (queued < 0) return 0;  // the adapter is gone: no answer will come
    if (queued == 0) {
      window.Pause();
      continue;
    }
    std::vector<unsigned char> chunk(static_cast<std::size_t>(std::min(queued, room)));
    const unsigned long got = m_SerialPort->Read(chunk.data(), static_cast<unsigned long>(chunk.size()), true);
    // Nothing read (a line error was purged) is no answer.
    if (got == 0) continue;
    std::memcpy(m_RecvBuf + m_nRecvLen, chunk.data(), got);
    m_nRecvLen += static_cast<int>(got);
    return health::RelayState(m_RecvBuf, m_nRecvLen, IsRelayedOrder);
  }
  return 0;
}

// One exchange with a DLE answer: empty the buffer, open the port, write, pause, then poll until
// CheckReply accepts or the tries run out. The result of the write is not looked at; a frame that
// did not go out shows as a timeout.
bool CZolviHealthPulicOrder::DleExchange(const int& port, const Frame& frame, int pauseMs) {
  m_nRecvLen = 0;
  if (!HPBlueInitPort(port)) return false;
  WriteAdapter(frame);
  health::PauseMs(pauseMs);
  if (health::AwaitWithRetries([this] { return onDataArrival(); }, 3, 1)) return true;
  HealthLog("通信超时");
  return false;
}

bool CZolviHealthPulicOrder::HPBlueConnectStart(const int& port) { return DleExchange(port, kConnectStart, 100); }

bool CZolviHealthPulicOrder::HPBlueConnectEnd(const int& port) {
  if (!DleExchange(port, kConnectEnd, 25)) return false;
  m_SerialPort->Close();
  return true;
}

// Links the device with a tunnelled order 3. Only state 1 leaves the port open, ready for the
// order that BlueOrder sends next; the other states close it and go back to the caller as they
// are.
int CZolviHealthPulicOrder::HPBlueConnectDevice(const int& port) {
  m_nRecvLen = 0;
  if (!HPBlueInitPort(port)) return 0;
  WriteAdapter(health::Tunnel(health::SumFrame(3, {})));
  health::PauseMs(100);
  const int state = HPBlueDataArrival();
  if (state == 1) return 1;
  m_SerialPort->Close();
  return state;
}

// The link comes first, and its state is returned when it is not 1. `tunnelBytes` fixes the length
// on the wire: a longer tunnel is cut, a shorter one filled with zeros. After success the
// connection is left up; otherwise the connect end order is sent.
int CZolviHealthPulicOrder::BlueOrder(const int& port, const Frame& order, int pauseMs, int tunnelBytes) {
  const int linked = HPBlueConnectDevice(port);
  if (linked != 1) return linked;
  // The link's answer has to go, or HPBlueDataArrival would add the order's answer behind it and
  // the parsers would read the wrong bytes.
  ClearReceive();
  Frame tunnel = health::Tunnel(order);
  tunnel.resize(static_cast<std::size_t>(tunnelBytes), 0);
  WriteAdapter(tunnel);
  health::PauseMs(pauseMs);
  const int state = HPBlueDataArrival();
  if (state != 1) HPBlueConnectEnd(port);
  return state;
}

// The parser sees the receive buffer from its first byte, so its offsets count the adapter's
// framing too. It must test `fill` before it reads, since state 1 says nothing about the length.
template <typename Parse>
int CZolviHealthPulicOrder::BlueOrder(const int& port, const Frame& order, int pauseMs, int tunnelBytes, Parse parse) {
  const int state = BlueOrder(port, order, pauseMs, tunnelBytes);
  if (state != 1) return state;
  if (parse(m_RecvBuf, m_nRecvLen)) return 1;
  // An answer too short for what it must hold counts as no usable answer.
  HPBlueConnectEnd(port);
  return 0;
}

namespace {

// "%02x%02x%02x" or a date or time of the three device bytes from byte 9.
template <typename Format>
auto ThreeBytes(char* out, Format format) {
  // Bytes 9, 10 and 11 are read, so at least 12 must have come.
  return [out, format](const unsigned char* b, int fill) {
    if (!out || fill < kDevice + 3) return false;
    format(out, b + kDevice);
    return true;
  };
}

// 24, 3, 9 gives "2024/03/09". `out` must hold 64 bytes.
void DateText(char* out, const unsigned char* p) { std::snprintf(out, 64, "%4d/%02d/%02d", p[0] + 2000, p[1], p[2]); }

}  // namespace

int CZolviHealthPulicOrder::HPBlueGetDeviceType(const int& port, char* out) {
  return BlueOrder(port, health::SumFrame(2, {}), 50, 9, [out](const unsigned char* b, int fill) {
    if (!out || fill < 10) return false;
    // The type is the last five bytes of the answer, so its place follows the answer's length and
    // not a fixed offset.
    const unsigned char* last = b + fill - 5;
    std::snprintf(out, 64, "%c%c%c%c%c", last[0], last[1], last[2], last[3], last[4]);
    return true;
  });
}

int CZolviHealthPulicOrder::HPBlueGetDeviceVersion(const int& port, char* out) {
  return BlueOrder(port, health::SumFrame(10, {}), 50, 9, ThreeBytes(out, [](char* o, const unsigned char* p) {
                     std::snprintf(o, 64, "%02x%02x%02x", p[0], p[1], p[2]);
                   }));
}

int CZolviHealthPulicOrder::HPBlueGetDeviceSerial(const int& port, char* out) {
  return BlueOrder(port, health::SumFrame(1, {}), 200, 9, [out](const unsigned char* b, int fill) {
    if (!out) return false;
    // The digits are added behind the text `out` already holds, so it must be a terminated string
    // on entry, empty for the serial number alone. It needs room for 128 bytes.
    std::string text = out;
    if (fill <= 25) {
      if (fill < 22) return false;
      Append03d(text, b, 10, 21);
    } else {
      // Two adapter frames: the first ends at e, the second's data runs from e + 6.
      const int e = b[2] + 3;
      if (e >= fill || e < 10) return false;
      const int secondEnd = e + b[e + 3] + 4;
      if (e + 3 >= fill || secondEnd >= fill) return false;
      Append03d(text, b, 10, e);
      Append03d(text, b, e + 6, secondEnd);
    }
    std::snprintf(out, 128, "%s", text.c_str());
    return true;
  });
}

int CZolviHealthPulicOrder::HPBlueGetDeviceInitDate(const int& port, char* out) {
  return BlueOrder(port, health::SumFrame(11, {}), 200, 9, ThreeBytes(out, DateText));
}

int CZolviHealthPulicOrder::HPBlueGetDate(const int& port, char* out) {
  return BlueOrder(port, health::SumFrame(14, {}), 50, 9, ThreeBytes(out, DateText));
}

int CZolviHealthPulicOrder::HPBlueGetTime(const int& port, char* out) {
  return BlueOrder(port, health::SumFrame(12, {}), 50, 9, ThreeBytes(out, [](char* o, const unsigned char* p) {
                     std::snprintf(o, 64, "%02d:%02d:%02d", p[0], p[1], p[2]);
                   }));
}

int CZolviHealthPulicOrder::HPBlueSetDate(const int& port, const char* date) {
  Frame order;
  // A text that does not parse gives 0 before the port is touched, the same value as no answer.
  if (!health::SetDateOrder(date, order)) return 0;
  return BlueOrder(port, order, 50, 12);
}

int CZolviHealthPulicOrder::HPBlueSetTime(const int& port, const char* time) {
  Frame order;
  if (!health::SetTimeOrder(time, order)) return 0;
  return BlueOrder(port, order, 50, 13);
}

int CZolviHealthPulicOrder::HPBlueGetUserInfoById(const int& port, PHUserData& user, int number) {
  const unsigned char n = static_cast<unsigned char>(number);
  return BlueOrder(port, health::SumFrame(28, {n}), 50, 11, [&user](const unsigned char* b, int fill) {
    // The last field read is byte 12, so 13 bytes are needed; `user` is unchanged when fewer came.
    if (fill < 13) return false;
    user.sex = b[10];
    user.age = b[11];
    user.height = b[12];
    return true;
  });
}

// Asks for users 1 to 4, each with its own link and order. The first state other than 1 ends the
// loop, and the users read before it stay filled.
int CZolviHealthPulicOrder::HPBlueGetUserInfo(const int& port, PHUserData users[4]) {
  if (!users) return 0;
  for (int i = 0; i < 4; ++i) {
    const int state = HPBlueGetUserInfoById(port, users[i], i + 1);
    if (state != 1) return state;
  }
  return 1;
}

int CZolviHealthPulicOrder::HPBlueSetUserInfo(const int& port, PHUserData user, int number) {
  return BlueOrder(port, health::SetUserOrder(number, user.sex, user.age, user.height), 300, 13);
}

int CZolviHealthPulicOrder::HPBlueSetCustomData(const int& port, bool flag) {
  return BlueOrder(port, health::CustomDataOrder(flag), 300, 25);
}

bool CZolviHealthPulicOrder::HPBlueDisConnectBlue(const int& port, int) {
  if (HPBlueConnectDevice(port) == 0) return false;
  ClearReceive();
  WriteAdapter(health::Tunnel(health::SumFrame(33, {})));
  health::PauseMs(100);
  return false;
}

bool CZolviHealthPulicOrder::HPBlueRestartAdapter(const int& port) {
  m_nRecvLen = 0;
  if (!HPBlueInitPort(port)) return false;
  ClearReceive();
  WriteAdapter(health::AdapterFrame(143, 0));
  health::PauseMs(10);
  // Up to four polls; an answer ends them early but does not change the result, which is true once
  // the port has opened.
  for (int i = 0; i < 4; ++i) {
    if (i > 0) health::PauseMs(1);
    if (HPBlueonDataArrivalFromBlueAdapter()) break;
  }
  m_SerialPort->Close();
  return true;
}
