// Message 1275: what the UI thread does for each code a worker, a dialog or another
// program reports. One short handler per code, looked up in a table.
#include <cstdint>
#include <iterator>

#include "ClientMessages.h"
#include "CtrelmLogger.h"
#include "Shadow.h"
#include "TopButtonDlg.h"
#include "TrelmApp.h"
#include "Trelm_NewDlg.h"
#include "ZolviTransparentDlg.h"
#include "platform/win/Clock.h"
#include "platform/win/PutBack.h"
#include "platform/win/Termination.h"

namespace {

// The adapter's moment to settle once the link to its device was lost.
constexpr std::uint64_t kLinkLostSettleMs = 1200;

using Handler = LRESULT (*)(CTrelm_NewDlg& w, LPARAM lp);

void ShowProgressPopup(CTrelm_NewDlg& w) { w.ShowProgress(); }

void PlaceProgressPopup(CTrelm_NewDlg& w, int dx, int width) {
  if (!w.m_pTransparentDlg || !w.m_pTransparentDlg->m_hWnd) return;
  CRect r;
  w.GetWindowRect(&r);
  w.m_pTransparentDlg->MoveWindow(r.left + dx, r.top + 295, width, 25);
}

// Shown after the codes that leave a device without a user (1276, 1291).
LRESULT NoUserLook(CTrelm_NewDlg& w) {
  w.HideProgress();
  if (w.IsBluetoothIdle()) {
    w.ShowDisconnectButton(true);
    w.BringNoticeForward();
  }
  if (w.m_IsBlueBoothDevice) {
    w.ShowDisconnectButton(true);
    w.ShowStatusPicture(291);
  } else {
    w.ShowStatusPicture(201);
  }
  w.m_ZolviControl.ChangeState(CTRL_NO_USER);
  return 0;
}

LRESULT OnNewUser(CTrelm_NewDlg& w, LPARAM) {
  Log().Log(3, "用户为新用户");
  NoUserLook(w);
  w.RunSettingsDialog(0, 0);
  return 0;
}

LRESULT OnBindChecked(CTrelm_NewDlg& w, LPARAM) {
  w.m_bDataReading = 1;
  w.m_bUploadStarted = 1;
  // The progress worker starts with the upload worker, once the pre-upload worker that
  // reported this has ended.
  return w.StartRoadWorker(Worker::DataUploading) ? 0 : -1;
}

LRESULT OnServerBusy(CTrelm_NewDlg& w, LPARAM) {
  Log().Log(1, "BindQuery return Server is Busy!");
  w.ToIdle();
  w.HideProgress();
  w.NoDeviceLook();
  w.ShowNoticeString(112, 0, 0);
  w.DropLink("UM_SOAP_ERROR");
  return 0;
}

LRESULT OnBindQueryAgain(CTrelm_NewDlg& w, LPARAM) {
  Log().Log(3, "再次绑定查询，重新走一遍所有流程！");
  w.StopHomeBlink();
  w.SendMessage(WM_MYMSG, UM_CHOOSE_MENU, 0);
  if (w.m_IsBlueBoothDevice) {
    const bool answered = w.WithBloodObject([](IBloodComOperation* o) { return o && o->CheckConnectAnswer(0); });
    if (answered && std::strcmp(w.m_MachineInfo.model, "RX442") != 0)
      w.ShowStatusPicture(w.m_iDeviceType == 6 ? 412 : 417);
    else
      w.ShowStatusPicture(290);
    w.ShowDisconnectButton(false);
  } else {
    w.ShowStatusPicture(197);
  }
  w.SetProgressText(L"");
  ShowProgressPopup(w);
  // A road worker still running may be telling its device's class (a pedometer's reads
  // as none until the device has answered): the login stays for it, and the start made
  // after it uses it.
  if (!w.m_roadStarts.Running() && !IsPedometer(w)) w.LogOut();
  w.StartRoadWorker(Worker::PreDataUpload);
  return 0;
}

LRESULT OnUploadFailed(CTrelm_NewDlg& w, LPARAM) {
  Log().Log(1, "数据上传失败!");
  w.ToIdle();
  w.HideProgress();
  if (w.m_IsBlueBoothDevice) {
    w.ShowDisconnectButton(true);
    w.ShowStatusPicture(289);
    w.BringNoticeForward();
  } else {
    w.ShowStatusPicture(294);
  }
  return 0;
}

LRESULT OnDataGetFailed(CTrelm_NewDlg& w, LPARAM) {
  Log().Log(1, "数据读取失败!串口通信失败！");
  Log().Log(1, "客户端状态ZolviIdleState--- %d ", 0);
  w.m_bDataReading = 0;
  w.HideProgress();
  w.NoDeviceLook();
  if (w.m_ZolviControl.m_eState != CTRL_IDLE) {
    w.m_ZolviControl.ChangeState(CTRL_IDLE);
    w.ShowNoticeString(127, 0, 0);
  }
  w.DropLink("UM_DATA_GET_FAILED");
  LRESULT failure = 0;
  w.StartLogUpload(false, &failure);
  return failure;
}

// Starts the updater; the Bluetooth link goes first so the port is free. Its orders go
// from the drop worker, and the updater starts once that one's end has arrived.
void StartUpdater(CTrelm_NewDlg& w) {
  auto start = [&w] {
    if (w.StartProgram("trelmUpdate.exe")) Log().Log(1, "WinExec() 执行客户端自动升级");
  };
  if (!w.m_IsBlueBoothDevice) {
    start();
    return;
  }
  w.DropLink("UM_UPDATE_NOW");
  w.AfterWorker(Worker::DropBlueTooth, start);
}

LRESULT OnUpdateNow(CTrelm_NewDlg& w, LPARAM) {
  StartUpdater(w);
  return 0;
}

LRESULT OnIdentifyError(CTrelm_NewDlg& w, LPARAM) {
  Log().Log(1, "设备识别失败");
  w.ToIdle();
  w.HideProgress();
  w.NoDeviceLook();
  CString checklist;
  AfxLoadString(131, checklist);
  if (w.RunIdentifyError(checklist) == 1 && !w.Stopping()) {
    // Asked again on the user's word, by a worker: a road of its own for the device there
    // now, and the link goes after the read (IdentifiedAgainEnded).
    w.IdentifyAgain(CTrelm_NewDlg::IdentifyAgainFor::Retry);
    return 0;
  }
  w.DropLink("UM_IDENTIFY_ERROR");
  return 0;
}

LRESULT OnNoNetwork(CTrelm_NewDlg& w, LPARAM) {
  Log().Log(3, "网络未连接，网络未连接！");
  w.ToIdle();
  w.m_bNetConnected = 0;
  w.HideProgress();
  w.ShowStatusPicture(172);
  w.ShowNoticeString(132, 0, 0);
  if (!CTrelm_NewDlg::IsRunning(w.WorkerHandle(Worker::NetMonitor)) && !w.StartWorker(Worker::NetMonitor)) {
    Log().Log(3, "网络监控线程创建失败！");
    return -1;
  }
  return 0;
}

LRESULT OnUpdateAsk(CTrelm_NewDlg& w, LPARAM) {
  if (w.ShowNotice(L"发现新版本，是否升级？", 2, 1) == 1) StartUpdater(w);
  return 0;
}

LRESULT OnPreDataGetFailed(CTrelm_NewDlg& w, LPARAM) {
  Log().Log(1, "处方数据读取失败!串口通信失败！");
  w.m_bDataReading = 0;
  // The progress worker's last step comes before the popup goes: the rest follows its end.
  w.AfterWorker(Worker::DataReadingProgress, [&w] {
    w.HideProgress();
    w.NoDeviceLook();
    w.ShowNoticeString(127, 0, 0);
    w.DropLink("UM_PREDATA_GET_FAILED");
  });
  return 0;
}

LRESULT OnServerTimeout(CTrelm_NewDlg& w, LPARAM) {
  Log().Log(1, "系统消息");
  Log().Log(1, "客户端与Server通信超时");
  if (w.m_IsBlueBoothDevice) {
    w.ShowDisconnectButton(false);
    w.BringNoticeForward();
  }
  w.ShowStatusPicture(172);
  w.ToIdle(false);
  w.HideProgress();
  w.ShowNoticeString(132, 0, 0, 106);
  return 0;
}

LRESULT OnNotBound(CTrelm_NewDlg& w, LPARAM) {
  Log().Log(3, "当前计步器设备未绑定成功");
  return NoUserLook(w);
}

LRESULT OnChooseMenu(CTrelm_NewDlg& w, LPARAM lp) {
  w.m_bDeviceMenu = lp == 1 ? 1 : 0;
  w.RedrawCaption();
  return 0;
}

LRESULT OnPackageDownloaded(CTrelm_NewDlg& w, LPARAM) {
  Log().Log(3, "升级包下载成功，杀死主程序");
  plat::NoteEndRequested();
  w.SendMessage(WM_CLOSE);
  if (w.m_pShadow) w.m_pShadow->SendMessage(WM_CLOSE);
  return 0;
}

LRESULT OnShowYourself(CTrelm_NewDlg& w, LPARAM) {
  if (w.m_pShadow) w.m_pShadow->m_bHiddenToTray = 0;
  if (w.IsBluetoothIdle()) w.ShowDisconnectButton(true);
  return 0;
}

LRESULT OnBluetoothDrop(CTrelm_NewDlg& w, LPARAM lp) { return w.BluetoothDrop(lp); }

LRESULT OnBluePortSuccess(CTrelm_NewDlg& w, LPARAM) {
  Log().Log(1, "打开蓝牙端口成功");
  // The adapter's removal came first: the scan's last link is for a device gone with it.
  if (!w.m_IsBlueBoothDevice) return 0;
  // The device just linked begins a road of its own.
  if (!w.StartRoadWorker(Worker::PreDataUpload, true)) {
    Log().Log(1, "CreateThread() Of UM_BLUE_PORT_SUCCESS Failed!");
    w.DropLink("UM_BLUE_PORT_SUCCESS", false);
    return 0;
  }
  if (w.IsIconic() && w.m_pShadow) {
    w.m_pShadow->ShowWindow(SW_RESTORE);
    w.ShowWindow(SW_RESTORE);
    w.m_pShadow->SetForegroundWindow();
    w.SetForegroundWindow();
  }
  return 0;
}

LRESULT OnUploadSuccessNotice(CTrelm_NewDlg& w, LPARAM) {
  // Another road asked for since (another device found or linked, or an upload asked
  // for): shown now, the notice would stand over that road and read as its own.
  if (w.m_iNoticeRoad != w.m_iRoadsAsked && !TRELM_PUT_BACK(StaleSuccessNotice)) {
    Log().Log(1, "已开始另一设备的操作，上一设备的数据上传成功不再提示");
    return 0;
  }
  Log().Log(1, "数据上传成功弹窗");
  w.ShowNotice(L"数据上传成功！", 0, 0);
  return 0;
}

LRESULT OnAskQuestion(CTrelm_NewDlg& w, LPARAM lp) {
  const auto* text = reinterpret_cast<const wchar_t*>(lp);
  return w.ShowNotice(text ? CString(text) : CString(), -1, 0);
}

LRESULT OnClockCorrected(CTrelm_NewDlg& w, LPARAM) {
  w.ShowNoticeString(250, 1, 3);
  return 0;
}

LRESULT OnOpenTimeSettings(CTrelm_NewDlg& w, LPARAM) {
  w.m_bTimeZoneSame = 1;
  w.RunSettingsDialog(-1, 1);
  return 0;
}

LRESULT OnShowNotice(CTrelm_NewDlg& w, LPARAM lp) {
  const auto* text = reinterpret_cast<const wchar_t*>(lp);
  w.ShowNotice(text ? CString(text) : CString(), 0, 0);
  return 0;
}

LRESULT OnDeviceIdentified(CTrelm_NewDlg& w, LPARAM) { return w.DeviceIdentified(); }

LRESULT OnComeToFront(CTrelm_NewDlg& w, LPARAM) {
  w.ComeToFront();
  return 0;
}

LRESULT OnLowBattery(CTrelm_NewDlg& w, LPARAM) { return w.RunPresUpdateMsgBox(); }

LRESULT OnUserActivity(CTrelm_NewDlg& w, LPARAM) {
  if (w.m_IsBlueBoothDevice) w.m_iIdleCount = 0;
  return 0;
}

LRESULT OnInvalidSerial(CTrelm_NewDlg& w, LPARAM) {
  w.RunAbnormalNotice(1);
  w.ToIdle(false);
  w.ShowStatusPicture(294);
  return 0;
}

LRESULT OnSettingsUnreadable(CTrelm_NewDlg& w, LPARAM) {
  w.RunAbnormalNotice(2);
  w.ToIdle(false);
  w.ShowStatusPicture(294);
  w.ShowDisconnectButton(false);
  w.SetProgressText(L"");
  ShowProgressPopup(w);
  return 0;
}

LRESULT OnFutureRecords(CTrelm_NewDlg& w, LPARAM) {
  w.RunAbnormalNotice(6);
  return 0;
}

LRESULT OnDataUploadError(CTrelm_NewDlg& w, LPARAM) {
  Log().Log(3, "UM_DATAUPLOAD_ERROR BEEGIN");
  w.ShowStatusPicture(294);
  w.ToIdle(false);
  w.HideProgress();
  w.ShowNotice(L"设备数据异常，无法正常上传", 0, 0);
  Log().Log(3, "UM_DATAUPLOAD_ERROR END");
  return 0;
}

LRESULT OnLoginAndBind(CTrelm_NewDlg& w, LPARAM) {
  w.LogOut();
  if (w.ShowLoginDialog(0)) {
    Log().Log(3, "扫码登录成功");
    w.PostMessage(WM_MYMSG, UM_BIND_QUERY_AGAIN, 0);
  } else {
    Log().Log(3, "扫码登录失败");
    w.PostMessage(WM_MYMSG, UM_UPLOAD_FAILED, 0);
  }
  return 0;
}

LRESULT OnLoginFailed(CTrelm_NewDlg& w, LPARAM) {
  Log().Log(1, "用户登录失败!");
  w.ToIdle();
  w.HideProgress();
  if (w.m_IsBlueBoothDevice) {
    w.ShowDisconnectButton(true);
    w.ShowStatusPicture(289);
  } else {
    w.ShowStatusPicture(294);
  }
  return 0;
}

LRESULT OnFirmwareStarted(CTrelm_NewDlg& w, LPARAM) {
  PlaceProgressPopup(w, 440, 37);
  w.SetProgressText(L"0%");
  ShowProgressPopup(w);
  w.ShowStatusPicture(422);
  return 0;
}

LRESULT OnFirmwareProgress(CTrelm_NewDlg& w, LPARAM lp) {
  CString text;
  text.Format(L"%d%s", static_cast<int>(lp), L"%");
  w.SetProgressText(text);
  ShowProgressPopup(w);
  return 0;
}

LRESULT OnFirmwareDone(CTrelm_NewDlg& w, LPARAM) {
  w.ShowStatusPicture(423);
  PlaceProgressPopup(w, 460, 55);
  w.HideProgress();
  w.AfterFirmwareUpdate();
  return 0;
}

LRESULT OnFirmwareFailed(CTrelm_NewDlg& w, LPARAM) {
  w.ShowStatusPicture(424);
  PlaceProgressPopup(w, 460, 55);
  w.HideProgress();
  w.m_bFirmwareUpdating = 0;
  w.AfterFirmwareUpdate();
  return 0;
}

LRESULT OnUploadFinished(CTrelm_NewDlg& w, LPARAM) { return w.UploadFinished(); }

struct Entry {
  WPARAM code;
  Handler handler;
};

constexpr Entry kHandlers[] = {
    {UM_NEW_USER, OnNewUser},
    {UM_BIND_CHECKED, OnBindChecked},
    {UM_SERVER_BUSY, OnServerBusy},
    {UM_UPLOAD_FINISHED, OnUploadFinished},
    {UM_BIND_QUERY_AGAIN, OnBindQueryAgain},
    {UM_UPLOAD_FAILED, OnUploadFailed},
    {UM_DATA_GET_FAILED, OnDataGetFailed},
    {UM_UPDATE_NOW, OnUpdateNow},
    {UM_IDENTIFY_ERROR, OnIdentifyError},
    {UM_NO_NETWORK, OnNoNetwork},
    {UM_UPDATE_ASK, OnUpdateAsk},
    {UM_PREDATA_GET_FAILED, OnPreDataGetFailed},
    {UM_SYSTEM_SERVICE, OnServerTimeout},
    {UM_NOT_BOUND, OnNotBound},
    {UM_CHOOSE_MENU, OnChooseMenu},
    {UM_PACKAGE_DOWNLOADED, OnPackageDownloaded},
    {UM_SHOW_YOURSELF, OnShowYourself},
    {UM_ONBTNOFFBLUETOOTH, OnBluetoothDrop},
    {UM_BLUE_PORT_SUCCESS, OnBluePortSuccess},
    {UM_UPLOAD_SUCCESS_NOTICE, OnUploadSuccessNotice},
    {UM_ASK_QUESTION, OnAskQuestion},
    {UM_CLOCK_CORRECTED, OnClockCorrected},
    {UM_OPEN_TIME_SETTINGS, OnOpenTimeSettings},
    {UM_SHOW_NOTICE, OnShowNotice},
    {UM_DEVICE_IDENTIFIED, OnDeviceIdentified},
    {UM_COME_TO_FRONT, OnComeToFront},
    {UM_LOW_BATTERY, OnLowBattery},
    {UM_USER_ACTIVITY, OnUserActivity},
    {UM_INVALID_SERIAL, OnInvalidSerial},
    {UM_SETTINGS_UNREADABLE, OnSettingsUnreadable},
    {UM_FUTURE_RECORDS, OnFutureRecords},
    {UM_DATAUPLOAD_ERROR, OnDataUploadError},
    {UM_LOGIN_AND_BIND, OnLoginAndBind},
    {UM_LOGIN_FAILED, OnLoginFailed},
    {UM_FIRMWARE_STARTED, OnFirmwareStarted},
    {UM_FIRMWARE_PROGRESS, OnFirmwareProgress},
    {UM_FIRMWARE_DONE, OnFirmwareDone},
    {UM_FIRMWARE_FAILED, OnFirmwareFailed},
};

}  // namespace

LRESULT CTrelm_NewDlg::OnMyMSG(WPARAM code, LPARAM lp) {
  // While the program ends, reports change nothing: the workers are being stopped.
  if (m_bStopping) return 0;
  for (const Entry& e : kHandlers)
    if (e.code == code) return e.handler(*this, lp);
  return 0;
}

void CTrelm_NewDlg::StartLogUpload(bool fromUploadFinished, LRESULT* failure) {
  // The user quit meanwhile: nothing more is sent.
  if (Stopping()) return;
  if (fromUploadFinished) Log().Log(1, "ThreadBackUploaded——begin");
  // Two gatherings at once would send the same lines twice: this one follows the running
  // one, and sends what was logged after that one set the log aside.
  if (m_bLogUploadRunning) {
    m_bLogUploadAgain = true;
    return;
  }
  BeginLogUpload(failure);
}

void CTrelm_NewDlg::BeginLogUpload(LRESULT* failure) {
  // The event stands before the worker starts: the worker signals it, and an earlier
  // worker of this kind may still hold the old one, which therefore stays open.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (event) {
    if (!IsRunning(WorkerHandle(Worker::BackUploaded)) && m_hBackUploadedEvent) CloseHandle(m_hBackUploadedEvent);
    m_hBackUploadedEvent = event;
  }
  if (!StartWorker(Worker::BackUploaded)) {
    Log().Log(1, "OnMyMSG()---线程ThreadBackUploaded失败[负责日志的上传]！");
    *failure = -1;
    return;
  }
  m_bLogUploadRunning = true;
  if (!event) {
    Log().Log(1, "OnMyMSG()---事件Event创建失败！");
    *failure = -1;
  }
}

LRESULT CTrelm_NewDlg::DeviceIdentified() {
  if (std::strcmp(m_MachineInfo.deviceKind, "VK50") != 0) {
    m_IsBlueBoothDevice = 0;
    if (!StartRoadWorker(Worker::PreDataUpload)) return 0;
    ShowStatusPicture(197);
  } else {
    m_IsBlueBoothDevice = 1;
    Log().Log(1, "是蓝牙设备");
    std::memcpy(m_szAdapterModel, m_MachineInfo.deviceKind, sizeof m_szAdapterModel);
    std::memset(m_MachineInfo.deviceKind, 0, sizeof m_MachineInfo.deviceKind);
    // The scan of an adapter that went before may still be in an order to it: this one's
    // scan starts once that one's end has arrived, unless this adapter has gone meanwhile.
    const int removals = m_iDeviceRemovals;
    AfterWorker(Worker::ScanBlueTooth, [this, removals] {
      if (m_iDeviceRemovals != removals || !m_IsBlueBoothDevice) return;
      // Raised before the worker starts, which ends as soon as it finds the flag down.
      theApp.m_bScanBlueTooth = 1;
      if (!StartWorker(Worker::ScanBlueTooth)) {
        Log().Log(1, "CreateThread() Of ThreadSacnBlueBoothDevices Failed!");
        return;
      }
      NoDeviceLook();
      BringClientForward();
    });
    return 0;
  }
  BringClientForward();
  return 0;
}

void CTrelm_NewDlg::BringClientForward() {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(m_hWnd, &placement);
  if (placement.showCmd == SW_SHOWMINIMIZED) {
    if (m_pShadow) m_pShadow->ShowWindow(SW_RESTORE);
    ShowWindow(SW_RESTORE);
  } else if (placement.showCmd != SW_SHOW) {
    if (m_pShadow) m_pShadow->ShowWindow(SW_SHOW);
    ShowWindow(SW_SHOW);
  }
  if (m_pShadow) m_pShadow->SetForegroundWindow();
  SetForegroundWindow();
}

LRESULT CTrelm_NewDlg::BluetoothDrop(LPARAM lp) {
  KillTimer(7);
  if (lp == 0) {
    // Asked for by the disconnect button, the idle timer, or a worker whose order to the
    // device failed (it sends this and ends). The adapter's orders go from a worker, and
    // the user is told the outcome once its end has arrived; one drop at a time, and one
    // asked for while one runs is told that one's outcome. A worker's failed order leaves
    // the device free to be linked again; the user's or the timer's drop does not.
    if (!WorkerEndPending(Worker::DropBlueTooth)) {
      m_dropLinkFor = InSendMessage() ? "UM_ONBTNOFFBLUETOOTH" : "";
      if (!StartWorker(Worker::DropBlueTooth)) {
        Log().Log(1, "CreateThread() Of ThreadDropBlueTooth Failed!");
        return 0;
      }
    }
    AfterWorker(Worker::DropBlueTooth, [this] { BluetoothDropped(m_bLinkDropped); });
    return 0;
  }
  if (lp == -1) {
    // The link is lost: the device is gone for the road that read it. The adapter is
    // given its moment to settle by the scan, which waits before it asks again.
    ++m_iDeviceRemovals;
    m_blueScanNotBefore = plat::ProgramMilliseconds() + kLinkLostSettleMs;
    // The names go before the link flag: the scan writes them once it sees no link.
    m_iBlueToothDeviceIndex = -1;
    for (int i = 0; i < m_iBlueToothDeviceCount && i < 8; ++i) m_BlueToothDeviceNames[i][0] = '\0';
    m_iBlueToothDeviceCount = 0;
    theApp.m_bBlueToothConnected = 0;
    if (!IsPedometer(*this)) LogOut();
    StopHomeBlink();
    SendMessage(WM_MYMSG, UM_CHOOSE_MENU, 0);
  }
  return AfterBluetoothDrop();
}

void CTrelm_NewDlg::BluetoothDropped(bool dropped) {
  if (!dropped) {
    ShowNotice(L"蓝牙断开失败！", 0, 0);
    return;
  }
  AfterBluetoothDrop();
}

LRESULT CTrelm_NewDlg::AfterBluetoothDrop() {
  ClosePopupWindows();
  ToIdle();
  m_bDataReading = 0;
  // The progress worker's last step comes before the popup goes: the rest follows its end.
  AfterWorker(Worker::DataReadingProgress, [this] {
    HideProgress();
    NoDeviceLook();
    // A worker that sent the link's loss has its answer before the notice waits for the
    // user, so it can end: meanwhile the scan may link the device again, and the new road
    // (1532, handled inside the notice) starts once that worker's end has arrived. The
    // reply reaches only that worker; otherwise nobody waits for one.
    ReplyMessage(0);
    ShowNoticeString(107, 0, 0);
  });
  return 0;
}
