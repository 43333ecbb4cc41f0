/*
 * Runs the client's windows against a local fake service and lets a test thread drive and observe
 * them. Environment points the home folders and host settings at a private folder and at the fake
 * on 127.0.0.1. ClientWindows starts a UI thread that builds the shadow frame and its
 * ScriptedMainDlg; steps reach that thread as kRunStep messages to an unshown window, sent when
 * the caller waits and posted when it does not. ScriptedMainDlg records requests in Calls, then
 * gives a scripted answer or runs the base class. The notice functions read dialogs from the test
 * thread, while ClockHoldAtDialogs keeps program time still until they have done so.
 */
#include "ShellTestSupport.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ClientMessages.h"
#include "PedometerFixture.h"
#include "ServiceSettings.h"
#include "PortalSettings.h"
#include "TrelmApp.h"
#include "platform/win/Clock.h"
#include "platform/win/Windows.h"
#include "platform/win/UiThreadRule.h"

namespace shelltest {
namespace {

using pedometer_test::SetMachineValue;

// Runs the steps other threads hand to the UI thread.
constexpr UINT kRunStep = WM_APP + 77;
// `lp` points to a std::function and `wp` says who owns it. With 0 (SendMessageW) the caller keeps
// it, which works because the sender is blocked until this returns; with 1 (PostMessageW) it is on
// the heap and freed here after it has run.
LRESULT StepWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kRunStep) {
    auto* step = reinterpret_cast<const std::function<void()>*>(lp);
    (*step)();
    if (wp == 1) delete step;  // a posted step is owned by the message
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}
// Made and cleared by ClientWindows::Run. There is one handle for the process, so steps go to the
// client started last: keep one client at a time.
HWND g_stepWindow = nullptr;
// The watch that clients made now take on (ClientWindows::AnswerWatch); test thread only.
ClientWindows::AnswerWatch* g_answerWatch = nullptr;

}  // namespace

// Must run inside a test, since the folder name uses current_test_info(), which is null outside
// one. The order matters: the folders and variables stand before the settings are written, and the
// service is started before its port is read.
Environment::Environment() {
  home_ = std::filesystem::temp_directory_path() /
          ("client_shell_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // A process id can come round again, so an earlier run may have left a folder of the same name.
  std::filesystem::remove_all(home_);
  std::filesystem::create_directories(home_ / "runtime");
  ::setenv("HOME", home_.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", home_.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), 1);
  // The XDG base directory rules ask for a runtime folder that only its owner can enter (mode
  // 0700).
  std::filesystem::permissions(home_ / "runtime", std::filesystem::perms::owner_all);
  // The four fakes are built on the service before Start, so they are in place when the first
  // request arrives.
  json_ = std::make_unique<fake::JsonCommands>(service_);
  portal_ = std::make_unique<fake::PortalPages>(service_);
  lists_ = std::make_unique<fake::PortalLists>(service_);
  files_ = std::make_unique<fake::FirmwareFiles>(service_);
  EXPECT_TRUE(service_.Start());
  const std::wstring host = L"127.0.0.1";
  const DWORD port = static_cast<DWORD>(service_.Port());
  SetMachineValue(svc::kDataServerHostValue, &host, 0);
  SetMachineValue(svc::kDataServerPortValue, nullptr, port);
  SetMachineValue(zolvi::kPortalHostValue, &host, 0);
  SetMachineValue(zolvi::kPortalPortValue, nullptr, port);
  const std::wstring site = L"127.0.0.1:" + std::to_wstring(port);
  SetMachineValue(L"WebSiteHost", &site, 0);
  SetMachineValue(L"ProbeHost", &site, 0);
  theApp.InitLook(96, 96);
  theApp.InitLog();
}

// The service is stopped by hand because the fakes are declared after it and so are destroyed
// before it. The error_code overload keeps a failed removal from throwing out of the destructor.
Environment::~Environment() {
  service_.Stop();
  std::error_code ignored;
  std::filesystem::remove_all(home_, ignored);
}

std::string Environment::LogText() const {
  // The lines set aside for the service, oldest first (their names count up), then the
  // ring's first file, which the log writes to.
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(LogFolder(), error))
    if (entry.path().filename().string().rfind("trelm.NewLog.w", 0) == 0) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  files.push_back(LogFolder() / "trelm.NewLog.0");
  std::stringstream text;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    text << in.rdbuf();
  }
  return text.str();
}

void Calls::Add(const std::string& call) {
  std::lock_guard lock(lock_);
  calls_.push_back(call);
}

// Returns a copy, so the caller can walk the list while the UI thread and workers go on adding to
// it.
std::vector<std::string> Calls::All() const {
  std::lock_guard lock(lock_);
  return calls_;
}

// Compares whole strings: "settings:0,0" is not found by asking for "settings:". It reads through
// All() and must not hold lock_ itself, as the mutex is not recursive.
bool Calls::Has(const std::string& call) const {
  for (const std::string& c : All())
    if (c == call) return true;
  return false;
}

void Calls::Clear() {
  std::lock_guard lock(lock_);
  calls_.clear();
}

namespace {
// Kinds that run the client's own worker when realRoad_ is set and no script is given for them.
bool RoadWorker(Worker kind) {
  switch (kind) {
    case Worker::OperationBegin:
    case Worker::PreDataUpload:
    case Worker::DataReadingProgress:
    case Worker::DataUploading:
    case Worker::NetMonitor:
    case Worker::DropBlueTooth:  // the disconnect button's orders
      return true;
    default:
      return false;
  }
}

// Kinds that need realAfterUpload as well as realRoad_ to run the client's own worker.
bool AfterUploadWorker(Worker kind) {
  switch (kind) {
    case Worker::GetD3N4:
    case Worker::ProGetRule:
    case Worker::PrescriptionUpgrade:
    case Worker::TimeZoneInfoSet:
    case Worker::BackUploaded:
    case Worker::ScanBlueTooth:
      return true;
    default:
      return false;
  }
}
}  // namespace

// Without the real road this answers false and never reaches the base class, so no HID device is
// looked for.
bool ScriptedMainDlg::ScanForHidDevice() {
  return realRoad_ && CTrelm_NewDlg::ScanForHidDevice();
}

void ScriptedMainDlg::RegisterDeviceNotify() {
  if (realRoad_) CTrelm_NewDlg::RegisterDeviceNotify();
}

bool ScriptedMainDlg::IsNetworkConnected() { return network ? network() : CTrelm_NewDlg::IsNetworkConnected(); }

// A code is recorded before the base class handles it, so the stored state is the one the code
// met, and a code seen in Codes() may still be in progress. The lock is dropped before the base
// call, since handling one message can bring another into this procedure. Device changes are
// counted afterwards, so a waiter wakes only once the change has been handled.
LRESULT ScriptedMainDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_MYMSG) {
    std::lock_guard lock(codesLock_);
    codes_.push_back({wp, lp, static_cast<int>(m_ZolviControl.m_eState)});
  }
  const LRESULT result = CTrelm_NewDlg::WindowProc(msg, wp, lp);
  if (msg == WM_DEVICECHANGE) ++deviceChanges_;
  if (msg == WM_TIME_ZONE_OFFER && timeZoneOffered) timeZoneOffered(result == 1);
  return result;
}

// `count` is the total since the window was made, not since this call. To wait for one more, pass
// DeviceChangesHandled() + 1, read before the device is plugged in.
bool ScriptedMainDlg::WaitForDeviceChanges(int count, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (deviceChanges_.load() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::vector<CodeEvent> ScriptedMainDlg::Codes() const {
  std::lock_guard lock(codesLock_);
  return codes_;
}

void ScriptedMainDlg::ClearCodes() {
  std::lock_guard lock(codesLock_);
  codes_.clear();
}

// Counts the codes since the last ClearCodes, including those that came before this call. The look
// comes before the deadline check, so even a timeout of 0 finds a code that is already there.
bool ScriptedMainDlg::WaitForCode(WPARAM code, int count, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int seen = 0;
    for (const CodeEvent& e : Codes()) seen += e.code == code;
    if (seen >= count) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Chooses what the new thread will do and files it for RunWorker. An empty body means the client's
// own worker; otherwise it is the test's script, or a function that does nothing.
HANDLE ScriptedMainDlg::LaunchWorker(Worker kind) {
  calls_.Add(std::string("start:") + WorkerName(kind));
  std::function<void(ScriptedMainDlg&)> body;
  const auto it = scripts.find(kind);
  // These workers only call the window's steps, which are scripted themselves; and these
  // make calls the UI thread handed over, which it made itself before.
  const bool throughSeams = kind == Worker::PrescriptionSync || kind == Worker::ScaleUsers;
  const bool handedOver = kind == Worker::Task || kind == Worker::BindDevice || kind == Worker::IdentifyAgain ||
                          kind == Worker::FirmwareCheck;
  // A kind in realWorkers runs for real even if it has a script; in the other cases a script wins.
  // For example, with realRoad_ and no scripts NetMonitor is real, while GetD3N4 is real only if
  // realAfterUpload is set too.
  const bool real = realWorkers.count(kind) || ((throughSeams || handedOver) && it == scripts.end()) ||
                    (realRoad_ && (RoadWorker(kind) || (realAfterUpload && AfterUploadWorker(kind))) && it == scripts.end());
  // A scripted worker without a script ends at once.
  if (!real) body = it != scripts.end() && it->second ? it->second : [](ScriptedMainDlg&) {};
  // Held until the body is filed under the new thread's id: the thread looks for it first.
  std::lock_guard lock(chosenLock_);
  HANDLE thread = CTrelm_NewDlg::LaunchWorker(kind);
  // Filed under the thread's id rather than its kind, and only if the launch gave a thread. The
  // empty body of a real worker is filed as well.
  if (thread) chosen_[GetThreadId(thread)] = std::move(body);
  return thread;
}

// Runs on the worker's own thread. The entry is taken out as it is read, since the system may give
// the same id to a later thread. The lock is released before the body runs: a body may last long
// or launch another worker, which needs the same lock.
DWORD ScriptedMainDlg::RunWorker(Worker kind) {
  std::function<void(ScriptedMainDlg&)> body;
  {
    std::lock_guard lock(chosenLock_);
    auto it = chosen_.find(GetCurrentThreadId());
    if (it != chosen_.end()) {
      body = std::move(it->second);
      chosen_.erase(it);
    }
  }
  if (!body) return CTrelm_NewDlg::RunWorker(kind);
  body(*this);
  return 0;
}

bool ScriptedMainDlg::DisconnectBlueTooth() {
  calls_.Add("disconnect");
  return realAfterUpload ? CTrelm_NewDlg::DisconnectBlueTooth() : disconnectResult;
}

INT_PTR ScriptedMainDlg::RunSettingsDialog(int value, int mode) {
  calls_.Add("settings:" + std::to_string(value) + "," + std::to_string(mode));
  if (useRealDialogs) return CTrelm_NewDlg::RunSettingsDialog(value, mode);
  return IDCANCEL;
}

INT_PTR ScriptedMainDlg::RunPresUpdateMsgBox() {
  calls_.Add("presupdate");
  if (useRealDialogs) return CTrelm_NewDlg::RunPresUpdateMsgBox();
  return presUpdateResult;
}

INT_PTR ScriptedMainDlg::RunHealthToolbox() {
  calls_.Add("toolbox");
  if (useRealDialogs) return CTrelm_NewDlg::RunHealthToolbox();
  return IDCANCEL;
}

INT_PTR ScriptedMainDlg::RunDeviceInfo() {
  calls_.Add("deviceinfo");
  return IDCANCEL;
}

INT_PTR ScriptedMainDlg::RunProxySettings() {
  calls_.Add("proxy");
  return IDCANCEL;
}

// Only the user id is recorded: user 7 gives "feedback:7".
INT_PTR ScriptedMainDlg::RunSuggestions(const AbnormalReportInfo& info) {
  calls_.Add("feedback:" + std::to_string(info.userId));
  return IDCANCEL;
}

// Unless the real dialog is asked for, loginResult decides. The default 1 leaves m_LoginInfo
// untouched; 0 means logged in, so the fields must be filled before returning, by logIn if set or
// else with the fixed user below.
INT_PTR ScriptedMainDlg::RunLoginDialog(int mode) {
  calls_.Add("login:" + std::to_string(mode));
  if (useRealLoginDialog) {
    const INT_PTR result = CTrelm_NewDlg::RunLoginDialog(mode);
    if (loginDialogEnded) loginDialogEnded(result);
    return result;
  }
  if (loginResult == 0 && logIn) {
    logIn(*this);
  } else if (loginResult == 0) {
    std::strcpy(m_LoginInfo.userName, "\xD5\xC5\xC8\xFD");  // 张三 in GBK
    std::strcpy(m_LoginInfo.accessToken, "token-1");
    m_LoginInfo.loggedIn = 1;
  }
  return loginResult;
}

bool ScriptedMainDlg::StartProgram(const char* name) {
  calls_.Add(std::string("program:") + name);
  return true;
}

void ScriptedMainDlg::SyncPrescriptionSwitch() {
  calls_.Add("presswitch");
  if (realAfterUpload) CTrelm_NewDlg::SyncPrescriptionSwitch();
}
void ScriptedMainDlg::RestorePrescription() {
  calls_.Add("presrestore");
  if (realAfterUpload) CTrelm_NewDlg::RestorePrescription();
}
void ScriptedMainDlg::CheckPrescriptionUpdate() {
  calls_.Add("prescheck");
  if (realAfterUpload) CTrelm_NewDlg::CheckPrescriptionUpdate();
}
// The checks stop at the first false: with realFirmwareCheck unset, or answering false, the base
// class is not called and the result is false.
bool ScriptedMainDlg::CheckFirmwareUpdate() {
  calls_.Add("firmwarecheck");
  return realFirmwareCheck && realFirmwareCheck() && CTrelm_NewDlg::CheckFirmwareUpdate();
}
void ScriptedMainDlg::OpenHelpPage() {
  calls_.Add("help");
  if (realPages) CTrelm_NewDlg::OpenHelpPage();
}
void ScriptedMainDlg::OnPageButton(UINT id) {
  calls_.Add("page:" + std::to_string(id));
  if (realPages) CTrelm_NewDlg::OnPageButton(id);
}

ClientWindows::ClientWindows(bool realRoad, std::function<void(ScriptedMainDlg&)> prepare)
    : realRoad_(realRoad), prepare_(std::move(prepare)) {
  std::future<void> ready = ready_.get_future();
  // Started in the body, not in the initialiser list: Run uses ready_, shadow_, main_ and ended_,
  // which are declared after ui_ and would not be constructed yet.
  ui_ = std::thread([this] { Run(); });
  // Generous: under ThreadSanitizer on a loaded machine the windows take minutes to come
  // up. Nothing may go on without them: every step of the test uses them.
  if (ready.wait_for(std::chrono::minutes(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the client's windows did not come up";
    std::abort();
  }
  // The watch is looked up once, here, so a client made before an AnswerWatch is not probed by it.
  if (g_answerWatch) probe_ = std::make_unique<UiProbe>(*this, g_answerWatch->late_, g_answerWatch->lastLogged_);
}

// The thread is still joinable if Exit timed out or if the client ended without Exit. It has to be
// joined, as destroying a joinable std::thread terminates the program.
ClientWindows::~ClientWindows() {
  if (!ended_) Exit();
  StopWatching();
  if (ui_.joinable()) ui_.join();
}

// Watches nest: the newest applies to new clients, and its destructor puts the outer one back.
// They must therefore end in the reverse order of their making, as scopes and fixture members do.
ClientWindows::AnswerWatch::AnswerWatch(Late late, std::function<std::string()> lastLogged)
    : late_(std::move(late)), lastLogged_(std::move(lastLogged)), outer_(g_answerWatch) {
  g_answerWatch = this;
}

ClientWindows::AnswerWatch::~AnswerWatch() { g_answerWatch = outer_; }

void ClientWindows::AnswerWatch::FailTheTest(const std::string& late) {
  ADD_FAILURE() << "the UI thread did not answer a posted message within " << UiProbe::kAnswerWithinMs
                << " ms of program time: " << late;
}

// Body of the UI thread, from the step window to ended_. The windows must be made here, because a
// window's messages are handled on the thread that created it.
void ClientWindows::Run() {
  // This thread stands for the client's main thread.
  const plat::rules::UiThreadMark uiThread;
  // A window class can be registered only once in a process, while a test program makes many
  // clients one after another; the static runs this for the first of them.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = StepWindowProc;
    wc.lpszClassName = L"TrelmShellTestSteps";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  g_stepWindow = CreateWindowExW(0, L"TrelmShellTestSteps", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ScriptedShadow shadow(calls_, realRoad_, prepare_);
  shadow_ = &shadow;
  // The shadow is this thread's main window, as the application makes it.
  AfxSetThreadMainWnd(&shadow);
  // Told once the shadow and the main window stand.
  PostMessageW(g_stepWindow, kRunStep, 1,
               reinterpret_cast<LPARAM>(new std::function<void()>([this, &shadow] {
                 // Posted before DoModal, this runs once the modal loop fetches messages. The cast
                 // rests on ScriptedShadow::MakeMainWindow making a ScriptedMainDlg. main_ is set
                 // before the promise, so the constructor's wait also makes it visible to the test
                 // thread.
                 main_ = static_cast<ScriptedMainDlg*>(shadow.m_pMainDlg);
                 ready_.set_value();
               })));
  shadow.DoModal();
  shadow.EndClient();
  AfxSetThreadMainWnd(nullptr);
  main_ = nullptr;
  shadow_ = nullptr;
  DestroyWindow(g_stepWindow);
  g_stepWindow = nullptr;
  // Set last: whoever sees it true finds the pointers and the step window already cleared. Main()
  // and Shadow() must not be used after that, but Recorded() still works, since calls_ belongs to
  // this object.
  ended_ = true;
}

// Passing the address is enough, as SendMessageW returns only after the step has run. A step that
// opens a modal dialog would hold the caller until the dialog closes; PostToUiThread is for those.
void ClientWindows::OnUiThread(const std::function<void()>& step) {
  SendMessageW(g_stepWindow, kRunStep, 0, reinterpret_cast<LPARAM>(&step));
}

void ClientWindows::OnUiThreadWaiting(const std::function<void()>& step) {
  OnUiThread([&step] {
    const plat::rules::AllowBlocking harness(plat::rules::AllowedWait::TestHarness);
    step();
  });
}

std::future<void> ClientWindows::PostToUiThread(std::function<void()> step) {
  // Shared because std::function needs a target that can be copied, and a promise can only be
  // moved.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ready = done->get_future();
  PostMessageW(g_stepWindow, kRunStep, 1, reinterpret_cast<LPARAM>(new std::function<void()>([step, done] {
                 step();
                 done->set_value();
               })));
  return ready;
}

// Keep the returned future: one from std::async waits in its destructor, so dropping it would
// block the caller until the UI has handled the code. The window handle is read here, before the
// other thread starts, so that thread does not touch this object.
std::future<LRESULT> ClientWindows::SendCode(WPARAM code, LPARAM lp) {
  HWND target = MainHwnd();
  return std::async(std::launch::async, [target, code, lp] { return SendMessageW(target, WM_MYMSG, code, lp); });
}

// The command is posted, so this thread stays free to watch the clock. It waits up to 60 seconds
// of real time; on false the UI thread is still running and the destructor joins it. A call after
// the end returns true at once.
bool ClientWindows::Exit() {
  // The exit's own wait for the workers is no answer owed.
  StopWatching();
  if (ended_) return true;
  if (shadow_) PostMessageW(shadow_->m_hWnd, WM_COMMAND, ID_TRAY_EXIT, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ended_ && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (ended_ && ui_.joinable()) ui_.join();
  return ended_;
}

namespace {

// Waits for the window to be idle first, so that its labels have been filled. A control that is
// not found leaves its text empty and its shown flag false.
NoticeView ReadNotice(HWND hwnd) {
  NoticeView v;
  v.hwnd = hwnd;
  at::WaitIdle(hwnd);
  auto read = [&](int id, std::wstring& text, bool* shown) {
    HWND control = at::FindControl(hwnd, id);
    if (!control) return;
    text = at::Text(control);
    if (shown) *shown = IsWindowVisible(control) != FALSE;
  };
  read(1144, v.title, nullptr);
  read(1015, v.text, nullptr);
  read(1036, v.cancelText, &v.cancelShown);
  read(1037, v.okText, &v.okShown);
  return v;
}

// This program's visible top-level windows captioned "提示".
std::vector<HWND> Notices() {
  std::vector<HWND> found;
  EnumWindows(
      [](HWND h, LPARAM lp) -> BOOL {
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        // The process id keeps out windows with the same caption from other programs, such as
        // tests running side by side.
        if (pid == GetCurrentProcessId() && at::Text(h) == L"提示")
          reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace

// EnumWindows goes by stacking order, which changes as windows are raised; sorting by handle makes
// the order independent of that.
std::vector<HWND> OpenNoticesNow() {
  std::vector<HWND> found = Notices();
  std::erase_if(found, [](HWND h) { return !IsWindowVisible(h); });
  std::sort(found.begin(), found.end(),
            [](HWND a, HWND b) { return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b); });
  return found;
}

NoticeView WaitForNotice(int timeoutMs) {
  HWND hwnd = at::WaitForWindow(L"提示", timeoutMs);
  if (!hwnd) return {};
  // Read before Seen: once the hold is released program time runs on, and the notice may close
  // itself before its text is taken.
  NoticeView v = ReadNotice(hwnd);
  ClockHoldAtDialogs::Seen(hwnd);
  return v;
}

// Every round lists and reads the notices afresh, since one may open, or get its text, after the
// last look. The text must match exactly. Seen is called for the matching notice alone, so the
// others keep their hold on the clock.
NoticeView WaitForNotice(const std::wstring& text, int timeoutMs) {
  // Real time, as the automation's waits: the test may hold the program clock.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    for (HWND h : Notices()) {
      NoticeView v = ReadNotice(h);
      if (v.text != text) continue;
      ClockHoldAtDialogs::Seen(h);
      return v;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

namespace {
// Guards held_ as well as g_holder: the hook changes them on the UI thread, Seen on the test's.
std::mutex g_holdersLock;
ClockHoldAtDialogs* g_holder = nullptr;  // under g_holdersLock
}  // namespace

// Make it before the dialog opens: a hold is taken at WM_INITDIALOG, so one that is already up is
// not held. The hook is set for the client's UI thread alone.
ClockHoldAtDialogs::ClockHoldAtDialogs(ClientWindows& client, std::function<bool(HWND)> pick) : pick_(std::move(pick)) {
  // The hook reads hook_ through g_holder as soon as it runs: hook_ is set before this
  // holder is published to it.
  hook_ = SetWindowsHookExW(WH_CALLWNDPROCRET, Hook, nullptr, GetWindowThreadProcessId(client.MainHwnd(), nullptr));
  std::lock_guard guard(g_holdersLock);
  EXPECT_EQ(g_holder, nullptr) << "one ClockHoldAtDialogs at a time";
  g_holder = this;
}

// Unhooked first, so that no new hold is taken. Then each dialog still held gets its own release,
// as each took its own HoldClock: two unread notices need two releases.
ClockHoldAtDialogs::~ClockHoldAtDialogs() {
  UnhookWindowsHookEx(hook_);
  std::lock_guard guard(g_holdersLock);
  g_holder = nullptr;
  for (std::size_t i = 0; i < held_.size(); ++i) plat::ReleaseClock();
}

void ClockHoldAtDialogs::Seen(HWND dialog) {
  std::lock_guard guard(g_holdersLock);
  // erase answers 1 only the first time, so a second Seen, or the dialog closing later, does not
  // release the same hold twice.
  if (g_holder && g_holder->held_.erase(dialog)) plat::ReleaseClock();
}

// On the UI thread, after each message a window there has handled.
LRESULT ClockHoldAtDialogs::Hook(int code, WPARAM wp, LPARAM lp) {
  const auto* ret = reinterpret_cast<const CWPRETSTRUCT*>(lp);
  std::lock_guard guard(g_holdersLock);
  if (!g_holder) return 0;
  // Its timers were set while it was initialised, on this thread: none can have fired yet.
  if (ret->message == WM_INITDIALOG && g_holder->pick_(ret->hwnd) && g_holder->held_.insert(ret->hwnd).second)
    plat::HoldClock();
  // A dialog that closes unread gives its hold back here; without this, program time would stand
  // still until the holder is destroyed.
  if (ret->message == WM_DESTROY && g_holder->held_.erase(ret->hwnd)) plat::ReleaseClock();
  return CallNextHookEx(g_holder->hook_, code, wp, lp);
}

// The filter owns its set of texts, so it can outlive the caller's. It is asked about every dialog
// initialised on the UI thread, hence the check that the label exists.
std::function<bool(HWND)> NoticeShowing(std::set<std::wstring> texts) {
  return [texts = std::move(texts)](HWND h) {
    HWND label = at::FindControl(h, 1015);
    return at::Text(h) == L"提示" && label && texts.count(at::Text(label)) > 0;
  };
}

// A variable that is set but empty counts as unset: "a.png" then gives "/tmp/a.png".
std::string PngPath(const std::string& name) {
  const char* dir = std::getenv("TRELM_UI_PNG_DIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

// Waits up to 20 seconds of real time for full opacity, then saves the dialog as it stands.
bool SaveOpaquePng(HWND dialog, const std::string& name) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    BYTE alpha = 255;
    DWORD flags = 0;
    // A window without layered attributes makes the call fail and counts as opaque. Alpha 128 with
    // LWA_ALPHA is still fading; 255 is done.
    const bool faded = GetLayeredWindowAttributes(dialog, nullptr, &alpha, &flags) && (flags & LWA_ALPHA) && alpha != 255;
    if (!faded || std::chrono::steady_clock::now() > deadline) break;
    // While a ClockHoldAtDialogs holds the clock the fade would never move on, so it is stepped by
    // hand here.
    if (plat::ClockHeld()) plat::StepClock(10);  // the fade runs on program time
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  at::WaitIdle(dialog);
  return at::SavePng(dialog, PngPath(name));
}

std::string BuiltProgram(const std::string& name) {
  return std::string(TRELM_BUILT_PROGRAMS) + "/" + name;
}

}  // namespace shelltest
