/*
 * Opens a COM port by number, gives it fixed line settings and time-outs, and moves bytes through
 * it with blocking calls. The handle is valid from a successful OpenPort to the next ClosePort,
 * OpenPort or destruction; transfers without it return -1.
 */
#include "SerialPortFW.h"

#include <string>

CSerialPortFW::~CSerialPortFW() { ClosePort(); }

int CSerialPortFW::OpenPort(int number) {
  ClosePort();
  if (number <= 0) return -1;
  const std::string name = "COM" + std::to_string(number);
  m_hPort = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (m_hPort == INVALID_HANDLE_VALUE) return -1;

  m_dcb = DCB{};
  m_dcb.DCBlength = sizeof m_dcb;
  m_timeouts = COMMTIMEOUTS{};
  // The current state is read first, so the fields not set below keep the driver's values.
  bool ok = GetCommState(m_hPort, &m_dcb) != FALSE;
  if (ok) {
    m_dcb.BaudRate = kBaudRate;
    m_dcb.ByteSize = 8;
    m_dcb.Parity = NOPARITY;
    m_dcb.StopBits = ONESTOPBIT;
    m_dcb.fParity = 1;
    ok = SetCommState(m_hPort, &m_dcb) != FALSE;
  }
  if (ok) {
    // A read of 64 bytes to which nothing arrives ends after 1000 + 20 x 64 = 2280 ms.
    m_timeouts.ReadIntervalTimeout = 10;
    m_timeouts.ReadTotalTimeoutMultiplier = 20;
    m_timeouts.ReadTotalTimeoutConstant = 1000;
    ok = SetCommTimeouts(m_hPort, &m_timeouts) != FALSE;
  }
  // What the boot loader answered a flash cut short (the client killed mid-block) may still
  // wait in the port: a transfer reads only the answers to its own blocks.
  if (ok) ok = PurgeComm(m_hPort, PURGE_RXCLEAR | PURGE_TXCLEAR) != FALSE;
  if (!ok) {
    CloseHandle(m_hPort);
    m_hPort = INVALID_HANDLE_VALUE;
    return -1;
  }
  // Recorded only once every step has succeeded, so PortNumber is 0 while no port is open.
  m_nPort = number;
  return 0;
}

// A short count is returned as it is, so the caller must compare it with what it asked for.
int CSerialPortFW::Write(const void* bytes, int count) {
  DWORD written = 0;
  if (m_hPort == INVALID_HANDLE_VALUE || count < 0 ||
      !WriteFile(m_hPort, bytes, static_cast<DWORD>(count), &written, nullptr))
    return -1;
  return static_cast<int>(written);
}

int CSerialPortFW::Read(void* buffer, int count) {
  DWORD got = 0;
  if (m_hPort == INVALID_HANDLE_VALUE || count < 0 || !ReadFile(m_hPort, buffer, static_cast<DWORD>(count), &got, nullptr))
    return -1;
  return static_cast<int>(got);
}

void CSerialPortFW::ClosePort() {
  if (m_hPort != INVALID_HANDLE_VALUE) CloseHandle(m_hPort);
  m_hPort = INVALID_HANDLE_VALUE;
  m_nPort = 0;
}
