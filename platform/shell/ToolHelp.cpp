/*
 * Builds a process list from /proc and hands it out one record at a time through a handle.
 * CreateToolhelp32Snapshot reads the processes once and wraps the sorted records in a
 * SnapshotObject. The four Process32 functions all go through NextProcess, which moves that
 * object's cursor and copies one record into the caller's structure. The records stay fixed after
 * creation, so the cursor is the only state that changes, and all walks over one handle share it.
 */
#include "platform/shell/ToolHelp.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/shell/CommandLine.h"
#include "platform/win/CodePage.h"
#include "platform/win/Error.h"
#include "platform/win/Lock.h"

namespace plat {
namespace {

struct ProcessRecord {
  DWORD pid = 0;
  DWORD parent = 0;
  DWORD threads = 0;
  std::wstring name;
};

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The file name of the program the process runs; its own short name where the
// program file cannot be read (another user's process, a kernel thread).
std::string ProgramNameOf(const std::string& procFolder) {
  // readlink adds no terminator, so its return value gives the length. A result that fills the
  // whole buffer may have been cut, and is treated like a failed read.
  char link[4096];
  ssize_t n = readlink((procFolder + "/exe").c_str(), link, sizeof link);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof link) {
    std::string path(link, static_cast<std::size_t>(n));
    constexpr std::string_view kDeleted = " (deleted)";  // a program file replaced while it runs
    // A link "/opt/app/tool (deleted)" is cut to "/opt/app/tool" here and gives "tool" below.
    if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is kept.
    return path.substr(path.find_last_of('/') + 1);
  }
  // The kernel ends this name with a newline and keeps at most 15 characters of it, so a long
  // program name comes back shortened.
  std::string comm = ReadSmallFile(procFolder + "/comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

// Parent and thread count from /proc/<pid>/stat; the name field before them may hold
// blanks and parentheses, so fields are counted from its last ')'.
void ReadStat(const std::string& procFolder, ProcessRecord* record) {
  std::string stat = ReadSmallFile(procFolder + "/stat");
  std::size_t close = stat.rfind(')');
  // An empty read, as when the process has just ended, leaves parent and thread count at 0.
  if (close == std::string::npos) return;
  // For "42 (a) b) S 1 ..." the last ')' leaves " S 1 ...", so "S" is field 3 and the parent 1 is
  // field 4.
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int index = 3; fields >> field; ++index) {  // field 3 is the state
    if (index == 4) record->parent = static_cast<DWORD>(std::strtoul(field.c_str(), nullptr, 10));
    if (index == 20) {
      record->threads = static_cast<DWORD>(std::strtoul(field.c_str(), nullptr, 10));
      break;
    }
  }
}

class SnapshotObject : public KernelObject {
 public:
  explicit SnapshotObject(std::vector<ProcessRecord> records) : records_(std::move(records)) {}

  // The record at the start (first) or after the last one handed out.
  const ProcessRecord* Take(bool first) {
    // The lock covers the cursor only. The returned pointer stays valid while the snapshot lives,
    // because records_ is const and never reallocates.
    std::lock_guard guard(lock_);
    if (first) next_ = 0;
    return next_ < records_.size() ? &records_[next_++] : nullptr;
  }

 private:
  plat::Lock lock_;
  const std::vector<ProcessRecord> records_;
  std::size_t next_ = 0;
};

bool ReadProcesses(std::vector<ProcessRecord>* records) {
  DIR* proc = opendir("/proc");
  if (!proc) return false;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    unsigned long pid = std::strtoul(entry->d_name, &end, 10);
    // Skips entries that are not purely a number, such as "self" or "meminfo".
    if (!end || *end != '\0' || pid == 0) continue;
    std::string folder = std::string("/proc/") + entry->d_name;
    ProcessRecord record;
    record.pid = static_cast<DWORD>(pid);
    std::string name = ProgramNameOf(folder);
    if (name.empty()) continue;  // ended while we looked
    record.name = Utf8ToWide(name);
    ReadStat(folder, &record);
    records->push_back(std::move(record));
  }
  closedir(proc);
  // readdir promises no order, so the order by process id is made here.
  std::sort(records->begin(), records->end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
  return true;
}

template <typename Entry>
void Fill(const ProcessRecord& record, Entry* entry) {
  // The caller's dwSize is saved across the memset, so the same entry can be passed to the next
  // call unchanged.
  DWORD size = entry->dwSize;
  std::memset(entry, 0, sizeof *entry);
  entry->dwSize = size;
  entry->th32ProcessID = record.pid;
  entry->th32ParentProcessID = record.parent;
  entry->cntThreads = record.threads;
  CopyText(entry->szExeFile, MAX_PATH, record.name);
}

template <typename Entry>
BOOL NextProcess(HANDLE handle, Entry* entry, bool first) {
  auto snapshot = HandleObjectOrFail<SnapshotObject>(handle);
  if (!snapshot) return FALSE;
  // Checked before Take, so a call with a bad entry does not use up a record.
  if (!entry || entry->dwSize < sizeof(Entry)) {
    SetLastError(ERROR_BAD_LENGTH);
    return FALSE;
  }
  const ProcessRecord* record = snapshot->Take(first);
  // At the end the cursor stays put, so further Next calls keep failing until a First call resets
  // it.
  if (!record) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  Fill(*record, entry);
  return TRUE;
}

bool EqualNoCase(std::wstring_view a, std::wstring_view b) {
  // The length test comes first because std::equal is given no end for b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
         });
}

}  // namespace

bool IsProgramNamed(std::wstring_view processName, std::wstring_view wantedName) {
  return EqualNoCase(WithoutExeSuffix(processName), WithoutExeSuffix(wantedName));
}

bool IsProgramNamed(std::string_view processName, std::string_view wantedName) {
  return IsProgramNamed(GbkToWide(processName), GbkToWide(wantedName));
}

}  // namespace plat

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  std::vector<plat::ProcessRecord> records;
  // Without TH32CS_SNAPPROCESS nothing is read and the handle is made over an empty list, so the
  // first Process32First reports ERROR_NO_MORE_FILES.
  if ((flags & TH32CS_SNAPPROCESS) && !plat::ReadProcesses(&records)) {
    plat::SetLastErrorFromErrno();
    return INVALID_HANDLE_VALUE;
  }
  return plat::NewHandle(std::make_shared<plat::SnapshotObject>(std::move(records)));
}

BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) { return plat::NextProcess(snapshot, entry, true); }
BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) { return plat::NextProcess(snapshot, entry, false); }
BOOL Process32FirstA(HANDLE snapshot, LPPROCESSENTRY32A entry) { return plat::NextProcess(snapshot, entry, true); }
BOOL Process32NextA(HANDLE snapshot, LPPROCESSENTRY32A entry) { return plat::NextProcess(snapshot, entry, false); }
