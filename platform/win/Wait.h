#pragma once
// Waits on kernel objects (events, threads, mutexes, ...) on the scaled clock.
//
// Serving sent messages while a thread waits: every thread may install a wait hook.
// When another thread calls plat::WakeWaitingThread(id) for it, a wait of ours in
// progress on that thread runs the hook on the waiting thread, then goes on waiting for
// its objects and time-out; a wake that arrives while the thread is not waiting is kept
// and served at the start of its next wait. The window model installs a hook on each
// thread that owns windows (it serves messages sent to that thread) and wakes the
// thread after queuing a sent message. The hook may itself wait (nested sends).
#include <functional>

#include "platform/win/Handle.h"
#include "platform/win/Types.h"

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

namespace plat {

using WaitHook = std::function<void()>;

// Installs (or, with an empty function, removes) the calling thread's wait hook.
void SetWaitHook(WaitHook hook);

// Asks the thread with this id (GetCurrentThreadId) to run its wait hook. Harmless
// for a thread that never waits; wake only threads that are alive (a wake for an
// ended thread keeps a few bytes until the process ends).
void WakeWaitingThread(DWORD threadId);

// The wait behind the Win32 calls. With returnOnWake, a wake ends the wait with
// WAIT_OBJECT_0 + count instead of running the hook (MsgWaitForMultipleObjects).
DWORD WaitForObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds, bool returnOnWake);

// Kernel objects call this, with KernelLock() held, after their state may have become
// signaled.
void NotifyWaitersLocked();

}  // namespace plat
