// The RX442 firmware update from the main window: after an upload the portal is asked
// for newer firmware, by a worker whose end shows the offer, while the device the road
// read is still there; an accepted offer downloads the image and starts the writer
// (FirmwareWriter.h) for that device, which reports by posted codes 1794 to 1796 of
// message 1275. A flash left unfinished (FirmwareFlashRecord.h) is finished by a worker of
// its own at the start and when a serial port comes.
//
// Shared with the four workers: m_firmwareCheck (written by the check's worker, read
// once its end has arrived), m_firmwareOffer and m_firmwareRoad (taken on the UI thread
// before they start), m_strFirmwareFile and m_firmwareImage (written by the download
// thread, read after it has ended), and the atomic flags m_bFirmwareUpdating,
// m_bFirmwareDownloaded, m_bFirmwareWriterDone and m_bFirmwareWatchdogFired (timer 8,
// MainDlgDraw.cpp). The finish's worker shares nothing; it shows its end through
// OnUiThread. An update, and a finish, hold the client's one update guard
// (FirmwareUpdateState.h) from its start until its last thread has ended.
#include <cstring>

#include "ClientMessages.h"
#include "CtrelmLogger.h"
#include "FirmwareFlashRecord.h"
#include "FirmwareImage.h"
#include "FirmwareUpdateState.h"
#include "FirmwareWriter.h"
#include "ThreadPump.h"
#include "Trelm_NewDlg.h"
#include "WorkerThreads.h"
#include "ZolviFWUpdateTip.h"
#include "platform/win/PutBack.h"

namespace {

constexpr UINT_PTR kWatchdogTimer = 8;
constexpr const char* kModel = "RX442";
constexpr const wchar_t* kFinishedNotice = L"上次未完成的固件更新已完成";

// The main window as the writer's window: codes by message 1275, the watchdog on timer 8.
class MainWindowWriterHost : public CFirmwareWriterHost {
 public:
  explicit MainWindowWriterHost(CTrelm_NewDlg& w) : w_(w), window_(w.m_hWnd) {}
  void Post(WPARAM code, LPARAM value) override { ::PostMessageW(window_, WM_MYMSG, code, value); }
  void StartWatchdog() override { ::SetTimer(window_, kWatchdogTimer, firmware::kWatchdogMs, nullptr); }
  void StopWatchdog() override { ::KillTimer(window_, kWatchdogTimer); }
  void BeginSearch() override {
    w_.m_bFirmwareWriterDone = 0;
    w_.m_bFirmwareWatchdogFired = 0;
  }
  bool SearchOver() const override { return w_.m_bFirmwareWriterDone || w_.m_bFirmwareWatchdogFired; }
  bool Abandoned() const override { return w_.Stopping(); }
  bool StillTheRoadsDevice() override { return w_.FirmwareDeviceStillThere(w_.m_firmwareRoad); }
  void EndSearch() override {
    w_.m_bFirmwareWriterDone = 1;
    w_.m_bFirmwareUpdating = 0;
  }
  void Finished() override { g_bFirmwareUpdateRunning.Release(&w_); }

 private:
  CTrelm_NewDlg& w_;
  HWND window_;
};

bool IsRx442(const MachineInfo& info) { return strncmp(info.model, kModel, sizeof info.model) == 0; }

}  // namespace

bool CTrelm_NewDlg::CheckFirmwareUpdate() {
  Log().Log(3, "IsNeedUpgradeFirmware");
  if (!IsRx442(m_MachineInfo)) return false;
  // No image could be checked: nothing is offered, and the service is not asked.
  if (!firmware::UpdatesEnabled()) {
    Log().Log(1, "未设置固件发布者公钥（FirmwarePublisherKey），不提供固件更新");
    return false;
  }
  return AwaitAfterUpload(AfterUploadStep::Firmware);
}

DWORD ThreadFirmwareCheck(LPVOID window) {
  auto& w = *static_cast<CTrelm_NewDlg*>(window);
  CTrelm_NewDlg::FirmwareCheckAnswer found;
  char message[64] = {};
  int code = -1;
  found.answered = w.m_ZolviPublicCtrl.SoftVersionChecked(w.StartRecords().machine, kClientVersion, found.url,
                                                          found.version, message, code);
  w.m_firmwareCheck = found;
  return 0;
}

bool CTrelm_NewDlg::OfferFirmwareUpdate() {
  const FirmwareCheckAnswer found = m_firmwareCheck;
  if (!found.answered) {
    Log().Log(1, "检查固件版本SoftVersionChecked() Failed！");
    return false;
  }
  std::memcpy(m_szFirmwareUrl, found.url, sizeof m_szFirmwareUrl);
  std::memcpy(m_szFirmwareVersion, found.version, sizeof m_szFirmwareVersion);
  if (!m_szFirmwareUrl[0]) {
    Log().Log(1, "检查固件版本SoftVersionChecked() 返回url为空！");
    return false;
  }
  CZolviFWUpdateTip offer(this, FirmwareUpdateAllowed() ? 1 : 0);
  const bool accepted = offer.DoModal() == 1;
  // The user may have quit while the offer stood, or the device gone.
  if (accepted && !Stopping() && (!AfterUploadGone() || TRELM_PUT_BACK(OfferForGoneDevice)))
    return OnBnClickedUpdateFirmWare();
  Log().Log(1, "暂不更新固件");
  return false;
}

bool CTrelm_NewDlg::OnBnClickedUpdateFirmWare() {
  Log().Log(1, "OnBnClickedUpdateFirmWare");
  if (!g_bFirmwareUpdateRunning.Claim(this)) {
    Log().Log(1, "固件更新正在进行，本次更新未开始");
    ShowNotice(firmware::kUpdateRunningNotice, 0, 0);
    return false;
  }
  m_bFirmwareUpdating = 1;
  PostMessage(WM_MYMSG, UM_FIRMWARE_STARTED, 0);
  m_strFirmwareFile = firmware::PrepareDownloadFolder();
  m_firmwareOffer = firmware::OfferFrom(m_szFirmwareUrl, m_MachineInfo.model, m_szFirmwareVersion);
  // The offer came from the check of the steps after the last upload: it is that road's
  // device's.
  m_firmwareRoad = m_afterUpload;
  m_firmwareImage = {};
  m_bFirmwareDownloaded = 0;
  HANDLE download = StartWorker(Worker::DownLoadFirmware);
  // The progress popup and everything else stay alive while the image comes.
  PumpUntilThreadEnds(download);
  // Quitting during the download ends the update there: no writer starts.
  if (!Stopping() && m_bFirmwareDownloaded) {
    if (StartWorker(Worker::FirmwareUpdate)) return true;
    Log().Log(1, "ThreadFirmwareUpdate线程创建失败");
    // Nothing will end the update otherwise: the user sees it failed and can try again.
    PostMessage(WM_MYMSG, UM_FIRMWARE_FAILED, 0);
  }
  g_bFirmwareUpdateRunning.Release(this);
  return true;
}

DWORD ThreadDownLoadFirmware(LPVOID param) {
  auto& w = *static_cast<CTrelm_NewDlg*>(param);
  Log().Log(1, "ThreadDownLoadFirmware");
  w.m_strFirmwareFile = firmware::ImagePathIn(w.m_strFirmwareFile);
  w.m_firmwareImage = firmware::DownloadImage(w.m_firmwareOffer, w.m_strFirmwareFile);
  if (!w.m_firmwareImage.empty()) {
    w.m_bFirmwareDownloaded = 1;
    return 1;
  }
  Log().Log(1, "下载固件失败");
  w.PostMessage(WM_MYMSG, UM_FIRMWARE_FAILED, 0);
  w.m_bFirmwareUpdating = 0;
  return 0;
}

DWORD ThreadFirmwareUpdate(LPVOID param) {
  auto& w = *static_cast<CTrelm_NewDlg*>(param);
  MainWindowWriterHost host(w);
  FirmwareWriteOrder order;
  order.device = &w.m_pComOperation;
  order.path = w.m_firmwareRoad.hid;
  order.image = w.m_firmwareImage;
  order.model = w.m_firmwareOffer.model;
  order.version = w.m_firmwareOffer.version;
  order.serial = w.m_firmwareRoad.serial;
  order.firstLogLine = "ThreadFirmwareUpdate";
  RunFirmwareWriter(host, order);
  return 0;
}

void CTrelm_NewDlg::FinishRecordedFlash() {
  if (Stopping()) return;
  if (WorkerEndPending(Worker::FirmwareFinish)) {
    // A port that came meanwhile is looked at once this finish has ended.
    m_bFirmwareFinishAgain = true;
    return;
  }
  if (!StartWorker(Worker::FirmwareFinish)) Log().Log(1, "ThreadFirmwareFinish线程创建失败");
}

DWORD ThreadFirmwareFinish(LPVOID param) {
  auto& w = *static_cast<CTrelm_NewDlg*>(param);
  // A token of the worker's own: an update of a window holds the guard meanwhile, and
  // its writer looks after the boot loader itself.
  static const char finishing = 0;
  if (!g_bFirmwareUpdateRunning.Claim(&finishing)) return 0;
  const firmware::Finish finished = firmware::FinishRecordedFlash(nullptr, [&w] { return w.Stopping(); });
  g_bFirmwareUpdateRunning.Release(&finishing);
  if (finished == firmware::Finish::kWritten)
    w.OnUiThread([&w] {
      if (!w.Stopping()) w.ShowNotice(kFinishedNotice, 0, 0);
    });
  return 0;
}
