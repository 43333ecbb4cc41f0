// The pre-upload thread: finishes identifying the device, prepares the library that
// will read it, checks the network, reads a pedometer's settings and asks the service
// whom the device belongs to. It writes the device blocks, m_mapUsers and the user
// fields, and ends with one 1275 code: sent, except the pedometer's bind outcomes and a
// failed read or identification (1283, 1285), which are posted. The UI thread reads what it wrote only after that code. It is a road
// worker: no other road worker runs meanwhile, and a new bind query asked for while it
// runs starts once its end has reached the UI thread. The status picture, the progress
// texts and the disconnect popup change through the UI thread.
#include <algorithm>
#include <cstring>
#include <exception>

#include "ClientMessages.h"
#include "CtrelmLogger.h"
#include "TopButtonDlg.h"
#include "TrelmApp.h"
#include "RecordText.h"
#include "Trelm_NewDlg.h"
#include "WorkerThreads.h"

namespace {

constexpr UINT kRoadUnderWayPicture = 197;  // "正在读取数据"

// Compares only as many characters as the prefix has: "LN" matches "LN867", while a model just
// cleared to empty matches neither "LN" nor "RX".
bool ModelStarts(const MachineInfo& info, const char* prefix) {
  return std::strncmp(info.model, prefix, std::strlen(prefix)) == 0;
}

// The first 396 bytes of a bind reply, as the user map keeps them for every device kind.
GixBindQueryInfo UserEntry(const void* reply) {
  GixBindQueryInfo entry{};
  // The callers pass pedometer, glucose, scale and monitor replies here, so each of those records
  // must lay out its fields like GixBindQueryInfo up to lastdayid. A field added or moved before
  // that point in just one of them would garble its map entry. lastdayid and what follows keep
  // their initial values.
  std::memcpy(static_cast<void*>(&entry), reply, offsetof(GixBindQueryInfo, lastdayid));
  return entry;
}

// The source length is bounded by its own field size, so a token that fills its field without a
// terminator is not read past the end. With 64 such characters, strnlen gives 64, the minimum is
// 63, and the last byte stays zero from the memset.
void CopyToken(char (&to)[64], const char* from, size_t size) {
  std::memset(to, 0, sizeof to);
  std::memcpy(to, from, std::min(sizeof to - 1, strnlen(from, size)));
}

void Progress(CTrelm_NewDlg& w, const wchar_t* text) { w.SetProgressText(text); }

// A health service's bind-query failure, reported to the abnormal page.
void ReportBindFailure(const wchar_t* prefix, const char* message, const char* retName, int code,
                       const char* serverTime) {
  // In this wide format string %S takes a narrow string, which is how retName is passed. The
  // message is converted first because %s expects wide text.
  CString text;
  text.Format(L"%s%s   %S = %d", prefix, CClientUtil::AnsiToCString(message).GetString(), retName, code);
  SendDataAbnormalReport(CClientUtil::AnsiToCString(serverTime), text);
}

// The adapter route: what is linked behind the Bluetooth adapter. 1 go on, else the exit.
int IdentifyThroughAdapter(CTrelm_NewDlg& w, int port, DWORD& exitCode) {
  // Set up front, so each return of 0 below leaves the caller a failed exit code. On a return of 1
  // the caller ignores it.
  exitCode = kWorkerFailed;
  const auto& order = w.m_pWeightComOperation;
  // Called with results other than 1: 0 means the order failed and reports failCode, anything else
  // is reported as a lost Bluetooth link. It returns 0 itself, so "return lost(x)" both tells the
  // UI thread and leaves the route.
  auto lost = [&](int result, WPARAM failCode = UM_DATA_GET_FAILED) {
    w.ReportFromWorker(result == 0 ? failCode : UM_ONBTNOFFBLUETOOTH, 0);
    return 0;
  };
  // A missing blood-pressure object counts as not linked. The adapter branch below meets the same
  // missing object and returns 1, so the road goes on with the identity it already has.
  const bool linked = w.WithBloodObject([](IBloodComOperation* o) { return o && o->CheckConnectAnswer(0); });
  if (linked && order) {
    // This looks at the model left by the earlier identification, so it has to come before
    // m_MachineInfo is cleared. The glucose object lets its port go before the weight object
    // starts giving orders on it.
    if (ModelStarts(w.m_MachineInfo, "LN") && w.m_pGloComOperation) w.m_pGloComOperation->HPBlueClosePort();
    w.m_MachineInfo = MachineInfo{};
    const int type = order->HPBlueGetDeviceType(port, w.m_MachineInfo.model);
    if (type != 1) {
      Log().Log(1, "@WeightGetDeviceType体重秤获取类型失败！");
      return lost(type);
    }
    // The scale is the fallback: a model starting with neither LN nor RX stays WEIGHT. "LN867"
    // becomes GLUC, "RX868" becomes PEDO.
    const char* kind = "WEIGHT";
    if (ModelStarts(w.m_MachineInfo, "LN")) {
      kind = "GLUC";
      // Marks the meter as reached through the adapter. TellDeviceClass must not replace this by
      // 1, and PrepareGlucoseObject and the later clock step choose their orders by it.
      w.m_iGloLinkMode = 2;
    } else if (ModelStarts(w.m_MachineInfo, "RX")) {
      kind = "PEDO";
    }
    std::strcpy(w.m_MachineInfo.deviceKind, kind);
    Sleep(200);
    // A pedometer's serial number is not read here. DistinguishPedometerType reads it through the
    // pedometer's own library object, so the other branch only closes the port to leave it free
    // for that.
    if (std::strcmp(kind, "PEDO") != 0) {
      // One identity field to read: the order as a member pointer, the field of m_MachineInfo it
      // writes straight into, and the log text if it fails.
      struct Step {
        int (CZolviHealthPulicOrder::*read)(const int&, char*);
        char* out;
        const char* failure;
      };
      const Step steps[] = {
          {&CZolviHealthPulicOrder::HPBlueGetDeviceSerial, w.m_MachineInfo.serialNumber,
           "@WeightGetDeviceSerial体重秤获取序列号失败！"},
          {&CZolviHealthPulicOrder::HPBlueGetDeviceInitDate, w.m_MachineInfo.productionDate,
           "@WeightGetDeviceInitDate体重秤获取出厂日期失败！"},
          {&CZolviHealthPulicOrder::HPBlueGetDeviceVersion, w.m_MachineInfo.firmwareVersion,
           "@WeightGetDeviceInitDate体重秤获取设备固件型号失败！"},
      };
      for (const Step& step : steps) {
        int result = 0;
        {
          // The object is held for this single order only. It is free again before the pause and
          // before any report, since a sent message makes this thread wait for the UI thread.
          const auto scale = order.Hold();
          result = (scale.Get()->*step.read)(port, step.out);
        }
        if (result != 1) {
          Log().Log(1, step.failure);
          return lost(result);
        }
        // The pointer comparison picks out the serial step, which comes first, so a device with an
        // invalid serial number is turned away before its date and version are asked for.
        if (step.out == w.m_MachineInfo.serialNumber && !w.IsSerialNumberValid(w.m_MachineInfo)) {
          w.SendMessage(WM_MYMSG, UM_INVALID_SERIAL, -1);
          return 0;
        }
        Sleep(200);
      }
    } else {
      order->HPBlueClosePort();
    }
  }
  if (!linked) {
    int adapter = 0;
    bool haveId = false;
    // The lambda's own result tells only whether there was an object; the answers come out through
    // adapter and haveId. Both orders run under one hold of the window's lock, and the ID is asked
    // for only after the adapter has answered 1.
    if (!w.WithBloodObject([&](IBloodComOperation* o) {
          if (!o) return false;
          adapter = o->GetMachineInfoBlueToothAdapter(&port, &w.m_MachineInfo);
          if (adapter == 1) haveId = o->GetAdapterId(&port, w.m_szAdapterId);
          return true;
        }))
      return 1;
    // Both failures use the same code and differ in the second argument: 0 when the adapter's
    // information could not be read, -1 for any other result.
    if (adapter != 1) {
      if (adapter == 0) Log().Log(1, "@GetMachineInfoBlueToothAdapter失败。");
      w.SendMessage(WM_MYMSG, UM_ONBTNOFFBLUETOOTH, adapter == 0 ? 0 : -1);
      return 0;
    }
    // A missing adapter ID is logged and does not stop the road.
    if (!haveId) Log().Log(1, "GetAdapterId获取适配器ID失败");
    Log().Log(1, "【适配器型号】%s 【适配器ID】%s 【蓝牙适配器版本】%s", RecordText(w.m_szAdapterModel).c_str(), RecordText(w.m_szAdapterId).c_str(),
              RecordText(w.m_szAdapterVersion).c_str());
  }
  return 1;
}

// The device class from the kind text; false (1285 sent) for an unknown kind.
bool TellDeviceClass(CTrelm_NewDlg& w) {
  static constexpr const char* kGlucoseHid[] = {"LN852", "LN854", "LN857", "LN882", "LN884", "LN887"};
  switch (CTrelm_NewDlg::DeviceTypeFromMachineInfo(w.m_MachineInfo)) {
    case 0:
      Log().Log(3, "设备是计步器,还未区分普通计步器还是处方计步器");
      // 0 is a provisional class. DistinguishPedometerType turns it into 1 (ordinary) or 2
      // (prescription) before the bind query is chosen.
      w.m_iDeviceType = 0;
      return true;
    case 3:
      Log().Log(3, "设备是单人血压计");
      w.m_iDeviceType = 3;
      return true;
    case 4:
      Log().Log(3, "设备是双人血压计");
      w.m_iDeviceType = 4;
      return true;
    case 6:
      Log().Log(3, "设备是体重秤");
      w.m_iDeviceType = 6;
      return true;
    case 5:
      Log().Log(3, "设备是血糖仪");
      w.m_iDeviceType = 5;
      // Link mode 1 is the HID route, taken by exact model name unless the adapter route has
      // already set 2. A model outside the list, such as "LN867" on a serial port, keeps mode 0.
      for (const char* model : kGlucoseHid)
        if (RecordText(w.m_MachineInfo.model) == model && w.m_iGloLinkMode != 2)
          w.m_iGloLinkMode = 1;
      return true;
    default:
      Log().Log(3, "设备类型未知");
      w.PostMessage(WM_MYMSG, UM_IDENTIFY_ERROR, 0);
      return false;
  }
}

// The glucose meter's library object for its route.
void PrepareGlucoseObject(CTrelm_NewDlg& w) {
  // Needs m_iGloLinkMode settled, so it runs after TellDeviceClass. Mode 0 picks the object by
  // model: 1 for LN867, 0 for the rest. Modes 1 and 2 share object 4.
  if (w.m_iGloLinkMode == 0) {
    w.CreateGloObject(RecordText(w.m_MachineInfo.model) == "LN867" ? 1 : 0);
    return;
  }
  // The weight object also gives the orders that identify devices of other kinds, so its port is
  // closed before the glucose library gets an object for the same meter.
  if (w.m_pWeightComOperation) {
    if (w.m_IsBlueBoothDevice)
      w.m_pWeightComOperation->HPBlueClosePort();
    else
      w.m_pWeightComOperation->HPUsbClosePort();
  }
  w.CreateGloObject(4);
}

DWORD PedometerBindQuery(CTrelm_NewDlg& w) {
  // Only 0 stops the road here. A result of -1, settings that were read but are not all positive,
  // has had its code sent and the query still runs.
  if (w.ReadPedometerBaseInfo() == 0) return kWorkerFailed;
  Log().Log(1, "计步器BindQuery 开始");
  w.m_ZolviControl.ChangeState(CTRL_BIND_QUERY);
  char message[1024] = {};
  // Starts at -1 so that an answer which sets no result code is not taken for success, which is 0.
  int code = -1;
  w.m_iUserId = 0;
  // The query is given a writable local copy of the port text, not the shared one.
  std::wstring port(theApp.g_GixPort.Get().GetString());
  // A reference into the device block, so the reply outlives this worker: the clock step later
  // reads lasthourid and the user's name and time from it.
  GixBindQueryInfo& reply = w.m_GixAllData.m_BindQueryInfo;
  if (!w.m_ZolviControl.BindQuery(port.data(), w.m_MachineInfo, reply, message, code)) {
    Log().Log(3, "计步器绑定查询尝试，连接server失败！");
    w.PostMessage(WM_MYMSG, UM_SYSTEM_SERVICE, 0);
    return kWorkerFailed;
  }
  Log().Log(3, "设备绑定查询成功返回");
  Progress(w, L"15%");
  w.m_iUserId = reply.userid;
  // An account is needed before the code is looked at, because both the offer to bind and the
  // ownership check below refer to the logged-in user.
  if (!w.m_LoginInfo.loggedIn && !w.ShowLoginDialog(0)) return kWorkerFailed;
  // 2001 means the pedometer is bound to nobody. It is tested before the general failure check,
  // which would otherwise report it as a busy server.
  if (code == 2001) {
    if (w.ShowNotice(L"是否绑定当前账号？", 3, 1) == 1) {
      w.m_ZolviControl.ChangeState(CTRL_REGISTERING);
      w.BindDeviceToUser();
    } else {
      w.PostMessage(WM_MYMSG, UM_NOT_BOUND, 0);
      Log().Log(3, "不绑定当前设备");
    }
    return 0;
  }
  if (code != 0) {
    Log().Log(3, "计步器绑定查询失败！iResult==%d", code);
    w.PostMessage(WM_MYMSG, UM_SERVER_BUSY, 0);
    return kWorkerFailed;
  }
  Log().Log(3, "【BindQury】Server返回结果===userid=[%d],昵称=[%s],上次上传时间=[%s],服务器时间=[%s]", reply.userid,
            RecordText(reply.nickname).c_str(), RecordText(reply.lastuploadTime).c_str(), RecordText(reply.servertime).c_str());
  Log().Log(3, "【BindQury】Server返回结果===处方开关 = [%d]", reply.clientrecipeStatus);
  Log().Log(3, "【BindQury】Server返回结果===天包 = [%d],小时包 = [%d],时区 = [%s]", reply.lastdayid, reply.lasthourid,
            RecordText(reply.timezone).c_str());
  Progress(w, L"19%");
  w.m_bExistHealthServe = reply.existhealthserve;
  // A pedometer has a single user, always kept under key 1; scales and monitors use the device's
  // own user numbers.
  w.m_mapUsers[1] = UserEntry(&reply);
  if (reply.userid == w.m_LoginInfo.userId) {
    w.PostMessage(WM_MYMSG, UM_BIND_CHECKED, 0);
    return 0;
  }
  Log().Log(3, "当前设备不属于你，请登录正确的账号");
  // After a new login the ownership is not compared again here. The posted code asks for a fresh
  // bind query, which runs under the new account once this worker has ended.
  if (w.ShowLoginDialog(1)) {
    w.PostMessage(WM_MYMSG, UM_BIND_QUERY_AGAIN, 0);
    return 0;
  }
  w.PostMessage(WM_MYMSG, UM_LOGIN_FAILED, 0);
  return kWorkerFailed;
}

DWORD GlucoseBindQuery(CTrelm_NewDlg& w) {
  char message[256] = {};
  int code = -1;
  GloBindQueryInfo& reply = w.m_GloAllData.m_BindInfo;
  if (!w.m_ZolviGloCtrl.R_GlucoseBindQuery(w.m_MachineInfo, reply, message, code)) {
    ReportBindFailure(L"血糖仪绑定查询尝试，连接server失败！  错误信息：  ", message, "iGloRet", code, reply.servertime);
    Log().Log(3, "血糖仪绑定查询尝试，连接server失败！");
    Log().Log(3, "iResultCode = %d", code);
    w.SendMessage(WM_MYMSG, UM_SYSTEM_SERVICE, 0);
    return 0;
  }
  Progress(w, L"17%");
  // The glucose service answers 4001 for a meter nobody has bound, where the other services answer
  // 2001 or 9999. Like those, it must be tested before the nonzero check.
  if (code == 4001) {
    Log().Log(3, "绑定查询尝试，返回iGloRet=%d！", code);
    w.SendMessage(WM_MYMSG, UM_NEW_USER, 0);
    return 0;
  }
  if (code != 0) {
    ReportBindFailure(L"血糖仪绑定查询失败！  错误信息：  ", message, "iGloRet", code, reply.servertime);
    w.SendMessage(WM_MYMSG, UM_SERVER_BUSY, 0);
    return kWorkerFailed;
  }
  w.m_iUserId = reply.userid;
  CopyToken(w.m_szAccessToken, reply.accessToken, sizeof reply.accessToken);
  w.m_bExistHealthServe = reply.existhealthserve;
  w.m_mapUsers[1] = UserEntry(&reply);
  Log().Log(3, "@R_GlucoseBindQuery(),iBloodRet==%d", code);
  w.SendMessage(WM_MYMSG, UM_BIND_CHECKED, 0);
  return 0;
}

// The scale's and the monitor's bind queries: one record per device user.
struct ListBindTexts {
  // The texts that differ between the two kinds of device. reachLog is logged without arguments,
  // while refusedLog, unboundLog and boundLog are format strings given the result code, so each
  // needs exactly one %d.
  const wchar_t* reachFailure;  // report text when the service did not answer
  const char* reachLog;
  const wchar_t* refusedFailure;
  const char* refusedLog;
  const char* retName;
  const char* unboundLog;
  const char* boundLog;
  // The thread's exit code when the service could not be reached; the scale uses kWorkerFailed and
  // the monitor 0.
  DWORD unreachedExit;
};

// The shared course of a bind query for devices with several users. N is deduced from the record
// array, so the capacity cannot drift from the block's declaration. query performs the service
// call, and bound runs once for each user returned, after that user is in the map.
template <class Record, int N, class Query, class Bound>
DWORD RunListBindQuery(CTrelm_NewDlg& w, Record (&records)[N], int& count, const ListBindTexts& texts, Query query,
                       Bound bound) {
  char message[256] = {};
  int code = -1;
  // Records and count are cleared before the call, because the failure reports read
  // records[0].servertime even when the service filled in nothing.
  for (Record& r : records) r.Init();
  count = 0;
  if (!query(records, &count, message, code)) {
    ReportBindFailure(texts.reachFailure, message, texts.retName, code, records[0].servertime);
    w.SendMessage(WM_MYMSG, UM_SYSTEM_SERVICE, 0);
    Log().Log(3, texts.reachLog);
    Log().Log(3, "iResultCode = %d", code);
    return texts.unreachedExit;
  }
  Progress(w, L"17%");
  if (code == 2001 || code == 9999) {
    Log().Log(3, texts.unboundLog, code);
    w.SendMessage(WM_MYMSG, UM_NEW_USER, 0);
    return 0;
  }
  if (code != 0) {
    ReportBindFailure(texts.refusedFailure, message, texts.retName, code, records[0].servertime);
    w.SendMessage(WM_MYMSG, UM_SERVER_BUSY, 0);
    Log().Log(3, texts.refusedLog, code);
    return kWorkerFailed;
  }
  // The account's id and token come from the first record, whatever user number it carries.
  w.m_iUserId = records[0].userid;
  CopyToken(w.m_szAccessToken, records[0].accessToken, sizeof records[0].accessToken);
  // The service's count is cut to the array's size and stored back, so later readers of the block
  // get the bounded value too. With N = 2 and an answer of 5 the loop takes two records; a count
  // of 0 or less takes none.
  count = std::min(count, N);
  for (int i = 0; i < count; ++i) {
    // Keyed by the device's user number: if two records carry the same number, the later one
    // replaces the earlier.
    w.m_mapUsers[records[i].usernum] = UserEntry(&records[i]);
    bound(records[i]);
  }
  Log().Log(3, texts.boundLog, code);
  w.SendMessage(WM_MYMSG, UM_BIND_CHECKED, 0);
  return 0;
}

DWORD ScaleBindQuery(CTrelm_NewDlg& w) {
  WeightAllData& block = w.m_WeightAllData;
  static const ListBindTexts kTexts{
      L"体重秤绑定查询尝试，连接server失败！  错误信息：  ", "体重秤绑定查询尝试，连接server失败！",
      L"体重秤绑定查询失败！  错误信息：  ", "体重秤绑定查询失败！iBloodRet==%d", "iWeightRet",
      "@WeightBindQuery(),iWeightRet==%d【2001 or 9999】", "@WeightBindQuery(),iWeightRet==%d", kWorkerFailed};
  return RunListBindQuery(
      w, block.m_BindInfo, block.m_iBindCount, kTexts,
      [&](WeghtBindQueryInfo* records, int* count, char* message, int& code) {
        return w.m_ZolviWeightCtrl.WeightBindQuery(w.m_MachineInfo, records, count, message, code);
      },
      [&](const WeghtBindQueryInfo& user) {
        // User numbers start at 1 and the counters at 0, so user 1 clears element 0. A number
        // outside 1 to kWeightUsers clears no counter, though its map entry has been made.
        if (user.usernum >= 1 && user.usernum <= kWeightUsers) block.m_aiWeightCount[user.usernum - 1] = 0;
      });
}

DWORD BloodBindQuery(CTrelm_NewDlg& w) {
  BloodAllData& block = w.m_BloodAllData;
  static const ListBindTexts kTexts{
      L"血压计绑定查询尝试，连接server失败！  错误信息：  ", "血压计绑定查询尝试，连接server失败！",
      L"血压计绑定查询失败！  错误信息：  ", "血压计绑定查询失败！iBloodRet==%d", "iBloodRet",
      "@BloodBindQuery(),iBloodRet==%d【2001 or 9999】", "@BloodBindQuery(),iBloodRet==%d", 0};
  return RunListBindQuery(
      w, block.m_BindInfo, block.m_iBindCount, kTexts,
      [&](BloodBindQueryInfo* records, int* count, char* message, int& code) {
        return w.m_ZolviBloodCtrl.BloodBindQuery(w.m_MachineInfo, records, count, message, code);
      },
      [](const BloodBindQueryInfo&) {});
}

// Runs the road in an order its steps depend on: clear the last device's data, identify through
// the adapter, settle the class, prepare the library object, check the network, then ask the
// service. Each step that fails has already told the UI thread, so the callers here only pass the
// exit code on.
DWORD PreDataUpload(CTrelm_NewDlg& w) {
  Log().Log(1, "The ThreadPreDataUpload is Beginning");
  Log().Log(1, "客户端版本为---v%s ", kClientVersion);
  int port = PortNumberOf(theApp.g_GixPort);
  // A HID device is reached by its path and has no serial port, so an empty port name ends the
  // work only for the others.
  if (theApp.g_GixPort.IsEmpty() && !w.m_bIsZolviHidDevice) return 0;

  w.m_ZolviControl.ChangeState(CTRL_DEVICE_DISTINGUISH);
  Log().Log(1, "客户端状态DeviceDistingState--- %d ", 1);
  w.m_GixAllData.Reset();
  w.m_BloodAllData.Reset();
  w.m_GloAllData.Reset();
  w.m_WeightAllData.Reset();
  w.m_mapUsers.clear();
  // Must be reset before the adapter route and TellDeviceClass, which only set it for a glucose
  // meter; a mode left from an earlier device would otherwise choose the wrong orders.
  w.m_iGloLinkMode = 0;
  // The adapter's orders below take seconds before the picture of the linked device is
  // chosen: meanwhile the progress stands beside a road under way, not "请连接设备".
  if (w.m_IsBlueBoothDevice) w.ShowStatusPicture(kRoadUnderWayPicture);
  Progress(w, L"0%");
  w.ShowProgress();
  Sleep(100);

  if (w.m_IsBlueBoothDevice) {
    DWORD exitCode = 0;
    if (!IdentifyThroughAdapter(w, port, exitCode)) return exitCode;
  }
  if (!TellDeviceClass(w)) return kWorkerFailed;
  if (w.m_IsBlueBoothDevice) {
    // The link is asked for afresh, since the orders above take time and the picture should show
    // its present state.
    const bool linked = w.WithBloodObject([](IBloodComOperation* o) { return o && o->CheckConnectAnswer(0); });
    if (linked && RecordText(w.m_MachineInfo.model) != "RX442")
      w.ShowStatusPicture(w.m_iDeviceType == 6 ? 412 : 417);
    else
      w.ShowStatusPicture(290);
  }
  w.ShowDisconnectButton(false);
  Progress(w, L"");
  w.ShowProgress();
  Progress(w, L"5%");
  // Splits class 0 into 1 or 2 or ends the road, so class 0 never reaches the switch below.
  if (w.m_iDeviceType == 0 && !w.DistinguishPedometerType()) return kWorkerFailed;
  if (w.m_iDeviceType == 5) PrepareGlucoseObject(w);

  Progress(w, L"10%");
  // Sent, not posted: the worker goes on only when the UI thread has handled the menu choice.
  w.SendMessage(WM_MYMSG, UM_CHOOSE_MENU, 1);
  const MachineInfo& info = w.m_MachineInfo;
  Log().Log(3, "【序列号】%s  【设备种类】%s  【机器类型】%s 【软件版本】%s 【作成时间】%s", RecordText(info.serialNumber).c_str(),
            RecordText(info.deviceKind).c_str(), RecordText(info.model).c_str(), RecordText(info.firmwareVersion).c_str(), RecordText(info.productionDate).c_str());

  w.m_bNetConnected = w.IsNetworkConnected() ? 1 : 0;
  if (!w.m_bNetConnected) {
    Log().Log(1, "@IsInternetConnected 网络不好");
    w.SendMessage(WM_MYMSG, UM_NO_NETWORK, 0);
    return kWorkerFailed;
  }
  Progress(w, L"12%");

  // The pedometer's query enters the bind state itself, because it first reads the device's
  // settings; the other kinds enter it here.
  switch (w.m_iDeviceType) {
    case 1:
    case 2:
      return PedometerBindQuery(w);
    case 5:
      w.m_ZolviControl.ChangeState(CTRL_BIND_QUERY);
      return GlucoseBindQuery(w);
    case 6:
      w.m_ZolviControl.ChangeState(CTRL_BIND_QUERY);
      return ScaleBindQuery(w);
    case 3:
    case 4:
      w.m_ZolviControl.ChangeState(CTRL_BIND_QUERY);
      return BloodBindQuery(w);
    default:
      return 0;
  }
}

}  // namespace

// The thread's entry point. An exception leaving a thread function would end the whole program, so
// a std::exception is turned into a code for the UI thread instead.
DWORD ThreadPreDataUpload(LPVOID mainWindow) {
  auto& w = *static_cast<CTrelm_NewDlg*>(mainWindow);
  try {
    return PreDataUpload(w);
  } catch (const std::exception& e) {
    Log().Log(3, "ThreadPreDataUpload 异常 %s", e.what());
    // Left without a code the client would stay busy.
    w.PostMessage(WM_MYMSG, UM_DATA_GET_FAILED, 0);
    return 0;
  }
}

// Reads the settings over the device's route and returns 1 when they are usable, 0 when the road
// must stop, and -1 when they were read but weight, goal or stride is not positive. The code for 0
// and -1 has been sent by then.
int CTrelm_NewDlg::ReadPedometerBaseInfo() {
  const int port = PortNumberOf(theApp.g_GixPort);
  GixAllData& block = m_GixAllData;
  block.m_DeviceConfig = GixConfigInfo{};
  // On these two routes the settings arrive together in m_DeviceConfig and are spread over the
  // block's other fields further down. The serial route fills those fields directly.
  const bool route = m_bIsZolviHidDevice || m_IsBlueBoothDevice;
  int r = 0;
  if (m_bIsZolviHidDevice) {
    Log().Log(1, "UM_BASEINFO_ERROR m_bIsZolviHidDevice");
    r = m_pComOperation && m_pComOperation->GixHidUsbGetConfigInfo(m_HidDevicePath, &block.m_DeviceConfig) ? 1 : 0;
    // The HID route does not read the clock here, so the block gets fixed texts. The later clock
    // step reads the real date and time over them.
    std::strcpy(block.m_InitInfo.initDate, "2010/01/01");
    std::strcpy(block.m_InitInfo.initTime, "12:00:00");
    std::strcpy(block.m_szWarrantyDate, "2011/05/05");
  } else if (m_IsBlueBoothDevice) {
    Log().Log(1, "UM_BASEINFO_ERROR m_IsBlueBoothDevice");
    r = m_pComOperation->GetConfigPara(port, m_MachineInfo, &block.m_DeviceConfig, m_iBlueToothDeviceIndex);
    const int clock = m_pComOperation->GetDataAndTime(port, m_szDeviceDate, m_szDeviceTime, m_iBlueToothDeviceIndex);
    // A clock that cannot be read (0) is only logged, and the settings still decide the outcome. A
    // lost link (-1) ends the reading at once.
    if (clock == 0) Log().Log(1, "GetDataAndTime获取蓝牙计步器日期时间失败");
    if (clock == -1) {
      SendMessage(WM_MYMSG, UM_ONBTNOFFBLUETOOTH, -1);
      return 0;
    }
    // Copies the whole source arrays, so initDate and initTime must be at least as large as
    // m_szDeviceDate and m_szDeviceTime.
    std::memcpy(block.m_InitInfo.initDate, m_szDeviceDate, sizeof m_szDeviceDate);
    std::memcpy(block.m_InitInfo.initTime, m_szDeviceTime, sizeof m_szDeviceTime);
    std::strcpy(block.m_szWarrantyDate, "2010/01/01");
  } else {
    Log().Log(1, "UM_BASEINFO_ERROR ComDevice");
    if (!m_pComOperation || !m_pComOperation->GetInitData(port, &block.m_InitInfo)) {
      // Left without a code the client would stay busy: reported as unreadable settings.
      SendMessage(WM_MYMSG, UM_SETTINGS_UNREADABLE, -1);
      return 0;
    }
    // The warranty date is not essential: if it cannot be read, a fixed date stands in and the
    // reading goes on.
    if (!m_pComOperation->GetWarrantyDate(port, block.m_szWarrantyDate)) std::strcpy(block.m_szWarrantyDate, "2010/01/01");
    const GIXTYPE type = block.m_iGixType;
    // GIX_ZE400 and GIX_RX450 are not asked for the walking periods and count as read. For the
    // other types a failed answer makes the whole reading fail.
    r = type == GIX_ZE400 || type == GIX_RX450 ? 1 : (m_pComOperation->GetDay3Night4(port, &block.m_Day3Night4) ? 1 : 0);
    // Only a prescription pedometer is asked for its switch. GIX_RX484 is left out because its
    // switch is fixed to 1 below.
    if (r == 1 && m_iDeviceType == 2 && type != GIX_RX484) {
      int number = port;
      r = m_pComOperation->GetPresSwitchStat(&number, &block.m_iDevicePresSwitch) ? 1 : 0;
    }
  }

  if (r == 1) {
    if (route) {
      const GixConfigInfo& c = block.m_DeviceConfig;
      CopyWalkingPeriods(block.m_Day3Night4, c);
      block.m_InitInfo.weight = c.weight;
      block.m_InitInfo.stepwith = c.stepwith;
      block.m_InitInfo.goalStepNum = c.goalStepNum;
      block.m_iDevicePresSwitch = c.presSwitch;
    }
    // Comes after the copy from m_DeviceConfig, so that copy cannot undo the fixed value.
    if (block.m_iGixType == GIX_RX484) block.m_iDevicePresSwitch = 1;
    const DAY3NIGHT4& p = block.m_Day3Night4;
    const CommHosuInitInfo& init = block.m_InitInfo;
    Log().Log(1, "BindQuery前【GetConfigPara】数据==朝三步数=[%d],暮四步数=[%d],朝三开始时间[%s],朝三结束时间[%s]",
              p.morningStepNum, p.eveningStepNum, RecordText(p.morningBegin).c_str(), RecordText(p.morningEnd).c_str());
    Log().Log(1, "BindQuery前【GetConfigPara】数据==处方开关=[%d]（非处方计步器，处方开关默认为0）", block.m_iDevicePresSwitch);
    Log().Log(1, "BindQuery前【GetConfigPara】数据==目标步数=[%d] 正常步幅=[%d] 体重=[%d]", init.goalStepNum, init.stepwith,
              init.weight);
    // All three must be positive: weight 60 and goal 10000 with stride 0 is refused, and the
    // caller gets -1.
    if (init.weight > 0 && init.goalStepNum > 0 && init.stepwith > 0) return 1;
    Log().Log(1, "UM_BASEINFO_ERROR 111");
    SendMessage(WM_MYMSG, UM_SETTINGS_UNREADABLE, -1);
    return -1;
  }
  if (r == 0) {
    Log().Log(1, "UM_BASEINFO_ERROR 22");
    SendMessage(WM_MYMSG, UM_SETTINGS_UNREADABLE, -1);
    return 0;
  }
  // Only the adapter route can give -1, from GetConfigPara; the other routes reduce their answers
  // to 1 or 0.
  if (r == -1) {
    Log().Log(1, "ThreadPreDataUpload@GetConfigPara获取蓝牙计步器配置信息失败");
    SendMessage(WM_MYMSG, UM_ONBTNOFFBLUETOOTH, -1);
    return 0;
  }
  return 1;
}
