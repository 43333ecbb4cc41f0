#pragma once
// Shared by the driver helper's tests: a private home, stand-in programs on PATH, driver
// folders of scripted installers, and the helper's window run on a thread of its own.
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/WinUser.h"
#include "tests/support/TempFolder.h"

class CDriverAidDlg;

namespace driveraid_test {

// How long a test waits for the helper (real time): long enough on a loaded machine.
constexpr int kLongWaitMs = 150000;

// HOME and the XDG folders below a fresh folder, the program clock at `timeScale`, the
// helper's look at 96 DPI and its own resources, the client's log ring in that home.
// Once per test program.
void SetUpHelperWorld(double timeScale);
std::string Home();
// The client's log as written so far.
std::string ClientLog();

// A folder of stand-in programs put first on PATH, the system's folders after it.
class FakePrograms {
 public:
  FakePrograms();
  ~FakePrograms();
  // A shell script of that name; `body` follows "#!/bin/sh".
  void Add(const std::string& name, const std::string& body) const;
  void Remove(const std::string& name) const;
  const std::string& Folder() const { return folder_.path(); }

 private:
  testing_support::TempFolder folder_{"trelm-fakebin"};
  std::string oldPath_;
};

// What a scripted installer does: end with a status, or first wait until released.
// Asked with --check (as the access installer is), it only answers whether its rules
// are in place (status 4) or not (5), and is not counted as started.
struct Installer {
  std::string name;
  int status = 0;
  bool held = false;     // waits for Release() (at most 30 s)
  bool inPlace = false;  // its answer to --check
};

// A driver folder of scripted installers; each writes its name to the run log when it
// starts. With `registered`, "InstallPath" names its parent, so the helper finds it.
class DriverFolder {
 public:
  // `quoted`: the setting holds the path in double quotes, as a setup may write it.
  explicit DriverFolder(bool registered = true, bool quoted = false);
  ~DriverFolder();
  // The folder the helper uses on this machine (its native path), and its parent.
  std::string Path() const { return folder_; }
  std::string InstallRoot() const { return root_.path(); }
  void Add(const Installer& installer) const;
  // Installers that have started, in order.
  std::vector<std::string> Started() const;
  // The arguments an installer last started with, joined by spaces.
  std::string Arguments(const std::string& name) const;
  // Waits until `name` has started; false after a long time.
  bool WaitStarted(const std::string& name) const;
  void Release() const;

 private:
  testing_support::TempFolder root_{"trelm-install"};
  std::string folder_;
};

// The name of the driver folder on this machine: "GIXDrivers64" or "GIXDrivers32".
std::string DriverFolderName();

// The helper's window, run modally on a thread of its own until it ends.
class HelperWindow {
 public:
  HelperWindow();
  ~HelperWindow();
  HWND Hwnd() const { return hwnd_; }
  CDriverAidDlg* Dialog() const { return dialog_; }
  // Waits until the dialog has ended and gives its result (-2 when it did not end).
  INT_PTR WaitEnded(int timeoutMs = kLongWaitMs);

 private:
  static DWORD Run(LPVOID self);
  HANDLE thread_ = nullptr;
  HANDLE created_ = nullptr;
  CDriverAidDlg* dialog_ = nullptr;
  HWND hwnd_ = nullptr;
  INT_PTR result_ = -2;
};

// A message box of the helper by its caption: its text, and OK pressed. Empty when none
// came.
std::wstring AnswerBox(const std::wstring& caption, int timeoutMs = kLongWaitMs);

// The tips window the helper made (owned by its window), null until there is one.
HWND TipsOf(HWND helper);
// Polls `done` every 5 ms of real time; false when it does not hold within `realMs`.
bool Within(int realMs, const std::function<bool()>& done);

// Where PNGs go ($TRELM_UI_PNG_DIR, else /tmp).
std::string PngPath(const std::string& name);

}  // namespace driveraid_test
