#pragma once
// A process as a kernel object, followed through a pidfd so that a process id reused
// after the process ended is never reached. The object is signaled once the process
// has ended. A process we started is ours to reap: the process watch holds it until
// it ends and collects its exit status, whether or not anyone still has a handle, so
// no child is ever left a zombie.
#include <sys/types.h>

#include <memory>

#include "platform/win/Handle.h"

namespace plat {

class ProcessObject : public KernelObject {
 public:
  enum class Origin { Started, Opened };

  // Takes over `pidfd`. `access` is what handles to this object may do (PROCESS_*).
  ProcessObject(int pidfd, pid_t pid, Origin origin, DWORD access);
  ~ProcessObject() override;
  ProcessObject(const ProcessObject&) = delete;
  ProcessObject& operator=(const ProcessObject&) = delete;

  bool IsWaitable() const override { return true; }
  bool IsSignaled(DWORD) const override { return ended_; }

  pid_t pid() const { return pid_; }
  int pidfd() const { return pidfd_; }
  bool started() const { return origin_ == Origin::Started; }
  bool Allows(DWORD access) const { return (access_ & access) == access; }

  // GetExitCodeProcess: STILL_ACTIVE while the process runs. A started process's
  // code once it ended is its exit status, the code given to TerminateProcess when
  // that ended it, or 128 + the signal that ended it otherwise. Of an opened process
  // only the code of our own TerminateProcess is known; otherwise the call fails
  // with ERROR_NOT_SUPPORTED once the process has ended.
  BOOL ExitCode(DWORD* code) const;
  // TerminateProcess: SIGKILL through the pidfd. Fails with ERROR_ACCESS_DENIED
  // without terminate access, for another user's process, and once the process ended.
  BOOL Terminate(UINT code);

  // The process watch: the process has ended (its pidfd became readable).
  void OnEnded();

  // The key the process watch files the object under.
  std::uint64_t watchKey = 0;

 private:
  const int pidfd_;
  const pid_t pid_;
  const Origin origin_;
  const DWORD access_;
  // Under KernelLock.
  bool ended_ = false;
  bool codeKnown_ = false;
  DWORD exitCode_ = 0;
  bool terminating_ = false;
  DWORD terminateCode_ = 0;
};

}  // namespace plat
