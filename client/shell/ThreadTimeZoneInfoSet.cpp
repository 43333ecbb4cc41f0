// The clock step after an upload: the service gives the user's time and zone and its
// tolerances; the device's clock is compared with it and set right, a pedometer closing
// its current hour and day records first. The UI thread goes on meanwhile and answers
// the codes sent here (1534 the question, 1531 of the glucose meter) as they come; the
// next step begins at this worker's end, after what it posted. The device record
// sent to the service is the copy taken when the worker started; the window is brought
// forward through the UI thread. Whether a PC in another zone keeps the device's clock is
// the UI thread's answer (WM_TIME_ZONE_OFFER, sent), read from the flag only it writes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "ClientMessages.h"
#include "ClockSyncRules.h"
#include "CtrelmLogger.h"
#include "RecordText.h"
#include "Trelm_NewDlg.h"
#include "WalkingSettings.h"
#include "WorkerThreads.h"

namespace {

constexpr int kNoZone = 16;
constexpr long long kFutureSpan = 86400;    // records further ahead are from the future

// What the service said, taken once for the whole step.
struct ServiceClock {
  std::time_t wall = 0;    // the user's wall clock when the service answered
  long long seconds = 0;   // the answer's "nowdate"
  DWORD answeredAt = 0;    // tick count of the answer
  std::string text;        // "%Y-%m-%d %H:%M:%S"
  std::string message;     // the service's text, asked with code 1534
  // The service's time as the PC's wall clock in the zone it has now: the device's clock
  // is read in the same zone.
  std::time_t Wall() const {
    std::time_t at = wall;
    ReadServiceClock(text, &at);
    return at;
  }
  // The texts the device is set to: the service's time moved on by the program clock, so
  // a zone the PC took since the answer does not move them.
  void NowTexts(char* date, std::size_t dateSize, char* time, std::size_t timeSize) const {
    ServiceClockTexts(seconds, (GetTickCount() - answeredAt) / 1000, date, dateSize, time, timeSize);
  }
};

// The outcome of the tolerance check.
struct ClockDecision {
  bool adjust = false;
  bool notice = false;
};

ClockDecision Decide(CTrelm_NewDlg& w, long long span, const char* spanName, const ServiceClock& service) {
  const CTimeZoneData& zone = w.m_GixAllData.m_TimeZoneData;
  ClockDecision d;
  char line[160];
  switch (ClockBandOf(span, zone.smallsplitMills, zone.splitMills)) {
    case ClockBand::Keep:
      std::snprintf(line, sizeof line, "%s[%%lld] < iSmallsplitMills[%%d] ", spanName);
      Log().Log(3, line, span, zone.smallsplitMills);
      return d;
    case ClockBand::Middle:
      std::snprintf(line, sizeof line, "iSmallsplitMills[%%d] <= %s[%%lld] <= iSplitMills[%%d]", spanName);
      Log().Log(3, line, zone.smallsplitMills, span, zone.splitMills);
      if (RecordText(zone.isAlert) == "on") {
        Log().Log(3, "server 返回时间校准标记为 on --- 弹出时间校准提示框");
        const CString question = CClientUtil::AnsiToCString(service.message.c_str()).Left(1023);
        if (w.SendMessage(WM_MYMSG, UM_ASK_QUESTION, reinterpret_cast<LPARAM>(question.GetString())) != 1) return d;
        d.notice = true;
      } else {
        Log().Log(3, "server 返回时间校准标记为 off --- 不弹出时间校准提示框");
      }
      d.adjust = true;
      return d;
    case ClockBand::Beyond:
      std::snprintf(line, sizeof line, "%s[%%lld] > iSplitMills[%%d]", spanName);
      Log().Log(3, line, span, zone.splitMills);
      d.adjust = d.notice = true;
      return d;
  }
  return d;
}

void NoticeAfterWrite(CTrelm_NewDlg& w, const ClockDecision& d, long long span) {
  if (!TellsClockAdjusted(d.notice, span)) return;
  Log().Log(3, "准备弹出“时间调整成功”弹窗");
  w.PostMessage(WM_MYMSG, UM_CLOCK_CORRECTED, -1);
}

// A device pulled out meanwhile fails the step by its absence: the step ends quietly,
// without the abnormal notice, the link notice or the abnormal report.
bool PulledOut(CTrelm_NewDlg& w) {
  if (!w.AfterUploadDeviceGone()) return false;
  Log().Log(3, "设备已拔出，时间校准结束");
  return true;
}

// The codes that tell of a failing device (1545, 1531), unless it was pulled out.
void PostUnlessPulled(CTrelm_NewDlg& w, UINT code) {
  if (!PulledOut(w)) w.PostMessage(WM_MYMSG, code, -1);
}

void Report(CTrelm_NewDlg& w, const wchar_t* text, const BindQueryUser& user) {
  if (PulledOut(w)) return;
  w.SendAbnormalReport(CClientUtil::AnsiToCString(user.servertime), text, user.userid,
                       CClientUtil::AnsiToCString(user.nickname));
}

void Report(CTrelm_NewDlg& w, const wchar_t* text) {
  if (PulledOut(w)) return;
  const GixBindQueryInfo& user = w.m_GixAllData.m_BindQueryInfo;
  w.SendAbnormalReport(CClientUtil::AnsiToCString(user.servertime), text, user.userid,
                       CClientUtil::AnsiToCString(user.nickname));
}

// --- Glucose meter, scale and blood-pressure monitor ---------------------------------

enum ClockIo { kIoFailed = 0, kIoDone = 1, kIoLinkLost = 2 };

// How one health device's clock is read and written on its route.
struct HealthClock {
  const char* label;           // "体重秤时间" ...
  const wchar_t* reportText;   // the abnormal report of a failed write
  const BindQueryUser* user;
  bool sendLinkLost = false;   // the glucose meter sends 1531, the scale posts it
  std::function<int(char* date, char* time)> read;   // logs its own failure
  std::function<int(const char* date, const char* time)> write;
};

int BothDone(int first, int second) {
  if (first == kIoLinkLost || second == kIoLinkLost) return kIoLinkLost;
  return first == 1 && second == 1 ? kIoDone : kIoFailed;
}

// The adapter orders of the order class, for the scale and the glucose meter behind it.
void AdapterOrders(HealthClock& clock, CZolviHealthPulicOrder* orders, int port) {
  clock.read = [orders, port](char* date, char* time) {
    const int state = BothDone(orders->HPBlueGetDate(port, date), orders->HPBlueGetTime(port, time));
    if (state == kIoLinkLost) Log().Log(3, "WeightReadDate Or WeightReadTime UnLink!");
    if (state == kIoFailed) Log().Log(3, "WeightReadDate Or WeightReadTime Failed");
    return state;
  };
  clock.write = [orders, port](const char* date, const char* time) {
    return BothDone(orders->HPBlueSetDate(port, date), orders->HPBlueSetTime(port, time));
  };
}

// The clock orders of the device the road read, by its route; called and run with the
// conversation with the devices held.
bool MakeHealthClock(CTrelm_NewDlg& w, HealthClock& clock) {
  const RoadBinding& road = w.m_afterUpload;
  const int port = road.port;
  switch (w.m_iDeviceType) {
    case 6: {
      IWeightComOperation* scale = w.m_pWeightComOperation.Object();
      if (!scale) return false;
      clock = {"体重秤时间", L"Set Weight InitData Failed", &w.m_WeightAllData.m_BindInfo[0], false, {}, {}};
      if (road.adapter) {
        AdapterOrders(clock, scale, port);
        return true;
      }
      const HidDevicePath path = road.hid;
      clock.read = [scale, path](char* date, char* time) {
        if (!scale->HPUsbGetDate(path, date)) {
          Log().Log(3, "WeightHidGetUserDate Failed");
          return kIoFailed;
        }
        if (!scale->HPUsbGetTime(path, time)) {
          Log().Log(3, "WeightHidGetTime Failed");
          return kIoFailed;
        }
        return kIoDone;
      };
      clock.write = [scale, path](const char* date, const char* time) {
        return scale->HPUsbSetDate(path, date) && scale->HPUsbSetTime(path, time) ? kIoDone : kIoFailed;
      };
      return true;
    }
    case 5: {
      IGloComOperation* meter = w.m_pGloComOperation.Object();
      if (!meter) return false;
      clock = {"血糖仪时间", L"Set GLUS InitData Failed", &w.m_GloAllData.m_BindInfo, true, {}, {}};
      if (w.m_iGloLinkMode == 2) {
        AdapterOrders(clock, meter, port);
      } else if (w.m_iGloLinkMode == 1) {
        const HidDevicePath path = road.hid;
        clock.read = [meter, path](char* date, char* time) {
          if (meter->HPUsbGetTimeNew2(path, date, time)) return kIoDone;
          Log().Log(3, "HPUsbGetTimeNew2 Failed");
          return kIoFailed;
        };
        clock.write = [meter, path](const char* date, const char* time) {
          char d[64], t[64];
          std::snprintf(d, sizeof d, "%s", date);
          std::snprintf(t, sizeof t, "%s", time);
          return meter->HPUsbSetTimeNew2(path, d, t) ? kIoDone : kIoFailed;
        };
      } else {
        clock.read = [meter, port](char* date, char* time) {
          int p = port;
          if (meter->GetDateTime(&p, date, time)) return kIoDone;
          Log().Log(3, "GetDateTime Failed");
          return kIoFailed;
        };
        clock.write = [meter, port](const char* date, const char* time) {
          int p = port;
          char d[64], t[64];
          std::snprintf(d, sizeof d, "%s", date);
          std::snprintf(t, sizeof t, "%s", time);
          return meter->SetDateTime(&p, d, t) ? kIoDone : kIoFailed;
        };
      }
      return true;
    }
    case 3:
    case 4: {
      IBloodComOperation* monitor = w.m_pBloodComOperation.Object();
      if (!monitor) return false;
      clock = {"血压计时间", L"Set BLOOD InitData Failed", &w.m_BloodAllData.m_BindInfo[0], false, {}, {}};
      clock.read = [monitor, port](char* date, char* time) {
        int p = port;
        if (monitor->GetDateTime(&p, date, time)) return kIoDone;
        Log().Log(3, "GetDateTime Failed");
        return kIoFailed;
      };
      clock.write = [monitor, port](const char* date, const char* time) {
        int p = port;
        char d[64], t[64];
        std::snprintf(d, sizeof d, "%s", date);
        std::snprintf(t, sizeof t, "%s", time);
        return monitor->SetMachineTime(&p, d, t) ? kIoDone : kIoFailed;
      };
      return true;
    }
    default:
      return false;
  }
}

void LinkLost(CTrelm_NewDlg& w, bool send) {
  if (PulledOut(w)) return;
  if (send)
    w.SendMessage(WM_MYMSG, UM_ONBTNOFFBLUETOOTH, -1);
  else
    w.PostMessage(WM_MYMSG, UM_ONBTNOFFBLUETOOTH, -1);
}

void HealthDeviceClock(CTrelm_NewDlg& w, const ServiceClock& service) {
  HealthClock clock;
  char date[64] = {}, time[64] = {};
  int read = kIoFailed;
  {
    const plat::dev::Conversation::Hold talk(w.m_deviceConversation);
    if (!MakeHealthClock(w, clock)) return;
    read = clock.read(date, time);
  }
  if (read == kIoLinkLost) LinkLost(w, clock.sendLinkLost);
  if (read != kIoDone) return;
  char line[128];
  std::snprintf(line, sizeof line, "%s<VS>用户对应时区的标准时间【%%s<VS>%%s】", clock.label);
  const std::string deviceText = std::string(date) + " " + time;
  Log().Log(3, line, deviceText.c_str(), service.text.c_str());
  std::time_t deviceWall = 0;
  if (!ReadWallClock(date, time, &deviceWall)) {
    // A clock the device cannot state is a clock to set.
    Log().Log(3, "设备时间无法识别【%s】", deviceText.c_str());
    deviceWall = 0;
  }
  const long long span = std::llabs(static_cast<long long>(deviceWall) - static_cast<long long>(service.Wall()));
  const ClockDecision decision = Decide(w, span, "iSpanSerAndDevice", service);
  if (!decision.adjust) return;
  char newDate[64], newTime[64];
  service.NowTexts(newDate, sizeof newDate, newTime, sizeof newTime);
  if (!w.MayWriteAfterUpload()) return;
  int written = kIoFailed;
  {
    // The date and the time, one group.
    const plat::dev::Conversation::Hold talk(w.m_deviceConversation);
    const plat::dev::OrderGroup whole;
    written = clock.write(newDate, newTime);
  }
  if (written == kIoLinkLost) {
    Log().Log(3, "WeightSetDate Or WeightSetTime UnLink");
    PostUnlessPulled(w, UM_ONBTNOFFBLUETOOTH);
    return;
  }
  if (written != kIoDone) {
    Log().Log(3, "SetMachineTime Failed——begin");
    Report(w, clock.reportText, *clock.user);
    Log().Log(3, "SetMachineTime Failed——end");
    return;
  }
  Log().Log(3, "SetMachineTime Success");
  NoticeAfterWrite(w, decision, span);
}

// --- Pedometers ------------------------------------------------------------------------

bool HasOldFirmware(const MachineInfo& info) {
  const std::string firmware = RecordText(info.firmwareVersion);
  for (const char* code : {"0bd202", "0bd402", "0bd302"})
    if (firmware.find(code) != std::string::npos) return true;
  return false;
}

void LogResult(bool ok, const char* success, const char* failure) { Log().Log(3, ok ? success : failure); }

// Makes the pedometer close its current hour (change 1) and day (change 2) records
// before its clock moves, each order only while it is the road's pedometer (a step that
// finds another ends the clock step). False when the route keeps no records to close:
// then no notice.
bool ClosePedometerRecords(CTrelm_NewDlg& w, int change, const CommHosuInitInfo& local) {
  IComOperation* device = w.m_pComOperation.Object();
  const GIXTYPE type = w.m_GixAllData.m_iGixType;
  const RoadBinding& road = w.m_afterUpload;
  const int port = road.port;
  if (!device || change < 1) return true;
  // One order, logged by its outcome.
  auto save = [&w](const std::function<bool()>& order, const char* success, const char* failure) {
    if (w.MayWriteAfterUpload()) LogResult(order(), success, failure);
  };
  constexpr const char* kHourSaved = "@SaveHourData【时间校准保存了当前的小时包】";
  constexpr const char* kHourFailed = "@SaveHourData Failed【时间校准】";
  constexpr const char* kDaySaved = "@SaveDataData【时间校准保存了当前的小时包】";
  constexpr const char* kDayFailed = "@SaveDataData Failed【时间校准】";
  constexpr const char* kPresSaved = "@SavePresData【时间校准保存了当前的小时包】";
  constexpr const char* kPresFailed = "@SavePresData Failed【时间校准】";
  if (road.adapter) {
    const int link = road.link;
    if ((type == GIX_RX868 && FirmwareNumber(w.m_MachineInfo) > 3) || type == GIX_RX862 || type == GIX_RX862B) {
      save([&] { return device->SaveHourDataBlue(port, link) == 1; }, kHourSaved, kHourFailed);
    } else if (type == GIX_RX988) {
      save([&] { return device->SaveHourData988(port, link) == 1; }, kHourSaved, kHourFailed);
      if (change >= 2) save([&] { return device->SaveDayData988(port, link) == 1; }, kDaySaved, kDayFailed);
    } else if (type == GIX_RX442) {
      save([&] { return device->SaveHourData(port); }, kHourSaved, kHourFailed);
      if (change >= 2) {
        save([&] { return device->SaveDayData(port); }, kDaySaved, kDayFailed);
        save([&] { return device->SaveHourData(port); }, kPresSaved, kPresFailed);
      }
    } else {
      return false;
    }
    return true;
  }
  if (road.Hid()) {
    const HidDevicePath path = road.hid;
    save([&] { return device->GixHidUsbSaveHour(path); }, kHourSaved, kHourFailed);
    if (change >= 2) {
      save([&] { return device->GixHidUsbSaveDay(path); }, kDaySaved, kDayFailed);
      save([&] { return device->GixHidUsbSavePres(path); }, kPresSaved, kPresFailed);
    }
    return true;
  }
  auto saveBoth = [&](const char* success, const char* failure) {
    if (!w.MayWriteAfterUpload()) return;
    if (change == 1) {
      device->SaveHourData(port);
      return;
    }
    const bool hour = device->SaveHourData(port);
    LogResult(hour && w.MayWriteAfterUpload() && device->SaveDayData(port), success, failure);
  };
  if (type >= GIX_RX968 && type <= GIX_RX452) {
    saveBoth("@SaveHourData 和 @SaveDayData【时间校准保存了当前的天包和小时包】",
             "同时保存天包和小时包@SaveHourData Failed【时间校准】");
  } else if (type >= GIX_RX468 && type <= GIX_RX488) {
    if (!HasOldFirmware(w.m_MachineInfo)) {
      if (w.MayWriteAfterUpload() && w.AccordingNumSetGix(change, port, local) == 1)
        Log().Log(3, change == 1 ? "@AccordingNumSetGix保存了当前的小时包" : "@AccordingNumSetGix保存了当前的小时包And天包");
    } else {
      saveBoth("@SaveHourData 和 @SaveDayData【时间校准保存了当前的小时包和天包】",
               "同时生成小时包和天包@SaveHourData Failed【时间校准】");
    }
  }
  return true;
}

// Whether an hour record newer than the service's last one lies more than a day ahead.
bool HasFutureRecords(const CTrelm_NewDlg& w, std::time_t serviceWall) {
  const GixAllData& block = w.m_GixAllData;
  const int count = std::min<int>(block.m_iUploadedHourCount, kPedometerReadCapacity);
  bool future = false;
  for (int i = count - 1; i >= 0; --i) {
    const CommhosuInfo& hour = block.m_HourData[i];
    if (hour.paceBlocks[0].packetNumber == block.m_BindQueryInfo.lasthourid) break;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (std::sscanf(hour.walkdate, "%4d%2d%2d", &y, &mo, &d) != 3 ||
        std::sscanf(hour.timeOfDay, "%d:%d:%d", &h, &mi, &s) != 3)
      continue;
    char date[32], time[32];
    std::snprintf(date, sizeof date, "%d/%d/%d", y, mo, d);
    std::snprintf(time, sizeof time, "%d:%d:%d", h, mi, s);
    std::time_t at = 0;
    if (ReadWallClock(date, time, &at) && at - serviceWall > kFutureSpan) future = true;
  }
  return future;
}

// Reads the pedometer's settings and clock, with the conversation held; false (the code
// posted) when they don't come.
bool ReadPedometerClock(CTrelm_NewDlg& w, CommHosuInitInfo& local) {
  IComOperation* device = w.m_pComOperation.Object();
  GixAllData& block = w.m_GixAllData;
  const RoadBinding& road = w.m_afterUpload;
  const int port = road.port;
  if (road.adapter) {
    const int adapter = road.port;
    if (block.m_iGixType != GIX_RX442) {
      const int config = device->GetConfigPara(adapter, w.m_MachineInfo, &block.m_DeviceConfig, road.link);
      if (config == 0) {
        Log().Log(3, "GetConfigPara Failed");
        PostUnlessPulled(w, UM_SETTINGS_UNREADABLE);
        return false;
      }
      if (config == -1) {
        PostUnlessPulled(w, UM_ONBTNOFFBLUETOOTH);
        return false;
      }
      const GixConfigInfo& c = block.m_DeviceConfig;
      if (c.weight <= 0 || c.goalStepNum <= 0 || c.stepwith <= 0) {
        Log().Log(3, "GetDataAndTime Failed");
        PostUnlessPulled(w, UM_SETTINGS_UNREADABLE);
        return false;
      }
      Sleep(100);
    }
    const int clock = device->GetDataAndTime(adapter, local.initDate, local.initTime, road.link);
    if (clock == 0) {
      Log().Log(3, "GetDataAndTime Failed");
      return false;
    }
    if (clock == -1) {
      PostUnlessPulled(w, UM_ONBTNOFFBLUETOOTH);
      return false;
    }
    local.weight = block.m_DeviceConfig.weight;
    local.stepwith = block.m_DeviceConfig.stepwith;
    local.goalStepNum = block.m_DeviceConfig.goalStepNum;
    return true;
  }
  bool read = false;
  if (road.Hid()) {
    local = block.m_InitInfo;
    read = device->GixHidUsbGetDateTime(road.hid, local.initDate, local.initTime);
  } else {
    read = device->GetInitData(port, &local);
  }
  if (!read) {
    Log().Log(3, "GetInitData Failed bIsGetInit = %d  nport = %d", 0, port);
    PostUnlessPulled(w, UM_SETTINGS_UNREADABLE);
    return false;
  }
  if (local.weight <= 0 || local.stepwith <= 0 || local.goalStepNum <= 0) {
    Log().Log(3, "从计步器获取出的体重、步幅、目标步数范围不正确");
    PostUnlessPulled(w, UM_SETTINGS_UNREADABLE);
    return false;
  }
  return true;
}

// The settings written with a pedometer's clock behind the adapter: the service's when
// this road took them, else the pedometer's own as just read. A walking-settings answer
// that was refused leaves nothing but zeros in the service's record, which must never
// reach the device.
GixConfigInfo ConfigWithTheClock(const CTrelm_NewDlg& w) {
  const GixAllData& block = w.m_GixAllData;
  if (zolvi::WalkingSettingsWhole(block.m_BindQueryInfo, block.m_Day3Night4)) return w.ConfigFromService();
  Log().Log(3, "未取得服务器的步行设置，计步器保留自身的设置");
  return block.m_DeviceConfig;
}

// Writes the new clock into the road's pedometer, while it is that one, with the
// conversation held; false when the device refused it, or (link lost, code posted;
// another device or none there) when the step ends here, which `ended` tells. The
// abnormal reports of refused writes are left in `reports`, to go once the device is free.
bool WritePedometerClock(CTrelm_NewDlg& w, CommHosuInitInfo& local, int change, bool* ended,
                         std::vector<const wchar_t*>& reports) {
  IComOperation* device = w.m_pComOperation.Object();
  const RoadBinding& road = w.m_afterUpload;
  const int port = road.port;
  auto changed = [&] {
    if (w.MayWriteAfterUpload()) return false;
    *ended = true;
    return true;
  };
  if (road.adapter) {
    const int adapter = road.port;
    const int link = road.link;
    if (changed()) return false;
    const int config = device->SetConfigPara(adapter, w.m_MachineInfo, ConfigWithTheClock(w), link);
    if (config == -1) {
      PostUnlessPulled(w, UM_ONBTNOFFBLUETOOTH);
      *ended = true;
      return false;
    }
    if (config == 0) {
      reports.push_back(L"SetConfigPara of TimeZoneInfoSetting Failed");
      Log().Log(3, "SetConfigPara Failed");
    }
    if (changed()) return false;
    const int clock = device->SetDataAndTime(adapter, local.initDate, local.initTime, link);
    if (clock == -1) {
      PostUnlessPulled(w, UM_ONBTNOFFBLUETOOTH);
      *ended = true;
      return false;
    }
    if (clock == 0) {
      reports.push_back(L"Set BLUE-GIX InitData Failed");
      Log().Log(3, "SetDataAndTime Failed");
      return false;
    }
    if (clock == 1 && CTrelm_NewDlg::IsNewGenerationPedometer(w.m_MachineInfo)) {
      if (change == 2 && changed()) return true;
      if (change == 2)
        Log().Log(3, device->ClearDataBlue(adapter, link) == 1 ? "跨越2：00，清零成功！" : "跨越2：00，清零失败！");
      else
        Log().Log(3, "没有跨越2：00，不清零！");
    }
    return true;
  }
  if (changed()) return false;
  const bool written = road.Hid()
                           ? device->GixHidUsbSetDateTime(road.hid, local.initDate, local.initTime)
                           : device->SetInitData(port, local);
  if (!written) {
    Log().Log(3, "SetInitData Failed");
    reports.push_back(L"Set GIX InitData Failed");
  }
  return written;
}

void PedometerClock(CTrelm_NewDlg& w, const ServiceClock& service) {
  if (!w.m_pComOperation) return;
  GixAllData& block = w.m_GixAllData;
  CommHosuInitInfo local{};
  {
    const plat::dev::Conversation::Hold talk(w.m_deviceConversation);
    if (!ReadPedometerClock(w, local)) return;
  }
  const bool future = HasFutureRecords(w, service.Wall());

  const std::string deviceText = RecordText(local.initDate) + " " + RecordText(local.initTime);
  Log().Log(3, "计步器时间<VS>用户对应时区的标准时间【%s<VS>%s】", deviceText.c_str(), service.text.c_str());
  std::time_t deviceWall = 0;
  if (!ReadWallClock(local.initDate, local.initTime, &deviceWall)) {
    Log().Log(3, "计步器时间无法识别【%s】", deviceText.c_str());
    deviceWall = 0;
  }
  const long long span = std::llabs(static_cast<long long>(deviceWall) - static_cast<long long>(service.Wall()));
  const int change = deviceWall ? ClassifyClockChange(deviceWall, service.Wall()) : 2;

  bool written = false;
  ClockDecision decision = Decide(w, span, "iSpanSerAndGix", service);
  if (decision.adjust) {
    bool ended = false;
    std::vector<const wchar_t*> reports;
    {
      // The records closed, then the clock (with the settings behind the adapter): one group.
      const plat::dev::Conversation::Hold talk(w.m_deviceConversation);
      const plat::dev::OrderGroup whole;
      if (!ClosePedometerRecords(w, change, local)) decision.notice = false;
      if (w.AfterUploadDeviceGone()) return;
      service.NowTexts(local.initDate, sizeof local.initDate, local.initTime, sizeof local.initTime);
      local.weight = block.m_InitInfo.weight;
      local.stepwith = block.m_InitInfo.stepwith;
      local.goalStepNum = block.m_InitInfo.goalStepNum;
      written = WritePedometerClock(w, local, change, &ended, reports);
    }
    for (const wchar_t* report : reports) Report(w, report);
    if (ended || (!written && PulledOut(w))) return;
    if (written) {
      NoticeAfterWrite(w, decision, span);
      block.m_InitInfo = local;
      Log().Log(3, "时间调整成功");
    } else if (decision.notice) {
      Log().Log(3, "时间调整失败");
    }
  }
  if (future) {
    Log().Log(3, "存在未来时间——begin");
    w.PostMessage(WM_MYMSG, UM_FUTURE_RECORDS, -1);
    Log().Log(3, "存在未来时间——end");
  }
}

}  // namespace

void CTrelm_NewDlg::TimeZoneInfoSetting() {
  Log().Log(3, "时间或时区校准@TimeZoneInfoSetting()");
  GixAllData& block = m_GixAllData;
  block.m_TimeZoneData = CTimeZoneData{};
  char message[128] = {};
  // An answer without a result code must not count as the service's time.
  int code = -1;
  if (!m_ZolviControl.GetTimeZone(StartRecords().machine, kNoZone, block.m_szTimeZoneText, block.m_TimeZoneData,
                                  message, code))
    return;
  ServiceClock service;
  service.answeredAt = GetTickCount();
  service.message = message;
  switch (ReadTimeAnswer(code, block.m_TimeZoneData.nowdate, &service.seconds, &service.text, &service.wall)) {
    case TimeAnswer::Refused:
      Log().Log(3, "@GetTimeZone resultCode = %d", code);
      // A refused answer's time is not kept: the time page falls back on this record.
      block.m_TimeZoneData.nowdate[0] = '\0';
      return;
    case TimeAnswer::NoTime:
      Log().Log(3, "@GetTimeZone 当前时间无法识别【%s】", RecordText(block.m_TimeZoneData.nowdate).c_str());
      return;
    case TimeAnswer::Usable:
      break;
  }
  m_iTimeZone = PcTimeZoneHours();
  Log().Log(3, "@GetTimeZone获取的当前电脑时区为【%d】", m_iTimeZone);
  Log().Log(3, "@GetTimeZone获取的当前时区为【%d】，用户时区对应的当前时间为【%s】", block.m_TimeZoneData.timezone,
            service.text.c_str());

  if (OffersTimeZoneSettings(m_iTimeZone, block.m_TimeZoneData.timezone, RecordText(m_MachineInfo.deviceKind).c_str())) {
    Log().Log(1, "时区改动，弹出TimeZone设置窗口！");
    // A window gone answers 0 too: the step ends.
    if (SendMessage(WM_TIME_ZONE_OFFER) != 1) return;
    Sleep(100);
  }
  Log().Log(3, "时区未改动，进行时间的校准！");
  switch (m_iDeviceType) {
    case 1:
    case 2:
      PedometerClock(*this, service);
      break;
    case 3:
    case 4:
    case 5:
    case 6:
      HealthDeviceClock(*this, service);
      break;
    default:
      break;
  }
}

LRESULT CTrelm_NewDlg::OnTimeZoneOffer(WPARAM, LPARAM) {
  // Read before the offer below is handled, which sets the flag as its window opens.
  const bool setClock = !m_bTimeZoneSame;
  if (m_ZolviControl.m_eState == CTRL_READY) {
    BringClientForward();
    PostMessage(WM_MYMSG, UM_OPEN_TIME_SETTINGS, 0);
  }
  return setClock ? 1 : 0;
}

DWORD ThreadTimeZoneInfoSet(LPVOID window) {
  static_cast<CTrelm_NewDlg*>(window)->TimeZoneInfoSetting();
  return 0;
}
