/*
 * Drives a Windows COM port: opening and line setup, timed reads and writes, and an optional
 * thread that watches for line events. The Open overloads build the device name, get the handle,
 * start the thread if wanted, then set queues, timeouts and line state. Read and Write clear a
 * pending line error before they hand the bytes to Transfer. ThreadFunc waits for events and calls
 * the On... hooks on its own thread until EndThread stops it. Close ends that thread before it
 * gives up the handle both sides use.
 */
#include "SerialPort.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/dev/Conversation.h"

namespace {

constexpr DWORD kQueueSize = 4096;
// The CLEAR flag empties the driver's queue and the ABORT flag ends transfers still pending on it.
constexpr DWORD kPurgeInput = PURGE_RXCLEAR | PURGE_RXABORT;
constexpr DWORD kPurgeOutput = PURGE_TXCLEAR | PURGE_TXABORT;

// Returns the number of bytes moved, which is less than count after a timeout and can be 0 after a
// failure. With an OVERLAPPED a pending transfer is waited for here, so callers see a blocking
// call either way; a null one makes a plain synchronous call.
DWORD Transfer(HANDLE port, bool write, void* buffer, DWORD count, OVERLAPPED* overlapped) {
  DWORD done = 0;
  BOOL ok = write ? WriteFile(port, buffer, count, &done, overlapped) : ReadFile(port, buffer, count, &done, overlapped);
  if (!ok && overlapped && GetLastError() == ERROR_IO_PENDING) {
    while (!GetOverlappedResult(port, overlapped, &done, TRUE)) {
      if (GetLastError() != ERROR_IO_INCOMPLETE) break;
    }
  }
  return done;
}

// Nulling the handle makes a second call harmless.
void CloseEvent(HANDLE& event) {
  if (event) CloseHandle(event);
  event = nullptr;
}

}  // namespace

CSerialPort::CSerialPort() : CSerialPort(true, FILE_FLAG_OVERLAPPED) {}

CSerialPort::CSerialPort(bool autoThread, unsigned long flags)
    : m_dwOpenFlags(static_cast<DWORD>(flags)), m_bAutoThread(autoThread) {
  Init();
}

// Close must come first: it stops the thread, which still uses the wait event that Destroy closes.
CSerialPort::~CSerialPort() {
  Close();
  Destroy();
}

void CSerialPort::Init() {
  std::memset(m_szComm, 0, sizeof m_szComm);
  std::memset(&m_DCB, 0, sizeof m_DCB);
  m_DCB.DCBlength = sizeof m_DCB;
  m_hComm = INVALID_HANDLE_VALUE;
  // Each direction and the event wait has one OVERLAPPED with a manual-reset event, made once and
  // kept across reopening. Two threads must therefore not read, or write, through the same port at
  // once.
  for (OVERLAPPED* o : {&m_ReadOverlapped, &m_WriteOverlapped, &m_WaitOverlapped}) {
    std::memset(o, 0, sizeof *o);
    o->hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  }
  // Fewer queued bytes than this do not trigger OnReceive.
  m_dwNotifyNum = 8;
  m_dwMaskEvent = EV_RXCHAR | EV_TXEMPTY | EV_CTS | EV_DSR | EV_RLSD | EV_BREAK | EV_ERR | EV_RING;
  m_hThread = nullptr;
  m_dwPort = 0;
  // Taken by Lock and Unlock only; the methods here do not take it themselves, so callers that
  // share the port must bracket their exchanges.
  InitializeCriticalSection(&m_Mutex);
}

void CSerialPort::Destroy() {
  CloseEvent(m_ReadOverlapped.hEvent);
  CloseEvent(m_WriteOverlapped.hEvent);
  CloseEvent(m_WaitOverlapped.hEvent);
  DeleteCriticalSection(&m_Mutex);
}

void CSerialPort::BindCommPort(unsigned long n) {
  m_dwPort = static_cast<DWORD>(n);
  // The text becomes \\.\COM12 for port 12; without the device prefix Windows opens only COM1 to
  // COM9 by name.
  std::snprintf(m_szComm, sizeof m_szComm, "\\\\.\\COM%lu", n);
}

bool CSerialPort::Open(unsigned long n) { return Open(n, 9600ul); }

// The order matters: the name is needed for the handle, and the handle for queues, timeouts and
// line state. The line is set to 8 data bits, no parity and one stop bit.
bool CSerialPort::Open(unsigned long n, unsigned long baud) {
  if (n < 1 || n > 1024) return false;
  BindCommPort(n);
  if (!OpenCommPort()) return false;
  if (!SetupPort()) return false;
  return SetState(baud, 8, NOPARITY, ONESTOPBIT);
}

// settings is a text in the form BuildCommDCB reads, such as "baud=9600 parity=N data=8 stop=1".
bool CSerialPort::Open(unsigned long n, char* settings) {
  if (n < 1 || n > 1024) return false;
  BindCommPort(n);
  if (!OpenCommPort()) return false;
  if (!SetupPort()) return false;
  return SetState(settings);
}

bool CSerialPort::OpenCommPort() {
  // The port is opened without sharing, so a handle this object still holds would block the new
  // one.
  if (IsOpen()) Close();
  m_hComm = CreateFileA(m_szComm, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        m_dwOpenFlags | FILE_ATTRIBUTE_NORMAL, nullptr);
  if (m_hComm == INVALID_HANDLE_VALUE) return false;
  // A port whose thread cannot start counts as not opened, and its handle is given back.
  if (m_bAutoThread && !BeginThread()) {
    Close();
    return false;
  }
  return true;
}

bool CSerialPort::SetupPort() {
  if (!IsOpen()) return false;
  if (!SetupComm(m_hComm, kQueueSize, kQueueSize)) return false;
  if (!GetCommTimeouts(m_hComm, &m_CO)) return false;
  // There is no limit on the gap between bytes. The total limit is 1 ms a byte plus 1000 ms, so a
  // read of 20 bytes gives up after 1020 ms.
  m_CO.ReadIntervalTimeout = 0;
  m_CO.ReadTotalTimeoutMultiplier = 1;
  m_CO.ReadTotalTimeoutConstant = 1000;
  m_CO.WriteTotalTimeoutMultiplier = 1;
  m_CO.WriteTotalTimeoutConstant = 1000;
  if (!SetCommTimeouts(m_hComm, &m_CO)) return false;
  // Drops bytes left over from before the port was opened.
  return PurgeComm(m_hComm, kPurgeInput | kPurgeOutput);
}

void CSerialPort::Close() {
  if (!IsOpen()) return;
  PurgeComm(m_hComm, kPurgeOutput);
  // The thread waits on m_hComm, so it has to end before the handle is closed.
  EndThread(100);
  CloseHandle(m_hComm);
  m_hComm = INVALID_HANDLE_VALUE;
}

bool CSerialPort::IsOpen() { return m_hComm != INVALID_HANDLE_VALUE; }
CSerialPort::operator bool() { return IsOpen(); }
void* CSerialPort::GetHandle() { return m_hComm; }
CSerialPort::operator void*() { return m_hComm; }
int CSerialPort::GetPortID() const { return static_cast<int>(m_dwPort); }
const char* CSerialPort::GetPortName() { return m_szComm; }

// The result points to the member, which the next state call overwrites; it is null when the port
// is closed or the query fails.
DCB* CSerialPort::GetState() { return IsOpen() && GetCommState(m_hComm, &m_DCB) ? &m_DCB : nullptr; }

// Null applies m_DCB, so a caller can change what GetState returned and pass nothing.
bool CSerialPort::SetState(DCB* dcb) { return IsOpen() && SetCommState(m_hComm, dcb ? dcb : &m_DCB); }

bool CSerialPort::SetState(char* settings) {
  // The current state is read first because BuildCommDCB changes only the fields its text names.
  if (!IsOpen() || !GetCommState(m_hComm, &m_DCB)) return false;
  if (!BuildCommDCBA(settings, &m_DCB)) return false;
  return SetCommState(m_hComm, &m_DCB);
}

bool CSerialPort::SetState(unsigned long baud, unsigned long byteSize, unsigned long parity, unsigned long stopBits) {
  // Starting from the current state keeps the settings not given here, such as flow control.
  if (!IsOpen() || !GetCommState(m_hComm, &m_DCB)) return false;
  m_DCB.BaudRate = static_cast<DWORD>(baud);
  m_DCB.ByteSize = static_cast<BYTE>(byteSize);
  m_DCB.Parity = static_cast<BYTE>(parity);
  m_DCB.StopBits = static_cast<BYTE>(stopBits);
  return SetCommState(m_hComm, &m_DCB);
}

COMMTIMEOUTS* CSerialPort::GetTimeouts() { return IsOpen() && GetCommTimeouts(m_hComm, &m_CO) ? &m_CO : nullptr; }

// Null applies the member m_CO, as last read or set up.
bool CSerialPort::SetTimeouts(COMMTIMEOUTS* timeouts) {
  return IsOpen() && SetCommTimeouts(m_hComm, timeouts ? timeouts : &m_CO);
}

bool CSerialPort::SetBufferSize(unsigned long in, unsigned long out) {
  return IsOpen() && SetupComm(m_hComm, static_cast<DWORD>(in), static_cast<DWORD>(out));
}

void CSerialPort::ClearInputBuffer() {
  if (IsOpen()) PurgeComm(m_hComm, kPurgeInput);
}

void CSerialPort::ClearOutputBuffer() {
  if (IsOpen()) PurgeComm(m_hComm, kPurgeOutput);
}

bool CSerialPort::SetDTR(bool on) { return IsOpen() && EscapeCommFunction(m_hComm, on ? SETDTR : CLRDTR); }
bool CSerialPort::SetRTS(bool on) { return IsOpen() && EscapeCommFunction(m_hComm, on ? SETRTS : CLRRTS); }
bool CSerialPort::SetBreak(bool on) { return IsOpen() && EscapeCommFunction(m_hComm, on ? SETBREAK : CLRBREAK); }
// Read once when the thread starts, so a change counts from the next BeginThread; with an
// automatic thread, set it before Open.
void CSerialPort::SetMaskEvent(unsigned long mask) { m_dwMaskEvent = static_cast<DWORD>(mask); }
// Compared at each receive event, so a change works on a running thread too.
void CSerialPort::SetNotifyNum(unsigned long n) { m_dwNotifyNum = static_cast<DWORD>(n); }

// Returns -1, not 0, for a closed port or a failed query. ClearCommError also takes away a pending
// line error, so a Read that follows no longer sees it.
int CSerialPort::GetInputSize() {
  COMSTAT status{};
  DWORD errors = 0;
  if (!IsOpen() || !ClearCommError(m_hComm, &errors, &status)) return -1;
  return static_cast<int>(status.cbInQue);
}

// True only when an error was found and the queue purged. A failed query returns false as well,
// and status then keeps the caller's values.
bool CSerialPort::PurgeOnLineError(DWORD purgeFlags, COMSTAT* status) {
  DWORD errors = 0;
  if (!ClearCommError(m_hComm, &errors, status) || errors == 0) return false;
  PurgeComm(m_hComm, purgeFlags);
  return true;
}

unsigned long CSerialPort::Read(void* buffer, unsigned long count, bool availableOnly) {
  if (!IsOpen() || !buffer) return 0;
  COMSTAT status{};
  if (PurgeOnLineError(kPurgeInput, &status)) return 0;
  // With availableOnly a request for 64 bytes with 10 queued reads 10 and need not wait for more;
  // otherwise the read runs until count or the timeout is reached.
  if (availableOnly) count = std::min<unsigned long>(count, status.cbInQue);
  if (count == 0) return 0;
  ResetEvent(m_ReadOverlapped.hEvent);
  return Transfer(m_hComm, false, buffer, static_cast<DWORD>(count), &m_ReadOverlapped);
}

char* CSerialPort::ReadString(char* buffer, unsigned long size, bool availableOnly) {
  if (!buffer || size == 0) return buffer;
  // One byte is kept for the terminator, so a size of 1 gives an empty string.
  unsigned long n = Read(buffer, size - 1, availableOnly);
  buffer[n] = '\0';
  return buffer;
}

// Passes no OVERLAPPED, which Windows expects only for a handle opened without
// FILE_FLAG_OVERLAPPED; the default constructor sets that flag.
unsigned long CSerialPort::ReadSync(void* buffer, unsigned long count) {
  if (!IsOpen() || !buffer || count == 0) return 0;
  if (PurgeOnLineError(kPurgeInput, nullptr)) return 0;
  return Transfer(m_hComm, false, buffer, static_cast<DWORD>(count), nullptr);
}

unsigned long CSerialPort::Write(void* buffer, unsigned long count) {
  if (!IsOpen() || !buffer) return 0;
  PurgeOnLineError(kPurgeOutput, nullptr);  // and the write goes on
  ResetEvent(m_WriteOverlapped.hEvent);
  return Transfer(m_hComm, true, buffer, static_cast<DWORD>(count), &m_WriteOverlapped);
}

unsigned long CSerialPort::WriteSync(void* buffer, unsigned long count) {
  if (!IsOpen() || !buffer) return 0;
  PurgeOnLineError(kPurgeOutput, nullptr);
  return Transfer(m_hComm, true, buffer, static_cast<DWORD>(count), nullptr);
}

// The terminating zero is not sent.
unsigned long CSerialPort::Write(const char* text) {
  return text ? Write(const_cast<char*>(text), static_cast<unsigned long>(std::strlen(text))) : 0;
}

unsigned long CSerialPort::WriteFormatted(char* buffer, unsigned long size, const char* format, va_list args) {
  if (!IsOpen() || !buffer || !format || size == 0) return 0;
  // Text longer than size - 1 characters is cut, and the cut text is what gets sent. It also stays
  // in the caller's buffer.
  std::vsnprintf(buffer, size, format, args);
  return Write(static_cast<const char*>(buffer));
}

unsigned long CSerialPort::Write(char* buffer, unsigned long size, char* format, ...) {
  va_list args;
  va_start(args, format);
  unsigned long n = WriteFormatted(buffer, size, format, args);
  va_end(args);
  return n;
}

unsigned long CSerialPort::Write(char* buffer, char* format, ...) {
  va_list args;
  va_start(args, format);
  // No size is passed, so the buffer must have room for kUnsizedFormatCapacity bytes.
  unsigned long n = WriteFormatted(buffer, kUnsizedFormatCapacity, format, args);
  va_end(args);
  return n;
}

void CSerialPort::AtachHandler(CSerialPortHandler* handler) { m_pHandler = handler; }
void CSerialPort::DetachHandler(CSerialPortHandler*) { m_pHandler = nullptr; }
void CSerialPort::Lock() { EnterCriticalSection(&m_Mutex); }
void CSerialPort::Unlock() { LeaveCriticalSection(&m_Mutex); }

bool CSerialPort::BeginThread() {
  if (m_hThread) return false;
  // Set before the thread exists; otherwise its loop could find false and end at once.
  m_bRunFlag = true;
  auto thread = _beginthreadex(nullptr, 0, CommThreadProc, this, 0, nullptr);
  m_hThread = reinterpret_cast<HANDLE>(thread);
  if (!m_hThread) m_bRunFlag = false;
  return m_hThread != nullptr;
}

// The flag is cleared before the wait is broken, so that the woken thread sees it and leaves its
// loop. Hooks run on that thread and must not call this or Close, or the thread would wait for
// itself.
bool CSerialPort::EndThread(unsigned long ms) {
  if (!m_hThread) return false;
  m_bRunFlag = false;
  SetCommMask(m_hComm, 0);  // ends the wait in progress
  SetEvent(m_WaitOverlapped.hEvent);
  if (WaitForSingleObject(m_hThread, static_cast<DWORD>(ms)) != WAIT_OBJECT_0 && !TerminateThread(m_hThread, 0)) {
    // A running thread cannot be killed here without leaving what it holds broken;
    // it has been told to stop and woken, so it ends within one poll tick.
    WaitForSingleObject(m_hThread, INFINITE);
  }
  CloseHandle(m_hThread);
  // The event stays signalled until reset and would disturb the next thread's first wait.
  ResetEvent(m_WaitOverlapped.hEvent);
  m_hThread = nullptr;
  return true;
}

bool CSerialPort::SuspendThread() { return m_hThread && ::SuspendThread(m_hThread) != static_cast<DWORD>(-1); }
bool CSerialPort::ResumeThread() { return m_hThread && ::ResumeThread(m_hThread) != static_cast<DWORD>(-1); }
// Tells whether a thread handle is held: a thread that has returned by itself still counts until
// EndThread.
bool CSerialPort::IsThreadRunning() { return m_hThread != nullptr; }
void* CSerialPort::GetThread() { return m_hThread; }

unsigned CSerialPort::CommThreadProc(void* self) { return static_cast<CSerialPort*>(self)->ThreadFunc(); }

unsigned CSerialPort::ThreadFunc() {
  // It watches the line for whoever talks through the port.
  const plat::dev::PortHelperThread helper;
  if (!SetCommMask(m_hComm, m_dwMaskEvent)) return 1;
  while (m_bRunFlag && IsOpen()) {
    DWORD events = 0;
    // A wait that brings no event goes back to the loop test, where a cleared run flag ends the
    // thread.
    if (!WaitCommEvent(m_hComm, &events, &m_WaitOverlapped)) continue;
    // One event per wake-up: a word with several bits set runs no hook.
    switch (events) {
      case EV_RXCHAR: {
        COMSTAT status{};
        DWORD errors = 0;
        // With the threshold at 8, 3 queued bytes call nothing and stay in the queue for Read.
        if (ClearCommError(m_hComm, &errors, &status) && status.cbInQue >= m_dwNotifyNum) OnReceive();
        break;
      }
      case EV_TXEMPTY: OnTXEmpty(); break;
      case EV_CTS: OnCTS(); break;
      case EV_DSR: OnDSR(); break;
      case EV_RLSD: OnRLSD(); break;
      case EV_BREAK: OnBreak(); break;
      case EV_ERR: OnError(); break;
      case EV_RING: OnRing(); break;
      default: break;
    }
  }
  return 0;
}

// Prints the queued count and takes no bytes out; reading them is left to the port's user.
void CSerialPort::OnReceive() { std::printf("CSerialPort received data: %d\n", GetInputSize()); }
void CSerialPort::OnDSR() { std::printf("void CSerialPort::OnDSR()\n"); }
void CSerialPort::OnCTS() { std::printf("void CSerialPort::OnCTS()\n"); }
void CSerialPort::OnBreak() { std::printf("void CSerialPort::OnBreak()\n"); }
void CSerialPort::OnTXEmpty() { std::printf("void CSerialPort::OnTXEmpty()\n"); }
void CSerialPort::OnError() { std::printf("void CSerialPort::OnError()\n"); }
void CSerialPort::OnRing() { std::printf("void CSerialPort::OnRing()\n"); }
void CSerialPort::OnRLSD() { std::printf("void CSerialPort::OnRLSD()\n"); }
