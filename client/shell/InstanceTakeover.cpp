#include "InstanceTakeover.h"

#include <signal.h>

#include <chrono>
#include <thread>

#include "ClientMessages.h"
#include "ClientUtil.h"
#include "CtrelmLogger.h"
#include "TrelmApp.h"
#include "platform/win/Termination.h"

namespace {

// A copy that ends as asked lets go of the name within its end's bound; a little more
// for a loaded machine before it is made to.
constexpr auto kAskedEndMs = plat::kEndGrace + plat::kLastStepsBound + std::chrono::milliseconds(1000);
constexpr auto kKilledEndMs = std::chrono::milliseconds(2000);

// Takes the name once its holder has let go of it; null when the time ran out.
HANDLE TakeNameWithin(std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  for (;;) {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kSingleInstanceMutex);
    if (mutex && GetLastError() != ERROR_ALREADY_EXISTS) return mutex;
    if (mutex) CloseHandle(mutex);
    if (std::chrono::steady_clock::now() >= end) return nullptr;
    // Another program's end, in real time: nothing of this program waits meanwhile (no
    // window exists yet).
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The running copy's window, asked to show itself: whether it answered in time. The
// question goes first: a copy that answers is then brought to the front.
bool RunningCopyAnswers() {
  HWND running = FindWindowW(nullptr, kMainWindowTitle);
  if (!running) return false;
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(running, WM_MYMSG, UM_SHOW_YOURSELF, 0, SMTO_NORMAL, kInstanceAnswerMs, &result))
    return false;
  SetForegroundWindow(running);
  ShowWindow(running, SW_SHOW);
  return true;
}

}  // namespace

InstanceClaim ClaimSingleInstance(HANDLE& mutex) {
  mutex = CreateMutexW(nullptr, TRUE, kSingleInstanceMutex);
  if (GetLastError() != ERROR_ALREADY_EXISTS) return InstanceClaim::kOurs;
  if (mutex) CloseHandle(mutex);
  mutex = nullptr;
  if (RunningCopyAnswers()) return InstanceClaim::kAnotherAnswered;

  theApp.InitLog();
  auto* log = CtrelmLogger::Instance();
  const pid_t holder = plat::NamedMutexHolder(kSingleInstanceMutex);
  log->Log(1, "已运行的客户端(进程%d)在%d毫秒内未应答，视为已失效，由本次启动接替", static_cast<int>(holder),
           static_cast<int>(kInstanceAnswerMs));
  if (holder > 0) {
    // Asked as the session asks, and let go on should it be stopped: it ends its own way,
    // finishing a device's orders under way.
    kill(holder, SIGTERM);
    kill(holder, SIGCONT);
  }
  mutex = TakeNameWithin(std::chrono::duration_cast<std::chrono::milliseconds>(kAskedEndMs));
  if (!mutex && holder > 0) {
    log->Log(1, "进程%d未按请求退出，强制结束", static_cast<int>(holder));
    kill(holder, SIGKILL);
    mutex = TakeNameWithin(kKilledEndMs);
  }
  if (!mutex) log->Log(1, "未能接替单实例名称，本次启动仍继续");
  return InstanceClaim::kTakenOver;
}
