#pragma once
// COM ports behind the Win32 comm calls. CreateFileA("\\.\COMn") comes here; the
// handle is a kernel object of the platform's handle table (CloseHandle closes the
// port), and ReadFile/WriteFile on it follow the port's time-outs and complete at once,
// overlapped or not.
#include "platform/dev/CommTypes.h"
#include "platform/win/Files.h"
#include "platform/win/Handle.h"
#include "platform/win/Types.h"

struct COMSTAT {
  DWORD fCtsHold : 1;
  DWORD fDsrHold : 1;
  DWORD fRlsdHold : 1;
  DWORD fXoffHold : 1;
  DWORD fXoffSent : 1;
  DWORD fEof : 1;
  DWORD fTxim : 1;
  DWORD fReserved : 25;
  DWORD cbInQue;
  DWORD cbOutQue;
};

// EscapeCommFunction codes
constexpr DWORD SETXOFF = 1;
constexpr DWORD SETXON = 2;
constexpr DWORD SETRTS = 3;
constexpr DWORD CLRRTS = 4;
constexpr DWORD SETDTR = 5;
constexpr DWORD CLRDTR = 6;
constexpr DWORD SETBREAK = 8;
constexpr DWORD CLRBREAK = 9;


BOOL GetCommState(HANDLE port, DCB* dcb);
BOOL SetCommState(HANDLE port, const DCB* dcb);
BOOL GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts);
BOOL SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts);
// Queues of a tty are the kernel's; the sizes are accepted and not applied.
BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue);
BOOL PurgeComm(HANDLE port, DWORD flags);
BOOL ClearCommError(HANDLE port, DWORD* errors, COMSTAT* status);
BOOL EscapeCommFunction(HANDLE port, DWORD function);
// "baud=57600 parity=N data=8 stop=1" or "57600,n,8,1".
BOOL BuildCommDCBA(const char* definition, DCB* dcb);
// A new mask also ends a WaitCommEvent in progress (it returns with no event).
BOOL SetCommMask(HANDLE port, DWORD mask);
BOOL GetCommMask(HANDLE port, DWORD* mask);
// Blocks until a masked event (see plat::dev::SerialLine::WaitEvent) or a mask change;
// completes at once, so an OVERLAPPED is never left pending.
BOOL WaitCommEvent(HANDLE port, DWORD* events, OVERLAPPED* overlapped);

namespace plat::dev {

// "\\.\COM7" or "COM7" opened exclusively, in raw mode, as the port of that number
// (SerialPorts.h). INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED
// or ERROR_SHARING_VIOLATION when it cannot be opened.
HANDLE OpenComPort(const char* name, DWORD flagsAndAttributes);
bool IsComPortName(const char* name);

}  // namespace plat::dev
