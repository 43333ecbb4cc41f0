#pragma once
// The settings window in a test: opened on the client's UI thread as its openers open it,
// driven from the test thread like a user (tabs clicked, values typed, buttons pressed),
// with the main window's device state set as the device road leaves it.
#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "GixType.h"
#include "ShellTestSupport.h"
#include "testkit/sim/common/DeviceActivity.h"

namespace sim {
class BloodPressureSim;
class BtAdapterSim;
class HealthBtDevice;
class Rx868Device;
class SerialPedometer;
class Rx442HidDouble;
class Rx442BtDevice;
class HealthHidDouble;
class ReplyHold;
}  // namespace sim

namespace settingstest {

using namespace shelltest;

// Tests of this kind run the device libraries' pauses at this share of real time. A page
// fixture that drives a simulated device also keeps a sim::PacedClock, first made and last
// gone: program time then runs only while the devices have answered what the page sent
// them, so a reply window closes on a device's own silence, never on a simulator thread
// that a loaded machine kept waiting. Behind the Bluetooth adapter a test lets it go and
// runs on the plain scaled clock: the adapter paces its line slot by slot in program time,
// two thread wake-ups a slot in lock step with the pacer, which crawls on a loaded machine.
constexpr double kTimeScale = 0.25;
// How long to wait for what must happen: real time, since the program clock runs at
// kTimeScale or is held, and generous, since a loaded machine runs the pages slowly.
constexpr int kPatience = 60000;

// The settings window open with a page set and a mode; closed (like the close button)
// when the object goes, if it is still open.
class SettingsSession {
 public:
  SettingsSession(ClientWindows& client, int pageSet, int mode);
  ~SettingsSession();
  HWND Window() const { return window_; }
  std::vector<std::wstring> TabLabels() const;
  // The page window of tab `index`.
  HWND Page(int index) const;
  // Clicks tab `index` as a user does.
  void SelectTab(int index);
  // Waits until the window has gone and its DoModal has returned.
  bool WaitClosed(int timeoutMs = kPatience);
  INT_PTR Result() const { return *result_; }

 private:
  ClientWindows& client_;
  std::future<void> modal_;
  std::shared_ptr<INT_PTR> result_ = std::make_shared<INT_PTR>(0);
  HWND window_ = nullptr;
};

// The tab control of the settings window or the toolbox: its labels, the page of a tab
// (its item data), and a click on a tab as a user does.
std::vector<std::wstring> TabLabelsOf(HWND tab);
HWND TabPage(HWND tab, int index);
void ClickTab(HWND tab, int index);

// Waits until a fading window is opaque and idle.
void WaitOpaque(HWND window);
// Dialogs open opaque: the fade-in is the dialogs' common frame's, tested with it, and
// costs seconds a window headless.
void SkipFadeIn(ClientWindows& client);

// A control of a page: its text (read and typed over), a click, its visibility.
std::wstring TextOf(HWND page, int id);
void SetText(HWND page, int id, const std::wstring& text);
void ClickButton(HWND page, int id);
bool Shown(HWND page, int id);

// Device state as the device road leaves it on the main window. Each sets the kind, the
// route (port or HID path) and the operation object of the library.
struct SerialPedometerDevice {
  std::unique_ptr<sim::SerialPedometer> device;
  static constexpr unsigned kCom = 7;
  // Starts the simulator of a model and points the main window at it.
  void Start(ClientWindows& client, const char* model, const char* firmware, int deviceType);
  ~SerialPedometerDevice();
};

struct HidPedometerDevice {
  std::unique_ptr<sim::Rx442HidDouble> device;
  std::wstring path;
  void Start(ClientWindows& client, int deviceType);
  ~HidPedometerDevice();
};

// An RX868 (or the RX442, whose Bluetooth firmware takes its old HID orders) behind the
// Bluetooth adapter on COM41, on link 5.
struct BtPedometerDevice {
  std::unique_ptr<sim::BtAdapterSim> adapter;
  std::shared_ptr<sim::Rx868Device> device;
  std::shared_ptr<sim::Rx442BtDevice> rx442;
  static constexpr unsigned kCom = 41;
  static constexpr int kLink = 5;
  void Start(ClientWindows& client, int deviceType, GIXTYPE type = GIX_RX868);
  ~BtPedometerDevice();
};

// A scale behind the Bluetooth adapter on COM41, on link 5.
struct BtScaleDevice {
  std::unique_ptr<sim::BtAdapterSim> adapter;
  std::shared_ptr<sim::HealthBtDevice> device;
  void Start(ClientWindows& client);
  ~BtScaleDevice();
};

// A QM862 blood-pressure monitor (the DLE orders of the 8X6 line) on COM8.
struct SerialMonitorDevice {
  std::unique_ptr<sim::BloodPressureSim> device;
  static constexpr unsigned kCom = 8;
  void Start(ClientWindows& client);
  ~SerialMonitorDevice();
};

struct HidScaleDevice {
  std::unique_ptr<sim::HealthHidDouble> device;
  std::wstring path;
  void Start(ClientWindows& client);
  ~HidScaleDevice();
};

// Waits until the main window has dropped the adapter's link (message 1275 code 1531
// with -1 forgets the device index); false when it did not.
bool WaitForLinkDropped(ClientWindows& client, int timeoutMs = kPatience);

// Closes the settings window while `held` keeps the first order of a page's group at the
// device: the window leaves the screen at once, the UI thread stays free and the page's
// work (`busy`, its class's flag) is still under way; then lets the device go and waits
// until the window has gone and the work has ended.
void CloseWhileHeld(ClientWindows& client, SettingsSession& session, sim::ReplyHold& held,
                    const std::atomic<int>& busy);

// Waits for a notice with this text and presses its button 1037; false when none came.
bool AnswerNotice(const std::wstring& text, int timeoutMs = kPatience);

// The main window's notice once it has dropped the adapter's link. It waits for the user
// on the UI thread, so a settings window can close only once it has been answered.
inline constexpr wchar_t kLinkDroppedNotice[] = L"蓝牙连接已断开，如需操作请重新连接。";

}  // namespace settingstest
