#include "platform/shell/ProcessObject.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/shell/Pidfd.h"
#include "platform/shell/Process.h"
#include "platform/shell/ProcessWatch.h"
#include "platform/win/Error.h"
#include "platform/win/Thread.h"
#include "platform/win/Wait.h"

namespace plat {

ProcessObject::ProcessObject(int pidfd, pid_t pid, Origin origin, DWORD access)
    : pidfd_(pidfd), pid_(pid), origin_(origin), access_(access) {}

ProcessObject::~ProcessObject() {
  // A started process is held by the watch until reaped, so only an opened one can
  // still be watched here.
  if (watchKey) UnwatchProcess(watchKey, pidfd_);
  close(pidfd_);
}

void ProcessObject::OnEnded() {
  siginfo_t info{};
  bool reaped = false;
  if (started()) {
    int result;
    while ((result = waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED)) < 0 && errno == EINTR) {
    }
    // Otherwise someone else's waitpid(-1) took the child, and its status with it.
    reaped = result == 0;
  }
  std::lock_guard guard(KernelLock());
  bool killedByUs = terminating_ && (!started() || (info.si_code != CLD_EXITED && info.si_status == SIGKILL));
  if (killedByUs) {
    exitCode_ = terminateCode_;
  } else if (reaped) {
    exitCode_ = static_cast<DWORD>(info.si_status) + (info.si_code == CLD_EXITED ? 0u : 128u);
  }
  codeKnown_ = killedByUs || reaped;
  ended_ = true;
  NotifyWaitersLocked();
}

BOOL ProcessObject::ExitCode(DWORD* code) const {
  std::lock_guard guard(KernelLock());
  if (!ended_) {
    *code = STILL_ACTIVE;
    return TRUE;
  }
  if (!codeKnown_) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  *code = exitCode_;
  return TRUE;
}

BOOL ProcessObject::Terminate(UINT code) {
  bool wasTerminating;
  {
    std::lock_guard guard(KernelLock());
    if (!Allows(PROCESS_TERMINATE) || ended_) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // Set before the signal, so the watch reads it however soon the process is reaped.
    wasTerminating = terminating_;
    if (!terminating_) terminateCode_ = code;
    terminating_ = true;
  }
  if (pidfd_send_signal(pidfd_, SIGKILL, nullptr, 0) == 0) return TRUE;
  int error = errno;
  std::lock_guard guard(KernelLock());
  terminating_ = wasTerminating;
  SetLastError(error == EPERM || error == ESRCH ? ERROR_ACCESS_DENIED : ErrorFromErrno(error));
  return FALSE;
}

}  // namespace plat
