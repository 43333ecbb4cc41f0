/*
 * Lets HID devices be opened, read and written through Win32 file handles. An opener registered at
 * start-up recognises HID names; opening one wraps a report channel in a kernel object, whose
 * reads either block or leave a pending request behind. No thread works on that request in the
 * background: the device is read again when the caller asks for the result, and cancelling or
 * closing ends the request as aborted. One lock guards the pending request and the transfers, and
 * it is released while waiting for input.
 */
#include "platform/dev/hid/HidFile.h"

#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "platform/dev/Conversation.h"
#include "platform/dev/OrderAbort.h"
#include "platform/dev/hid/HidPaths.h"
#include "platform/dev/hid/HidReports.h"
#include "platform/win/CodePage.h"
#include "platform/win/Error.h"
#include "platform/win/Files.h"
#include "platform/win/Lock.h"
#include "platform/win/Sync.h"
#include "platform/win/UiThreadRule.h"

namespace plat::dev {
namespace {

constexpr DWORD kFlagOverlapped = 0x40000000;
// How often a waiting read looks whether it was cancelled (real time).
constexpr int kWatchMs = 50;

// A pending overlapped read does not hold a report: it takes the next one when its
// result is asked for, so a read that is never completed (closed first) loses nothing.
class HidFileObject : public KernelObject {
 public:
  HidFileObject(bool overlapped, std::string node, std::string path)
      : node_(std::move(node)), overlapped_(overlapped), path_(std::move(path)) {}
  HidReportChannel& Channel() { return channel_; }

  BOOL Read(void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped) override {
    const DeviceCall call(node_);
    if (done) *done = 0;
    // The thread's orders were told to end (OrderAbort.h): no report is taken.
    if (OrdersAborted()) return Aborted(overlapped);
    CheckUiThread("a read of ");
    // A read can stay pending only when the handle was opened overlapped and the caller passes an
    // OVERLAPPED; with either missing it blocks.
    if (!overlapped_ || !overlapped) return ReadBlocking(buffer, size, done);
    std::lock_guard guard(lock_);
    DWORD got = 0;
    switch (TryRead(buffer, size, got)) {
      case HidReadResult::Report:
        Complete(overlapped, ERROR_SUCCESS, got);
        if (done) *done = got;
        return TRUE;
      case HidReadResult::Empty:
        // Only the buffer's address is kept, so the buffer and the OVERLAPPED must stay valid
        // until the read completes or is cancelled.
        pending_ = Pending{overlapped, buffer, size};
        overlapped->Internal = ERROR_IO_PENDING;
        overlapped->InternalHigh = 0;
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
      case HidReadResult::Gone:
        break;
    }
    Complete(overlapped, ERROR_DEVICE_NOT_CONNECTED, 0);
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
  }

  BOOL Write(const void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped) override {
    const DeviceCall call(node_);
    if (done) *done = 0;
    if (OrdersAborted()) return Aborted(overlapped);
    CheckUiThread("a write to ");
    std::lock_guard guard(lock_);
    // The write is finished before the call returns, even on an overlapped handle, so only reads
    // can be left pending.
    const bool ok = channel_.Write(static_cast<const std::uint8_t*>(buffer), size);
    if (done) *done = ok ? size : 0;
    if (overlapped) Complete(overlapped, ok ? ERROR_SUCCESS : ERROR_DEVICE_NOT_CONNECTED, ok ? size : 0);
    if (!ok) SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return ok ? TRUE : FALSE;
  }

  BOOL GetOverlappedResult(OVERLAPPED* overlapped, DWORD* done, BOOL wait) override {
    // The device is watched without the lock held, so CancelIo and CloseHandle from
    // another thread end a wait for a device that stays silent.
    if (wait) CheckUiThread("a wait for a report of ");
    for (;;) {
      {
        std::lock_guard guard(lock_);
        // Nothing is read for an OVERLAPPED that is not the pending one, such as one completed at
        // once or cancelled meanwhile; the base class answers for it.
        if (!overlapped || pending_.overlapped != overlapped) break;
        DWORD got = 0;
        const HidReadResult r = TryRead(pending_.buffer, pending_.size, got);
        if (r != HidReadResult::Empty) {
          Complete(overlapped, r == HidReadResult::Report ? ERROR_SUCCESS : ERROR_DEVICE_NOT_CONNECTED, got);
          pending_ = {};
          break;
        }
        if (!wait) {
          SetLastError(ERROR_IO_INCOMPLETE);
          return FALSE;
        }
        // The abort is checked after the read attempt, so a report already waiting is still
        // delivered. A call that does not wait has returned before this check.
        if (OrdersAborted()) {
          pending_ = {};
          return Aborted(overlapped);
        }
      }
      // The pause ends early when a report arrives or the peer hangs up; otherwise the loop looks
      // again after 50 ms, which limits how long a cancel or an abort goes unnoticed.
      channel_.WaitReadable(kWatchMs);
    }
    return KernelObject::GetOverlappedResult(overlapped, done, wait);
  }

  // The pending read ends as aborted.
  void Cancel() {
    std::lock_guard guard(lock_);
    if (pending_.overlapped) Complete(pending_.overlapped, ERROR_OPERATION_ABORTED, 0);
    pending_ = {};
  }

  void OnLastHandleClosed() override {
    const DeviceCall call(node_);
    // Cancel takes and releases the lock itself, so it runs before the guard below. Ending the
    // request before the channel closes makes a waiter see an aborted read, not a lost device.
    Cancel();
    std::lock_guard guard(lock_);
    channel_.Close();
  }

 private:
  // A device's answer is the device's to give: never the UI thread's wait.
  void CheckUiThread(const char* transfer) const {
    if (rules::WaitBreaksRule(-1)) rules::ReportUiThreadWait(transfer + path_ + " (HID device)");
  }

  struct Pending {
    OVERLAPPED* overlapped = nullptr;
    void* buffer = nullptr;
    DWORD size = 0;
  };

  HidReadResult TryRead(void* buffer, DWORD size, DWORD& got) {
    std::size_t received = 0;
    HidReadResult r = channel_.Read(static_cast<std::uint8_t*>(buffer), size, received);
    got = static_cast<DWORD>(received);
    return r;
  }

  BOOL ReadBlocking(void* buffer, DWORD size, DWORD* done) {
    // The lock is taken afresh for each attempt, so a write or the closing of the handle can get
    // in between two looks at a silent device.
    for (;;) {
      if (OrdersAborted()) return Aborted(nullptr);
      DWORD got = 0;
      HidReadResult r;
      {
        std::lock_guard guard(lock_);
        r = TryRead(buffer, size, got);
      }
      if (r == HidReadResult::Report) {
        if (done) *done = got;
        return TRUE;
      }
      if (r == HidReadResult::Gone) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return FALSE;
      }
      channel_.WaitReadable(kWatchMs);
    }
  }

  // The calling thread's orders were told to end (OrderAbort.h): nothing is taken or sent.
  static BOOL Aborted(OVERLAPPED* overlapped) {
    if (overlapped) Complete(overlapped, ERROR_OPERATION_ABORTED, 0);
    SetLastError(ERROR_OPERATION_ABORTED);
    return FALSE;
  }

  static void Complete(OVERLAPPED* overlapped, DWORD status, DWORD count) {
    // Status and count are stored before the event is set, because a thread woken by it may read
    // them at once.
    overlapped->Internal = status;
    overlapped->InternalHigh = count;
    if (overlapped->hEvent) SetEvent(overlapped->hEvent);
  }

  const std::string node_;  // names the device to its conversation
  plat::Lock lock_;
  HidReportChannel channel_;
  bool overlapped_;
  std::string path_;
  Pending pending_;
};

}  // namespace

bool CancelHidRead(HANDLE file) {
  auto hid = HandleObject<HidFileObject>(file);
  if (!hid) return false;
  hid->Cancel();
  return true;
}

bool IsHidDevicePath(const char* path) {
  if (!path) return false;
  std::string text(path);
  // A changed text means the interface prefix was there, so the path counts as HID without a look
  // at the device. Anything else has to be a socket or a hidraw character device.
  if (HidNodeFromPath(text) != text) return true;
  struct stat st{};
  const std::string node = GbkToUtf8(text);
  if (::stat(node.c_str(), &st) != 0) return false;
  if (S_ISSOCK(st.st_mode)) return true;
  return S_ISCHR(st.st_mode) && node.rfind("/dev/hidraw", 0) == 0;
}

HANDLE OpenHidFile(const char* path, DWORD flagsAndAttributes) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (OrdersAborted()) return INVALID_HANDLE_VALUE;
  const std::string node = GbkToUtf8(HidNodeFromPath(path));
  const DeviceCall call(node);
  auto file = std::make_shared<HidFileObject>((flagsAndAttributes & kFlagOverlapped) != 0, node, path);
  switch (file->Channel().Open(GbkToUtf8(path))) {
    case HidOpenResult::Ok:
      return NewHandle(file);
    case HidOpenResult::NotFound:
      SetLastError(ERROR_FILE_NOT_FOUND);
      break;
    case HidOpenResult::AccessDenied:
      SetLastError(ERROR_ACCESS_DENIED);
      break;
    case HidOpenResult::Failed:
      SetLastError(ERROR_GEN_FAILURE);
      break;
  }
  return INVALID_HANDLE_VALUE;
}

namespace {
// CreateFileA hands HID paths to us.
const bool kOpenerRegistered = [] {
  RegisterDeviceOpener([](const char* name, DWORD flags) -> HANDLE {
    // nullptr says the name is not a HID path, whereas a HID device that fails to open gives
    // INVALID_HANDLE_VALUE.
    return IsHidDevicePath(name) ? OpenHidFile(name, flags) : nullptr;
  });
  return true;
}();
}  // namespace

}  // namespace plat::dev

BOOL CancelIo(HANDLE file) {
  // The handle must refer to an object, but its kind does not matter: for anything other than a
  // HID file the result below is ignored and the call succeeds.
  if (!plat::ObjectOf(file)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  plat::dev::CancelHidRead(file);
  return TRUE;
}
