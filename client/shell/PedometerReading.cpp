// Reading a pedometer's day, hour and prescription records on the upload thread: one
// dispatcher per route, one day reader and one hour reader whose device calls depend on
// the route, the Bluetooth models' block reader and the prescription reader. They fill
// the pedometer block; the progress thread reads only m_bEarlyProgress meanwhile.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ClientMessages.h"
#include "CtrelmLogger.h"
#include "PauseWhile.h"
#include "TrelmApp.h"
#include "RecordText.h"
#include "Trelm_NewDlg.h"
#include "platform/win/Clock.h"

namespace {

// Failed reads allowed on the serial and adapter routes; the HID route sets its own count of one.
constexpr int kReadAttempts = 3;
// Between the adapter read's tries after an answer that is neither done, failed nor the
// link lost: such answers are not counted, so only this pace keeps them from a spin.
constexpr DWORD kOtherAnswerPause = 100;
// The same values serve as the kind sent to the device, as CheckDataTime's dayFlag and as the type
// given to SortArrayByType, so they have to change together.
constexpr int kDays = 1, kHours = 0;

// The firmware code the serial models' reads compare: the part after the last "/".
std::string FirmwareCode(const MachineInfo& info) {
  // "A/B/C" gives "C"; a text without a slash is returned whole, and one that ends in a slash
  // gives an empty code.
  const std::string text = RecordText(info.firmwareVersion);
  const size_t slash = text.rfind('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

// Runs over the full capacity, not the count last read, so the array passed in must hold
// kPedometerReadCapacity records.
void ResetRecords(CommhosuInfo* records) {
  for (int i = 0; i < kPedometerReadCapacity; ++i) ResetHosuRecord(records[i]);
}

// The device calls of one route.
struct StepRoute {
  // Where the device stands (current day and hour packets, third address).
  std::function<void(int*, int*, int*)> where;
  // One read of records of a kind from a start packet.
  std::function<bool(CommhosuInfo*, int*, int, int*)> read;
  // The most calls ReadSteps makes for one read before it logs the failure text and gives up.
  int attempts;
  const char* dayFailure;
  const char* hourFailure;
};

// Chooses among HID, adapter and serial calls. An RX442 that is not on HID takes the serial calls
// at the end, even when index is 0 or more. The functions returned hold references to the window
// and pointers into its block, so a route must not outlive the window; in return they see the
// block's upload and server times as they stand at each call.
StepRoute RouteOf(CTrelm_NewDlg& w, int port, int index, bool rx442) {
  // Each order through the conversation with the devices.
  auto& op = w.m_pComOperation;
  GixAllData& block = w.m_GixAllData;
  const char* last = block.m_BindQueryInfo.lastuploadTime;
  const char* now = block.m_BindQueryInfo.servertime;
  if (rx442 && w.m_bIsZolviHidDevice) {
    return {[&w, &op](int* day, int* hour, int* third) { op->GixHidUsbGetPacketCount(w.m_HidDevicePath, day, hour, third); },
            [&w, &op, last, now](CommhosuInfo* records, int* count, int kind, int* start) {
              return op->GixHidUsbGetStepData(w.m_HidDevicePath, records, count, kind, start, last, "00:00:00", now) != 0;
            },
            1, "Hid Gix Get Day Data Fail .", "Hid Gix Get Day Data Fail ."};
  }
  if (index >= 0 && !rx442) {  // the RX988 behind the adapter
    // The third address is not set on this route and stays at the -1 DayReader gave it.
    return {[&op, port](int* day, int* hour, int*) { op->GetDayHourPackageBlue(port, *day, *hour); },
            [&op, port, index, &block, last, now](CommhosuInfo* records, int* count, int kind, int* start) {
              int results = 0;
              // A day read delivers its result count to the block. An hour read gets a throwaway
              // counter, so it does not overwrite the count that DayReader may have merged by
              // then.
              int* resultCount = kind == kDays ? &block.m_iNumPres : &results;
              return op->GetData988(port, index, records, count, block.m_PresData, resultCount, kind, start, last,
                                    "00:00:00", now, 0) != 0;
            },
            kReadAttempts, "Get Day Data Fail .", "Get Hour Data Fail ."};
  }
  // The code is copied into the read function below, which keeps its text alive for as long as the
  // route exists.
  const std::string code = FirmwareCode(w.m_MachineInfo);
  return {[&w, &op, port](int* day, int* hour, int* third) {
            // A failure is logged and nothing more: packets left at -1 are later worked out from
            // the record dates by HourReader.
            if (!op->GetCurrentDayAndHourAddress(port, day, hour, third))
              Log().Log(3, "当前计步器软件版本为【%s】不支持@GetCurrentDayAndHourAddress()功能!",
                        RecordText(w.m_MachineInfo.firmwareVersion).c_str());
          },
          [&op, port, last, now, code](CommhosuInfo* records, int* count, int kind, int* start) {
            return op->GetData(port, records, count, kind, start, last, "00:00:00", now, code.c_str());
          },
          kReadAttempts, "Get Day Data Fail .", "Get Hour Data Fail ."};
}

// Reads records of a kind from `start`; a failed call is repeated up to the route's
// number of attempts.
bool ReadSteps(const StepRoute& route, CommhosuInfo* records, int* count, int kind, int start) {
  for (int attempt = 0; attempt < route.attempts; ++attempt) {
    *count = 0;
    // The device call gets a pointer to the start packet, so each attempt works on a fresh copy
    // and begins at the same place.
    int from = start;
    if (route.read(records, count, kind, &from)) return true;
  }
  Log().Log(3, kind == kDays ? route.dayFailure : route.hourFailure);
  return false;
}

// The records checked against the service's last upload: read well, the 90 % to 98 %
// steps; else false.
void HoursAccepted(CTrelm_NewDlg& w) {
  // Five steps are shown, 90, 92, 94, 96 and 98, with a wait on the cadence after each.
  plat::Cadence pace(100);
  for (int percent = 90; percent <= 98; percent += 2) {
    w.ShowProgressPercent(percent);
    pace.Next();
  }
}

// Returns 0 when a read failed, else 1 with the day records trimmed and sorted in the block. It
// has to run before HourReader, which takes its start packet, day count and day records from here.
// After a full read *newDay is -1, which the caller can see.
int DayReader(CTrelm_NewDlg& w, const StepRoute& route, int* dayPacket, int* hourPacket, int* third, int* newDay,
              int* newHour, int* dayCount, bool withResults) {
  GixAllData& block = w.m_GixAllData;
  GixBindQueryInfo& bind = block.m_BindQueryInfo;
  *dayPacket = *hourPacket = *third = -1;
  // The three packets are set to -1 beforehand because a route may leave some unset; CheckDataTime
  // and HourReader both take -1 as unknown.
  route.where(dayPacket, hourPacket, third);
  // Turns the service's last ids into the packets to start from. newDay is used just below;
  // newHour goes back to the caller for the hour read.
  w.m_ZolviControl.FreshLastID(w.m_MachineInfo, bind.lastdayid, bind.lasthourid, *newDay, *newHour);
  Log().Log(3, "FreshLastID() iNewDay=[%d]  iNewHour=[%d]", *newDay, *newHour);
  if (!ReadSteps(route, block.m_DayData, dayCount, kDays, *newDay)) return 0;
  Log().Log(3, "获取天数据条数 iDaydataLen = 【%d条】 ", *dayCount);
  auto readAll = [&]() {
    // Besides starting over from -1, this marks the read as full: the trimming further down is
    // skipped while lastdayid is negative, so the older days survive.
    bind.lastdayid = -1;
    ResetRecords(block.m_DayData);
    *newDay = -1;
    return ReadSteps(route, block.m_DayData, dayCount, kDays, *newDay);
  };
  // Nothing from the start packet leads to a full read. Its outcome is taken as it is, without
  // another check, even if it is empty again.
  if (*dayCount == 0) {
    Log().Log(3, "因为 iDaydataLen = 0 ，所以直接进行数据的全读！");
    if (!readAll()) return 0;
  } else if (std::string(bind.lastuploadTime, strnlen(bind.lastuploadTime, 8)) <=
                 std::string(bind.servertime, strnlen(bind.servertime, 8)) &&
             !CTrelm_NewDlg::CheckDataTime(bind.lastuploadTime, bind.servertime, kDays, dayPacket, block.m_DayData,
                                           *dayCount, nullptr, 0)) {
    // Reached when the last upload's day is not after the server's and the records do not bear
    // both days out. The first eight characters compare as text, which is date order for year,
    // month, day: "20240307" comes before "20240309". If the upload's day is the later one, the
    // records are kept unchecked.
    Log().Log(3, "天数据异常处理开始");
    if (!readAll()) return 0;
    Log().Log(3, "天数据异常处理结束");
    Log().Log(3, "获取天数据条数 【iDaydataLen条】 = %d", *dayCount);
  }
  // withResults is set for the adapter route, whose day read also fills m_PresData and m_iNumPres.
  if (withResults && (bind.clientrecipeStatus != 0 || block.m_iDevicePresSwitch != 0)) {
    w.PrintPresDataLog(block.m_iNumPres, block.m_PresData);
    const int before = block.m_iNumPres;
    block.m_iNumPres = CTrelm_NewDlg::MergePrescriptionResults(block.m_iNumPres, block.m_PresData);
    // A smaller count means days were merged, so the list is printed again as it now stands.
    if (block.m_iNumPres != before) {
      Log().Log(3, "处方重复结果已经合并，并重新打印处方数据。");
      w.PrintPresDataLog(block.m_iNumPres, block.m_PresData);
    }
  }
  // Only an incremental read is trimmed; after a full read lastdayid is -1 and every day read
  // stays.
  if (bind.lastdayid >= 0) {
    w.m_ZolviControl.RemoveDayDataByLastUptime(block.m_DayData, *dayCount, bind.lastuploadTime, bind.lastdayid);
    Log().Log(3, "RemoveDayDataByLastUptime()去除小于上次上传时间的前一天的时间的数据");
  }
  w.m_ZolviControl.SortArrayByType(block.m_DayData, *dayCount, kDays);
  return 1;
}

// The packet of an hour record.
int HourPacketOf(const CommhosuInfo& hour) { return hour.paceBlocks[0].packetNumber; }

// Reads the hours from newHour, or all of them if that brings nothing or CheckDataTime refuses it,
// then fills in packets the device did not report. The day records and dayCount must already be
// those of DayReader.
int HourReader(CTrelm_NewDlg& w, const StepRoute& route, int newHour, int dayCount, int* dayPacket, int* hourPacket,
               int* hourCount) {
  GixAllData& block = w.m_GixAllData;
  GixBindQueryInfo& bind = block.m_BindQueryInfo;
  // Tells the progress thread which stage this is: 1 during the incremental read, 0 while a
  // refused read is repeated in full, then 1 again.
  w.m_bEarlyProgress = 1;
  if (!ReadSteps(route, block.m_HourData, hourCount, kHours, newHour)) return 0;
  Log().Log(3, "获取小时数据条数 iHourdataLen = 【%d条】 ", *hourCount);
  if (*hourCount == 0) {
    Log().Log(3, "因为 iHourdataLen = 0 ，所以直接进行数据的全读！");
    if (!ReadSteps(route, block.m_HourData, hourCount, kHours, -1)) return 0;
  } else if (CTrelm_NewDlg::CheckDataTime(bind.lastuploadTime, bind.servertime, kHours, hourPacket, block.m_HourData,
                                          *hourCount, nullptr, 0)) {
    HoursAccepted(w);
  } else {
    Log().Log(3, "小时数据异常处理开始");
    w.m_bEarlyProgress = 0;
    bind.lasthourid = -1;
    ResetRecords(block.m_HourData);
    // lasthourid was set to -1 just above, so this reads from the beginning.
    if (!ReadSteps(route, block.m_HourData, hourCount, kHours, bind.lasthourid)) return 0;
    Log().Log(3, "获取小时数据条数 iHourdataLen = 【%d条】", *hourCount);
    Log().Log(3, "小时数据异常处理结束");
  }
  w.m_bEarlyProgress = 1;
  w.m_ZolviControl.SortArrayByType(block.m_HourData, *hourCount, kHours);

  // One unknown packet is enough to look up both, so a number the device did report is replaced
  // too if a record matches.
  if (*dayPacket == -1 || *hourPacket == -1) {
    // The packets of the device day its clock was set in.
    const std::string moment = RecordText(block.m_InitInfo.initDate) + " " + RecordText(block.m_InitInfo.initTime);
    std::string key;
    try {
      // When no key can be made from the clock text, the key stays empty, both loops are skipped
      // and the packets keep their values.
      key = CClientUtil::PedometerDayKey(moment.c_str()).GetString();
    } catch (const std::exception&) {
      key.clear();
    }
    // There is no break here, so the last matching day in the array decides.
    for (int i = 0; i < dayCount && !key.empty(); ++i)
      if (RecordText(block.m_DayData[i].walkdate) == key) *dayPacket = block.m_DayData[i].packetNumber;
    for (int i = 0; i < *hourCount && !key.empty(); ++i) {
      if (RecordText(block.m_HourData[i].walkdate) == key) {
        *hourPacket = HourPacketOf(block.m_HourData[i]);
        // The first match decides for hours: with packets 40, 41 and 42 on the key's date in that
        // array order, *hourPacket becomes 40.
        break;
      }
    }
    Log().Log(3, "计算后得到的下次读取开始的天包号==【%d】", *dayPacket);
    Log().Log(3, "计算后得到的下次读取开始的小时包号==【%d】", *hourPacket);
  }
  return 1;
}

// Exactly 1 in either switch. ReadPedometerData asks this before it reads an RX442's
// prescriptions, over Bluetooth or HID.
bool PrescriptionSwitchOn(const CTrelm_NewDlg& w) {
  return w.m_GixAllData.m_BindQueryInfo.clientrecipeStatus == 1 || w.m_GixAllData.m_iDevicePresSwitch == 1;
}

// Looser than PrescriptionSwitchOn: a switch at 2 counts here but not there. It governs the serial
// prescription read and the merging in ReadPrescriptionResults.
bool PrescriptionSwitchSet(const CTrelm_NewDlg& w) {
  return w.m_GixAllData.m_BindQueryInfo.clientrecipeStatus != 0 || w.m_GixAllData.m_iDevicePresSwitch != 0;
}

// Reports to the window and returns 0, so a caller can leave with one return statement. A null log
// suits failures whose reader has already written its own line.
int Failed(CTrelm_NewDlg& w, const char* log, WPARAM code = UM_DATA_GET_FAILED, LPARAM lp = 0) {
  if (log) Log().Log(3, log);
  w.ReportFromWorker(code, lp);
  return 0;
}

}  // namespace

// An index of -1 means the serial route; 0 or more means the adapter, whose day read also brings
// prescription results to merge.
int CTrelm_NewDlg::ReadPedometerDayData(int port, int* dayPacket, int* hourPacket, int* third, int* newDay,
                                        int* newHour, int* dayCount, int index) {
  return DayReader(*this, RouteOf(*this, port, index, false), dayPacket, hourPacket, third, newDay, newHour, dayCount,
                   index >= 0);
}

int CTrelm_NewDlg::ReadPedometerHourData(int port, int newHour, int dayCount, int* dayPacket, int* hourPacket,
                                         int* hourCount, int index) {
  // The route is built anew and keeps nothing from the day read; what carries over comes through
  // the arguments and the block.
  return HourReader(*this, RouteOf(*this, port, index, false), newHour, dayCount, dayPacket, hourPacket, hourCount);
}

// The third address is dropped, and results are not merged here because ReadPedometerData reads an
// RX442's prescriptions in a step of their own, before the days.
int CTrelm_NewDlg::ReadRx442DayData(int port, int* dayPacket, int* hourPacket, int* newDay, int* newHour,
                                    int* dayCount) {
  int third = -1;
  return DayReader(*this, RouteOf(*this, port, m_iBlueToothDeviceIndex, true), dayPacket, hourPacket, &third, newDay,
                   newHour, dayCount, false);
}

int CTrelm_NewDlg::ReadRx442HourData(int port, int newHour, int dayCount, int* dayPacket, int* hourPacket,
                                     int* hourCount) {
  return HourReader(*this, RouteOf(*this, port, m_iBlueToothDeviceIndex, true), newHour, dayCount, dayPacket,
                    hourPacket, hourCount);
}

// One device call brings days, hours and dated blocks together, so a repeated read replaces all
// three. Returns 1 when done, 0 on failure or when the window is stopping, and -1 when the link is
// lost, which the caller reports with a different message.
int CTrelm_NewDlg::ReadBluetoothDayAndHourData(int port, int* dayCount, int* hourCount, int* dayPacket,
                                               int* hourPacket) {
  GixAllData& block = m_GixAllData;
  GixBindQueryInfo& bind = block.m_BindQueryInfo;
  m_bEarlyProgress = 1;
  int newDay = -1, newHour = -1;
  // A constant stands in for the last day id: the one read below starts from newHour, and newDay
  // is merely logged.
  m_ZolviControl.FreshLastID(m_MachineInfo, 10, bind.lasthourid, newDay, newHour);
  Log().Log(3, "FreshLastID() iNewDay=[%d]  iNewHour=[%d]", newDay, newHour);
  std::vector<GixBaseDataBlue> days(kPedometerReadCapacity), hours(kPedometerReadCapacity),
      dated(kPedometerReadCapacity);
  int nDays = 0, nHours = 0, nDated = 0;
  auto readBlocks = [&](int start) {
    // Failures are counted per call of readBlocks, so a full read gets three of its own. Other
    // answers do not reset the count: 0, 2, 0, 0 ends at the last 0. A 0 is tried again at once,
    // without the pause.
    for (int failures = 0;;) {
      int from = start;
      const int r = m_pComOperation->GetDataBlue(port, days.data(), &nDays, hours.data(), &nHours, dated.data(),
                                                 &nDated, m_MachineInfo, &from, bind.lastuploadTime, "03:00:00",
                                                 bind.servertime, const_cast<char*>(kClientVersion),
                                                 m_iBlueToothDeviceIndex, hourPacket);
      if (r == 1 || r == -1) return r;
      if (r == 0 && ++failures == kReadAttempts) {
        Log().Log(3, "获取蓝牙计步器天数据和小时数据失败.");
        return 0;
      }
      // The adapter's other answers are tried again without counting, at a pace, until
      // the window is told to stop.
      if (r != 0 && !PauseWhile(kOtherAnswerPause, [this] { return !Stopping(); })) return 0;
    }
  };
  int r = readBlocks(newHour);
  if (r != 1) return r;
  // The check against the service applies to new-generation devices; blocks of the others go
  // straight to the conversion.
  const bool newGeneration = IsNewGenerationPedometer(m_MachineInfo) != 0;
  if (newGeneration) {
    // With dated blocks at hand CheckDataTime judges those instead of m_HourData, which this route
    // does not fill until the conversion further down.
    if (nDated == 0) {
      if ((r = readBlocks(-1)) != 1) return r;
    } else if (CheckDataTime(bind.lastuploadTime, bind.servertime, kHours, hourPacket, block.m_HourData, nHours,
                             dated.data(), nDated) ||
               nHours >= 31) {
      // Also reached when CheckDataTime refused but at least 31 hours were read: that many are
      // kept without a full read.
      HoursAccepted(*this);
    } else {
      Log().Log(3, "小时数据异常处理开始");
      m_bEarlyProgress = 0;
      bind.lasthourid = -1;
      // Blanks the hours of the refused read so that none of them can remain beyond the new count.
      std::fill(hours.begin(), hours.end(), GixBaseDataBlue{});
      if ((r = readBlocks(-1)) != 1) return r;
      Log().Log(3, "获取小时数据条数 iHourdataLen = 【%d条】", nHours);
      Log().Log(3, "小时数据异常处理结束");
    }
  }
  // Turns the blocks into the common records that the other routes fill directly, so the steps
  // after this work the same for every model.
  m_ZolviControl.GixBaseDayAndHourDataToCommon(days.data(), nDays, hours.data(), nHours, block.m_DayData,
                                               block.m_HourData, block.m_PresData, block.m_DeviceConfig.stepwith,
                                               block.m_iNumPres, newGeneration ? 1 : 0);
  *dayCount = std::min(nDays, kPedometerReadCapacity);
  *hourCount = std::min(nHours, kPedometerReadCapacity);
  if (bind.lastdayid >= 0) {
    // The read began at the service's last package, so what it brought came since. A
    // device that dates its records in a year of its own (the RX862's) has every day
    // before the cut-off: those days go up as the device ordered them, not dropped.
    const std::vector<CommhosuInfo> read(block.m_DayData.begin(), block.m_DayData.begin() + *dayCount);
    // Trims in place, which is why the copy is taken first.
    m_ZolviControl.RemoveDayDataByLastUptime(block.m_DayData, *dayCount, bind.lastuploadTime, bind.lastdayid);
    Log().Log(3, "RemoveDayDataByLastUptime()去除小于上次上传时间的前一天的时间的数据");
    // If the upload was in 2024 and three days are dated 2009, all three are removed; the copy
    // then puts them back and *dayCount is 3 again.
    if (*dayCount == 0 && !read.empty()) {
      Log().Log(3, "天数据的日期均早于上次上传时间，按设备的天顺序上传本次读取的%d天", static_cast<int>(read.size()));
      std::copy(read.begin(), read.end(), block.m_DayData.begin());
      *dayCount = static_cast<int>(read.size());
      // Leaves before the sorting, which would disturb the device's own order.
      return 1;
    }
  }
  m_ZolviControl.SortArrayByType(block.m_DayData, *dayCount, kDays);
  m_ZolviControl.SortArrayByType(block.m_HourData, *hourCount, kHours);
  return 1;
}

// Reads from startPacket, then everything if that gave no results. The failure count spans both
// passes: after two failures and an empty answer, one more failure ends the full read.
int CTrelm_NewDlg::ReadPrescriptionResults(int port, int startPacket) {
  GixAllData& block = m_GixAllData;
  GixBindQueryInfo& bind = block.m_BindQueryInfo;
  int failures = 0;
  auto read = [&](int start) {
    while (failures < kReadAttempts) {
      // Reset for each attempt, so results counted by a failed call do not add to the next.
      block.m_iNumPres = 0;
      int from = start;
      if (m_pComOperation->GetPresEveryData(port, block.m_PresData, &block.m_iNumPres, &from, bind.lastuploadTime, 0,
                                            bind.servertime, 0))
        return true;
      ++failures;
    }
    Log().Log(3, "@GetPresEveryData Data Fail .");
    return false;
  };
  if (!read(startPacket)) return 0;
  if (block.m_iNumPres == 0) {
    Log().Log(3, "@GetPresEveryData 由于m_GixAllData.m_iNumPres == 0，所以全读！");
    if (!read(-1)) return 0;
  }
  // The results are read in either case; without a switch set, or for an RX442, they stay unmerged
  // and unprinted here.
  if (!PrescriptionSwitchSet(*this) || RecordText(m_MachineInfo.model) == "RX442") return 1;
  PrintPresDataLog(block.m_iNumPres, block.m_PresData);
  const int before = block.m_iNumPres;
  block.m_iNumPres = MergePrescriptionResults(block.m_iNumPres, block.m_PresData);
  if (block.m_iNumPres != before) {
    Log().Log(3, "处方重复结果已经合并，并重新打印处方数据。");
    PrintPresDataLog(block.m_iNumPres, block.m_PresData);
  }
  return 1;
}

// Picks the route by connection and then by model, and reads days before hours because the hour
// reader needs the day records and newHour. A failed step has been reported to the window by the
// time 0 is returned, so the caller need not report it again.
int CTrelm_NewDlg::ReadPedometerData(int* dayPacket, int* hourPacket, int* dayCount, int* hourCount, int* presRead) {
  const int port = PortNumberOf(theApp.g_GixPort);
  GixAllData& block = m_GixAllData;
  Log().Log(1, "计步器读取数据开始");
  int third = -1, newDay = -1, newHour = -1;
  *presRead = 0;
  const std::string model = RecordText(m_MachineInfo.model);
  if (m_IsBlueBoothDevice) {
    const int index = m_iBlueToothDeviceIndex;
    if (model == "RX988") {
      if (!ReadPedometerDayData(port, dayPacket, hourPacket, &third, &newDay, &newHour, dayCount, index))
        return Failed(*this, "GetGixDayData() failed");
      ComputeDayDistances(*dayCount);
      if (!ReadPedometerHourData(port, newHour, *dayCount, dayPacket, hourPacket, hourCount, index))
        return Failed(*this, "GetGixHourData() failed");
    } else if (model == "RX442") {
      Log().Log(1, "RX442蓝牙进行数据上传读取");
      if (PrescriptionSwitchOn(*this)) {
        // Read from -1, the whole list, since no start packet has been worked out yet: FreshLastID
        // runs later, inside the day read.
        if (!ReadPrescriptionResults(port, -1)) return Failed(*this, "GetPresData() failed");
        *presRead = 1;
      }
      Log().Log(1, "蓝牙设备RX442读取处方完毕");
      if (!ReadRx442DayData(port, dayPacket, hourPacket, &newDay, &newHour, dayCount))
        return Failed(*this, "GetGixDayData442() failed");
      Log().Log(1, "蓝牙设备RX442读取天数据完毕");
      if (!ReadRx442HourData(port, newHour, *dayCount, dayPacket, hourPacket, hourCount))
        return Failed(*this, "GetGixHourData442() failed");
      Log().Log(1, "蓝牙设备RX442读取小时数据完毕");
    } else {
      const int r = ReadBluetoothDayAndHourData(port, dayCount, hourCount, dayPacket, hourPacket);
      // No text is passed because readBlocks has logged its failures itself; a stop comes back as
      // 0 too.
      if (r == 0) return Failed(*this, nullptr);
      if (r == -1) return Failed(*this, nullptr, UM_ONBTNOFFBLUETOOTH, -1);
      *presRead = 1;
      PrintPresDataLog(block.m_iNumPres, block.m_PresData);
    }
  } else if (m_bIsZolviHidDevice) {
    Log().Log(1, "开始读取有线设备RX442");
    if (PrescriptionSwitchOn(*this)) {
      Log().Log(3, "读取处方数据！");
      block.m_iNumPres = 0;
      // The HID call takes the device path and no start packet, unlike the serial prescription
      // read.
      if (!m_pComOperation->GixHidUsbGetPresEveryData(m_HidDevicePath, block.m_PresData, &block.m_iNumPres))
        return Failed(*this, "处方数据读取失败！", UM_PREDATA_GET_FAILED);
      *presRead = 1;
      PrintPresDataLog(block.m_iNumPres, block.m_PresData);
    }
    if (!ReadRx442DayData(port, dayPacket, hourPacket, &newDay, &newHour, dayCount)) return Failed(*this, nullptr);
    Log().Log(1, "开始读取有线设备RX442天数据");
    if (!ReadRx442HourData(port, newHour, *dayCount, dayPacket, hourPacket, hourCount)) return Failed(*this, nullptr);
    Log().Log(1, "开始读取有线设备RX442小时数据");
  } else {
    if (!ReadPedometerDayData(port, dayPacket, hourPacket, &third, &newDay, &newHour, dayCount, -1))
      return Failed(*this, "GetGixDayData() failed");
    if (!ReadPedometerHourData(port, newHour, *dayCount, dayPacket, hourPacket, hourCount, -1))
      return Failed(*this, "GetGixHourData() failed");
    if (m_iDeviceType == 2 && PrescriptionSwitchSet(*this)) {
      Log().Log(3, "读取处方数据！");
      // Starts at the packet the day read used. If that fell back to a full read, newDay is -1 and
      // the prescriptions are read in full as well.
      if (!ReadPrescriptionResults(port, newDay)) return Failed(*this, "处方数据读取失败！", UM_PREDATA_GET_FAILED);
      *presRead = 1;
    }
  }
  PrintDayAndHourLog(block.m_DayData, block.m_HourData, *dayCount, *hourCount);
  m_bDataReading = 0;
  return 1;
}

// Folds later records of the same date into the first one and returns the new count. Dates A, A, B
// become A, B with count 2. A null array, or a count below 2 or above 35, comes back untouched.
int CTrelm_NewDlg::MergePrescriptionResults(int count, PresEveryData* records) {
  if (!records || count < 2 || count > 35) return count;
  for (int i = 0; i < count; ++i) {
    for (int j = i + 1; j < count;) {
      PresEveryData& a = records[i];
      const PresEveryData& b = records[j];
      // Compares up to the field's full width, so a date that fills it without a terminator is
      // handled too.
      if (std::strncmp(a.walkdate, b.walkdate, sizeof a.walkdate) != 0) {
        ++j;
        continue;
      }
      // A task counts as done if either record says so, and the merged state is exactly 0 or 1.
      for (int t = 0; t < 8; ++t) a.taskState[t] = (a.taskState[t] || b.taskState[t]) ? 1 : 0;
      // For the pair at places 0 and 30 only the task states are combined; the first record keeps
      // its own number, count and bits.
      if (!(i == 0 && j == 30)) {
        // The higher recipenumber wins together with its taskCount, and on a tie the later record
        // does: 5 and 5 takes the later count, 7 and 5 keeps the earlier. taskBits comes from the
        // later record in both cases.
        if (b.recipenumber >= a.recipenumber) {
          a.recipenumber = b.recipenumber;
          a.taskCount = b.taskCount;
        }
        a.taskBits = b.taskBits;
      }
      // The later records move up; each place keeps its own packet number.
      for (int k = j; k + 1 < count; ++k) {
        // Fields are copied one by one instead of the whole record, so a field added to
        // PresEveryData stays behind unless it is listed here.
        PresEveryData& to = records[k];
        const PresEveryData& from = records[k + 1];
        std::memcpy(to.walkdate, from.walkdate, sizeof to.walkdate);
        to.recipenumber = from.recipenumber;
        to.taskBits = from.taskBits;
        to.taskCount = from.taskCount;
        std::memcpy(to.taskState, from.taskState, sizeof to.taskState);
      }
      // j does not advance, because the record that just moved into its place has still to be
      // compared. Entries past the new count keep their old content, so callers must go by the
      // returned count.
      --count;
    }
  }
  return count;
}
