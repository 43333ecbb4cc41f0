#include "PageWorker.h"

#include "CtrelmLogger.h"
#include "platform/dev/OrderAbort.h"
#include "platform/win/CodePage.h"
#include "platform/win/PutBack.h"

CPageWorker::CPageWorker(std::atomic<int>& busy, const CWnd& page) : m_busy(busy), m_page(page) {}

CPageWorker::~CPageWorker() { Stop(); }

bool CPageWorker::Running() const { return m_hThread && WaitForSingleObject(m_hThread, 0) == WAIT_TIMEOUT; }

bool CPageWorker::Start(std::function<void()> work, const char* failureLog) {
  return Launch(std::move(work), failureLog, nullptr);
}

bool CPageWorker::StartOnDevice(std::shared_ptr<const plat::net::AbortFlag> deviceLeft, std::function<void()> work) {
  return Launch(std::move(work), "时间效验线程创建失败！", std::move(deviceLeft));
}

bool CPageWorker::Launch(std::function<void()> work, const char* failureLog,
                         std::shared_ptr<const plat::net::AbortFlag> deviceLeft) {
  int idle = 0;
  if (!m_busy.compare_exchange_strong(idle, 1)) return false;
  // A page starts its next work only after the last has ended: the class's busy flag
  // falls only then, and the thread touches this object no more (what is left of it
  // ends by itself).
  if (m_hThread) {
    CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
  m_stop.Clear();
  m_work = std::move(work);
  m_deviceLeft = std::move(deviceLeft);
  m_endTo = m_page.m_hWnd ? ::GetAncestor(m_page.m_hWnd, GA_ROOT) : nullptr;
  m_working = true;
  m_hThread = CreateThread(nullptr, 0, &CPageWorker::Run, this, 0, nullptr);
  if (!m_hThread) {
    // The logger turns formats into the ANSI code page, not arguments.
    CtrelmLogger::Instance()->Log(1, "%s", plat::Utf8ToGbk(failureLog).c_str());
    m_working = false;
    m_busy = 0;
    return false;
  }
  return true;
}

DWORD WINAPI CPageWorker::Run(LPVOID self) {
  auto* worker = static_cast<CPageWorker*>(self);
  {
    plat::net::AbortScope transfers(worker->m_stop);
    plat::dev::OrderAbortScope orders(worker->m_stop);
    if (worker->m_deviceLeft && !TRELM_PUT_BACK(OrdersAfterDeviceLeft)) {
      const plat::dev::OrderAbortScope gone(*worker->m_deviceLeft, plat::dev::OrderAbortScope::Ends::GroupsToo);
      worker->m_work();
    } else {
      worker->m_work();
    }
  }
  const HWND endTo = worker->m_endTo;
  std::atomic<int>& busy = worker->m_busy;
  // From here on the thread touches this object no more.
  worker->m_working = false;
  busy = 0;
  if (endTo) ::PostMessageW(endTo, kEndedMessage, 0, 0);
  return 0;
}

void CPageWorker::RequestStop() {
  if (m_hThread) m_stop.Raise();
}

void CPageWorker::Stop() {
  if (!m_hThread) return;
  m_stop.Raise();
  // A window goes once its pages' work has ended (its end arrives as a message): then the
  // thread touches this object no more. Only a program that ends goes before: its loops
  // end at once, and the worker, told to stop, ends at its next step. The wait serves what
  // the worker sends meanwhile.
  if (m_working) WaitForSingleObject(m_hThread, INFINITE);
  CloseHandle(m_hThread);
  m_hThread = nullptr;
}
