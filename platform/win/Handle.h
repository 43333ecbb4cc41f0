#pragma once
// HANDLE is a key into one process-wide table of kernel objects (events, threads,
// mutexes, files, ports...). A key is never reused, so a stale or closed handle fails
// with ERROR_INVALID_HANDLE instead of reaching another object. CloseHandle drops the
// table's reference; the object lives on while others hold it (a running thread).
//
// Other platform modules add their own kinds by deriving from plat::KernelObject:
//   class SerialPortObject : public plat::KernelObject { ... ReadFile/WriteFile ... };
//   HANDLE h = plat::NewHandle(std::make_shared<SerialPortObject>(...));
//   auto port = plat::HandleObject<SerialPortObject>(h);   // null if h is not one
#include <memory>
#include <mutex>

#include "platform/win/Types.h"

struct OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};
typedef OVERLAPPED* LPOVERLAPPED;

BOOL CloseHandle(HANDLE handle);

namespace plat {

class KernelObject;
HANDLE NewHandle(std::shared_ptr<KernelObject> object);

class KernelObject {
 public:
  virtual ~KernelObject() = default;

  // Waitable state, read and changed only under KernelLock(). A waitable object whose
  // state may have become signaled calls plat::NotifyWaitersLocked() (Wait.h) before
  // it lets the lock go.
  virtual bool IsWaitable() const { return false; }
  virtual bool IsSignaled(DWORD threadId) const { return false; }
  // The wait on this object was satisfied: consume the signal (auto-reset event,
  // mutex ownership). Returns true when the object was abandoned (a mutex whose owner ended).
  virtual bool Acquire(DWORD threadId) { return false; }

  // File-shaped I/O; Read and Write fail with ERROR_INVALID_HANDLE by default. The
  // default GetOverlappedResult reads the record's Internal (status) and InternalHigh
  // (count), waiting on hEvent while Internal is ERROR_IO_PENDING.
  virtual BOOL Read(void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped);
  virtual BOOL Write(const void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped);
  virtual BOOL GetOverlappedResult(OVERLAPPED* overlapped, DWORD* done, BOOL wait);
  // The last handle to the object was closed.
  virtual void OnLastHandleClosed() {}

 private:
  friend HANDLE NewHandle(std::shared_ptr<KernelObject> object);
  friend BOOL(::CloseHandle)(HANDLE handle);
  int handles_ = 0;  // under the handle table's lock
};

std::shared_ptr<KernelObject> ObjectOf(HANDLE handle);
template <typename T>
std::shared_ptr<T> HandleObject(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(ObjectOf(handle));
}
// The same, setting ERROR_INVALID_HANDLE when the handle is not one of T.
void SetInvalidHandleError();
template <typename T = KernelObject>
std::shared_ptr<T> HandleObjectOrFail(HANDLE handle) {
  auto object = HandleObject<T>(handle);
  if (!object) SetInvalidHandleError();
  return object;
}

// Guards the waitable state of every kernel object; see Wait.h.
std::mutex& KernelLock();

}  // namespace plat
