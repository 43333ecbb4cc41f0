/*
 * Sends link and unlink orders to a HID device and waits for its answer. Both orders go through
 * HidLinkOrder, which opens the channel, then HidExchange, which sends one frame and waits for the
 * reply. A failure at any of these steps closes the channel; success leaves it open, so the
 * session lasts until HPUsbClosePort or destruction. The object also owns a serial port, which the
 * destructor closes.
 */
#include "ZolviHealthPulicOrder.h"

#include <cstring>

#include "DevicePoll.h"
#include "HealthFrames.h"
#include "HidChannel.h"

CZolviHealthPulicOrder::CZolviHealthPulicOrder()
    : m_RecvBuf{},
      m_SerialPort(std::make_unique<CSerialPort>(true, FILE_FLAG_OVERLAPPED)),
      m_pHidChannel(std::make_unique<CHidChannel>(0)) {
  m_SerialPort->AtachHandler(this);
}

CZolviHealthPulicOrder::~CZolviHealthPulicOrder() {
  m_pHidChannel.reset();
  m_SerialPort->Close();
}

void CZolviHealthPulicOrder::ClearReceive() {
  m_nRecvLen = 0;
  std::memset(m_RecvBuf, 0, sizeof m_RecvBuf);
}

const wchar_t* CZolviHealthPulicOrder::HPUsbGetValidDevicePath(HidDevicePath path) { return path.devicePath; }

bool CZolviHealthPulicOrder::HPUsbInitPort(const wchar_t* path) { return m_pHidChannel->Open(path); }

bool CZolviHealthPulicOrder::HPUsbClosePort() { return m_pHidChannel->Close(); }

// The expected reply length is looked up from order, so order must be the one the frame was built
// for.
bool CZolviHealthPulicOrder::HidExchange(int order, const health::Frame& frame, int pauseMs) {
  m_iExpectedLength = health::ExpectedReplyLength(order);
  if (!m_pHidChannel->Send(frame.data(), static_cast<int>(frame.size()))) {
    m_pHidChannel->Close();
    return false;
  }
  health::PauseMs(pauseMs);
  if (m_pHidChannel->WaitReply(order, m_iExpectedLength)) return true;
  m_pHidChannel->Close();
  return false;
}

bool CZolviHealthPulicOrder::HidLinkOrder(const wchar_t* path, int order) {
  if (!m_pHidChannel->Open(path)) {
    m_pHidChannel->Close();
    return false;
  }
  // Linking, for example, sends order 3 with an empty payload and pauses 300 before waiting for
  // the reply.
  return HidExchange(order, health::SumFrame(static_cast<unsigned char>(order), {}), 300);
}

bool CZolviHealthPulicOrder::HPUsbLinkDevice(const wchar_t* path) { return HidLinkOrder(path, 3); }

bool CZolviHealthPulicOrder::HPUsbUnLinkDevice(const wchar_t* path) { return HidLinkOrder(path, 4); }
