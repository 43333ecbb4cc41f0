// After an upload or a failed reading: a newer client is offered (its address written
// for the updater), else the client's logs are gathered into the merged log and sent to
// the service. The UI thread does not wait for this worker, and a new road may identify
// another device meanwhile: the device record and the login it sends are the copies
// taken when it was started (StartRecords). The two update codes are sent, so the
// worker waits while the user is asked.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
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

namespace {

constexpr char kSeparator[] =
    "^_^========================================================================================^_^\r\n";
constexpr wchar_t kMergedLog[] = L"\\trelmNewAllLog.txt";
constexpr char kRollingLogPrefix[] = "trelm.newlog.";  // "trelm.Newlog.*", any case
constexpr int kLineChunk = 2047;

// "<application data>\Trelm_New"; empty when there is no such folder.
CString LogFolder() {
  wchar_t appData[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE)) return CString();
  return CString(appData) + L"\\Trelm_New";
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The rolling log files of the folder, in name order.
std::vector<std::filesystem::path> RollingLogs(const CString& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(plat::NativePath(folder.GetString()), error)) {
    if (!entry.is_regular_file(error)) continue;
    if (Lower(entry.path().filename().string()).rfind(kRollingLogPrefix, 0) == 0) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A rolling log file of a gathering: set aside under a name of its own, so that the log
// goes on in a fresh file while this one is read and cut without holding the log.
struct GatheredLog {
  std::filesystem::path name;   // where the search found it
  std::filesystem::path aside;  // empty when it was gone, or stays for a later gathering
  long taken = 0;               // how much of it was read
};

// Sets the files aside. Only the renames hold the log's writes: the new names are made
// before. They keep the files' prefix, so a gathering that never ended leaves files the
// next one finds.
std::vector<GatheredLog> SetAside(const std::vector<std::filesystem::path>& files) {
  std::vector<GatheredLog> logs;
  for (const std::filesystem::path& file : files) {
    std::string aside = file.string() + ".XXXXXX";
    const int made = ::mkstemp(aside.data());
    if (made < 0) aside.clear();
    else ::close(made);
    logs.push_back({file, aside, 0});
  }
  Log().HoldWrites([&] {
    for (GatheredLog& log : logs)
      if (!log.aside.empty() && std::rename(log.name.c_str(), log.aside.c_str()) != 0) {
        std::remove(log.aside.c_str());
        log.aside.clear();
      }
  });
  return logs;
}

// Appends the files' text to `block`, line by line, noting how much of each was read.
bool ReadRollingLogs(std::vector<GatheredLog>& logs, std::string& block) {
  for (GatheredLog& log : logs) {
    if (log.aside.empty()) continue;
    FILE* in = std::fopen(log.aside.c_str(), "r");
    if (!in) return false;
    char line[kLineChunk + 1];
    while (std::fgets(line, sizeof line, in)) block += line;
    log.taken = std::ftell(in);
    std::fclose(in);
  }
  return true;
}

// A gathering that did not use them gives the files back under their names, each
// followed by what the log wrote there meanwhile.
void PutBack(const std::vector<GatheredLog>& logs) {
  Log().HoldWrites([&] {
    for (const GatheredLog& log : logs) {
      if (log.aside.empty()) continue;
      if (FILE* written = std::fopen(log.name.c_str(), "rb")) {
        if (FILE* out = std::fopen(log.aside.c_str(), "ab")) {
          char chunk[4096];
          for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, written)) > 0;) std::fwrite(chunk, 1, n, out);
          std::fclose(out);
        }
        std::fclose(written);
      }
      std::rename(log.aside.c_str(), log.name.c_str());
    }
  });
}

// Cuts off what was read of a file set aside: all of it removes it; what is left of it
// stays for the next gathering.
void CutWhatWasRead(const GatheredLog& log) {
  if (log.aside.empty()) return;
  FILE* in = std::fopen(log.aside.c_str(), "rb");
  if (!in) return;
  const bool kept = std::fseek(in, 0, SEEK_END) == 0 && std::ftell(in) >= log.taken &&
                    std::fseek(in, log.taken, SEEK_SET) == 0;
  std::string rest;
  char chunk[4096];
  for (std::size_t n; kept && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) rest.append(chunk, n);
  std::fclose(in);
  if (!kept) return;
  if (rest.empty()) {
    std::remove(log.aside.c_str());
  } else if (FILE* out = std::fopen(log.aside.c_str(), "wb")) {
    std::fwrite(rest.data(), 1, rest.size(), out);
    std::fclose(out);
  }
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
  FILE* file = _wfopen(path, L"a+");
  if (!file) return 0;
  // The block goes with its terminating zero, as readers of the merged log expect.
  const bool written = std::fwrite(block.c_str(), 1, block.size() + 1, file) == block.size() + 1;
  if (written) Log().Log(3, "@AddNewLogToTheWholeLog Success!");
  return std::fclose(file) == 0 && written ? 1 : 0;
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
  const std::vector<std::filesystem::path> files = RollingLogs(folder);
  if (files.empty()) {
    Log().Log(3, "LogFile [%s]", (folderText + "\\trelm.Newlog.*").c_str());
    return 0;
  }
  // The log goes on in fresh files while these are read, merged and cut: a line another
  // thread logs meanwhile stays for the next upload, and a log call waits only for the
  // renames.
  std::vector<GatheredLog> logs = SetAside(files);
  std::string block = kSeparator;
  if (!ReadRollingLogs(logs, block)) {
    PutBack(logs);
    Log().Log(3, "Failed to open file 'logfile.ini' for reading");
    return -1;
  }
  // Passwords and access tokens never leave the PC, in the merged log or the upload.
  const WorkerRecords records = StartRecords();
  MaskSecrets(block, {RecordText(records.login.accessToken), RecordText(records.accessToken),
                      RecordText(records.bindAccessToken)});
  if (!AddNewLogToTheWholeLog(folder + kMergedLog, block)) {
    PutBack(logs);
    return 0;
  }
  text = block;
  for (const GatheredLog& log : logs) CutWhatWasRead(log);
  return 0;
}

DWORD ThreadBackUploaded(LPVOID window) {
  CTrelm_NewDlg& w = *static_cast<CTrelm_NewDlg*>(window);
  Log().Log(1, "ThreadBackUploaded() 数据上传后操作");
  if (w.CheckClientVersion() == 0) {
    std::string text;
    w.GetLogData(text);
    char message[1024] = {};
    int code = -1;
    if (!w.m_ZolviControl.LogUpload(w.StartRecords().machine, text.data(), message, code))
      Log().Log(1, "日志提交与server通信失败，soap通信失败");
    else if (code == 0)
      Log().Log(1, "日志提交与server通信成功，日志提交成功");
  }
  if (w.m_hBackUploadedEvent) SetEvent(w.m_hBackUploadedEvent);
  return 0;
}
