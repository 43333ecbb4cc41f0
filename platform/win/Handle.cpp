/*
 * Keeps the process-wide map from handle values to shared kernel objects, and supplies the default
 * I/O behaviour of those objects. NewHandle enters an object, ObjectOf hands out a shared
 * reference, and CloseHandle removes the entry, so an object looked up before a close remains
 * usable after it. The table has its own lock, separate from KernelLock, which guards the objects'
 * waitable state.
 */
#include "platform/win/Handle.h"

#include <unordered_map>

#include "platform/win/Error.h"
#include "platform/win/Lock.h"
#include "platform/win/Wait.h"

namespace plat {
namespace {

struct HandleTable {
  plat::Lock lock;
  std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
  std::uintptr_t next = 0x1000;
};

HandleTable& Table() {
  static auto* table = new HandleTable;  // outlives static destructors that close handles
  return *table;
}

}  // namespace

BOOL KernelObject::Read(void*, DWORD, DWORD*, OVERLAPPED*) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL KernelObject::Write(const void*, DWORD, DWORD*, OVERLAPPED*) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL KernelObject::GetOverlappedResult(OVERLAPPED* overlapped, DWORD* done, BOOL wait) {
  if (!overlapped) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (overlapped->Internal == ERROR_IO_PENDING) {
    if (!wait || !overlapped->hEvent) {
      SetLastError(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
    WaitForSingleObject(overlapped->hEvent, INFINITE);
  }
  // The count is handed over before the status is checked, so a failed operation still reports its
  // count.
  if (done) *done = static_cast<DWORD>(overlapped->InternalHigh);
  if (overlapped->Internal != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(overlapped->Internal));
    return FALSE;
  }
  return TRUE;
}

HANDLE NewHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& table = Table();
  std::lock_guard guard(table.lock);
  std::uintptr_t key = table.next;
  table.next += 4;
  // Counted before the move below empties `object`, which must not be null. An object entered
  // twice has two handles, and OnLastHandleClosed runs once both are closed.
  ++object->handles_;
  table.objects.emplace(key, std::move(object));
  return reinterpret_cast<HANDLE>(key);
}

std::shared_ptr<KernelObject> ObjectOf(HANDLE handle) {
  HandleTable& table = Table();
  std::lock_guard guard(table.lock);
  auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == table.objects.end() ? nullptr : it->second;
}

void SetInvalidHandleError() { SetLastError(ERROR_INVALID_HANDLE); }

std::mutex& KernelLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

}  // namespace plat

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<plat::KernelObject> object;
  bool last;
  {
    plat::HandleTable& table = plat::Table();
    std::lock_guard guard(table.lock);
    auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == table.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // Moved out so that the table's reference is dropped after the lock is released: the lock is
    // not recursive, and a destructor or OnLastHandleClosed that closes another handle would
    // otherwise block on it.
    object = std::move(it->second);
    table.objects.erase(it);
    last = --object->handles_ == 0;
  }
  // The object itself may outlive its handles (a thread still running).
  if (last) object->OnLastHandleClosed();
  return TRUE;
}
