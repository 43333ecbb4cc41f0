// Walking periods and settings after an upload: the service is their master. The worker
// asks it for the morning and evening periods, the goal, the stride and the weight and
// writes them into the pedometer the road read (m_afterUpload), by its route. The road
// stays held until this worker's end begins the next step (AfterUpload.cpp), so the
// pedometer's blocks are this worker's alone meanwhile; the device record and login it sends are the copies taken when it
// started. It reports only to the log.
#include <algorithm>
#include <cstring>
#include <limits>

#include "CtrelmLogger.h"
#include "RecordText.h"
#include "Trelm_NewDlg.h"
#include "WorkerThreads.h"

namespace {

constexpr DWORD kRefused = static_cast<DWORD>(-1);

bool NeedsBindCheck(const MachineInfo& info) {
  const std::string model = RecordText(info.model);
  return model == "RX988" || model == "RX442";
}

enum WriteOutcome { kNotWritten = 0, kWritten = 1, kLinkLost = -1, kDeviceChanged = 2 };

// Writes the settings into the road's pedometer by its route, each write only while it is
// still the road's (MayWriteAfterUpload); the writes and their checks are one group.
int WriteSettings(CTrelm_NewDlg& w, const GixConfigInfo& config) {
  const auto device = w.m_pComOperation.Written();
  GixAllData& block = w.m_GixAllData;
  const RoadBinding& road = w.m_afterUpload;
  auto mayWrite = [&w] { return w.MayWriteAfterUpload(); };
  if (road.Hid()) {
    if (!mayWrite()) return kDeviceChanged;
    const int outcome = device->GixHidUsbSetConfigInfo(road.hid, config) ? kWritten : kNotWritten;
    bool bound = false;
    if (device->GixHidUsbIsBind(road.hid, &bound) && !bound && mayWrite()) device->GixHidUsbBind(road.hid, true);
    return outcome;
  }
  if (road.adapter) {
    if (!mayWrite()) return kDeviceChanged;
    const int outcome = device->SetConfigPara(road.port, w.m_MachineInfo, config, road.link);
    if (NeedsBindCheck(w.m_MachineInfo)) {
      bool bound = false;
      if (device->GetBind988(road.port, bound) == 1 && !bound && mayWrite()) device->SetBind988(road.port, 1);
    }
    return outcome;
  }
  DAY3NIGHT4 periods = block.m_Day3Night4;
  std::memset(periods.reserved, 0, sizeof periods.reserved);
  if (!mayWrite()) return kDeviceChanged;
  int outcome = device->SetDay3Night4(road.port, periods) ? kWritten : kNotWritten;
  if (outcome == kWritten) {
    CommHosuInitInfo settings = block.m_InitInfo;
    settings.weight = block.m_BindQueryInfo.weight;
    settings.stepwith = block.m_BindQueryInfo.stepwith;
    settings.goalStepNum = block.m_BindQueryInfo.goalStepNum;
    if (!mayWrite()) return kDeviceChanged;
    outcome = device->SetInitData(road.port, settings) ? kWritten : kNotWritten;
  }
  if (block.m_iGixType != GIX_ZE400 && block.m_iGixType != GIX_RX450) {
    int d1 = -1;
    if (device->GetMorvekD1(road.port, &d1) && d1 == 0 && mayWrite())
      Log().Log(3, device->SetMorvekD1(road.port, 1) ? "SetMorvekD1 成功！" : "SetMorvekD1 失败！");
  }
  return outcome;
}

}  // namespace

GixConfigInfo CTrelm_NewDlg::ConfigFromService() const {
  const GixAllData& block = m_GixAllData;
  const GixBindQueryInfo& server = block.m_BindQueryInfo;
  const DAY3NIGHT4& periods = block.m_Day3Night4;
  GixConfigInfo config{};
  config.weight = server.weight;
  config.goalStepNum = server.goalStepNum;
  config.stepwith = server.stepwith;
  config.presSwitch = server.clientrecipeStatus;
  CopyWalkingPeriods(config, periods);
  config.displayMode = block.m_DeviceConfig.displayMode;
  return config;
}

void CTrelm_NewDlg::ComputeDayDistances(int count) {
  GixAllData& block = m_GixAllData;
  count = std::min(count, kPedometerReadCapacity);
  // A 24-bit day count times a stride from the service does not fit an int: computed
  // wide and held at the record's range.
  const long long stride = block.m_BindQueryInfo.stepwith;
  for (int i = 0; i < count; ++i) {
    const long long distance = block.m_DayData[i].stepNumber * stride;
    block.m_DayData[i].walkDistance = static_cast<std::int32_t>(
        std::clamp<long long>(distance, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  }
}

DWORD ThreadGetD3N4(LPVOID window) {
  CTrelm_NewDlg& w = *static_cast<CTrelm_NewDlg*>(window);
  GixAllData& block = w.m_GixAllData;
  char message[128] = {};
  int code = -1;
  const WorkerRecords records = w.StartRecords();
  if (!w.m_ZolviControl.GetDay3Night4Indb(records.login.accessToken, records.machine, block.m_InitInfo,
                                          block.m_BindQueryInfo, block.m_Day3Night4, message, code)) {
    Log().Log(1, "@GetDay3Night4Indb()失败");
    return 1;
  }
  if (code == 1001) Log().Log(1, "@SetConfigPara()计步器的朝三暮四消息头格式错误");
  if (code == 9999) Log().Log(1, "@SetConfigPara()计步器的朝三暮四同步异常");
  if (code != 0) return 1;

  const DAY3NIGHT4& p = block.m_Day3Night4;
  const GixBindQueryInfo& server = block.m_BindQueryInfo;
  Log().Log(3,
            "【BindQury】Server返回结果===朝朝开始时间 = [%s],朝朝结束时间 = [%s],朝朝目标步数 = [%d]，暮暮开始时间 = "
            "[%s],暮暮结束时间 = [%s],暮暮目标步数 = [%d]",
            RecordText(p.morningBegin).c_str(), RecordText(p.morningEnd).c_str(), p.morningStepNum,
            RecordText(p.eveningBegin).c_str(), RecordText(p.eveningEnd).c_str(), p.eveningStepNum);
  Log().Log(3, "【BindQury】Server返回结果===计步器目标步数 = [%d],步幅 = [%d],体重 = [%d]", server.goalStepNum,
            server.stepwith, server.weight);
  if (!w.m_pComOperation) return 1;

  const GixConfigInfo config = w.ConfigFromService();
  const int outcome = WriteSettings(w, config);
  if (outcome == kDeviceChanged) return 1;
  if (outcome == kLinkLost) {
    Log().Log(1, "@计步器的配置参数同步失败");
    return kRefused;
  }
  if (outcome == kWritten) {
    Log().Log(1, "@计步器的配置参数同步成功");
    block.m_InitInfo.weight = server.weight;
    block.m_InitInfo.stepwith = server.stepwith;
    block.m_InitInfo.goalStepNum = server.goalStepNum;
    // The prescription-switch step writes its copy of the device's settings back whole:
    // it must carry what was just written, not what was read before the upload.
    if (w.m_IsBlueBoothDevice) block.m_DeviceConfig = config;
  }
  return 1;
}
