#include "FilesUnderWay.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "CtrelmLogger.h"
#include "platform/win/Termination.h"

namespace {

struct UnderWay {
  std::mutex lock;
  std::vector<std::string> paths;  // under lock
  bool ending = false;             // under lock
};
// Never freed: the end may come while the program's statics are being destroyed.
UnderWay& Files() {
  static auto* files = new UnderWay;
  return *files;
}

// On the thread that takes the request: the lock is held to the process's end, so no
// writer begins a file after the others are gone.
[[noreturn]] void EndRun() {
  if (plat::TerminationCause() == plat::EndCause::kDisplayGone)
    CtrelmLogger::Instance()->Log(3, "@trelmUpdate 显示器已断开，会话结束，下载中止");
  else
    CtrelmLogger::Instance()->Log(3, "@trelmUpdate 收到结束信号%d，会话结束，下载中止", plat::TerminationSignal());
  UnderWay& files = Files();
  files.lock.lock();
  files.ending = true;
  for (const std::string& path : files.paths) {
    unlink(path.c_str());
    CtrelmLogger::Instance()->Log(3, "@trelmUpdate 删除未写完的文件 %s", path.c_str());
  }
  CtrelmLogger::Instance()->Log(3, "@trelmUpdate 进程结束，用时%d毫秒", static_cast<int>(plat::SinceEndAsked().count()));
  std::_Exit(128 + plat::TerminationSignal());
}

}  // namespace

FileUnderWay::FileUnderWay(std::string path) : path_(std::move(path)) {
  UnderWay& files = Files();
  std::lock_guard g(files.lock);
  allowed_ = !files.ending;
  if (allowed_) files.paths.push_back(path_);
}

FileUnderWay::~FileUnderWay() {
  if (!allowed_) return;
  UnderWay& files = Files();
  std::lock_guard g(files.lock);
  auto it = std::find(files.paths.begin(), files.paths.end(), path_);
  if (it != files.paths.end()) files.paths.erase(it);
}

bool EndRunOnTermination() { return plat::OnTerminationRequest(EndRun); }
