#pragma once
// Events, mutexes and critical sections.
//
// Named objects share one in-process namespace, as on Windows: creating a name that
// exists returns a new handle to the same object with ERROR_ALREADY_EXISTS. A named
// mutex is also announced to the other processes of the session (an abstract Unix
// socket bound while the mutex exists), so a second instance of a program sees
// ERROR_ALREADY_EXISTS; ownership and waits stay within the process.
#include <pthread.h>
#include <sys/types.h>

#include <string>

#include "platform/win/Handle.h"
#include "platform/win/Types.h"

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
#define CreateEvent CreateEventW
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
#define CreateMutex CreateMutexW
BOOL ReleaseMutex(HANDLE mutex);

namespace plat {
// The process of this user that announces a named mutex of the session, 0 when none does
// (or it cannot be told): the one to ask, or end, when it holds the name and has stopped
// answering.
pid_t NamedMutexHolder(const std::wstring& name);

// A name of the session held by one process at a time, as a named mutex announces
// itself: the descriptor that holds it (closed, or the process ended however it ended,
// the name is free), -1 when another process holds it, -2 when it cannot be held.
int HoldSessionName(const std::wstring& name);
// Whether a process of the session holds the name now (held from the moment
// HoldSessionName has returned).
bool SessionNameHeld(const std::wstring& name);
}  // namespace plat

// A recursive lock, as Windows' critical section is.
struct CRITICAL_SECTION {
  pthread_mutex_t mutex;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

LONG InterlockedIncrement(LONG volatile* value);
LONG InterlockedDecrement(LONG volatile* value);
LONG InterlockedExchange(LONG volatile* target, LONG value);
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand);
