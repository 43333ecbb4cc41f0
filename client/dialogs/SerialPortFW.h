#pragma once
// The blocking serial port of the firmware update: COM ports by number at 115200 baud,
// 8 data bits, no parity, one stop bit, plain reads and writes bounded by the port's
// time-outs (a read ends 10 ms after the last byte, or after 1 s plus 20 ms a byte).
#include "platform/dev/Comm.h"
#include "platform/win/Windows.h"

class CSerialPortFW {
 public:
  static constexpr DWORD kBaudRate = 115200;

  CSerialPortFW() = default;
  ~CSerialPortFW();
  CSerialPortFW(const CSerialPortFW&) = delete;
  CSerialPortFW& operator=(const CSerialPortFW&) = delete;

  // Opens "COMn" exclusively; 0, or -1 when the port does not open or will not take
  // the line settings (nothing stays open then).
  int OpenPort(int number);
  // Bytes written or read (a read ends early at its time-outs), or -1.
  int Write(const void* bytes, int count);
  int Read(void* buffer, int count);
  void ClosePort();

  int PortNumber() const { return m_nPort; }

 private:
  HANDLE m_hPort = INVALID_HANDLE_VALUE;
  DCB m_dcb{};
  COMMTIMEOUTS m_timeouts{};
  int m_nPort = 0;
};
