#pragma once
// Threads with Win32 handles and exit codes. A thread handle is signaled when the
// thread has ended; GetExitCodeThread gives STILL_ACTIVE until then.
#include "platform/win/Handle.h"
#include "platform/win/Types.h"

#define STILL_ACTIVE 259u
#define CREATE_SUSPENDED 0x00000004u
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_LOWEST (-2)

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId);
std::uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* parameter,
                              unsigned initFlag, unsigned* threadId);

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// Resumes a thread created suspended; returns the previous suspend count or (DWORD)-1.
DWORD ResumeThread(HANDLE thread);
// A running thread cannot be stopped at an arbitrary point here without corrupting
// what it holds: SuspendThread succeeds only on a thread that has not started yet and
// fails with ERROR_NOT_SUPPORTED otherwise. TerminateThread likewise: it succeeds on a
// thread that has not started or has already ended; a running thread is left running
// and the call fails with ERROR_NOT_SUPPORTED (callers then keep the handle, as they
// do when the Win32 call fails).
DWORD SuspendThread(HANDLE thread);
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
BOOL SetThreadPriority(HANDLE thread, int priority);

DWORD GetCurrentThreadId();
// The id of the thread a handle names; 0 for a handle that names none.
DWORD GetThreadId(HANDLE thread);
DWORD GetCurrentProcessId();
