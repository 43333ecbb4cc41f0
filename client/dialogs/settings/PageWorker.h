#pragma once
// The worker of a settings page: one at a time across every page of a class (the class's
// busy flag, cleared when the work ends), and never outliving its page: Stop() raises
// the stop flag, which also ends the service call or download under way at once
// (platform/net/TransferAbort.h) and the device order under way at its next poll slice
// (platform/dev/OrderAbort.h), and waits for the thread, serving the messages it sends
// meanwhile. So a closing page waits for no service or device time-out: the work checks
// the flag after each step and ends.
//
// Shared with the thread: the busy flag and the stop flag (atomic); the page's data the
// work reads is written before Start and read by the page only after the work has told
// it (message 1125) or ended.
#include <atomic>
#include <functional>

#include "platform/net/TransferAbort.h"
#include "platform/win/Windows.h"

class CPageWorker {
 public:
  explicit CPageWorker(std::atomic<int>& busy);
  ~CPageWorker();
  CPageWorker(const CPageWorker&) = delete;
  CPageWorker& operator=(const CPageWorker&) = delete;

  // Starts `work` on a thread unless the class's worker runs. False when nothing started:
  // busy, or the thread could not be made (`failureLog` logged, flag cleared).
  bool Start(std::function<void()> work, const char* failureLog = "时间效验线程创建失败！");
  // Asks the work to end at its next check and waits until it has.
  void Stop();
  bool StopRequested() const { return m_stop.Raised(); }
  bool Running() const;

 private:
  static DWORD WINAPI Run(LPVOID self);

  std::atomic<int>& m_busy;
  plat::net::AbortFlag m_stop;
  std::function<void()> m_work;
  HANDLE m_hThread = nullptr;
};
