#pragma once
// The worker of a settings page: one at a time across every page of a class (the class's
// busy flag, cleared when the work ends), and never outliving its page. RequestStop()
// raises the stop flag, which ends the service call or download under way at once
// (platform/net/TransferAbort.h) and the device order under way at its next poll slice
// (platform/dev/OrderAbort.h), except inside a group of orders that the work runs whole
// (plat::dev::OrderGroup): that group ends first. It does not wait: once the work has
// ended, the worker posts kEndedMessage to the page's top window, so a closing window
// leaves the screen at once and ends when its pages' work has. Stop() asks the same and
// lets the thread go: once the work's end has been told the thread touches this object
// no more; only a program that ends before that waits for it (serving the messages it
// sends meanwhile). The work checks the flag after each step and ends.
//
// Shared with the thread: the busy flag, the stop flag and the working mark (atomic); the
// page's data the work reads is written before Start and read by the page only after the
// work has told it (message 1125) or ended.
#include <atomic>
#include <functional>
#include <memory>

#include "platform/net/TransferAbort.h"
#include "platform/ui/AfxWnd.h"
#include "platform/win/Windows.h"

class CPageWorker {
 public:
  // Posted to the page's top window when the work has ended.
  static constexpr UINT kEndedMessage = WM_APP + 0x61;

  CPageWorker(std::atomic<int>& busy, const CWnd& page);
  ~CPageWorker();
  CPageWorker(const CPageWorker&) = delete;
  CPageWorker& operator=(const CPageWorker&) = delete;

  // Starts `work` on a thread unless the class's worker runs. False when nothing started:
  // busy, or the thread could not be made (`failureLog` logged, flag cleared).
  bool Start(std::function<void()> work, const char* failureLog = "时间效验线程创建失败！");
  // The same for work whose device orders are for the device the main window knows now:
  // once it goes (`deviceLeft` raised), they end, a group of them under way too, since
  // what is left of the group could reach only a device plugged in where it was.
  bool StartOnDevice(std::shared_ptr<const plat::net::AbortFlag> deviceLeft, std::function<void()> work);
  // Asks the work to end at its next check; returns at once.
  void RequestStop();
  // Asks the work to end at its next check and lets go of the thread, waiting for it
  // only while the work has not ended yet.
  void Stop();
  bool StopRequested() const { return m_stop.Raised(); }
  bool Running() const;
  // The work started has not ended yet (its end message is on its way once it has).
  bool Working() const { return m_working.load(); }

 private:
  bool Launch(std::function<void()> work, const char* failureLog, std::shared_ptr<const plat::net::AbortFlag> deviceLeft);
  static DWORD WINAPI Run(LPVOID self);

  std::atomic<int>& m_busy;
  const CWnd& m_page;
  plat::net::AbortFlag m_stop;
  std::atomic<bool> m_working{false};
  std::function<void()> m_work;
  std::shared_ptr<const plat::net::AbortFlag> m_deviceLeft;
  HWND m_endTo = nullptr;
  HANDLE m_hThread = nullptr;
};
