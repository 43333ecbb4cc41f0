/*
 * Turns the shell's open requests into a run of xdg-open with a single argument. The ShellExecute
 * variants convert their text and meet in Open, which picks a folder or a web address and refuses
 * the rest; OpenUrlInBrowser and OpenFolder join the same path further down. OpenWithDesktop
 * starts the opener and hands its handle to a thread, so success means only that it started. Later
 * failures go out through Report.
 */
#include "platform/shell/ShellApi.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/shell/Process.h"
#include "platform/win/CodePage.h"
#include "platform/win/Error.h"
#include "platform/win/Folders.h"
#include "platform/win/Handle.h"
#include "platform/win/Wait.h"

namespace plat {
namespace {

constexpr std::size_t kMaxUrlLength = 8192;

// The value ShellExecute gives for success (any value above 32).
HINSTANCE Result(int value) { return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(value)); }

bool IsOpenVerb(const std::wstring& verb) { return verb.empty() || verb == L"open"; }

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

void LogToStandardError(const std::string& line) { std::fprintf(stderr, "trelm: %s\n", line.c_str()); }

// Atomic because Report also runs on the follower threads while a setter may be swapping the
// function.
std::atomic<ShellErrorLog> g_log{LogToStandardError};
std::atomic<ShellErrorBox> g_box{nullptr};

// Why xdg-open failed, by its exit status.
std::string Reason(DWORD status) {
  // A process ended by a signal gives 128 plus its number, so SIGKILL arrives as 137 and takes the
  // default text.
  switch (status) {
    case 1: return "xdg-open 的参数有误";
    case 2: return "文件或文件夹不存在";
    case 3: return "没有找到能打开它的程序";
    case 4: return "打开它的程序运行失败";
    default: return "xdg-open 出错（退出码 " + std::to_string(status) + "）";
  }
}

void Report(const std::string& target, const std::string& reason, bool ui) {
  const std::string line = "无法打开“" + target + "”：" + reason;
  // Loaded once, so the null test and the call see the same function even if it is replaced
  // meanwhile.
  if (ShellErrorBox box = g_box.load(); ui && box) box(Utf8ToWide(line));
  g_log.load()(line);
}

// Opens one address or absolute folder with the desktop's opener and follows it to its
// end on a thread of its own, which reports a failure.
bool OpenWithDesktop(const std::string& target, bool ui) {
  const std::string opener = ProgramOnPath("xdg-open");
  if (opener.empty()) {
    Report(target, "没有找到 xdg-open（请安装 xdg-utils）", ui);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  HANDLE process = StartFollowed(opener, {opener, target});
  if (!process) {
    // Saved first because the log and box functions run by Report may change the last error.
    const DWORD error = GetLastError();
    Report(target, "xdg-open 无法启动", ui);
    SetLastError(error);
    return false;
  }
  // The thread owns the process handle from here and closes it. The target is captured by copy
  // because the caller's string may be gone by then.
  std::thread([process, target, ui] {
    WaitForSingleObject(process, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    CloseHandle(process);
    if (status != 0) Report(target, Reason(status), ui);
  }).detach();
  return true;
}

bool OpenUrl(const std::string& url, bool ui) { return IsBrowserUrl(url) && OpenWithDesktop(url, ui); }

bool OpenFolderOf(const std::string& folder, bool ui) {
  if (!IsFolder(folder)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  // Absolute, so the argument can never read as an option.
  std::error_code ec;
  std::string absolute = std::filesystem::absolute(folder, ec).lexically_normal().string();
  if (ec) return false;
  return OpenWithDesktop(absolute, ui);
}

HINSTANCE Open(const std::wstring& verb, const std::wstring& file, const std::wstring& parameters, bool ui) {
  if (!IsOpenVerb(verb)) return Result(SE_ERR_NOASSOC);
  // A folder wins over an address in the parameters. 42 serves just as a value above 32.
  if (!file.empty() && IsFolder(NativePath(file))) return OpenFolderOf(NativePath(file), ui) ? Result(42) : Result(SE_ERR_FNF);
  // A URL as the file, or a browser program given the URL as its parameters: the
  // desktop's browser opens it either way.
  std::string url = WideToUtf8(file);
  // For a file of browser.exe with an https address as parameters, the address is opened and
  // browser.exe is not started.
  if (!IsBrowserUrl(url)) url = WideToUtf8(parameters);
  if (!IsBrowserUrl(url)) return Result(SE_ERR_NOASSOC);
  return OpenUrl(url, ui) ? Result(42) : Result(SE_ERR_FNF);
}

std::wstring Wide(LPCWSTR text) { return text ? std::wstring(text) : std::wstring(); }
std::wstring Wide(LPCSTR text) { return text ? GbkToWide(text) : std::wstring(); }

}  // namespace

// The desktop's own command, looked up the way a shell would (but never run by one).
std::string ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  // With /usr/bin:/bin the folders start at 0 and 9; the next start, 14, passes the size of 13 and
  // ends the loop.
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    std::string candidate = folder + "/" + name;
    // Empty and relative entries are skipped, since they would depend on the current folder.
    if (!folder.empty() && folder.front() == '/' && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

bool IsBrowserUrl(const std::string& url) {
  if (url.empty() || url.size() > kMaxUrlLength) return false;
  std::string lower = url.substr(0, 8);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::size_t hostStart;
  if (lower.rfind("http://", 0) == 0)
    hostStart = 7;
  else if (lower.rfind("https://", 0) == 0)
    hostStart = 8;
  else
    return false;
  // An http address has its host at index 7; a slash, ? or # there, or the end of the text, means
  // the host is empty.
  if (hostStart >= url.size() || url[hostStart] == '/' || url[hostStart] == '?' || url[hostStart] == '#') return false;
  // The cast keeps UTF-8 bytes from 0x80 up out of the control range when char is signed, so such
  // addresses pass.
  return std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; });
}

bool OpenUrlInBrowser(const std::string& url) { return OpenUrl(url, true); }

bool OpenFolder(const std::string& folder) { return OpenFolderOf(folder, true); }

// Null brings back the default, so g_log is never null and Report can call it unchecked.
void SetShellErrorLog(ShellErrorLog log) { g_log = log ? log : LogToStandardError; }
ShellErrorBox SetShellErrorBox(ShellErrorBox box) { return g_box.exchange(box); }

}  // namespace plat

HINSTANCE ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR, INT) {
  return plat::Open(plat::Wide(operation), plat::Wide(file), plat::Wide(parameters), true);
}

HINSTANCE ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR, INT) {
  return plat::Open(plat::Wide(operation), plat::Wide(file), plat::Wide(parameters), true);
}

BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info) {
  if (!info || info->cbSize < sizeof(SHELLEXECUTEINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->hInstApp = plat::Open(plat::Wide(info->lpVerb), plat::Wide(info->lpFile), plat::Wide(info->lpParameters),
                              !(info->fMask & SEE_MASK_FLAG_NO_UI));
  // A result of 42 gives TRUE, while SE_ERR_NOASSOC (31) gives FALSE.
  return reinterpret_cast<std::intptr_t>(info->hInstApp) > 32;
}
