/*
 * Gives the driver helper's tests a private world and runs the helper's dialog inside it.
 * SetUpHelperWorld comes first: it points the home folders, look, resources and log at the test's
 * own places. FakePrograms swaps PATH, and DriverFolder writes shell scripts whose runs leave
 * files in its root, which Started and Arguments read back. HelperWindow runs the dialog on a
 * second thread, which the test reaches through its window handle and waits in real time.
 */
#include "tests/driver_aid/DriverAidTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "CtrelmLogger.h"
#include "DriverAidApp.h"
#include "DriverAidDlg.h"
#include "platform/reg/Registry.h"
#include "platform/ui/Automation.h"
#include "platform/ui/ResourceStore.h"
#include "platform/ui/Window.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"
#include "platform/win/UiThreadRule.h"
#include "tests/support/Eventually.h"

CDriverAidApp theApp;

namespace driveraid_test {
namespace {

namespace fs = std::filesystem;
namespace at = plat::ui::automation;

constexpr const wchar_t* kInstallKey = L"Software\\ZOLVI-SYSTEMS\\trelm\\";

testing_support::TempFolder& HomeFolder() {
  static testing_support::TempFolder folder("trelm-driveraid");
  return folder;
}

void WriteScript(const std::string& path, const std::string& body) {
  // The stream is a temporary, so the file is closed when this statement ends; Linux refuses to
  // execute a file still open for writing.
  std::ofstream(path, std::ios::trunc) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// A file that does not exist reads as an empty string, so Started gives no names before the first
// installer has run.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void SetInstallPath(const std::wstring* path) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  // The size counts the closing null: a path of 10 characters is stored as 11 * sizeof(wchar_t)
  // bytes.
  if (path)
    RegSetValueExW(key, L"InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path->c_str()),
                   static_cast<DWORD>((path->size() + 1) * sizeof(wchar_t)));
  else
    RegDeleteValueW(key, L"InstallPath");
  RegCloseKey(key);
}

}  // namespace

void SetUpHelperWorld(double timeScale) {
  const std::string root = HomeFolder().path();
  const std::pair<const char*, const char*> vars[] = {
      {"HOME", "home"}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_RUNTIME_DIR", "run"}};
  // The variables are set before the log is configured: ClientLog looks for it below "data", the
  // XDG_DATA_HOME given here.
  for (auto [name, sub] : vars) {
    std::string folder = root + "/" + sub;
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    setenv(name, folder.c_str(), 1);
  }
  setenv("TRELM_TEST", "1", 1);  // headless, here and in the programs started
  plat::SetTimeScale(timeScale);
  theApp.InitDriverLook(96, 96);
  SetAppLook(&theApp);
  plat::ui::SetResourceRoot(plat::ui::DefaultResourceRoot() + "/driver_aid");
  ConfigureClientLog();
}

std::string Home() { return HomeFolder().path(); }

std::string ClientLog() { return ReadAll(Home() + "/data/Trelm_New/trelm.NewLog.0"); }

FakePrograms::FakePrograms() {
  const char* path = std::getenv("PATH");
  oldPath_ = path ? path : "";
  // Only the stand-ins: a pkexec or xdg-open of the machine is never reached.
  setenv("PATH", folder_.path().c_str(), 1);
}

// PATH belongs to the whole process, so two of these alive at once must end in reverse order.
FakePrograms::~FakePrograms() { setenv("PATH", oldPath_.c_str(), 1); }

void FakePrograms::Add(const std::string& name, const std::string& body) const {
  WriteScript(folder_.path() + "/" + name, body);
}

void FakePrograms::Remove(const std::string& name) const { fs::remove(folder_.path() + "/" + name); }

std::string DriverFolderName() { return sizeof(void*) == 8 ? "GIXDrivers64" : "GIXDrivers32"; }

DriverFolder::DriverFolder(bool registered, bool quoted) {
  folder_ = root_.path() + "/" + DriverFolderName();
  fs::create_directories(folder_);
  if (registered) {
    std::wstring root = plat::Utf8ToWide(root_.path());
    if (quoted) root = L"\"" + root + L"\"";
    SetInstallPath(&root);
  }
}

DriverFolder::~DriverFolder() {
  // Lets held scripts leave their loop. The setting is then removed even if this folder never
  // registered itself, which would also take away that of another folder still alive.
  Release();
  SetInstallPath(nullptr);
}

void DriverFolder::Add(const Installer& installer) const {
  std::ostringstream body;
  // The check exits before anything is written, so it leaves no trace in Started. Names are
  // appended and keep their order, while ">" keeps only an installer's latest arguments.
  body << "[ \"$1\" = --check ] && exit " << (installer.inPlace ? 4 : 5) << "\n";
  body << "printf '%s\\n' '" << installer.name << "' >> '" << root_.path() << "/started'\n";
  body << "printf '%s' \"$*\" > '" << root_.path() << "/args-" << installer.name << "'\n";
  // 3000 rounds of 0.01 s make about 30 s. The full path of sleep is needed because PATH may hold
  // only FakePrograms' scripts.
  if (installer.held)
    body << "i=0\nwhile [ ! -e '" << root_.path() << "/release' ] && [ \"$i\" -lt 3000 ]; do /bin/sleep 0.01; i=$((i+1)); done\n";
  body << "exit " << installer.status << "\n";
  WriteScript(folder_ + "/" + installer.name, body.str());
}

std::vector<std::string> DriverFolder::Started() const {
  std::vector<std::string> names;
  std::istringstream in(ReadAll(root_.path() + "/started"));
  for (std::string line; std::getline(in, line);) names.push_back(line);
  return names;
}

std::string DriverFolder::Arguments(const std::string& name) const { return ReadAll(root_.path() + "/args-" + name); }

bool DriverFolder::WaitStarted(const std::string& name) const {
  return testing_support::Eventually(
      [&] {
        const std::vector<std::string> started = Started();
        return std::find(started.begin(), started.end(), name) != started.end();
      },
      kLongWaitMs / 1000);
}

// The empty file stays, so a held installer started later from this folder does not wait either.
void DriverFolder::Release() const { std::ofstream(root_.path() + "/release"); }

namespace {

// Whether `handle` is signalled within `timeoutMs` of real time: the test's patience,
// not the program time the tests scale down.
bool Signalled(HANDLE handle, int timeoutMs) {
  // Eventually is given whole seconds, rounded up: 1 ms becomes 1 s, and 150000 ms stays 150 s.
  return testing_support::Eventually([&] { return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0; },
                                     (timeoutMs + 999) / 1000);
}

}  // namespace

HelperWindow::HelperWindow() {
  created_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  thread_ = CreateThread(nullptr, 0, &HelperWindow::Run, this, 0, nullptr);
  // Run sets dialog_ before it signals this event. The window comes later, and a test has to check
  // Hwnd() for null before using it.
  Signalled(created_, kLongWaitMs);
  hwnd_ = at::WaitForWindow(kDriverAidTitle, kLongWaitMs);
  if (hwnd_) at::WaitIdle(hwnd_, kLongWaitMs);
}

HelperWindow::~HelperWindow() {
  if (IsWindow(hwnd_)) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  WaitEnded(kLongWaitMs);
  CloseHandle(thread_);
  CloseHandle(created_);
}

DWORD HelperWindow::Run(LPVOID param) {
  // This thread stands for the helper's main thread.
  const plat::rules::UiThreadMark uiThread;
  auto* self = static_cast<HelperWindow*>(param);
  // The dialog lives on this thread's stack, so the pointer is cleared once DoModal returns and a
  // test must not keep a copy.
  CDriverAidDlg dialog;
  self->dialog_ = &dialog;
  SetEvent(self->created_);
  self->result_ = dialog.DoModal();
  self->dialog_ = nullptr;
  return 0;
}

INT_PTR HelperWindow::WaitEnded(int timeoutMs) {
  if (!Signalled(thread_, timeoutMs)) return -2;
  // Read only after the thread has ended, when Run has finished writing it.
  return result_;
}

std::wstring AnswerBox(const std::wstring& caption, int timeoutMs) {
  HWND box = at::WaitForWindow(caption, timeoutMs);
  if (!box) return L"";
  at::WaitIdle(box, kLongWaitMs);
  std::wstring text = at::Text(at::FindControl(box, 0xFFFF));
  at::Click(at::FindControl(box, IDOK));
  at::WaitForWindowGone(box, kLongWaitMs);
  return text;
}

HWND TipsOf(HWND helper) {
  for (HWND h : plat::ui::TopLevelWindows())
    if (GetWindow(h, GW_OWNER) == helper && IsWindowVisible(h)) return h;
  return nullptr;
}

bool Within(int realMs, const std::function<bool()>& done) {
  // Only the sleeps are counted, not the time `done` takes. With realMs 12 it is asked at about 0,
  // 5 and 10 ms, and a last time after the third sleep.
  for (int waited = 0; waited < realMs; waited += 5) {
    if (done()) return true;
    usleep(5000);
  }
  return done();
}

std::string PngPath(const std::string& name) {
  const char* dir = std::getenv("TRELM_UI_PNG_DIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

}  // namespace driveraid_test
