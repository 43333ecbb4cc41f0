// The steps after an upload (code 1279): the pedometer's walking periods, its
// prescription rules, switch and recovery, the scale's users, the device clock, then the success notice,
// the page, the offers (firmware, a newly assessed prescription) and the log upload. Each step that needs a worker starts it and
// ends there; the worker's end, posted like any other, begins the next step. So the UI
// thread never waits for a step: it paints, takes clicks and answers other programs
// throughout, while the road stays held (no other device's road starts) from the
// first step to the last.
#include <utility>

#include "ClientMessages.h"
#include "CtrelmLogger.h"
#include "TrelmApp.h"
#include "Trelm_NewDlg.h"
#include "WorkerThreads.h"
#include "platform/win/PutBack.h"

namespace {

// The worker each waiting step waits for.
constexpr struct {
  CTrelm_NewDlg::AfterUploadStep step;
  Worker worker;
  const char* startFailure;
} kWaitingSteps[] = {
    {CTrelm_NewDlg::AfterUploadStep::Periods, Worker::GetD3N4, "OnMyMSG()---线程ThreadGetD3N4失败[负责获取信息]！"},
    {CTrelm_NewDlg::AfterUploadStep::Rules, Worker::ProGetRule, "OnMyMSG()---线程ThreadProGetRule失败[负责获取信息]！"},
    {CTrelm_NewDlg::AfterUploadStep::Prescriptions, Worker::PrescriptionSync,
     "OnMyMSG()---线程ThreadPrescriptionSync失败[负责处方同步]！"},
    {CTrelm_NewDlg::AfterUploadStep::ScaleUsers, Worker::ScaleUsers,
     "OnMyMSG()---线程ThreadScaleUsers失败[负责读取用户]！"},
    {CTrelm_NewDlg::AfterUploadStep::Clock, Worker::TimeZoneInfoSet,
     "OnMyMSG()---线程ThreadTimeZoneInfoSet失败[负责获取信息]！"},
    {CTrelm_NewDlg::AfterUploadStep::Firmware, Worker::FirmwareCheck,
     "OnMyMSG()---线程ThreadFirmwareCheck失败[负责固件版本检查]！"},
    {CTrelm_NewDlg::AfterUploadStep::Upgrade, Worker::PrescriptionUpgrade,
     "OnMyMSG()---线程ThreadPrescriptionUpgrade失败[负责处方更新]！"},
};

}  // namespace

bool IsAfterUploadStep(Worker kind) {
  for (const auto& s : kWaitingSteps)
    if (s.worker == kind) return true;
  return false;
}

LRESULT CTrelm_NewDlg::UploadFinished() {
  // Steps of an earlier upload still under way end here: they worked on that road.
  if (m_afterUploadStep != AfterUploadStep::None) {
    Log().Log(1, "上一次上传后的设备操作未完成，就此结束");
    EndAfterUpload();
  }
  // The steps below still use the device: a road for a device plugged in meanwhile
  // starts after them.
  m_afterUploadHold.emplace(*this);
  // They work on the device the road read, and end when it goes or changes.
  m_afterUpload = m_road;
  m_afterUploadPrescriptions = {};
  m_bAfterUploadEnded = false;
  m_bAfterUploadGoneLogged = false;
  Log().Log(1, "OnMyMSG()---数据上传完毕 !");
  if (!RoadStillBound(m_afterUpload)) {
    // Pulled out, or another device in its place, while its records went up: the upload
    // stands, and nothing more is done with any device.
    m_bAfterUploadEnded = true;
    Log().Log(1, "设备已拔出，上传后的设备操作结束");
    // The upload worker's state names no device now.
    ToIdle();
    PostSuccessNotice();
    OpenPageAfterUpload();
    LRESULT failure = 0;
    StartLogUpload(true, &failure);
    EndAfterUpload();
    return failure;
  }
  m_ZolviControl.ChangeState(CTRL_READY);
  Log().Log(1, "客户端状态ReadyState--- %d ", 5);
  if (!IsPedometer(*this)) LogOut();

  switch (m_iDeviceType) {
    case 1:
    case 2:
      ShowStatusPicture(m_IsBlueBoothDevice ? 288 : 206);
      Log().Log(1, "线程ThreadGetD3N4执行开始！");
      return AwaitAfterUpload(AfterUploadStep::Periods) ? 0 : 1;
    case 3:
      ShowStatusPicture(177);
      break;
    case 4:
      ShowStatusPicture(178);
      break;
    case 5:
      ShowStatusPicture(m_IsBlueBoothDevice ? 420 : 222);
      break;
    case 6:
      ShowStatusPicture(m_IsBlueBoothDevice ? 415 : 416);
      if (AfterUploadGone()) break;
      return AwaitAfterUpload(AfterUploadStep::ScaleUsers) ? 0 : 1;
    default:
      break;
  }
  return AfterUploadClock() ? 0 : 1;
}

bool CTrelm_NewDlg::AfterUploadGone() {
  if (!AfterUploadEnded()) return false;
  if (!m_bAfterUploadEnded && !m_bAfterUploadGoneLogged.exchange(true))
    Log().Log(1, "设备已拔出，上传后的设备操作结束");
  return true;
}

bool CTrelm_NewDlg::AwaitAfterUpload(AfterUploadStep step) {
  for (const auto& s : kWaitingSteps) {
    if (s.step != step) continue;
    if (!StartWorker(s.worker)) {
      Log().Log(1, s.startFailure);
      EndAfterUpload();
      return false;
    }
    m_afterUploadStep = step;
    return true;
  }
  return false;
}

void CTrelm_NewDlg::AfterUploadWorkerEnded(Worker kind) {
  const AfterUploadStep step = m_afterUploadStep;
  bool awaited = false;
  for (const auto& s : kWaitingSteps) awaited = awaited || (s.step == step && s.worker == kind);
  if (!awaited) return;
  m_afterUploadStep = AfterUploadStep::None;
  // The user quit meanwhile: nothing more is done.
  if (Stopping()) {
    EndAfterUpload();
    return;
  }
  switch (step) {
    case AfterUploadStep::Periods:
      Log().Log(1, "线程ThreadGetD3N4执行完成！");
      if (m_iDeviceType == 2 && !AfterUploadGone()) {
        Log().Log(1, "ThreadProGetRule获取处方规则开始");
        AwaitAfterUpload(AfterUploadStep::Rules);
        return;
      }
      break;
    case AfterUploadStep::Rules: {
      Log().Log(1, "ThreadProGetRule获取处方规则结束");
      // Decided here, on what the road read; the worker writes while the device stays.
      const GIXTYPE type = m_GixAllData.m_iGixType;
      m_afterUploadPrescriptions.syncSwitch = type != GIX_RX484 && type != GIX_RX442;
      m_afterUploadPrescriptions.restore = m_IsBlueBoothDevice || type == GIX_RX484 ||
                                           m_GixAllData.m_BindQueryInfo.clientrecipeStatus == 1;
      if (AfterUploadGone() || (!m_afterUploadPrescriptions.syncSwitch && !m_afterUploadPrescriptions.restore)) {
        Log().Log(1, "处方开关与处方恢复处理完成");
        break;
      }
      AwaitAfterUpload(AfterUploadStep::Prescriptions);
      return;
    }
    case AfterUploadStep::Prescriptions:
      Log().Log(1, "处方开关与处方恢复处理完成");
      break;
    case AfterUploadStep::ScaleUsers:
      if (m_bAfterUploadScaleUsers) {
        LogScaleUsers();
      } else if (!AfterUploadGone()) {
        // Not read while the scale stays: the failure has been shown, the steps end.
        EndAfterUpload();
        return;
      }
      break;
    case AfterUploadStep::Clock:
      AfterUploadLast();
      return;
    case AfterUploadStep::Firmware:
      // The notice comes now, and shows over the offer.
      if (std::exchange(m_bNoticeWithFirmwareOffer, false)) PostSuccessNotice();
      // The check was for the device the road read: one that went meanwhile, whatever is
      // plugged in there now, is offered nothing.
      if (AfterUploadGone() && !TRELM_PUT_BACK(OfferForGoneDevice)) {
        Log().Log(1, "检查固件版本期间设备已拔出，不提供固件更新");
        AfterUploadEnd();
        return;
      }
      if (OfferFirmwareUpdate()) {
        EndAfterUpload();
        return;
      }
      AfterUploadPrescriptionOffer();
      return;
    case AfterUploadStep::Upgrade:
      PrescriptionUpgradeEnded(m_afterUploadPrescriptions.upgrade);
      AfterUploadEnd();
      return;
    case AfterUploadStep::None:
      return;
  }
  AfterUploadClock();
}

bool CTrelm_NewDlg::AfterUploadClock() {
  // A device of several users shows the account of the one the records belong to.
  if (m_iDeviceType >= 3 && m_iDeviceType <= 6) ApplySelectedUser();
  if (Stopping()) {
    EndAfterUpload();
    return true;
  }
  if (!AfterUploadGone()) return AwaitAfterUpload(AfterUploadStep::Clock);
  AfterUploadLast();
  return true;
}

void CTrelm_NewDlg::AfterUploadLast() {
  Log().Log(1, "时间校验完成");
  SetProgressText(L"100%");
  // When the portal is asked for firmware, the success notice waits for its answer, so it
  // stands over the offer that may come with it.
  const bool checking = m_bCheckAfterUpload && !AfterUploadGone() && m_GixAllData.m_iGixType == GIX_RX442;
  m_bNoticeWithFirmwareOffer = checking;
  if (!checking) PostSuccessNotice();

  OpenPageAfterUpload();

  HideProgress();
  if (IsBluetoothIdle()) {
    ShowDisconnectButton(true);
    BringNoticeForward();
    m_iIdleCount = 0;
    m_idleCountedTo = GetTickCount64();
    SetTimer(7, 1000, nullptr);
  }

  Log().Log(1, "查看RX442是否需要固件升级，是否需要更新处方");
  // The portal is asked from a worker: its end offers the update and goes on.
  if (checking && CheckFirmwareUpdate()) return;
  if (std::exchange(m_bNoticeWithFirmwareOffer, false)) PostSuccessNotice();
  if (m_bCheckAfterUpload && !AfterUploadGone()) {
    AfterUploadPrescriptionOffer();
    return;
  }
  AfterUploadEnd();
}

void CTrelm_NewDlg::AfterUploadPrescriptionOffer() {
  if (m_iDeviceType == 2 && (m_IsBlueBoothDevice || m_GixAllData.m_iGixType == GIX_RX484 ||
                             m_GixAllData.m_BindQueryInfo.clientrecipeStatus == 1))
    CheckPrescriptionUpdate();
  // The upgrade's worker runs: its end goes on.
  if (m_afterUploadStep == AfterUploadStep::Upgrade) return;
  AfterUploadEnd();
}

void CTrelm_NewDlg::AfterUploadEnd() {
  if (!Stopping()) {
    LRESULT failure = 0;
    StartLogUpload(true, &failure);
  }
  EndAfterUpload();
}

void CTrelm_NewDlg::EndAfterUpload() {
  m_afterUploadStep = AfterUploadStep::None;
  // Road starts asked for meanwhile run now.
  m_afterUploadHold.reset();
}

void CTrelm_NewDlg::PostSuccessNotice() {
  m_iNoticeRoad = m_afterUpload.asked;
  PostMessage(WM_MYMSG, UM_UPLOAD_SUCCESS_NOTICE, -1);
  Log().Log(1, "数据上传成功弹窗");
}

DWORD ThreadScaleUsers(LPVOID window) {
  CTrelm_NewDlg& w = *static_cast<CTrelm_NewDlg*>(window);
  w.m_bAfterUploadScaleUsers = w.ReadScaleUsers();
  return 0;
}

bool CTrelm_NewDlg::ReadScaleUsers() {
  if (!m_pWeightComOperation) return false;
  const RoadBinding& road = m_afterUpload;
  // A read that fails because the scale went is no failure to show.
  if (road.adapter) {
    const int result = m_pWeightComOperation->HPBlueGetUserInfo(road.port, m_WeightAllData.m_Users);
    if (result != 1) {
      Log().Log(1, "@WeightReadUserInfo 失败！");
      if (!AfterUploadEnded())
        SendMessage(WM_MYMSG, result != 0 ? UM_ONBTNOFFBLUETOOTH : UM_DATA_GET_FAILED, result != 0 ? -1 : 0);
      return false;
    }
    return true;
  }
  if (!m_pWeightComOperation->HPUsbGetUserInfo(road.hid, m_WeightAllData.m_Users)) {
    if (!AfterUploadEnded()) SendMessage(WM_MYMSG, UM_DATA_GET_FAILED, 0);
    return false;
  }
  return true;
}
