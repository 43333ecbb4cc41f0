#include "ProgramEnd.h"

#include <mutex>
#include <string>
#include <utility>

#include "CtrelmLogger.h"
#include "platform/dev/OrderAbort.h"
#include "platform/win/Lock.h"
#include "platform/win/CodePage.h"

namespace {

// In the log's code page, as the lines it goes into.
std::string Cause() {
  switch (plat::EndBegunBy()) {
    case plat::EndCause::kRequest: return plat::Utf8ToGbk("请求退出");
    case plat::EndCause::kSignal: return plat::Utf8ToGbk("收到结束信号") + std::to_string(plat::TerminationSignal());
    case plat::EndCause::kDisplayGone: return plat::Utf8ToGbk("显示器已断开");
    case plat::EndCause::kNone: break;
  }
  return plat::Utf8ToGbk("未经请求");
}

int SinceAsked() { return static_cast<int>(plat::SinceEndAsked().count()); }

// The end's last line is written once, by the exit or the forced end, whichever comes
// first; after it the forced end says no more that its grace is over.
plat::Lock g_endLock;
bool g_endSaid = false;

void SayWritesUnderWay() {
  if (const int groups = plat::dev::GroupsUnderWay(); groups > 0)
    Log().Log(1, "有%d组设备指令正在写入，写完后结束进程", groups);
}

}  // namespace

void LogForcedEnd(plat::ForcedBy by) {
  std::lock_guard g(g_endLock);
  if (g_endSaid) return;
  if (by == plat::ForcedBy::kGraceOver)
    Log().Log(1, "程序未在%d毫秒内退出(%s)，结束进程", static_cast<int>(plat::kEndGrace.count()), Cause().c_str());
  else
    Log().Log(1, "再次收到结束信号，程序退出%d毫秒后结束进程(%s)", SinceAsked(), Cause().c_str());
  SayWritesUnderWay();
}

void FinishWritesBeforeEnd() {
  SayWritesUnderWay();
  plat::dev::EndGroups();
}

void LogProgramEnds(bool forced) {
  if (plat::EndBegunBy() == plat::EndCause::kNone && !forced) return;
  std::lock_guard g(g_endLock);
  if (std::exchange(g_endSaid, true)) return;
  if (forced) Log().Log(1, "进程已强制结束(%s)，用时%d毫秒", Cause().c_str(), SinceAsked());
  else Log().Log(1, "程序已退出(%s)，用时%d毫秒", Cause().c_str(), SinceAsked());
}
