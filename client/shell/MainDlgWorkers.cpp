// The main window's workers: their start, their end, the start rule of the road's
// workers, the records a worker sends, and the stop at the exit.
//
// Each worker runs on a thread of its own and, as its last act, posts its end to the
// UI thread (WM_WORKER_ENDED); the UI thread learns of ends only from its queue, so a
// road start that waits for one is made by the UI thread itself, never by a wait. The
// handles are kept under m_workersLock, since a worker may start another (the scale's
// second progress phase); a start after the program began to end is refused under the
// same lock, so the exit's stop never misses a worker.
#include <cstring>
#include <memory>
#include <utility>

#include "CtrelmLogger.h"
#include "TrelmApp.h"
#include "Trelm_NewDlg.h"
#include "WorkerThreads.h"
#include "platform/dev/OrderAbort.h"
#include "platform/net/TransferAbort.h"
#include "platform/win/PutBack.h"

namespace {

struct WorkerLaunch {
  CTrelm_NewDlg* window;
  HWND hwnd;  // where the end goes
  Worker kind;
  WorkerRecords records;
  std::shared_ptr<plat::net::AbortFlag> deviceLeft;  // a road worker's: its device went
};

// The records of the worker running on this thread (null on other threads).
thread_local const WorkerRecords* t_records = nullptr;
// The flag of the road whose worker runs on this thread (null on other threads).
thread_local std::shared_ptr<plat::net::AbortFlag> t_deviceLeft;

// What is logged when a road worker does not start.
const char* RoadStartFailure(Worker kind) {
  switch (kind) {
    case Worker::OperationBegin: return "CreateThread() Of ThreadOperationBegin Failed!";
    case Worker::PreDataUpload: return "CreateThread() Of ThreadPreDataUpload Failed!";
    default: return "上传数据线程失败ThreadDataUploading";
  }
}

}  // namespace

HANDLE& CTrelm_NewDlg::HandleSlot(Worker kind) {
  switch (kind) {
    case Worker::OperationBegin: return m_hThreadOperationBegin;
    case Worker::PreDataUpload: return m_hThreadPreDataUpload;
    case Worker::DataReadingProgress: return m_hThreadDataReadingProgress;
    case Worker::DataUploading: return m_hThreadDataUploading;
    case Worker::NetMonitor: return m_hThreadNetMonitor;
    case Worker::GetD3N4: return m_hThreadGetD3N4;
    case Worker::ProGetRule: return m_hThreadProGetRule;
    case Worker::PrescriptionSync: return m_hThreadPrescriptionSync;
    case Worker::PrescriptionUpgrade: return m_hThreadPrescriptionUpgrade;
    case Worker::ScaleUsers: return m_hThreadScaleUsers;
    case Worker::TimeZoneInfoSet: return m_hThreadTimeZoneInfoSet;
    case Worker::BackUploaded: return m_hThreadBackUploaded;
    case Worker::UpdatePictures: return m_hThreadUpdatePictures;
    case Worker::GetAllBindInfo: return m_hThreadGetAllBindInfo;
    case Worker::DownLoadFirmware: return m_hThreadDownLoadFirmware;
    case Worker::FirmwareUpdate: return m_hThreadFirmwareUpdate;
    case Worker::DropBlueTooth: return m_hThreadDropBlueTooth;
    case Worker::BindDevice: return m_hThreadBindDevice;
    case Worker::Task: return m_hThreadTask;
    case Worker::FirmwareCheck: return m_hThreadFirmwareCheck;
    case Worker::IdentifyAgain: return m_hThreadIdentifyAgain;
    case Worker::ScanBlueTooth:
    case Worker::Count: break;
  }
  return m_hThreadScanBlueTooth;
}

HANDLE CTrelm_NewDlg::WorkerHandle(Worker kind) const {
  std::lock_guard lock(m_workersLock);
  return const_cast<CTrelm_NewDlg*>(this)->HandleSlot(kind);
}

bool CTrelm_NewDlg::IsRunning(HANDLE thread) {
  DWORD code = 0;
  return thread && GetExitCodeThread(thread, &code) && code == STILL_ACTIVE;
}

WorkerRecords CTrelm_NewDlg::StartRecords() const {
  if (t_records) return *t_records;
  WorkerRecords records;
  records.machine = m_MachineInfo;
  records.login = m_LoginInfo;
  std::memcpy(records.accessToken, m_szAccessToken, sizeof records.accessToken);
  records.accessToken[sizeof records.accessToken - 1] = '\0';
  std::memcpy(records.bindAccessToken, m_GixAllData.m_BindQueryInfo.accessToken, sizeof records.bindAccessToken);
  records.bindAccessToken[sizeof records.bindAccessToken - 1] = '\0';
  records.userId = m_iUserId;
  records.port = theApp.g_GixPort.Get();
  records.portNumber = PortNumberOf(records.port);
  return records;
}

DWORD WINAPI CTrelm_NewDlg::WorkerEntry(LPVOID param) {
  std::unique_ptr<WorkerLaunch> launch(static_cast<WorkerLaunch*>(param));
  t_records = &launch->records;
  t_deviceLeft = launch->deviceLeft;
  const DWORD code = launch->window->RunStoppable(launch->kind);
  t_deviceLeft.reset();
  t_records = nullptr;
  if (launch->hwnd) ::PostMessageW(launch->hwnd, WM_WORKER_ENDED, static_cast<WPARAM>(launch->kind), 0);
  return code;
}

DWORD CTrelm_NewDlg::RunWorker(Worker kind) { return WorkerProcOf(kind)(this); }

DWORD CTrelm_NewDlg::RunStoppable(Worker kind) {
  if (!EndsWithClient(kind)) return RunWorker(kind);
  // Once the client ends, the call under way is cut short and later ones fail at once;
  // the device's orders end between groups, a group under way finishing whole. What the
  // worker does next takes that as any failed call or lost device: nothing of the road
  // counts as done that the service or the device did not confirm.
  const plat::net::AbortScope calls(m_stopWorkers);
  const plat::dev::OrderAbortScope orders(m_stopWorkers);
  // A road's device that went takes no further order of the road or of the steps after its
  // upload, whatever is plugged in where it was, not even the rest of a group of orders
  // under way (it can no longer be made whole): the calls to the service go on.
  if (t_deviceLeft && !TRELM_PUT_BACK(OrdersAfterDeviceLeft)) {
    const plat::dev::OrderAbortScope gone(*t_deviceLeft, plat::dev::OrderAbortScope::Ends::GroupsToo);
    return RunWorker(kind);
  }
  return RunWorker(kind);
}

HANDLE CTrelm_NewDlg::LaunchWorker(Worker kind) {
  // A worker started by a worker sends what its starter was given.
  // A road worker is the road's on whichever thread it is started: the road the UI thread
  // bound last, or the starting worker's. A step after the upload works on the device the
  // upload's road read.
  std::shared_ptr<plat::net::AbortFlag> left;
  if (IsRoadWorker(kind)) left = t_deviceLeft ? t_deviceLeft : IsUiThread() ? m_road.left : nullptr;
  if (IsAfterUploadStep(kind) && IsUiThread()) left = m_afterUpload.left;
  auto* launch = new WorkerLaunch{this, m_hSelf, kind, StartRecords(), std::move(left)};
  HANDLE thread = CreateThread(nullptr, 0, &CTrelm_NewDlg::WorkerEntry, launch, 0, nullptr);
  if (!thread) delete launch;
  return thread;
}

HANDLE CTrelm_NewDlg::StartWorker(Worker kind) {
  std::lock_guard lock(m_workersLock);
  if (m_bStopping) return nullptr;
  HANDLE thread = LaunchWorker(kind);
  if (!thread) return nullptr;
  // Handles of ended workers that no member names any more are let go.
  HandleSlot(kind) = thread;
  ++m_workersUnended[static_cast<int>(kind)];
  std::erase_if(m_startedWorkers, [this](HANDLE h) {
    for (int k = 0; k < static_cast<int>(Worker::Count); ++k)
      if (HandleSlot(static_cast<Worker>(k)) == h) return false;
    if (IsRunning(h)) return false;
    CloseHandle(h);
    return true;
  });
  m_startedWorkers.push_back(thread);
  return thread;
}

void CTrelm_NewDlg::AfterWorker(Worker kind, std::function<void()> step) {
  if (m_bStopping) return;
  m_afterWorker[kind].push_back(std::move(step));
  RunAfterWorker(kind);
}

bool CTrelm_NewDlg::WorkerEndPending(Worker kind) const {
  std::lock_guard lock(m_workersLock);
  return m_workersUnended[static_cast<int>(kind)] > 0;
}

void CTrelm_NewDlg::RunAfterWorker(Worker kind) {
  const auto waiting = m_afterWorker.find(kind);
  if (waiting == m_afterWorker.end()) return;
  // A step may start a worker of the kind: the steps after it wait for that one's end.
  while (!waiting->second.empty() && !m_bStopping && !WorkerEndPending(kind)) {
    const std::function<void()> step = std::move(waiting->second.front());
    waiting->second.pop_front();
    step();
  }
}

bool CTrelm_NewDlg::RunOffUiThread(std::function<void()> work, std::function<void()> then) {
  {
    std::lock_guard lock(m_tasksLock);
    m_tasks.emplace_back(std::move(work), std::move(then));
  }
  if (StartWorker(Worker::Task)) return true;
  std::lock_guard lock(m_tasksLock);
  m_tasks.pop_back();
  Log().Log(1, "CreateThread() Of ThreadTask Failed!");
  return false;
}

DWORD ThreadTask(LPVOID window) {
  CTrelm_NewDlg& w = *static_cast<CTrelm_NewDlg*>(window);
  std::pair<std::function<void()>, std::function<void()>> task;
  {
    // Each started worker takes one; which one does not matter, each carries its own end.
    std::lock_guard lock(w.m_tasksLock);
    if (w.m_tasks.empty()) return 0;
    task = std::move(w.m_tasks.front());
    w.m_tasks.pop_front();
  }
  task.first();
  w.OnUiThread([&w, then = std::move(task.second)] {
    if (!w.Stopping() && then) then();
  });
  return 0;
}

void CTrelm_NewDlg::BeginStop() {
  {
    std::lock_guard lock(m_workersLock);
    m_bStopping = true;
  }
  m_stopWorkers.Raise();
  if (m_hStopEvent) SetEvent(m_hStopEvent);
  if (IsUiThread()) {
    m_roadStarts.DropAll();
    m_afterWorker.clear();
    // The steps after an upload end with the program: their workers' ends change nothing.
    EndAfterUpload();
  }
}

bool CTrelm_NewDlg::StopWorkers(DWORD ms) {
  BeginStop();
  std::vector<HANDLE> running;
  {
    std::lock_guard lock(m_workersLock);
    for (HANDLE h : m_startedWorkers)
      if (IsRunning(h)) running.push_back(h);
  }
  const ULONGLONG deadline = GetTickCount64() + ms;
  for (HANDLE h : running) {
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    if (WaitForSingleObject(h, left) != WAIT_OBJECT_0 && IsRunning(h)) return false;
  }
  return true;
}

LRESULT CTrelm_NewDlg::OnWorkerEnded(WPARAM kind, LPARAM) {
  const auto ended = static_cast<Worker>(kind);
  if (ended >= Worker::Count) return 0;
  {
    std::lock_guard lock(m_workersLock);
    --m_workersUnended[static_cast<int>(ended)];
  }
  HandleWorkerEnd(ended);
  // Last: a step that waited may show a notice, and the end's own steps are made by then.
  RunAfterWorker(ended);
  return 0;
}

void CTrelm_NewDlg::HandleWorkerEnd(Worker kind) {
  if (kind == Worker::BackUploaded) {
    m_bLogUploadRunning = false;
    if (std::exchange(m_bLogUploadAgain, false) && !Stopping()) {
      LRESULT failure = 0;
      BeginLogUpload(&failure);
    }
    return;
  }
  AfterUploadWorkerEnded(kind);
  if (kind == Worker::GetAllBindInfo) {
    OpenSettingsAfterBindInfo();
    return;
  }
  if (!IsRoadWorker(kind)) return;
  m_roadStarts.Ended();
  RunWaitingRoadStarts();
}

// --- The start rule of the road's workers ---------------------------------------------

RoadDevice CTrelm_NewDlg::CurrentRoadDevice() const {
  RoadDevice device;
  device.port = theApp.g_GixPort.Get().GetString();
  if (m_bIsZolviHidDevice && m_HidDevicePath.devicePath) device.hidPath = m_HidDevicePath.devicePath;
  return device;
}

bool CTrelm_NewDlg::StartRoadWorker(Worker kind, bool newRoad) {
  if (m_bStopping) return false;
  // An identification always begins a road.
  newRoad = newRoad || kind == Worker::OperationBegin;
  // A road's next step is for the road's own device: once that went, the step is not
  // made, before a road for the device there now could begin and take it for its own.
  if (!newRoad && !RoadStillBound(m_road) && !TRELM_PUT_BACK(StepAfterDeviceGone)) {
    Log().Log(1, "设备已更换或拔出，%s不再启动", WorkerName(kind));
    return true;
  }
  if (newRoad) ++m_iRoadsAsked;
  m_roadStarts.Request(kind, CurrentRoadDevice(), newRoad);
  const std::optional<Worker> failed = RunWaitingRoadStarts();
  return !(failed && *failed == kind);
}

std::optional<Worker> CTrelm_NewDlg::RunWaitingRoadStarts() {
  std::optional<Worker> failed;
  while (!m_bStopping) {
    const std::optional<RoadStart> start = m_roadStarts.Next();
    if (!start) break;
    if (!BeginRoadWorker(*start)) failed = start->kind;
  }
  return failed;
}

bool CTrelm_NewDlg::BeginRoadWorker(const RoadStart& start) {
  const Worker kind = start.kind;
  // A road goes on only with the device it began with; a new one binds the device that
  // is there now, which is the one it was asked for.
  if (start.newRoad ? !(start.device == CurrentRoadDevice()) : !RoadStillBound(m_road)) {
    Log().Log(1, "设备已更换或拔出，%s不再启动", WorkerName(kind));
    return true;
  }
  if (start.newRoad) m_road = CurrentRoadBinding();
  if (kind == Worker::DataUploading) {
    if (!StartWorker(Worker::DataReadingProgress)) {
      Log().Log(1, "上传数据线程失败ThreadDataReadingProgress");
      return false;
    }
    Log().Log(1, "打印变量m_bIsZolviHidDevice = %d", m_bIsZolviHidDevice.load());
  }
  // The reading state is set here, on the UI thread, not by the worker: a removal handled
  // before the worker's first step must leave the road idle, not be overwritten by it.
  const CTRL_STATE before = m_ZolviControl.GetCurrentState();
  if (kind == Worker::DataUploading) m_ZolviControl.ChangeState(CTRL_DATA_UPLOADING);
  if (!StartWorker(kind)) {
    if (kind == Worker::DataUploading) m_ZolviControl.ChangeState(before);
    Log().Log(1, RoadStartFailure(kind));
    return false;
  }
  m_roadStarts.Started();
  return true;
}

CTrelm_NewDlg::RoadHold::RoadHold(CTrelm_NewDlg& w) : w_(w) { w_.m_roadStarts.Hold(); }

CTrelm_NewDlg::RoadHold::~RoadHold() {
  w_.m_roadStarts.Release();
  w_.RunWaitingRoadStarts();
}
