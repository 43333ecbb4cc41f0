#pragma once
#include <atomic>
#include <cstdarg>

#include "SerialPortHandler.h"
#include "platform/dev/Comm.h"
#include "platform/win/Files.h"
#include "platform/win/Windows.h"

// One COM port: opened by number, raw line settings, time-outs, reads and writes, and
// an optional reader thread that waits for comm events and runs the hooks below.
class SERIALPORT_API CSerialPort {
 public:
  // What Write(buffer, format, ...) formats at most: it has no size to go by.
  static constexpr unsigned long kUnsizedFormatCapacity = 1024;

  CSerialPort();  // reader thread, overlapped I/O
  CSerialPort(bool autoThread, unsigned long flags);
  virtual ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  virtual void Init();
  virtual void Destroy();

  void BindCommPort(unsigned long n);
  bool Open(unsigned long n);
  bool Open(unsigned long n, unsigned long baud);
  bool Open(unsigned long n, char* settings);
  virtual bool OpenCommPort();
  virtual bool SetupPort();
  virtual void Close();

  bool IsOpen();
  operator bool();
  void* GetHandle();
  operator void*();
  int GetPortID() const;
  const char* GetPortName();

  DCB* GetState();
  bool SetState(DCB* dcb);
  bool SetState(char* settings);
  bool SetState(unsigned long baud, unsigned long byteSize, unsigned long parity, unsigned long stopBits);
  COMMTIMEOUTS* GetTimeouts();
  bool SetTimeouts(COMMTIMEOUTS* timeouts);
  bool SetBufferSize(unsigned long in, unsigned long out);
  void ClearInputBuffer();
  void ClearOutputBuffer();
  bool SetDTR(bool on);
  bool SetRTS(bool on);
  bool SetBreak(bool on);
  void SetMaskEvent(unsigned long mask);
  void SetNotifyNum(unsigned long n);
  int GetInputSize();

  unsigned long Read(void* buffer, unsigned long count, bool availableOnly);
  char* ReadString(char* buffer, unsigned long size, bool availableOnly);
  unsigned long ReadSync(void* buffer, unsigned long count);
  unsigned long Write(void* buffer, unsigned long count);
  unsigned long WriteSync(void* buffer, unsigned long count);
  unsigned long Write(const char* text);
  unsigned long Write(char* buffer, unsigned long size, char* format, ...);
  // buffer must hold kUnsizedFormatCapacity bytes.
  unsigned long Write(char* buffer, char* format, ...);

  void AtachHandler(CSerialPortHandler* handler);
  void DetachHandler(CSerialPortHandler* handler);
  void Lock();
  void Unlock();

 protected:
  virtual void OnReceive();
  virtual void OnDSR();
  virtual void OnCTS();
  virtual void OnBreak();
  virtual void OnTXEmpty();
  virtual void OnError();
  virtual void OnRing();
  virtual void OnRLSD();
  virtual unsigned ThreadFunc();

  bool BeginThread();
  bool EndThread(unsigned long ms);
  bool SuspendThread();
  bool ResumeThread();
  bool IsThreadRunning();
  void* GetThread();

 private:
  static unsigned CommThreadProc(void* self);
  unsigned long WriteFormatted(char* buffer, unsigned long size, const char* format, va_list args);
  // Purges the given side when the port reports a line error; true when it did.
  bool PurgeOnLineError(DWORD purgeFlags, COMSTAT* status);

  DWORD m_dwPort = 0;
  HANDLE m_hComm = INVALID_HANDLE_VALUE;
  char m_szComm[64] = {};
  DCB m_DCB{};
  COMMTIMEOUTS m_CO{};
  DWORD m_dwOpenFlags = 0;
  OVERLAPPED m_ReadOverlapped{};
  OVERLAPPED m_WriteOverlapped{};
  HANDLE m_hThread = nullptr;
  DWORD m_dwNotifyNum = 8;
  DWORD m_dwMaskEvent = 509;
  std::atomic<bool> m_bRunFlag{false};
  bool m_bAutoThread = true;
  OVERLAPPED m_WaitOverlapped{};
  CSerialPortHandler* m_pHandler = nullptr;

 public:
  CRITICAL_SECTION m_Mutex;
};
