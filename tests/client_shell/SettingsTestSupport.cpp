/*
 * Opens the settings window for a test, drives it from the test thread and sets up the simulated
 * devices behind it. A session posts the modal dialog to the UI thread, finds its window and holds
 * a future for the posted call; it counts as closed once the window has gone and that future is
 * ready. The tab and control helpers work on plain window handles through messages and clicks. The
 * device starters bring up a simulator first and then write the matching port or path, route flags
 * and device type on the UI thread, so a test starts its device before it opens a session.
 */
#include "SettingsTestSupport.h"

#include <cstring>

#include "AppLook.h"
#include "BloodPressureSim.h"
#include "BluePedometers.h"
#include "BtAdapterSim.h"
#include "HealthBtDevice.h"
#include "FactoryOperation.h"
#include "SerialPedometer.h"
#include "TrelmApp.h"
#include "ZolviSetAllDlg.h"
#include "platform/win/Clock.h"
#include "testkit/sim/common/ReplyHold.h"
#include "testkit/sim/health_hid/HealthHidDouble.h"
#include "testkit/sim/rx442_hid/Rx442HidDouble.h"

#include "platform/win/CodePage.h"
#include "tests/support/Eventually.h"

namespace settingstest {

// The posted call stays inside DoModal until the dialog ends, while the dialog's message loop goes
// on serving later calls to the UI thread. The lambda holds the client by reference, so the client
// has to outlive the session.
SettingsSession::SettingsSession(ClientWindows& client, int pageSet, int mode) : client_(client) {
  // The result outlives a session that gave up waiting for the window.
  modal_ = client.PostToUiThread([result = result_, &client, pageSet, mode] {
    CZolviSetAllDlg dialog(&client.Main(), pageSet, mode);
    *result = dialog.DoModal();
  });
  window_ = at::WaitForWindow(CZolviSetAllDlg::kTitle, kPatience);
  // A constructor cannot use a fatal assertion, so the failure is recorded and the window handle
  // stays null. The destructor then skips the close message and waits for the future alone.
  EXPECT_NE(window_, nullptr) << "the settings window did not open";
  if (!window_) return;
  WaitOpaque(window_);
  // Pages read what they show by their workers (the device's periods, the service's time):
  // the session begins once that has come, as the user acts on what the page shows.
  testing_support::Eventually([&] {
    bool working = false;
    // MFC keeps its handle maps per thread, so the dialog is looked up on the UI thread. If the
    // window has gone meanwhile the cast gives null, nothing counts as working and the wait ends.
    // Pages that do not implement ISettingsPage are passed over.
    client_.OnUiThread([&] {
      if (auto* window = dynamic_cast<CZolviSetAllDlg*>(CWnd::FromHandlePermanent(window_)))
        for (SettingsTab tab : window->Tabs())
          if (auto* page = dynamic_cast<ISettingsPage*>(window->Page(tab))) working = working || page->PageWorking();
    });
    return !working;
  }, kPatience / 1000);
  at::WaitIdle(window_);
}

void WaitOpaque(HWND window) {
  // The window fades in; pictures and pixels are read once it is opaque.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatience);
  // The deadline is in real time because program time may be held. Running out of it ends the loop
  // without a failure, and the caller goes on with the window as it is.
  for (;;) {
    BYTE alpha = 255;
    DWORD flags = 0;
    // Three cases end the wait: the attributes cannot be read (the window is not layered, or is
    // gone), no alpha is in use, or the alpha has reached 255.
    if (!GetLayeredWindowAttributes(window, nullptr, &alpha, &flags) || !(flags & LWA_ALPHA) || alpha == 255) break;
    if (std::chrono::steady_clock::now() > deadline) break;
    // With the clock held nobody else moves the fade on here, so without this step the loop would
    // run to its deadline.
    if (plat::ClockHeld()) plat::StepClock(10);  // the fade runs on program time
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  at::WaitIdle(window);
}

SettingsSession::~SettingsSession() {
  // Posted, not sent, so the test thread does not block inside the window's close handling. After
  // an earlier successful WaitClosed the handle is dead and the future used up, so the destructor
  // passes straight through.
  if (window_ && IsWindow(window_)) PostMessageW(window_, WM_CLOSE, 0, 0);
  // A window that cannot close waits for something the test left open (a notice the
  // main window shows over it): the test answers it, or it would wait out the patience.
  EXPECT_TRUE(WaitClosed()) << "the settings window did not close: is a notice still open?";
}

// WaitForWindowGone gives null once the window has gone, so a handle here means it is still open.
// The timeout applies to the window and again to the future, so a call can take up to twice its
// length. The result is final only after this has returned true.
bool SettingsSession::WaitClosed(int timeoutMs) {
  if (window_ && at::WaitForWindowGone(window_, timeoutMs)) return false;
  // get() below leaves the future invalid, so a repeated call after a finished one ends here with
  // true.
  if (!modal_.valid()) return true;
  const bool ended = modal_.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
  if (ended) modal_.get();
  return ended;
}

std::vector<std::wstring> SettingsSession::TabLabels() const {
  return TabLabelsOf(at::FindControl(window_, CZolviSetAllDlg::IDC_TAB));
}

HWND SettingsSession::Page(int index) const { return TabPage(at::FindControl(window_, CZolviSetAllDlg::IDC_TAB), index); }

void SettingsSession::SelectTab(int index) { ClickTab(at::FindControl(window_, CZolviSetAllDlg::IDC_TAB), index); }

std::vector<std::wstring> TabLabelsOf(HWND tab) {
  std::vector<std::wstring> labels;
  const int count = static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t text[128] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 128;
    // The message carries a pointer to a local buffer, which works because the tab control lives
    // in the test's own process. The buffer holds 127 characters and the terminator.
    SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    labels.emplace_back(text);
  }
  return labels;
}

// The item data of a tab is the page's CWnd pointer. Null comes back when there is no tab at the
// index or the tab has no page; a page whose window is not created has a null handle as well.
HWND TabPage(HWND tab, int index) {
  TCITEMW item{};
  item.mask = TCIF_PARAM;
  if (!SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item))) return nullptr;
  auto* page = reinterpret_cast<CWnd*>(item.lParam);
  return page ? page->m_hWnd : nullptr;
}

void ClickTab(HWND tab, int index) {
  RECT r{};
  SendMessageW(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  // The rectangle is in the tab control's client coordinates and the click goes to its middle: a
  // label from 0 to 80 across and 0 to 20 down is clicked at (40, 10).
  at::ClickAt(tab, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  at::WaitIdle(GetAncestor(tab, GA_ROOT));
}

void SkipFadeIn(ClientWindows& client) {
  // Has to run before a dialog opens to spare it the fade, which is why fixtures call it first in
  // SetUp.
  client.OnUiThread([] { AppLook().m_bDialogFadeIn = 0; });
}

std::wstring TextOf(HWND page, int id) { return at::Text(GetDlgItem(page, id)); }

void SetText(HWND page, int id, const std::wstring& text) {
  // The whole text is replaced without single keystrokes, so a test can also put in values such as
  // "abc" that a filter on typing would refuse.
  SendMessageW(GetDlgItem(page, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void ClickButton(HWND page, int id) {
  // The handle is taken before the click, since the click may close the window that holds the
  // button.
  HWND button = GetDlgItem(page, id);
  at::Click(button);
  at::WaitIdle(button);
}

bool Shown(HWND page, int id) {
  HWND control = GetDlgItem(page, id);
  // IsWindowVisible also looks at the parents, so a control on the page of an unselected tab
  // counts as not shown. A missing control gives false.
  return control && IsWindowVisible(control);
}

void SerialPedometerDevice::Start(ClientWindows& client, const char* model, const char* firmware, int deviceType) {
  const sim::SimModel* found = sim::FindSimModel(model, firmware);
  // A fatal assertion leaves just this function, and here the main window has not been touched
  // yet. The test itself runs on unless it checks for the failure.
  ASSERT_NE(found, nullptr) << model;
  device = std::make_unique<sim::SerialPedometer>(*found, firmware);
  ASSERT_TRUE(device->Start(kCom));
  const auto type = static_cast<GIXTYPE>(found->gixType);
  client.OnUiThread([&client, type, model, firmware, deviceType] {
    CTrelm_NewDlg& main = client.Main();
    // The port is kept as text and as a number; both have to name the port the simulator was
    // started on, kCom.
    theApp.g_GixPort = L"COM7";
    theApp.g_iGixPortNum = static_cast<int>(kCom);
    main.m_bIsZolviHidDevice = 0;
    main.m_IsBlueBoothDevice = 0;
    main.m_iDeviceType = deviceType;
    main.m_GixAllData.m_iGixType = type;
    std::strcpy(main.m_MachineInfo.deviceKind, "PEDO");
    std::strcpy(main.m_MachineInfo.model, model);
    std::strcpy(main.m_MachineInfo.firmwareVersion, firmware);
    main.m_pComOperation = CFactoryOperation::CreateInstance(type);
  });
}

// Defined here because the header only forward-declares the simulators, and a unique_ptr needs the
// complete type to delete its object. The other device destructors stand in this file for the same
// reason.
SerialPedometerDevice::~SerialPedometerDevice() = default;

void HidPedometerDevice::Start(ClientWindows& client, int deviceType) {
  // The simulator's protocol and SetNewProtocol(1) below belong together: changing one without the
  // other leaves the two sides speaking differently.
  device = std::make_unique<sim::Rx442HidDouble>(sim::Rx442Protocol::New);
  ASSERT_TRUE(device->Start());
  path = device->InterfacePath();
  client.OnUiThread([this, &client, deviceType] {
    CTrelm_NewDlg& main = client.Main();
    theApp.g_GixPort = L"";
    theApp.g_iGixPortNum = 0;
    // devicePath and devicePathNarrow point into the strings stored here, so the main window's
    // lists must keep these entries as long as the paths are in use.
    main.m_hidPaths.emplace_back(path);
    main.m_HidDevicePath.hidKind = 2;
    main.m_HidDevicePath.devicePath = main.m_hidPaths.back().c_str();
    main.m_hidNarrowPaths.emplace_back(plat::WideToUtf8(path));
    main.m_HidDevicePath.devicePathNarrow = main.m_hidNarrowPaths.back().data();
    main.m_bIsZolviHidDevice = 1;
    main.m_IsBlueBoothDevice = 0;
    main.m_iDeviceType = deviceType;
    main.m_GixAllData.m_iGixType = GIX_RX442;
    std::strcpy(main.m_MachineInfo.deviceKind, "PEDO");
    std::strcpy(main.m_MachineInfo.model, "RX442");
    main.m_pComOperation = CFactoryOperation::CreateInstance(GIX_RX442);
    // Telling the object its protocol sends no order.
    main.m_pComOperation.Peek()->SetNewProtocol(1);
  });
}

HidPedometerDevice::~HidPedometerDevice() = default;

void BtPedometerDevice::Start(ClientWindows& client, int deviceType, GIXTYPE type) {
  adapter = std::make_unique<sim::BtAdapterSim>();
  // One of the two device pointers is filled and the other stays null. A type other than GIX_RX442
  // gets the RX868 simulator and model name, so pass one of these two.
  if (type == GIX_RX442) {
    rx442 = std::make_shared<sim::Rx442BtDevice>();
    adapter->Connect(rx442, kLink);
  } else {
    device = std::make_shared<sim::Rx868Device>(sim::Rx868Kind::Rx868Newer);
    adapter->Connect(device, kLink);
  }
  // The device is already connected on its link when the adapter's port starts.
  ASSERT_TRUE(adapter->Start(kCom));
  const char* model = type == GIX_RX442 ? "RX442" : "RX868";
  client.OnUiThread([&client, deviceType, type, model] {
    CTrelm_NewDlg& main = client.Main();
    theApp.g_GixPort = L"COM41";
    theApp.g_iGixPortNum = static_cast<int>(kCom);
    theApp.m_bBlueToothConnected = 1;
    main.m_bIsZolviHidDevice = 0;
    main.m_IsBlueBoothDevice = 1;
    main.m_iBlueToothDeviceIndex = kLink;
    main.m_iDeviceType = deviceType;
    main.m_GixAllData.m_iGixType = type;
    std::strcpy(main.m_MachineInfo.deviceKind, "PEDO");
    std::strcpy(main.m_MachineInfo.model, model);
    std::strcpy(main.m_MachineInfo.firmwareVersion, "01.02.05");
    main.m_pComOperation = CFactoryOperation::CreateInstance(type);
  });
}

BtPedometerDevice::~BtPedometerDevice() {
  // The body runs before the members go, so the adapter stops while its devices still exist. It is
  // null if Start was not called.
  if (adapter) adapter->Stop();
}

void BtScaleDevice::Start(ClientWindows& client) {
  device = std::make_shared<sim::HealthBtDevice>(sim::HealthKind::Scale);
  adapter = std::make_unique<sim::BtAdapterSim>();
  // Port and link are shared with the pedometer, COM41 and link 5. No operation object is made for
  // a scale.
  adapter->Connect(device, BtPedometerDevice::kLink);
  ASSERT_TRUE(adapter->Start(BtPedometerDevice::kCom));
  client.OnUiThread([&client] {
    CTrelm_NewDlg& main = client.Main();
    theApp.g_GixPort = L"COM41";
    theApp.g_iGixPortNum = static_cast<int>(BtPedometerDevice::kCom);
    main.m_bIsZolviHidDevice = 0;
    main.m_IsBlueBoothDevice = 1;
    main.m_iBlueToothDeviceIndex = BtPedometerDevice::kLink;
    main.m_iDeviceType = 6;
    std::strcpy(main.m_MachineInfo.deviceKind, "WEIGHT");
  });
}

BtScaleDevice::~BtScaleDevice() {
  if (adapter) adapter->Stop();
}

void SerialMonitorDevice::Start(ClientWindows& client) {
  device = std::make_unique<sim::BloodPressureSim>(sim::BloodPressureSim::Model::kDle8X6, "QM862");
  ASSERT_TRUE(device->Start(kCom));
  client.OnUiThread([&client] {
    CTrelm_NewDlg& main = client.Main();
    theApp.g_GixPort = L"COM8";
    theApp.g_iGixPortNum = static_cast<int>(kCom);
    main.m_bIsZolviHidDevice = 0;
    main.m_IsBlueBoothDevice = 0;
    main.m_iDeviceType = 3;
    std::strcpy(main.m_MachineInfo.deviceKind, "BLOOD");
    std::strcpy(main.m_MachineInfo.model, "QM862");
    // Called once port, type and model are in place. A failure here leaves the lambda alone, but
    // still marks the test as failed.
    ASSERT_TRUE(main.CreateBloodObject(1));
  });
}

SerialMonitorDevice::~SerialMonitorDevice() = default;

void HidScaleDevice::Start(ClientWindows& client) {
  device = std::make_unique<sim::HealthHidDouble>(sim::HealthKind::Scale);
  ASSERT_TRUE(device->Start());
  path = device->InterfacePath();
  client.OnUiThread([this, &client] {
    CTrelm_NewDlg& main = client.Main();
    theApp.g_GixPort = L"";
    theApp.g_iGixPortNum = 0;
    main.m_hidPaths.emplace_back(path);
    // The scale is marked with hidKind 0, the pedometer above with 2.
    main.m_HidDevicePath.hidKind = 0;
    main.m_HidDevicePath.devicePath = main.m_hidPaths.back().c_str();
    main.m_hidNarrowPaths.emplace_back(plat::WideToUtf8(path));
    main.m_HidDevicePath.devicePathNarrow = main.m_hidNarrowPaths.back().data();
    main.m_bIsZolviHidDevice = 1;
    main.m_IsBlueBoothDevice = 0;
    main.m_iDeviceType = 6;
    std::strcpy(main.m_MachineInfo.deviceKind, "WEIGHT");
  });
}

HidScaleDevice::~HidScaleDevice() = default;

bool WaitForLinkDropped(ClientWindows& client, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int link = 0;
    client.OnUiThread([&] { link = client.Main().m_iBlueToothDeviceIndex; });
    // Starting a Bluetooth device put its link, 5, here, so -1 shows the drop. The index is read
    // before the deadline is checked, so even a timeout of 0 gets one look.
    if (link == -1) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void CloseWhileHeld(ClientWindows& client, SettingsSession& session, sim::ReplyHold& held,
                    const std::atomic<int>& busy) {
  PostMessageW(session.Window(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(Eventually([&] { return !IsWindowVisible(session.Window()); })) << "the window stays on the screen";
  // An empty task finishes only if the UI thread still takes work. Its future allows a timed wait,
  // where a blocking call would hang the test on a stuck thread.
  std::future<void> answered = client.PostToUiThread([] {});
  EXPECT_EQ(answered.wait_for(std::chrono::milliseconds(kPatience)), std::future_status::ready)
      << "the UI thread waits for the device";
  EXPECT_EQ(busy.load(), 1) << "the work is still held at its group's first order";
  // The checks above are non-fatal, so the device is released even when one fails. It must come
  // before WaitClosed, as the window goes only after the held work has ended.
  held.Release();
  ASSERT_TRUE(session.WaitClosed());
  EXPECT_EQ(busy.load(), 0) << "the work ended before the window went";
}

bool AnswerNotice(const std::wstring& text, int timeoutMs) {
  NoticeView notice = WaitForNotice(text, timeoutMs);
  if (!notice.hwnd) return false;
  HWND ok = GetDlgItem(notice.hwnd, 1037);
  at::Click(ok);
  at::WaitForWindowGone(notice.hwnd, timeoutMs);
  // True means the notice was found and its button clicked; the wait for it to go is not checked.
  return true;
}

}  // namespace settingstest
