#include "InstanceTakeover.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "ClientMessages.h"
#include "ClientUtil.h"
#include "CtrelmLogger.h"
#include "TrelmApp.h"
#include "platform/dev/OrderAbort.h"
#include "platform/ui/xproc/CrossProcess.h"
#include "platform/win/Clock.h"

namespace {

using plat::ui::xproc::CopyAnswer;

// How often the name and its holder are looked at while a wait lasts.
constexpr std::int64_t kLookMs = 20;
// Of two starts, the one that does not end the silent copy waits this long for the other.
constexpr std::uint64_t kOtherTakeOverMs = kTakeOverMs + 1000;

std::uint64_t Now() { return plat::ProgramMilliseconds(); }

// How long ago a process started (real time: its start is the system's record), when
// it can be told.
std::optional<std::chrono::milliseconds> ProcessAge(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // The fields after the program's name (which may hold anything): the start time is the
  // 20th of them, in clock ticks since the system's start.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  for (int i = 0; i < 20 && fields >> field; ++i) {
  }
  unsigned long long ticks = 0;
  timespec boot{};
  const long perSecond = sysconf(_SC_CLK_TCK);
  if (!(std::istringstream(field) >> ticks) || perSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0)
    return std::nullopt;
  const auto since = std::chrono::seconds(boot.tv_sec) + std::chrono::nanoseconds(boot.tv_nsec);
  const auto started = std::chrono::milliseconds(ticks * 1000 / static_cast<unsigned long long>(perSecond));
  return std::chrono::duration_cast<std::chrono::milliseconds>(since) - started;
}

// The copy that holds the name, asked to show itself: whether it answered. A copy still
// starting (its window not made yet, or its first messages not yet taken) is asked again
// until its window is due.
bool CopyAnswers(pid_t holder) {
  for (;;) {
    const CopyAnswer asked = plat::ui::xproc::AskRunningCopy(holder, kMainWindowTitle, WM_MYMSG, UM_SHOW_YOURSELF, 0,
                                                             Now() + kInstanceAnswerMs);
    if (asked == CopyAnswer::kAnswered) return true;
    const auto age = ProcessAge(holder);
    if (!age || *age >= std::chrono::milliseconds(kWindowDueMs)) return false;
    if (asked == CopyAnswer::kNoWindow) plat::SleepProgramMs(kLookMs);
  }
}

// Takes the name once `from` has let go of it, by `deadline`; null when the time ran out
// or another process took it meanwhile (`other`).
HANDLE TakeName(pid_t from, std::uint64_t deadline, pid_t& other) {
  for (;;) {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kSingleInstanceMutex);
    if (mutex && GetLastError() != ERROR_ALREADY_EXISTS) return mutex;
    if (mutex) CloseHandle(mutex);
    if (const pid_t holder = plat::NamedMutexHolder(kSingleInstanceMutex); holder > 0 && holder != from) {
      other = holder;
      return nullptr;
    }
    if (Now() >= deadline) return nullptr;
    plat::SleepProgramMs(kLookMs);
  }
}

// Another start is ending the silent copy: until it is done (its hold let go), within
// its bound.
void WaitForTheOtherStart() {
  const std::uint64_t deadline = Now() + kOtherTakeOverMs;
  while (plat::SessionNameHeld(std::wstring(kSingleInstanceMutex) + L"#ending") && Now() < deadline)
    plat::SleepProgramMs(kLookMs);
}

}  // namespace

InstanceClaim ClaimSingleInstance(HANDLE& mutex) {
  const std::uint64_t began = Now();
  // Once another start has ended the copy (or tried to), the name's holder is only asked
  // to come forward: this start ends whatever it answers.
  bool another = false;
  // Three looks at most: the copy, then the start that ended it or the copy again.
  for (int look = 0; look < 3; ++look) {
    mutex = CreateMutexW(nullptr, TRUE, kSingleInstanceMutex);
    if (GetLastError() != ERROR_ALREADY_EXISTS) return InstanceClaim::kOurs;
    if (mutex) CloseHandle(mutex);
    mutex = nullptr;
    const pid_t holder = plat::NamedMutexHolder(kSingleInstanceMutex);
    if (holder <= 0) {
      // Let go of meanwhile, or its holder cannot be told: a look again.
      plat::SleepProgramMs(kLookMs);
      continue;
    }
    if (CopyAnswers(holder)) return InstanceClaim::kAnotherAnswered;

    theApp.InitLog();
    auto* log = CtrelmLogger::Instance();
    if (another) {
      log->Log(1, "另一次启动之后的客户端(进程%d)未应答，本次启动结束", static_cast<int>(holder));
      return InstanceClaim::kLeftToAnother;
    }
    // Held from beginning a group of device orders while this start decides; one under
    // way is never cut.
    const plat::dev::GroupsHeldOff off(kSingleInstanceMutex);
    if (off.Now() == plat::dev::GroupsHeldOff::State::kWriting) {
      log->Log(1, "已运行的客户端(进程%d)未应答，但正在写入设备，不结束它；本次启动结束", static_cast<int>(holder));
      return InstanceClaim::kLeftToAnother;
    }
    if (off.Now() == plat::dev::GroupsHeldOff::State::kHeldElsewhere) {
      log->Log(1, "已运行的客户端(进程%d)未应答，另一次启动正在接替，等其完成", static_cast<int>(holder));
      WaitForTheOtherStart();
      another = true;
      continue;
    }
    log->Log(1, "已运行的客户端(进程%d)在%d毫秒内未应答，视为已失效，由本次启动接替", static_cast<int>(holder),
             static_cast<int>(kInstanceAnswerMs));
    // Asked as the session asks, and let go on should it be stopped: it ends its own way.
    kill(holder, SIGTERM);
    kill(holder, SIGCONT);
    pid_t other = 0;
    mutex = TakeName(holder, Now() + kAskedEndMs, other);
    if (!mutex && !other) {
      log->Log(1, "进程%d未按请求退出，强制结束", static_cast<int>(holder));
      kill(holder, SIGKILL);
      mutex = TakeName(holder, Now() + kKilledEndMs, other);
    }
    if (mutex) {
      log->Log(1, "已接替单实例名称，用时%d毫秒", static_cast<int>(Now() - began));
      return InstanceClaim::kTakenOver;
    }
    // A start that came meanwhile has the name: it is the one asked to come forward.
    if (!other) break;
    another = true;
  }
  theApp.InitLog();
  CtrelmLogger::Instance()->Log(1, "未能接替单实例名称，本次启动结束");
  return InstanceClaim::kLeftToAnother;
}
