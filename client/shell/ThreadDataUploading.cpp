// The upload thread: reads the device's records into its block and sends them to the
// service. It shares the block, m_bDataReading and the scale's phase flags with the
// progress thread (atomics for the flags), and ends with one 1275 code: 1279 uploaded,
// or the failure that fits. The pedometer's outcomes, the blood-pressure success and a
// failed read (1283) are posted, the others sent. It is a road worker, started once the pre-upload worker has
// ended; once the records are read it notes who the device is (NoteRoadIdentity), for
// the steps after the upload, before it reports. What it shows (progress texts, the
// status picture) changes through the UI thread.
#include <algorithm>
#include <cstring>
#include <exception>

#include "ClientMessages.h"
#include "CtrelmLogger.h"
#include "RecordText.h"
#include "TrelmApp.h"
#include "Trelm_NewDlg.h"
#include "WorkerThreads.h"
#include "platform/win/PutBack.h"

namespace {

// Bounds how often UploadBloodPressure asks for the record counts; the loop stops at the first
// answer, so a third request goes out only after two misses.
constexpr int kMemoryCountAttempts = 3;

// What the log and the abnormal report say of a health device's failed upload.
struct UploadTexts {
  // Wide because it is formatted into the CString report; the two texts below go to the narrow log
  // as they are.
  const wchar_t* reportPrefix;
  const char* refused;  // the service answered with another code
  const char* failed;   // the service took nothing
};

// A refused or failed upload of the glucose meter, the scale or the monitor.
DWORD HealthUploadFailed(CTrelm_NewDlg& w, bool answered, int code, const char* message, const UploadTexts& texts,
                         const BindQueryUser& user) {
  // The report goes out for a refusal and for a missing answer alike, before the UI thread is told
  // which of the two it was. The user is the one whose binding the caller passes, for the scale
  // and the monitor the first in the block.
  CString report;
  report.Format(L"%s%s   iResult = %d", texts.reportPrefix, CClientUtil::AnsiToCString(message).GetString(), code);
  w.SendAbnormalReport(CClientUtil::AnsiToCString(user.servertime), report, user.userid,
                       CClientUtil::AnsiToCString(user.nickname));
  // Callers come here when there was no answer or the code is not 0, so an answer at this point
  // means the service refused with a non-zero code.
  if (answered) {
    w.SendMessage(WM_MYMSG, UM_UPLOAD_FAILED, 0);
    Log().Log(3, texts.refused);
    Log().Log(3, "iResultCode = %d", code);
    return 0;
  }
  Log().Log(3, texts.failed);
  Log().Log(3, "iResultCode = %d", code);
  Log().Log(1, "客户端状态ZolviIdleState--- %d ", 0);
  // Without an answer, 9999 means the data itself was rejected: this branch shows the notice and
  // picture, goes idle and hides the progress itself. Any other code is handed over as
  // UM_SYSTEM_SERVICE.
  if (code == 9999) {
    static const wchar_t kRejected[] = L"设备数据异常，无法正常上传";
    // The text travels as a bare pointer, so it must outlive the handler; it is static, and
    // SendMessage returns only once the message has been handled.
    w.SendMessage(WM_MYMSG, UM_SHOW_NOTICE, reinterpret_cast<LPARAM>(kRejected));
    w.ShowStatusPicture(294);
    w.m_ZolviControl.ChangeState(CTRL_IDLE);
    w.HideProgress();
  } else {
    w.SendMessage(WM_MYMSG, UM_SYSTEM_SERVICE, 0);
  }
  return 0;
}

// Reads the pedometer into the shared block, uploads day, hour and prescription data in one call,
// then turns the outcome into one posted message. Every outcome past the read returns 0; only a
// failed read returns kWorkerFailed, and then nothing is posted here.
DWORD UploadPedometer(CTrelm_NewDlg& w) {
  GixAllData& block = w.m_GixAllData;
  int dayPacket = -1, hourPacket = -1, dayCount = 0, hourCount = 0, presRead = 0;
  if (!w.ReadPedometerData(&dayPacket, &hourPacket, &dayCount, &hourCount, &presRead)) return kWorkerFailed;
  w.NoteRoadIdentity();
  char message[1024] = {};
  int code = -1;
  // Captures by reference, so a second call sends the same records and overwrites message and
  // code; what is logged afterwards belongs to the last attempt.
  const auto upload = [&] {
    return w.m_ZolviControl.DataUpload(w.m_LoginInfo.accessToken, w.m_MachineInfo, block.m_InitInfo, dayPacket,
                                       hourPacket, dayCount, hourCount, block.m_DayData, block.m_HourData,
                                       block.m_PresData, w.m_szResultUrl1, w.m_szResultUrl2, message, code);
  };
  // The second attempt depends on the UploadSentAgain switch and runs only if the first returned
  // false. A refusal code with a true return is not repeated; it is sorted out below.
  if (!upload() && !(TRELM_PUT_BACK(UploadSentAgain) && upload())) {
    Log().Log(3, "客户端普通数据上传超时");
    Log().Log(3, "iResultCode = %d", code);
    if (code == 9999) {
      Log().Log(3, "iResult == 9999,设备数据异常，无法正常上传");
      w.PostMessage(WM_MYMSG, UM_DATAUPLOAD_ERROR, 0);
    } else {
      w.PostMessage(WM_MYMSG, UM_SYSTEM_SERVICE, 0);
    }
    Log().Log(1, "客户端状态ZolviIdleState--- %d ", 0);
    return 0;
  }
  w.SetProgressText(L"99%");
  // Three codes count as success: 0, 6002 and 6003. 1003 asks for login and binding instead, and
  // any other code is a failed upload.
  if (code == 0 || code == 6002 || code == 6003) {
    // The count and the state are set before the message is posted, because the UI thread may
    // handle it at once.
    block.m_iUploadedHourCount = hourCount;
    w.m_ZolviControl.ChangeState(CTRL_UPLOADED);
    Log().Log(1, "客户端状态DataUploadedState--- %d ", 4);
    Log().Log(1, "天数据、小时数据和处方数据上传成功！");
    // Empty day or hour data does not fail the upload, it is only logged. For prescriptions the
    // line also needs presRead to be set, so that an empty list alone does not log it.
    if (dayCount == 0) Log().Log(1, "设备异常，天数据未能上传！");
    if (hourCount == 0) Log().Log(1, "设备异常，小时数据未能上传！");
    if (block.m_iNumPres == 0 && presRead) Log().Log(1, "设备异常，处方数据未能上传！");
    w.PostMessage(WM_MYMSG, UM_UPLOAD_FINISHED, 0);
  } else if (code == 1003) {
    Log().Log(3, "iResultCode = %d", code);
    w.PostMessage(WM_MYMSG, UM_LOGIN_AND_BIND, 0);
  } else {
    Log().Log(3, "天数据、小时数据和处方数据上传失败！--- iResult!=0/6002/6003");
    w.PostMessage(WM_MYMSG, UM_UPLOAD_FAILED, 0);
  }
  return 0;
}

// Maps a read result to its message: 0 becomes UM_DATA_GET_FAILED with parameter 0, anything else
// becomes UM_ONBTNOFFBLUETOOTH with -1. It returns 0 so that callers can end with it directly.
DWORD ReadFailed(CTrelm_NewDlg& w, const char* log, int result) {
  Log().Log(1, log);
  w.ReportFromWorker(result == 0 ? UM_DATA_GET_FAILED : UM_ONBTNOFFBLUETOOTH, result == 0 ? 0 : -1);
  return 0;
}

// Link mode 2 reads over Bluetooth, 0 through the port, and any other mode through the HID path.
// Only the Bluetooth read can report a lost link; the other two know just success or failure.
DWORD UploadGlucose(CTrelm_NewDlg& w, int port) {
  GloAllData& block = w.m_GloAllData;
  // Records and count are cleared first, so a shorter or failed read leaves nothing of an earlier
  // one in the block.
  std::fill(std::begin(block.m_GloData), std::end(block.m_GloData), GloData{});
  block.m_iGloCount = 0;
  const auto& meter = w.m_pGloComOperation;
  if (w.m_iGloLinkMode == 2) {
    // A missing meter object counts as result 0, an ordinary failed read.
    const int r = meter ? meter->GloHBlueGetAllData(&port, block.m_GloData, &block.m_iGloCount) : 0;
    if (r != 1) return ReadFailed(w, "@GloHBlueGetAllData 获取血糖数据失败！", r == 0 ? 0 : -1);
  } else {
    const bool read = meter && (w.m_iGloLinkMode == 0
                                    ? meter->GetGloData(&port, block.m_GloData, &block.m_iGloCount)
                                    : meter->GloHidGetAllData(w.m_HidDevicePath, block.m_GloData, &block.m_iGloCount));
    if (!read) return ReadFailed(w, "获取血糖数据失败", 0);
  }
  // The count comes from the device read and then bounds the reversal, the upload and the log, so
  // it must fit the array: a negative count becomes 0, one above the capacity becomes the
  // capacity.
  block.m_iGloCount = std::clamp(block.m_iGloCount, 0, kGloRecordCapacity);
  w.NoteRoadIdentity();
  char message[128] = {};
  int code = -1;
  // Ends the progress thread's FixedSteps loop, which then shows 99 while the upload runs.
  w.m_bDataReading = 0;
  // Needs the clamped count, and runs before the upload so that the service and the log get the
  // same order.
  w.ReverseGloOrder();
  const bool answered = w.m_ZolviGloCtrl.R_GlucoseUploadData(w.m_szAccessToken, w.m_MachineInfo, block.m_GloData,
                                                            block.m_iGloCount, w.m_szResultUrl1, w.m_szResultUrl2,
                                                            message, code);
  if (!answered || code != 0) {
    static const UploadTexts kTexts{L"血糖数据上传失败！  错误信息：  ", "血糖数据上传失败！--- iResult!=0 And 6003",
                                    "血糖数据上传失败！"};
    return HealthUploadFailed(w, answered, code, message, kTexts, block.m_BindInfo);
  }
  w.PrintGloDataLog(block.m_GloData, block.m_iGloCount);
  w.SendMessage(WM_MYMSG, UM_UPLOAD_FINISHED, 0);
  return 0;
}

// Works in two phases: read and upload, then a confirming command to the scale once the service
// has accepted the records. The flags tell ScaleSteps which phase it is in, so the order in which
// they change matters.
DWORD UploadScale(CTrelm_NewDlg& w, int port) {
  WeightAllData& block = w.m_WeightAllData;
  char message[1024] = {};
  std::fill(std::begin(block.m_WeightData), std::end(block.m_WeightData), WeightData{});
  w.m_bUploadStarted = 1;
  const auto& scale = w.m_pWeightComOperation;
  // Points into the block itself, so the clamping below also corrects the counts kept there.
  int* counts = block.m_aiWeightCount;
  // The route as the read began: a removal of the adapter meanwhile clears the flag.
  const bool adapter = w.m_IsBlueBoothDevice;
  auto readFailed = [&](int r) {
    return ReadFailed(w, adapter ? "@WeightReadDataById 获取体重数据失败！" : "获取体重数据失败", r);
  };
  if (adapter) {
    const int r = scale ? scale->WeightBlueReadDataById(&port, block.m_WeightData, counts) : 0;
    if (r != 1) return readFailed(r);
  } else if (!scale || !scale->WeightReadDataById(w.m_HidDevicePath, block.m_WeightData, counts)) {
    return readFailed(0);
  }
  w.NoteRoadIdentity();
  const WeightData* area[kWeightUsers];
  for (int u = 0; u < kWeightUsers; ++u) {
    counts[u] = std::clamp(counts[u], 0, kWeightRecordsPerUser);
    // All users share one flat array, each with a fixed stretch: user index 0 starts at 0, index 2
    // at 2 * kWeightRecordsPerUser, however few records the users before hold.
    area[u] = block.m_WeightData + u * kWeightRecordsPerUser;
  }
  // With m_bUploadStarted still set, this is the pair of values on which the first phase of
  // ScaleSteps breaks off and shows 80.
  w.m_bDataReading = 0;
  int code = -1;
  const bool answered = w.m_ZolviWeightCtrl.WeightDataUpload(
      w.m_szAccessToken, w.m_MachineInfo, area[0], counts[0], area[1], counts[1], area[2], counts[2], area[3],
      counts[3], w.m_szResultUrl1, w.m_szResultUrl2, message, code);
  if (!answered || code != 0) {
    static const UploadTexts kTexts{L"体重数据上传失败！  错误信息：  ", "体重数据上传失败！--- iResult!=0 And 6003",
                                    "体重数据上传失败！"};
    return HealthUploadFailed(w, answered, code, message, kTexts, block.m_BindInfo[0]);
  }
  w.m_ZolviControl.ChangeState(CTRL_UPLOADED);
  w.PrintWeightDataLog(block.m_WeightData, counts);
  w.m_bDataReading = 0;
  // Both flags must be down before the second phase starts: ScaleSteps picks its second branch by
  // m_bUploadStarted being 0, and a leftover m_bDataUploaded would end that loop at once.
  w.m_bUploadStarted = 0;
  w.m_bDataUploaded = 0;
  // With new records for two users the progress worker runs 10 steps of 2, from 80 to 98. With
  // none, the call itself shows 83, 86 and so on to 98 on this thread, and the command below waits
  // until it is through.
  w.StartSecondProgressPhase();
  // The scale pointer needs no new check: without a scale the read above has already returned.
  if (adapter) {
    const int r = scale->WeightBlueCommand80(&port, w.m_aiScaleNewRecords);
    if (r != 1) return readFailed(r);
  } else if (!scale->WeightHidCommand80(w.m_HidDevicePath, w.m_aiScaleNewRecords)) {
    return readFailed(0);
  }
  // Raised before the message is sent, since SendMessage waits for the UI thread and the progress
  // loop should end meanwhile.
  w.m_bDataUploaded = 1;
  w.SendMessage(WM_MYMSG, UM_UPLOAD_FINISHED, 0);
  Log().Log(1, "客户端状态DataUploadedState--- %d ", 4);
  return 0;
}

DWORD UploadBloodPressure(CTrelm_NewDlg& w, int port) {
  BloodAllData& block = w.m_BloodAllData;
  Log().Log(1, "血压计的数据上传");
  char message[1024] = {};
  // The length is bounded by the field's size, so a version that fills it without a terminator is
  // not read past its end. Seven characters or more count as long.
  const bool longFirmware = strnlen(w.m_MachineInfo.firmwareVersion, sizeof w.m_MachineInfo.firmwareVersion) > 6;
  const bool qm8 = std::strncmp(w.m_MachineInfo.model, "QM8", 3) == 0;
  // Long firmware decides first: a QM8 with a long version gets 3, not 1. The object is made
  // before anything is asked of the monitor.
  w.CreateBloodObject(longFirmware ? 3 : (qm8 ? 1 : 0));
  const auto& monitor = w.m_pBloodComOperation;
  if (!monitor) return ReadFailed(w, "用户1血压数据获取失败 ", 0);
  int sum1 = 0, cur1 = 0, sum2 = 0, cur2 = 0;
  // The records are read by these counts: without them no read can stand. A reply
  // missed once is asked for again first.
  bool counted = false;
  for (int attempt = 0; attempt < kMemoryCountAttempts && !counted; ++attempt)
    counted = monitor->GetMemNumDouble(&port, &sum1, &cur1, &sum2, &cur2);
  if (!counted) return ReadFailed(w, "@GetMemNumDouble失败", 0);
  Log().Log(1, "@GetMemNumDouble成功，iMemSum=%d,iMemCur=%d,iMemSum2=%d,iMemCur2=%d", sum1, cur1, sum2, cur2);
  std::fill(std::begin(block.m_BloodData1), std::end(block.m_BloodData1), BloodData{});
  std::fill(std::begin(block.m_BloodData2), std::end(block.m_BloodData2), BloodData{});
  // Both counts start at 0, so with a single bound user the other one's stays 0 and the shared
  // upload call sends no records for them.
  block.m_iCount1 = block.m_iCount2 = 0;
  auto readUser1 = [&] { return monitor->GetBloodEveryDataFirst(&port, &sum1, block.m_BloodData1, &block.m_iCount1); };
  auto readUser2 = [&] { return monitor->GetBloodData(&port, &sum2, block.m_BloodData2, &block.m_iCount2); };
  // With two bindings both memories must be read, and the first failure ends the run. With one,
  // usernum picks the memory: 1 reads the first, any other value the second.
  if (block.m_iBindCount == 2) {
    if (!readUser1()) return ReadFailed(w, "用户1血压数据获取失败 ", 0);
    if (!readUser2()) return ReadFailed(w, "用户2血压数据获取失败 ", 0);
  } else if (block.m_iBindCount == 1) {
    const bool first = block.m_BindInfo[0].usernum == 1;
    if (first ? !readUser1() : !readUser2())
      return ReadFailed(w, first ? "用户1血压数据获取失败 " : "用户2血压数据获取失败 ", 0);
  } else {
    Log().Log(1, "用户绑定关系有误！绑定关系数量x = %d", block.m_iBindCount);
    w.PostMessage(WM_MYMSG, UM_DATA_GET_FAILED, 0);
    return 0;
  }
  w.NoteRoadIdentity();
  // The counts are brought into the array's range before the log and the upload use them.
  block.m_iCount1 = std::clamp(block.m_iCount1, 0, kBloodRecordsPerUser);
  block.m_iCount2 = std::clamp(block.m_iCount2, 0, kBloodRecordsPerUser);
  w.SetProgressText(L"99%");
  w.m_bDataReading = 0;
  w.PrintBloodDataLog(block.m_BloodData1, block.m_iCount1, block.m_BloodData2, block.m_iCount2);
  int code = -1;
  const bool answered = w.m_ZolviBloodCtrl.BloodDataUpload(w.m_szAccessToken, w.m_MachineInfo, block.m_BloodData1,
                                                          block.m_iCount1, block.m_BloodData2, block.m_iCount2,
                                                          w.m_szResultUrl1, w.m_szResultUrl2, message, code);
  if (!answered || code != 0) {
    static const UploadTexts kTexts{L"血压数据上传失败！  错误信息：  ", "血压数据上传失败！--- iResult!=0 And 6003",
                                    "血压数据上传失败！"};
    return HealthUploadFailed(w, answered, code, message, kTexts, block.m_BindInfo[0]);
  }
  w.m_ZolviControl.ChangeState(CTRL_UPLOADED);
  w.PostMessage(WM_MYMSG, UM_UPLOAD_FINISHED, 0);
  Log().Log(1, "客户端状态DataUploadedState--- %d ", 4);
  return 0;
}

DWORD DataUploading(CTrelm_NewDlg& w) {
  Log().Log(1, "@ThreadDataUploading");
  if (theApp.g_GixPort.IsEmpty() && !w.m_bIsZolviHidDevice) {
    Log().Log(1, "g_GixPort.GetLength() = %d，m_bIsZolviHidDevice = %d", theApp.g_GixPort.GetLength(),
              w.m_bIsZolviHidDevice.load());
    return 0;
  }
  const int port = PortNumberOf(theApp.g_GixPort);
  // The result addresses are members that outlive a run; clearing them keeps an earlier upload's
  // from being taken for this one's.
  std::memset(w.m_szResultUrl1, 0, sizeof w.m_szResultUrl1);
  std::memset(w.m_szResultUrl2, 0, sizeof w.m_szResultUrl2);

  if (w.m_IsBlueBoothDevice && w.IsNewGenerationPedometer(w.m_MachineInfo) && w.m_pComOperation) {
    float volts = 0;
    if (w.m_pComOperation->GetElectricityBlue(port, w.m_iBlueToothDeviceIndex, volts) != 1) {
      // No voltage is no low battery; a lost link shows in the read that follows.
      Log().Log(3, "@EnsureElectricity(),计步器电压读取失败");
    } else {
      Log().Log(3, "@EnsureElectricity(),计步器电压值 = %.2f", static_cast<double>(volts));
      // Declined: the link goes and the client rests, without a notice the user did not
      // ask for; only a link that will not go is told.
      if (volts < 2.5f && w.SendMessage(WM_MYMSG, UM_LOW_BATTERY, 0) == 2) {
        // Lets the progress loop end before the link is taken down.
        w.m_bDataReading = 0;
        if (!w.DisconnectAndReset()) w.SendMessage(WM_MYMSG, UM_ONBTNOFFBLUETOOTH, 0);
        return 0;
      }
    }
    // The user quit while asked: nothing is read any more.
    if (w.Stopping()) return 0;
  }
  switch (w.m_iDeviceType) {
    case 1:
    case 2:
      return UploadPedometer(w);
    case 5:
      return UploadGlucose(w, port);
    case 6:
      return UploadScale(w, port);
    case 3:
    case 4:
      return UploadBloodPressure(w, port);
    default:
      // Left without a code the client would stay busy.
      w.PostMessage(WM_MYMSG, UM_DATA_GET_FAILED, 0);
      return 0;
  }
}

}  // namespace

// The worker's entry: a standard exception from any of the routes is logged and becomes a failed
// read, so the UI thread still hears that the run is over.
DWORD ThreadDataUploading(LPVOID mainWindow) {
  auto& w = *static_cast<CTrelm_NewDlg*>(mainWindow);
  try {
    return DataUploading(w);
  } catch (const std::exception& e) {
    Log().Log(1, "ThreadDataUploading 异常 %s", e.what());
    w.PostMessage(WM_MYMSG, UM_DATA_GET_FAILED, 0);
    return 0;
  }
}

// Reverses only the filled part, and only for the LN867: with three records a, b, c the block
// becomes c, b, a and the entries behind stay put. The count must already be within the array,
// which UploadGlucose sees to by clamping.
void CTrelm_NewDlg::ReverseGloOrder() {
  GloAllData& block = m_GloAllData;
  if (RecordText(m_MachineInfo.model) != "LN867" || block.m_iGloCount < 2) return;
  std::reverse(block.m_GloData.begin(), block.m_GloData.begin() + block.m_iGloCount);
}
