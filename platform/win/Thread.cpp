#include "platform/win/Thread.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/crash/Crash.h"
#include "platform/win/Error.h"
#include "platform/win/Wait.h"

namespace plat {
namespace {

std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;

class ThreadObject : public KernelObject {
 public:
  ThreadObject(DWORD id, int suspendCount) : id_(id), suspendCount_(suspendCount) {}

  bool IsWaitable() const override { return true; }
  bool IsSignaled(DWORD) const override { return finished_; }

  // The body's exit code, kept until the thread has ended (Finish).
  DWORD Run(const std::function<DWORD()>& body) {
    {
      std::unique_lock lock(KernelLock());
      started_.wait(lock, [&] { return suspendCount_ == 0 || finished_; });
      if (finished_) return exitCode_;  // ended before it ever ran
      running_ = true;
    }
    return body();
  }

  // With KernelLock held: the thread that runs the body, joined once the body returned.
  void Attach(std::thread thread) { thread_ = std::move(thread); }
  std::thread Detach() {
    std::lock_guard guard(KernelLock());
    return std::move(thread_);
  }

  void Finish(DWORD code) {
    std::lock_guard guard(KernelLock());
    if (finished_) return;
    finished_ = true;
    running_ = false;
    exitCode_ = code;
    started_.notify_all();
    NotifyWaitersLocked();
  }

  DWORD ExitCode() {
    std::lock_guard guard(KernelLock());
    return finished_ ? exitCode_ : STILL_ACTIVE;
  }

  DWORD Resume() {
    std::lock_guard guard(KernelLock());
    DWORD previous = static_cast<DWORD>(suspendCount_);
    if (suspendCount_ > 0 && --suspendCount_ == 0) started_.notify_all();
    return previous;
  }

  DWORD Suspend() {
    std::lock_guard guard(KernelLock());
    if (running_ || finished_) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return static_cast<DWORD>(-1);
    }
    return static_cast<DWORD>(suspendCount_++);
  }

  BOOL Terminate(DWORD code) {
    {
      std::lock_guard guard(KernelLock());
      if (running_) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
      }
    }
    Finish(code);
    return TRUE;
  }

  DWORD id() const { return id_; }

 private:
  const DWORD id_;
  int suspendCount_;  // the fields below are guarded by KernelLock
  bool running_ = false;
  bool finished_ = false;
  DWORD exitCode_ = STILL_ACTIVE;
  std::condition_variable started_;
  std::thread thread_;
};

// A thread's handle is signalled once the thread has ended, as a waiter expects: after its
// thread-local teardown too (its windows, the libraries' per-thread state), not when its body
// returns. A waiter that then ends the process or frees what the teardown uses would race it
// otherwise. The threads whose bodies returned are joined here, one after another; a
// teardown never waits on other threads, so a join takes no longer than the teardown.
class Reaper {
 public:
  // Never destroyed: threads end and are joined while the process exits.
  static Reaper& Instance() {
    static auto* reaper = new Reaper;
    return *reaper;
  }

  void Ended(std::shared_ptr<ThreadObject> thread, DWORD code) {
    {
      std::lock_guard guard(lock_);
      if (!started_) {
        try {
          std::thread([this] { Serve(); }).detach();
          started_ = true;
        } catch (const std::system_error&) {
        }
      }
      if (started_) {
        ended_.push_back({std::move(thread), code});
        wake_.notify_one();
        return;
      }
    }
    // No thread to join it: the handle is signalled now, as before the teardown.
    thread->Detach().detach();
    thread->Finish(code);
  }

 private:
  struct Entry {
    std::shared_ptr<ThreadObject> thread;
    DWORD code;
  };

  void Serve() {
    for (;;) {
      Entry entry;
      {
        std::unique_lock lock(lock_);
        wake_.wait(lock, [&] { return !ended_.empty(); });
        entry = std::move(ended_.front());
        ended_.pop_front();
      }
      std::thread thread = entry.thread->Detach();
      if (thread.joinable()) thread.join();
      entry.thread->Finish(entry.code);
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Entry> ended_;
  bool started_ = false;
};

HANDLE StartThread(std::function<DWORD()> body, bool suspended, DWORD* threadId) {
  auto thread = std::make_shared<ThreadObject>(g_nextThreadId++, suspended ? 1 : 0);
  try {
    // Held until the thread is attached: its body cannot end before.
    std::lock_guard guard(KernelLock());
    thread->Attach(std::thread([thread, body = std::move(body)]() mutable {
      t_threadId = thread->id();
      crash::PrepareThread();
      DWORD code = thread->Run(body);
      body = nullptr;  // what the body holds goes with it, before the handle is signalled
      Reaper::Instance().Ended(std::move(thread), code);
    }));
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId) *threadId = thread->id();
  return NewHandle(thread);
}

std::shared_ptr<ThreadObject> ThreadOf(HANDLE handle) { return HandleObjectOrFail<ThreadObject>(handle); }

}  // namespace
}  // namespace plat

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD creationFlags,
                    LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return plat::StartThread([start, parameter] { return start(parameter); }, creationFlags & CREATE_SUSPENDED, threadId);
}

std::uintptr_t _beginthreadex(void*, unsigned, unsigned (*start)(void*), void* parameter, unsigned initFlag,
                              unsigned* threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DWORD id = 0;
  HANDLE handle =
      plat::StartThread([start, parameter] { return static_cast<DWORD>(start(parameter)); }, initFlag & CREATE_SUSPENDED, &id);
  if (handle && threadId) *threadId = id;
  return reinterpret_cast<std::uintptr_t>(handle);
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
  auto thread = plat::ThreadOf(handle);
  if (!thread || !exitCode) return FALSE;
  *exitCode = thread->ExitCode();
  return TRUE;
}

DWORD ResumeThread(HANDLE handle) {
  auto thread = plat::ThreadOf(handle);
  return thread ? thread->Resume() : static_cast<DWORD>(-1);
}

DWORD SuspendThread(HANDLE handle) {
  auto thread = plat::ThreadOf(handle);
  return thread ? thread->Suspend() : static_cast<DWORD>(-1);
}

BOOL TerminateThread(HANDLE handle, DWORD exitCode) {
  auto thread = plat::ThreadOf(handle);
  return thread ? thread->Terminate(exitCode) : FALSE;
}

BOOL SetThreadPriority(HANDLE handle, int) { return plat::ThreadOf(handle) ? TRUE : FALSE; }

DWORD GetCurrentThreadId() {
  if (plat::t_threadId == 0) plat::t_threadId = plat::g_nextThreadId++;
  return plat::t_threadId;
}

DWORD GetThreadId(HANDLE handle) {
  auto thread = plat::ThreadOf(handle);
  return thread ? thread->id() : 0;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
