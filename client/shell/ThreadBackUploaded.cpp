// After an upload or a failed reading: a newer client is offered (its address written
// for the updater), else the client's logs are gathered and sent to the service, and
// join the merged log once the service took them. The UI thread does not wait for this
// worker, and a new road may identify another device meanwhile: the device record and
// the login it sends are the copies taken when it was started (StartRecords). The two
// update codes are sent, so the worker waits while the user is asked.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ClientMessages.h"
#include "CtrelmLogger.h"
#include "LogMasking.h"
#include "RecordText.h"
#include "Trelm_NewDlg.h"
#include "WorkerThreads.h"
#include "platform/win/CodePage.h"
#include "platform/win/Files.h"
#include "platform/win/Folders.h"
#include "platform/win/PutBack.h"

namespace {

constexpr char kSeparator[] =
    "^_^========================================================================================^_^\r\n";

// "<application data>\Trelm_New"; empty when there is no such folder.
CString LogFolder() {
  wchar_t appData[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE)) return CString();
  return CString(appData) + L"\\Trelm_New";
}

}  // namespace

int CTrelm_NewDlg::WriteUpdateURL(const CString& folder, const CString& address) {
  FILE* file = _wfopen(folder + L"\\UpdateUrl", L"w");
  if (!file) return 0;
  const std::string text = plat::WideToGbk(address.GetString());
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written ? 1 : 0;
}

int CTrelm_NewDlg::CheckClientVersion() {
  char url[256] = {};
  char alarm[64] = {};
  char message[64] = {};
  int code = -1;
  const WorkerRecords records = StartRecords();
  if (!m_ZolviPublicCtrl.ClientVersionChecked(records.machine, kClientVersion, records.userId, url, alarm, message,
                                              code)) {
    Log().Log(3, "插入设备时ClientVersionChecked() Failed！");
    return 0;
  }
  Log().Log(3, "插入设备版本检测Case");
  if (!url[0]) {
    Log().Log(3, "插入设备时ClientVersionChecked() 返回url为空！");
    return 0;
  }
  if (!WriteUpdateURL(LogFolder(), CClientUtil::AnsiToCString(url))) {
    Log().Log(3, "插入设备时WriteUpdateURL() failed！");
    return 1;
  }
  if (RecordText(alarm) == "on") {
    Log().Log(1, "开关为on，提示升级");
    SendMessage(WM_MYMSG, UM_UPDATE_ASK, 0);
  } else {
    Log().Log(1, "开关为off，不提示升级");
    SendMessage(WM_MYMSG, UM_UPDATE_NOW, 0);
  }
  return 1;
}

int CTrelm_NewDlg::AddNewLogToTheWholeLog(const CString& path, const std::string& block) {
  return AppendToMergedLog(plat::NativePath(path.GetString()), block) ? 1 : 0;
}

int CTrelm_NewDlg::GetLogData(std::string& text) {
  text.clear();
  Log().Log(1, "@GetLogData");
  const CString folder = LogFolder();
  if (folder.IsEmpty()) {
    Log().Log(3, "Can't Open Application Data文件夹");
    return -1;
  }
  const std::string folderText = plat::WideToGbk(folder.GetString());
  Log().Log(3, "LogFile Path [%s]", folderText.c_str());
  // The log goes on in fresh files while these are read and sent: a line another thread
  // logs meanwhile stays for the next upload, and a log call waits only for the files to
  // be set aside. They stay aside until the service has answered (LogDelivered).
  std::string block = kSeparator;
  // The files set aside while the service does not take them hold one ring's worth at most.
  switch (m_logGathering.Gather(plat::NativePath(folder.GetString()), block, CtrelmLogger::Instance()->RingBytes())) {
    case CLogGathering::Outcome::Nothing:
      Log().Log(3, "LogFile [%s]", (folderText + "\\trelm.Newlog.*").c_str());
      return 0;
    case CLogGathering::Outcome::Failed:
      Log().Log(3, "Failed to open file 'logfile.ini' for reading");
      return -1;
    case CLogGathering::Outcome::Gathered:
      break;
  }
  // The merged log takes the block once the service has: a merged log that cannot take
  // it now sends nothing.
  if (FILE* merged = _wfopen(folder + L"\\" + kMergedLogName, L"a+")) {
    std::fclose(merged);
  } else {
    m_logGathering.GiveBack();
    return 0;
  }
  // Passwords and access tokens never leave the PC, in the merged log or the upload.
  const WorkerRecords records = StartRecords();
  MaskSecrets(block, {RecordText(records.login.accessToken), RecordText(records.accessToken),
                      RecordText(records.bindAccessToken)});
  text = std::move(block);
  return 0;
}

void CTrelm_NewDlg::LogDelivered(const std::string& text, bool accepted) {
  if (!accepted && !TRELM_PUT_BACK(LogCutOnFailure)) {
    m_logGathering.GiveBack();
    return;
  }
  // The merged log holds what went up, each line once, and the lines leave the files;
  // both after the service's acceptance is recorded, so a stop in between costs neither.
  if (text.empty()) {
    m_logGathering.GiveBack();
    return;
  }
  m_logGathering.Delivered(plat::NativePath((LogFolder() + L"\\" + kMergedLogName).GetString()), text);
}

DWORD ThreadBackUploaded(LPVOID window) {
  CTrelm_NewDlg& w = *static_cast<CTrelm_NewDlg*>(window);
  Log().Log(1, "ThreadBackUploaded() 数据上传后操作");
  if (w.CheckClientVersion() == 0) {
    std::string text;
    w.GetLogData(text);
    char message[1024] = {};
    int code = -1;
    const bool answered = w.m_ZolviControl.LogUpload(w.StartRecords().machine, text.data(), message, code);
    if (!answered)
      Log().Log(1, "日志提交与server通信失败，soap通信失败");
    else if (code == 0)
      Log().Log(1, "日志提交与server通信成功，日志提交成功");
    // The rolling files lose only what the service took: a failed or refused upload's
    // lines go with the next one.
    w.LogDelivered(text, answered && code == 0);
  }
  if (w.m_hBackUploadedEvent) SetEvent(w.m_hBackUploadedEvent);
  return 0;
}
