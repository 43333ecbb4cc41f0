// Prescriptions after an upload of a prescription pedometer: one worker fetches the
// service's current and next prescription, the next sets the switch and recovers the
// prescription, both while the UI thread goes on (AfterUpload.cpp); after the success
// notice a third installs a newly assessed prescription, and the UI thread then shows
// the result or offers the prescription page. The codes the workers send (1531, 1537)
// reach the UI thread as they would from any worker. They write into the pedometer the road read
// (m_afterUpload), each write only while it is still that one, and each write whole: a
// stop that comes meanwhile falls before or after it (PrescriptionWrite.h). The service
// is told exactly what the device holds: a write whose answer was lost is read back, and
// a prescription the device holds that the service was not told of (its report refused
// on an earlier road) is told again, not written over.
#include <cstring>

#include "ClientMessages.h"
#include "CtrelmLogger.h"
#include "PrescriptionWrite.h"
#include "Trelm_NewDlg.h"
#include "WorkerThreads.h"

namespace {

constexpr int kNoPrescription = 10;
constexpr int kSwitchAttempts = 4;
constexpr int kUpgradeAttempts = 3;

// The pedometer the road read, as a prescription goes to it.
PresTarget TargetOf(const CTrelm_NewDlg& w) {
  const RoadBinding& road = w.m_afterUpload;
  PresTarget target;
  target.route = road.adapter ? PresRoute::Adapter : road.Hid() ? PresRoute::Hid : PresRoute::Serial;
  target.port = road.port;
  target.hid = road.hid;
  target.link = road.link;
  return target;
}

// One try into the pedometer the road read, while it is still that one.
enum class AfterUploadWrite { Held, NotHeld, LinkLost, DeviceChanged };

AfterUploadWrite TryWrite(CTrelm_NewDlg& w, const PrescriptionInfo& prescription) {
  if (!w.m_pComOperation) return AfterUploadWrite::NotHeld;
  if (!w.MayWriteAfterUpload()) return AfterUploadWrite::DeviceChanged;
  switch (WritePrescriptionTry(w.m_pComOperation, TargetOf(w), prescription)) {
    case PresWrite::Held: return AfterUploadWrite::Held;
    case PresWrite::LinkLost: return AfterUploadWrite::LinkLost;
    case PresWrite::NotHeld:
    case PresWrite::NotRun: break;
  }
  return AfterUploadWrite::NotHeld;
}

// A write fails by the device's absence when it was pulled out: nobody is asked or told.
bool PulledOut(CTrelm_NewDlg& w) {
  if (!w.AfterUploadDeviceGone()) return false;
  Log().Log(3, "设备已拔出，处方同步结束");
  return true;
}

void LinkLost(CTrelm_NewDlg& w) {
  if (!PulledOut(w)) w.SendMessage(WM_MYMSG, UM_ONBTNOFFBLUETOOTH, -1);
}

// The notice asking to switch the pedometer to its step screen.
void AskForStepScreen(CTrelm_NewDlg& w) {
  if (PulledOut(w)) return;
  CString text;
  AfxLoadString(421, text);
  w.SendMessage(WM_MYMSG, UM_SHOW_NOTICE, reinterpret_cast<LPARAM>(text.GetString()));
}

// Tells the service that the device holds `block.m_NextPrescription`: true when it took
// it, and then it is the current one. A refusal is logged and filed.
bool ReportNextPrescription(CTrelm_NewDlg& w, const PrescriptionReportStep& step) {
  GixAllData& block = w.m_GixAllData;
  char message[128] = {};
  int code = -1;
  const WorkerRecords records = w.StartRecords();
  if (!w.m_ZolviControl.SyncRecipe(records.login.accessToken, records.machine, block.m_InitInfo,
                                   block.m_NextPrescription, message, code) ||
      code != 0) {
    ReportPrescriptionRefused(w, step, message, code);
    return false;
  }
  block.m_CurrentPrescription = block.m_NextPrescription;
  block.m_NextPrescription.Reset();
  return true;
}

}  // namespace

bool CTrelm_NewDlg::SamePrescription(const PrescriptionInfo& a, const PrescriptionInfo& b) {
  if (a.taskCount != b.taskCount) return false;
  const int count = std::min(std::max(a.taskCount, 0), 8);
  for (int i = 0; i < count; ++i) {
    const PreTaskInfo& x = a.tasks[i];
    const PreTaskInfo& y = b.tasks[i];
    if (x.executedtime != y.executedtime || x.minstrength != y.minstrength || x.scopeStart != y.scopeStart ||
        x.scopeEnd != y.scopeEnd)
      return false;
  }
  return true;
}

DWORD ThreadProGetRule(LPVOID window) {
  CTrelm_NewDlg& w = *static_cast<CTrelm_NewDlg*>(window);
  GixAllData& block = w.m_GixAllData;
  Log().Log(1, "ThreadProGetRule() 获取处方规则");
  block.m_CurrentPrescription.Reset();
  block.m_NextPrescription.Reset();
  if (w.m_iDeviceType != 2) return 0;
  int status = -1;
  char message[1024] = {};
  int code = -1;
  const WorkerRecords records = w.StartRecords();
  if (!w.m_ZolviControl.GetRecipesIndb(records.login.accessToken, &status, records.machine,
                                       &block.m_CurrentPrescription, &block.m_NextPrescription, message, &code)) {
    Log().Log(1, "失败标志：%d", code);
    Log().Log(1, "当前处方id:%d", block.m_CurrentPrescription.recipenumber);
    Log().Log(1, "下一个处方id:%d", block.m_NextPrescription.recipenumber);
    Log().Log(1, "GixGetRecipesIndb处方请求失败！");
    return 0;
  }
  if (code == 9999) {
    Log().Log(1, "ThreadProGetRule() 处方Recipe获取失败 Failed,server 返回9999");
    return 0;
  }
  Log().Log(1, "ThreadProGetRule() 处方Recipe获取规则 Success");
  if (status == 0) block.m_CurrentPrescription.recipenumber = 0;
  if (block.m_CurrentPrescription.recipenumber != kNoPrescription)
    Log().Log(1, "ThreadProGetRule()正在执行处方Recipe---%d", block.m_CurrentPrescription.recipenumber);
  if (block.m_NextPrescription.recipenumber != kNoPrescription)
    Log().Log(1, "ThreadProGetRule()最新执行处方Recipe---%d", block.m_NextPrescription.recipenumber);
  return 0;
}

DWORD ThreadPrescriptionSync(LPVOID window) {
  CTrelm_NewDlg& w = *static_cast<CTrelm_NewDlg*>(window);
  const auto steps = w.m_afterUploadPrescriptions;
  if (steps.syncSwitch && !w.AfterUploadGone()) w.SyncPrescriptionSwitch();
  if (w.Stopping()) return 0;
  if (steps.restore && !w.AfterUploadGone()) w.RestorePrescription();
  return 0;
}

void CTrelm_NewDlg::SyncPrescriptionSwitch() {
  GixAllData& block = m_GixAllData;
  int server = block.m_BindQueryInfo.clientrecipeStatus;
  if (!m_pComOperation) return;
  const RoadBinding& road = m_afterUpload;
  if (road.adapter) {
    Log().Log(3, "蓝牙计步器处方开关同步开始");
    if (block.m_DeviceConfig.presSwitch == server) return;
    Log().Log(3, "两个处方开关状态不一致，需要修改开关状态");
    GixConfigInfo config = block.m_DeviceConfig;
    config.presSwitch = server;
    if (!MayWriteAfterUpload()) return;
    const int result = m_pComOperation.Written()->SetConfigPara(road.port, m_MachineInfo, config, road.link);
    if (result == 0) Log().Log(3, "蓝牙计步器处方开关设置失败");
    if (result == -1) {
      Log().Log(3, "计步器处方开关设置失败");
      LinkLost(*this);
    }
    if (result == 1) block.m_DeviceConfig.presSwitch = server;
    return;
  }
  Log().Log(3, "USB计步器处方开关同步开始");
  Log().Log(3, "Server给的处方开关状态为-->%d", server);
  int port = road.port;
  block.m_iDevicePresSwitch = 0;
  if (m_pComOperation->GetPresSwitchStat(&port, &block.m_iDevicePresSwitch)) {
    Log().Log(3, "读取的当前的处方开关状态为-->%d", block.m_iDevicePresSwitch);
  } else {
    block.m_iDevicePresSwitch = 0;
    Log().Log(3, "读取的当前的处方开关状态Failed，使用默认的值0");
  }
  if (block.m_iGixType == GIX_RX484 || block.m_iGixType == GIX_RX442) return;
  if (block.m_iDevicePresSwitch == server) return;
  Log().Log(3, "两个处方开关状态不一致，需要修改开关状态");
  for (int attempt = 0; attempt < kSwitchAttempts; ++attempt) {
    if (!MayWriteAfterUpload()) return;
    port = road.port;
    if (m_pComOperation.Written()->SetPresSwitchStat(&port, &server)) return;
  }
  Log().Log(3, "USB计步器处方设置失败");
  AskForStepScreen(*this);
}

bool CTrelm_NewDlg::DeviceHoldsNextPrescription() const {
  const GixAllData& block = m_GixAllData;
  const int next = block.m_NextPrescription.recipenumber;
  return next != kNoPrescription && next != 0 && HoldsPrescription(block.m_DevicePrescription, block.m_NextPrescription);
}

void CTrelm_NewDlg::RestorePrescription() {
  GixAllData& block = m_GixAllData;
  // The device holds the service's next prescription: a client put it there and its
  // report did not reach the service. The service is told now, and the device keeps it.
  if (DeviceHoldsNextPrescription()) {
    Log().Log(1, "计步器已有服务器的下一个处方[%d]，向服务器补报", block.m_NextPrescription.recipenumber);
    if (ReportNextPrescription(*this, kHeldNextReport))
      Log().Log(1, "处方补报成功 --- 处方恢复");
    else
      m_afterUploadPrescriptions.nextRefused = true;
    return;
  }
  const PrescriptionInfo& current = block.m_CurrentPrescription;
  if (current.recipenumber == kNoPrescription || SamePrescription(current, block.m_DevicePrescription)) return;
  Log().Log(1, "DoPrecipeRecovery()---处方恢复");
  const PresRoute route = TargetOf(*this).route;
  const AfterUploadWrite result = TryWrite(*this, current);
  if (result == AfterUploadWrite::Held) {
    Log().Log(1, "处方设置成功 --- 处方恢复");
    return;
  }
  if (result == AfterUploadWrite::DeviceChanged) return;
  switch (route) {
    case PresRoute::Adapter:
      if (result == AfterUploadWrite::LinkLost)
        LinkLost(*this);
      else
        Log().Log(1, "SetPrescriptionBlue处方设置失败 --- 处方恢复");
      return;
    case PresRoute::Hid:
      Log().Log(1, "GixHidUsbSetPrescription处方设置失败 --- 处方恢复");
      break;
    case PresRoute::Serial:
      Log().Log(1, "(此处优化，新开通的处方用户会走到这里来)GixHidUsbSetPrescription处方设置失败 --- 处方恢复");
      break;
  }
  AskForStepScreen(*this);
}

// The worker of the upgrade: a newly assessed prescription into a pedometer that runs
// none, then, once the device holds it (by any of the tries, its answer or a read-back),
// to the service. A try the device did not take asks for its step screen before the next.
DWORD ThreadPrescriptionUpgrade(LPVOID window) {
  CTrelm_NewDlg& w = *static_cast<CTrelm_NewDlg*>(window);
  GixAllData& block = w.m_GixAllData;
  auto& outcome = w.m_afterUploadPrescriptions.upgrade;
  outcome = CTrelm_NewDlg::Upgrade::NotInstalled;
  // The device holds it already and the service refused it a moment ago: the page offers
  // the update.
  if (w.m_afterUploadPrescriptions.nextRefused) return 0;
  const PresRoute route = TargetOf(w).route;
  bool held = false;
  for (int attempt = 0; attempt < kUpgradeAttempts && !held && !w.Stopping(); ++attempt) {
    switch (TryWrite(w, block.m_NextPrescription)) {
      case AfterUploadWrite::Held:
        held = true;
        continue;
      case AfterUploadWrite::DeviceChanged:
        outcome = CTrelm_NewDlg::Upgrade::Ended;
        return 0;
      case AfterUploadWrite::LinkLost:
        Log().Log(1, "SetPrescriptionBlue处方设置失败 --- 处方恢复");
        LinkLost(w);
        outcome = CTrelm_NewDlg::Upgrade::Ended;
        return 0;
      case AfterUploadWrite::NotHeld:
        break;
    }
    if (route == PresRoute::Adapter) {
      Log().Log(1, "SetPrescriptionBlue处方设置失败 --- 处方恢复");
      continue;
    }
    Log().Log(1, route == PresRoute::Hid ? "GixHidUsbSetPrescription处方设置失败 --- 新评估处方"
                                         : "SetPrescription处方设置失败 --- 新评估处方");
    AskForStepScreen(w);
  }
  if (held && ReportNextPrescription(w, kAssessedReport)) outcome = CTrelm_NewDlg::Upgrade::Installed;
  return 0;
}

void CTrelm_NewDlg::CheckPrescriptionUpdate() {
  const GixAllData& block = m_GixAllData;
  Log().Log(1, "DealPrecipeUpgrade处方更新");
  // The pedometer first, on a worker: the steps go on once it ends.
  if (block.m_CurrentPrescription.recipenumber == 0 && block.m_NextPrescription.recipenumber != 0 &&
      AwaitAfterUpload(AfterUploadStep::Upgrade))
    return;
  PrescriptionUpgradeEnded(Upgrade::NotInstalled);
}

void CTrelm_NewDlg::PrescriptionUpgradeEnded(Upgrade outcome) {
  if (outcome == Upgrade::Ended) return;
  if (outcome == Upgrade::Installed) {
    ShowNoticeString(153, 0, 0);
    Log().Log(1, "处方设置成功 --- 新评估处方");
    return;
  }
  if (m_GixAllData.m_NextPrescription.recipenumber == kNoPrescription) {
    Log().Log(1, "下一个处方为空处方不更新 --- 处方更新流程");
    return;
  }
  Log().Log(1, "下一个处方存在处方更新 --- 处方更新流程");
  // The page writes into the pedometer the road read, while it stays.
  if (AfterUploadDeviceGone()) return;
  RunSettingsDialog(3, 1);
}
