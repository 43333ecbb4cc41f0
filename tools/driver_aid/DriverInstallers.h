#pragma once
// Running the installers of a driver folder: its regular executable files, in name
// order, one after another, each one's exit status read. Other makers' installers get
// the time they always had (2 s, then up to 2 s more to end) and go on by themselves
// when slower; the project's access installer, which may wait on the password prompt,
// is waited for until it ends, and run through pkexec where the helper is not root and
// the rules are not in place already.
#include <functional>
#include <string>
#include <vector>

#include "platform/win/Windows.h"

inline constexpr const char* kAccessInstallerName = "trelm-device-access";
// Exit statuses of the access installer (see the installer's own header).
inline constexpr int kAccessInstalled = 0;
inline constexpr int kAccessNotRetriggered = 3;
inline constexpr int kAccessInPlace = 4;  // nothing done: the rules were there already

class CDriverInstallRunner {
 public:
  // `step` runs once per progress step granted (on the calling thread); `steps` are the
  // steps after each of the first four installers; `stop` (a manual-reset event, may be
  // null) ends every wait and the run.
  CDriverInstallRunner(std::function<void()> step, const int (&steps)[4], HANDLE stop);
  virtual ~CDriverInstallRunner() = default;

  // The installers of a folder (native path), in name order.
  static std::vector<std::string> ListInstallers(const std::string& nativeFolder);
  // True when the folder holds installers and every one ran without failing; stops at
  // the first that fails or cannot start.
  bool RunDriverInstallers(const std::wstring& folder, BOOL oldShell);
  // Starts a command line (its program by `program`) and gives it 2 s, then up to 2 s
  // more; false when it cannot start or ends with a failure status.
  bool RunAndWait(const std::string& program, const std::wstring& commandLine);

  // The access installer's exit status in this run, -1 when it did not end.
  int AccessStatus() const { return m_nAccessStatus; }
  // The command a user must run as root when the installer could not be raised to root.
  const std::wstring& RootCommand() const { return m_strRootCommand; }

 protected:
  virtual bool HasRootRights() const;

 private:
  bool RunAccessInstaller(const std::string& program);
  // Waits until the process ends (and closes it); its exit status, or -1 when stopped
  // first (it goes on by itself).
  int WaitToEnd(HANDLE process) const;
  // Sleeps unless stopped first; false when stopped.
  bool Pause(DWORD ms) const;
  // Starts `program` with `commandLine`; the process handle or null.
  HANDLE Start(const std::string& program, const std::wstring& commandLine) const;

  std::function<void()> m_step;
  int m_nSteps[4];
  HANDLE m_hStop;
  int m_nAccessStatus = -1;
  std::wstring m_strRootCommand;
};
