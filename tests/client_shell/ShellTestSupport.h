#pragma once
// The client's shell in a test: a private home, the fake service (JSON commands and the
// portal pages) that the settings point at, and the shadow frame with a main window whose
// later-issue steps are scripted and recorded, running on a UI thread of its own.
#include <gtest/gtest.h>

#include <deque>
#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FakeService.h"
#include "FirmwareFiles.h"
#include "JsonCommands.h"
#include "PortalLists.h"
#include "PortalPages.h"
#include "Shadow.h"
#include "Trelm_NewDlg.h"
#include "UiProbe.h"
#include "platform/ui/Automation.h"
#include "tests/support/Eventually.h"

namespace shelltest {

namespace at = plat::ui::automation;
using testing_support::Eventually;

// A private home (registry store, logs, runtime folder) and the fake service.
class Environment {
 public:
  Environment();
  ~Environment();
  std::filesystem::path Home() const { return home_; }
  std::filesystem::path LogFolder() const { return home_ / "Trelm_New"; }
  // The client's log the service has not taken: the lines set aside for it, then the
  // rolling file the log writes to (GBK).
  std::string LogText() const;
  fake::FakeService& Service() { return service_; }
  fake::PortalPages& Portal() { return *portal_; }
  fake::FirmwareFiles& Files() { return *files_; }
  fake::JsonCommands& Json() { return *json_; }
  fake::PortalLists& Lists() { return *lists_; }

 private:
  std::filesystem::path home_;
  fake::FakeService service_;
  std::unique_ptr<fake::JsonCommands> json_;
  std::unique_ptr<fake::PortalPages> portal_;
  std::unique_ptr<fake::FirmwareFiles> files_;
  std::unique_ptr<fake::PortalLists> lists_;
};

// What the scripted window was asked to do, in order ("start:ThreadPreDataUpload",
// "settings:0,0", "program:trelmUpdate.exe", ...).
class Calls {
 public:
  void Add(const std::string& call);
  std::vector<std::string> All() const;
  bool Has(const std::string& call) const;
  void Clear();

 private:
  mutable std::mutex lock_;
  std::vector<std::string> calls_;
};

// A code of message 1275 as the main window received it, with the control state then.
struct CodeEvent {
  WPARAM code;
  LPARAM lp;
  int state;
};

// A main window whose workers and later-issue steps are recorded and scripted. With the
// device road real, the workers of the road (identification, pre-upload, reading,
// upload, progress, network monitor) and the HID scan run as the client runs them,
// unless a test scripts one.
class ScriptedMainDlg : public CTrelm_NewDlg {
 public:
  ScriptedMainDlg(CShadow* shadow, Calls& calls, bool realRoad = false)
      : CTrelm_NewDlg(shadow), calls_(calls), realRoad_(realRoad) {}

  // What a started worker of a kind does (default: end at once).
  std::map<Worker, std::function<void(ScriptedMainDlg&)>> scripts;
  // Kinds whose real worker runs (recorded all the same).
  std::set<Worker> realWorkers;
  bool disconnectResult = true;
  INT_PTR loginResult = 1;
  // With loginResult 0: how the user logs in (default: 张三 with token-1).
  std::function<void(ScriptedMainDlg&)> logIn;
  INT_PTR presUpdateResult = 2;
  // Read by a road's worker that asks for a login while the UI thread's dialog stands.
  std::atomic<bool> useRealLoginDialog{false};
  // Told, on the thread that ran it, how each real login dialog ended (0: with a login).
  std::function<void(INT_PTR)> loginDialogEnded;
  // Told on the UI thread how the clock step's offer of the time page was answered: true
  // where the device's clock is written all the same.
  std::function<void(bool)> timeZoneOffered;
  // With the device road real: the steps after the upload (periods, prescriptions, clock,
  // version and log) and the adapter scan run as the client runs them too.
  bool realAfterUpload = false;
  // The page buttons and the help command run as the client's own.
  bool realPages = false;
  // Asked on the UI thread as an upload's steps come to the firmware check: true where
  // that check is the client's own (the portal asked, its offer shown); else it asks nobody.
  std::function<bool()> realFirmwareCheck;

  // Whether the PC is online; unset: the real probe.
  std::function<bool()> network;
  // The real settings window, low-battery question and toolbox instead of a record only.
  bool useRealDialogs = false;

  HANDLE LaunchWorker(Worker kind) override;
  DWORD RunWorker(Worker kind) override;
  bool ScanForHidDevice() override;
  // Devices that tests plug in reach the road only when it is real.
  void RegisterDeviceNotify() override;
  bool IsNetworkConnected() override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  // The 1275 codes received so far, in order.
  std::vector<CodeEvent> Codes() const;
  // Device arrivals and removals the window has handled so far.
  int DeviceChangesHandled() const { return deviceChanges_.load(); }
  // Waits (real time) until `count` of them have been handled; false on time-out.
  bool WaitForDeviceChanges(int count, int timeoutMs = 60000) const;
  void ClearCodes();
  // Waits (real time) until a code has arrived `count` times; false on time-out.
  bool WaitForCode(WPARAM code, int count = 1, int timeoutMs = 120000) const;
  bool DisconnectBlueTooth() override;
  INT_PTR RunSettingsDialog(int value, int mode) override;
  INT_PTR RunPresUpdateMsgBox() override;
  INT_PTR RunHealthToolbox() override;
  INT_PTR RunDeviceInfo() override;
  INT_PTR RunProxySettings() override;
  INT_PTR RunSuggestions(const AbnormalReportInfo& info) override;
  INT_PTR RunLoginDialog(int mode) override;
  bool StartProgram(const char* name) override;
  void SyncPrescriptionSwitch() override;
  void RestorePrescription() override;
  void CheckPrescriptionUpdate() override;
  bool CheckFirmwareUpdate() override;
  void OpenHelpPage() override;
  void OnPageButton(UINT id) override;

 private:
  Calls& calls_;
  const bool realRoad_;
  // The body chosen for each launched worker by its thread's id (null: the client's own),
  // taken by the worker when it runs: two workers of a kind started close together each
  // run their own.
  std::mutex chosenLock_;
  std::map<DWORD, std::function<void(ScriptedMainDlg&)>> chosen_;
  mutable std::mutex codesLock_;
  std::vector<CodeEvent> codes_;
  std::atomic<int> deviceChanges_{0};
};

class ScriptedShadow : public CShadow {
 public:
  ScriptedShadow(Calls& calls, bool realRoad, std::function<void(ScriptedMainDlg&)> prepare = nullptr)
      : calls_(calls), realRoad_(realRoad), prepare_(std::move(prepare)) {}
  CTrelm_NewDlg* MakeMainWindow() override {
    auto* window = new ScriptedMainDlg(this, calls_, realRoad_);
    if (prepare_) prepare_(*window);
    return window;
  }

 private:
  Calls& calls_;
  bool realRoad_;
  std::function<void(ScriptedMainDlg&)> prepare_;
};

// The shadow frame and its main window on a UI thread of their own; the exit command
// ends them when the object goes.
class ClientWindows {
 public:
  // realRoad: the device road's workers and scans are the client's own. `prepare` sets
  // the main window up before it is created, so before its start-up scan for devices.
  explicit ClientWindows(bool realRoad = false, std::function<void(ScriptedMainDlg&)> prepare = nullptr);
  ~ClientWindows();
  ScriptedMainDlg& Main() { return *main_; }
  CShadow& Shadow() { return *shadow_; }
  HWND MainHwnd() const { return main_->m_hWnd; }
  Calls& Recorded() { return calls_; }
  // Runs `step` on the UI thread and waits for it.
  void OnUiThread(const std::function<void()>& step);
  // The same for a step of the test's own that waits itself (reads back what a device
  // holds through the client's library, ...): its waits are the harness's, allowed on the
  // UI thread (plat::rules::AllowedWait::TestHarness). What the test means to check runs
  // through OnUiThread, where every wait of the client is checked.
  void OnUiThreadWaiting(const std::function<void()>& step);
  // Runs `step` on the UI thread without waiting (a modal dialog, for one); the future is
  // ready when it has returned.
  std::future<void> PostToUiThread(std::function<void()> step);
  // Message 1275 from a worker thread; the answer arrives when the UI has handled it.
  std::future<LRESULT> SendCode(WPARAM code, LPARAM lp = 0);
  // Runs the tray menu's exit and waits for the UI thread to end; true when it ended.
  bool Exit();
  bool Ended() const { return ended_; }

  // While an object lives (a fixture's member), every client made meanwhile has its UI
  // thread asked all along to answer a posted message within 250 ms of program time
  // (UiProbe) until it is asked to end; an answer that comes late goes to `late` (by
  // default it fails the running test), with the line `lastLogged` gives.
  // Stops asking: before the test reads what the watch recorded.
  void StopWatching() { probe_.reset(); }

  class AnswerWatch {
   public:
    using Late = std::function<void(const std::string&)>;
    explicit AnswerWatch(Late late = FailTheTest, std::function<std::string()> lastLogged = {});
    ~AnswerWatch();
    AnswerWatch(const AnswerWatch&) = delete;
    AnswerWatch& operator=(const AnswerWatch&) = delete;
    static void FailTheTest(const std::string& late);

   private:
    friend class ClientWindows;
    Late late_;
    std::function<std::string()> lastLogged_;
    AnswerWatch* outer_;
  };

 private:
  void Run();
  std::unique_ptr<UiProbe> probe_;
  Calls calls_;
  bool realRoad_;
  std::function<void(ScriptedMainDlg&)> prepare_;
  std::thread ui_;
  std::promise<void> ready_;
  ScriptedShadow* shadow_ = nullptr;
  ScriptedMainDlg* main_ = nullptr;
  std::atomic<bool> ended_{false};  // set by the UI thread, read by the test
};

// Holds the program clock from the moment a dialog that closes by itself (a notice that
// closes itself, the user selection) has opened on the client's UI thread until the test
// has read or answered it (Seen), or it has closed. Meanwhile everything that waits for
// program time waits too, as for a user who reads; so what closes itself is still there to
// be read however slowly a loaded machine runs the test. `pick` chooses the dialogs, on the
// UI thread once each has been initialised. One at a time.
class ClockHoldAtDialogs {
 public:
  ClockHoldAtDialogs(ClientWindows& client, std::function<bool(HWND)> pick);
  ~ClockHoldAtDialogs();
  ClockHoldAtDialogs(const ClockHoldAtDialogs&) = delete;
  ClockHoldAtDialogs& operator=(const ClockHoldAtDialogs&) = delete;
  // The test has read or answered `dialog`: program time runs on for it. Nothing when no
  // hold is taken for it.
  static void Seen(HWND dialog);

 private:
  static LRESULT Hook(int code, WPARAM wp, LPARAM lp);
  HHOOK hook_ = nullptr;
  std::function<bool(HWND)> pick_;
  std::mutex lock_;
  std::set<HWND> held_;
};

// For ClockHoldAtDialogs: notices showing one of these texts.
std::function<bool(HWND)> NoticeShowing(std::set<std::wstring> texts);

// A notice window as a user sees it.
struct NoticeView {
  HWND hwnd = nullptr;
  std::wstring title;   // the title label (1144)
  std::wstring text;    // the text label (1015)
  bool cancelShown = false, okShown = false;
  std::wstring cancelText, okText;
};
// The notices on screen now (visible windows captioned "提示"), the newest last: window
// handles grow as windows are made.
std::vector<HWND> OpenNoticesNow();
// Waits for a window captioned "提示" and reads it (ClockHoldAtDialogs::Seen); hwnd null
// on time-out.
NoticeView WaitForNotice(int timeoutMs = 120000);
// The same for the notice showing this text, when several are open.
NoticeView WaitForNotice(const std::wstring& text, int timeoutMs = 120000);

// Where the tests' PNGs go ($TRELM_UI_PNG_DIR, else /tmp).
std::string PngPath(const std::string& name);
// Saves a dialog once its fade-in has ended, as a user sees it.
bool SaveOpaquePng(HWND dialog, const std::string& name);

// The client's own programs are built beside the tests.
std::string BuiltProgram(const std::string& name);

}  // namespace shelltest
