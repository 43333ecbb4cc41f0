/*
 * Runs a driver folder's executables one at a time and turns their exit statuses into a single
 * success or failure. The folder is listed and sorted first; each name then decides between a
 * short bounded wait and the access installer's path, which may check first, raise itself to root
 * and wait without limit. Both paths start processes the same way and watch the stop event, so a
 * stop ends the run early but leaves a started process running. The access status and root command
 * are left in members, to be read once the run returns.
 */
#include "DriverInstallers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "CtrelmLogger.h"
#include "platform/ui/WinUser.h"  // before the shell header: its SW_ names are macros
#include "platform/shell/Process.h"
#include "platform/shell/ShellApi.h"
#include "platform/win/CodePage.h"
#include "platform/win/Folders.h"

namespace {

namespace fs = std::filesystem;

constexpr DWORD kStartPauseMs = 2000;
constexpr DWORD kEndWaitMs = 2000;
constexpr DWORD kStepPauseMs = 80;
// pkexec's own statuses: the prompt was dismissed, or no authorisation was possible.
constexpr int kPkexecDismissed = 126, kPkexecNotAuthorised = 127;

std::wstring Quoted(const std::string& nativePath) { return L"\"" + plat::Utf8ToWide(nativePath) + L"\""; }

// For a shell: the path in single quotes.
std::string ShellQuoted(const std::string& path) {
  // A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
  // escaped quote and reopens it: a'b becomes 'a'\''b'.
  std::string out = "'";
  for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string NameOf(const std::string& path) { return fs::path(path).filename().string(); }

}  // namespace

// The step counts are copied, so the caller's array need not outlive the constructor; the stop
// handle is borrowed and is not closed here.
CDriverInstallRunner::CDriverInstallRunner(std::function<void()> step, const int (&steps)[4], HANDLE stop)
    : m_step(std::move(step)), m_nSteps{steps[0], steps[1], steps[2], steps[3]}, m_hStop(stop) {}

std::vector<std::string> CDriverInstallRunner::ListInstallers(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  // With the error code overloads, a missing or unreadable folder ends the loop instead of
  // throwing, and the list comes back empty.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st{};
    // Regular files only, not what a link points to.
    if (lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (access(it->path().c_str(), X_OK) != 0) continue;
    files.push_back(it->path().string());
  }
  // Directory order is unspecified, while progress steps are granted by position. The sort
  // compares characters, not numbers: "10-a" comes before "2-a".
  std::sort(files.begin(), files.end());
  return files;
}

bool CDriverInstallRunner::HasRootRights() const { return geteuid() == 0; }

bool CDriverInstallRunner::Pause(DWORD ms) const {
  if (!m_hStop) {
    Sleep(ms);
    return true;
  }
  // A timeout means the whole pause passed; any other result counts as a stop.
  return WaitForSingleObject(m_hStop, ms) == WAIT_TIMEOUT;
}

HANDLE CDriverInstallRunner::Start(const std::string& program, const std::wstring& commandLine) const {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWMINIMIZED;
  PROCESS_INFORMATION pi{};
  std::wstring programW = plat::Utf8ToWide(program);
  // CreateProcessW may write into its command line, so it gets a mutable, terminated copy.
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(0);
  if (!CreateProcessW(programW.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    CtrelmLogger::Instance()->Log(1, "DriverAid: cannot start %s (error %d)", program.c_str(),
                                  static_cast<int>(GetLastError()));
    return nullptr;
  }
  CloseHandle(pi.hThread);
  // The caller owns this handle and must close it; the thread handle is already closed.
  return pi.hProcess;
}

bool CDriverInstallRunner::RunAndWait(const std::string& program, const std::wstring& commandLine) {
  HANDLE process = Start(program, commandLine);
  // The pause comes first in the test, so it runs even when the start failed.
  if (!Pause(kStartPauseMs) || !process) {
    if (process) CloseHandle(process);
    return false;
  }
  HANDLE waits[2] = {process, m_hStop};
  // Without a stop event the count is 1, which keeps the null handle out of the wait.
  DWORD woke = WaitForMultipleObjects(m_hStop ? 2 : 1, waits, FALSE, kEndWaitMs);
  DWORD status = STILL_ACTIVE;
  GetExitCodeProcess(process, &status);
  CloseHandle(process);
  if (woke == WAIT_OBJECT_0 + 1) return false;
  // One still running after that goes on by itself; one that ended must have succeeded.
  if (status == STILL_ACTIVE) {
    CtrelmLogger::Instance()->Log(3, "DriverAid: installer %s still runs", NameOf(program).c_str());
    return true;
  }
  CtrelmLogger::Instance()->Log(3, "DriverAid: installer %s ended with status %d", NameOf(program).c_str(),
                                static_cast<int>(status));
  return status == 0;
}

int CDriverInstallRunner::WaitToEnd(HANDLE process) const {
  HANDLE waits[2] = {process, m_hStop};
  // When both handles are signalled the lowest index wins, so a process that has ended still
  // yields its real status despite a stop.
  DWORD woke = WaitForMultipleObjects(m_hStop ? 2 : 1, waits, FALSE, INFINITE);
  DWORD status = STILL_ACTIVE;
  GetExitCodeProcess(process, &status);
  CloseHandle(process);
  return woke == WAIT_OBJECT_0 ? static_cast<int>(status) : -1;
}

bool CDriverInstallRunner::RunAccessInstaller(const std::string& program) {
  std::string runner = program;
  std::wstring line = Quoted(program);
  bool raised = false;
  if (!HasRootRights()) {
    // Rules already in place (a package's, or an earlier run's) need no password.
    HANDLE check = Start(program, line + L" --check");
    if (!check) return false;
    int checked = WaitToEnd(check);
    if (checked < 0) return false;
    // Any other status from the check, failures included, goes on to the real install through
    // pkexec.
    if (checked == kAccessInPlace) {
      CtrelmLogger::Instance()->Log(3, "DriverAid: the udev rules are in place already");
      m_nAccessStatus = checked;
      return true;
    }
    runner = plat::ProgramOnPath("pkexec");
    if (runner.empty()) {
      m_strRootCommand = plat::Utf8ToWide("sudo " + ShellQuoted(program));
      CtrelmLogger::Instance()->Log(1, "DriverAid: no pkexec; %s must be run as root", NameOf(program).c_str());
      return false;
    }
    // The program becomes pkexec's argument, giving "/usr/bin/pkexec" "/path/trelm-device-access"
    // when pkexec is found in /usr/bin.
    line = Quoted(runner) + L" " + line;
    raised = true;
  }
  HANDLE process = Start(runner, line);
  if (!process) return false;
  int status = WaitToEnd(process);
  if (status < 0) return false;
  CtrelmLogger::Instance()->Log(3, "DriverAid: %s ended with status %d%s", NameOf(program).c_str(), status,
                                raised ? " (through pkexec)" : "");
  // Tested only for a raised run, because otherwise 126 and 127 would be the installer's own
  // statuses. The access status stays -1 here, as the installer's result is unknown.
  if (raised && (status == kPkexecDismissed || status == kPkexecNotAuthorised)) {
    m_strRootCommand = plat::Utf8ToWide("sudo " + ShellQuoted(program));
    return false;
  }
  m_nAccessStatus = status;
  // Status 3 counts as success so that the remaining installers still run; ReenumerateDevices
  // later logs that the devices need plugging in again.
  return status == kAccessInstalled || status == kAccessNotRetriggered || status == kAccessInPlace;
}

bool CDriverInstallRunner::RunDriverInstallers(const std::wstring& folder, BOOL oldShell) {
  std::vector<std::string> installers = ListInstallers(plat::NativePath(folder));
  if (installers.empty()) {
    CtrelmLogger::Instance()->Log(1, "DriverAid: no installer in %s", plat::NativePath(folder).c_str());
    return false;
  }
  for (size_t i = 0; i < installers.size(); ++i) {
    const std::string& program = installers[i];
    const std::string name = NameOf(program);
    bool ok;
    if (name == kAccessInstallerName) {
      ok = RunAccessInstaller(program);
    } else {
      std::wstring line = Quoted(program);
      // The driver packages of the oldest systems take their silent switches.
      size_t at = name.find("New");
      // "New" must follow at least one other character: "SetupNew.exe" matches at 5 and gets the
      // switches, "NewSetup.exe" matches at 0 and does not.
      if (oldShell && at != std::string::npos && at > 0) line += L" /f /lm /a";
      ok = RunAndWait(program, line);
    }
    if (!ok) return false;
    // The bound on i protects the four-element array, so a fifth installer still runs but grants
    // no steps. A count of 3 calls the step three times, 80 ms apart.
    for (int s = 0; i < 4 && s < m_nSteps[i]; ++s) {
      if (m_step) m_step();
      if (!Pause(kStepPauseMs)) return false;
    }
  }
  return true;
}
