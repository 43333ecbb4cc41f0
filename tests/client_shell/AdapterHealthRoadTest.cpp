// The scale and the blood-pressure monitor behind the Bluetooth adapter end to end: each
// is linked, named as its kind, read and uploaded once, and takes the service's clock;
// the adapter pulled out while the device is being read leaves the client idle, with
// nothing uploaded and nothing left open, ready for the next device.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AdapterRoadFixture.h"
#include "AfterRoadSupport.h"
#include "BlueBloodPressure.h"
#include "BtAdapterSim.h"
#include "HealthBtDevice.h"
#include "HealthRecordSets.h"
#include "RoadFixture.h"
#include "Shadow.h"
#include "TopButtonDlg.h"
#include "TrelmApp.h"
#include "ZolviTransparentDlg.h"
#include "platform/win/Clock.h"

namespace roadtest {
namespace {

// The service's clock runs this far ahead: within the band that is set without asking.
constexpr long long kServiceAhead = 1200;

// One kind of health device behind the adapter, and what must hold of it after a road.
class BehindAdapter {
 public:
  // The adapter's thread waits in a delayed answer: it must not wait past the test.
  virtual ~BehindAdapter() {
    if (holder_) holder_->delay = false;
  }
  // What the adapter has linked. While held, the record reads get no answer.
  std::shared_ptr<sim::BtDevice> Linked() { return holder_; }
  // How a scan names it; whether the adapter marks its link as a health device's.
  virtual const char* ReachName() const = 0;
  virtual bool HealthLink() const = 0;
  virtual int DeviceType() const = 0;
  virtual const char* Kind() const = 0;
  virtual UINT ReadyPicture() const = 0;
  // Checks what the service received of the device's records, and what the device was
  // told after the upload.
  virtual void ExpectUploaded(Environment& env) = 0;
  // The device's clock in seconds since 1970; false when the device shows no clock that
  // the client set.
  virtual bool DeviceClock(long long& seconds) const = 0;

  void Hold() { holder_->hold = true; }
  // The record order is answered only once released.
  void Delay() { holder_->delay = true; }
  void Release() { holder_->delay = false; }
  bool ReadReached() const { return holder_->reached; }

 protected:
  // Passes everything on, but for the record order while held.
  class Holder : public sim::BtDevice {
   public:
    Holder(std::shared_ptr<sim::BtDevice> inner, std::uint8_t recordOrder)
        : inner_(std::move(inner)), order_(recordOrder) {}
    std::vector<sim::Bytes> Answer(const sim::Bytes& frame) override {
      return Held(frame) ? std::vector<sim::Bytes>{} : inner_->Answer(frame);
    }
    bool PaddedSlots() const override { return inner_->PaddedSlots(); }
    bool PassesThrough() const override { return inner_->PassesThrough(); }
    sim::Bytes PassThrough(const sim::Bytes& frame) override {
      return Held(frame) ? sim::Bytes{} : inner_->PassThrough(frame);
    }

    std::atomic<bool> hold{false}, delay{false}, reached{false};

   private:
    // Whether the frame goes unanswered; a delayed record order waits for the release.
    bool Held(const sim::Bytes& frame) {
      if (frame.size() < 2 || frame[0] != 0x10 || frame[1] != order_) return false;
      if (hold || delay) reached = true;
      while (delay) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return hold;
    }
    std::shared_ptr<sim::BtDevice> inner_;
    std::uint8_t order_;
  };

  void Wrap(std::shared_ptr<sim::BtDevice> device, std::uint8_t recordOrder) {
    holder_ = std::make_shared<Holder>(std::move(device), recordOrder);
  }

 private:
  std::shared_ptr<Holder> holder_;
};

// The scale: four users, the first three of whom have weighed; users 1 and 2 are bound.
// Its clock stands at now.
class ScaleBehind : public BehindAdapter {
 public:
  ScaleBehind() : scale_(std::make_shared<sim::HealthBtDevice>(sim::HealthKind::Scale)) {
    scale_->Device().SetModel("HN302");
    scale_->Device().SetClock(std::time(nullptr));
    users_ = {sim::WeightSeries(12, 1), sim::WeightSeries(7, 2), sim::WeightSeries(4, 3), {}};
    sim::InstallWeightRecords(scale_->Device(), users_);
    Wrap(scale_, 0x81);
  }
  const char* ReachName() const override { return "HN302"; }
  bool HealthLink() const override { return true; }
  int DeviceType() const override { return 6; }
  const char* Kind() const override { return "WEIGHT"; }
  UINT ReadyPicture() const override { return 415; }
  void ExpectUploaded(Environment& env) override {
    std::multiset<std::string> want;
    for (int u = 0; u < 4; ++u)
      for (const sim::WeightRecord& r : users_[u]) {
        char weight[16];
        std::snprintf(weight, sizeof weight, "%.1f", r.weight / 10.0);
        want.insert(std::to_string(u + 1) + "|" + Format(static_cast<std::time_t>(r.seconds), "%Y%m%d %H:%M:%S") +
                    "|" + weight + "|");
      }
    EXPECT_EQ(SentReadings(env, "WeightUploadData_service", "listWeightData", {"usernum", "recordtime", "weight"}),
              want);
    // The after-upload order reaches the bound users, who have new weighings.
    std::set<int> marked;
    for (const sim::Bytes& r : scale_->Requests())
      if (r.size() > 3 && r[1] == 0x80) marked.insert(r[3]);
    EXPECT_EQ(marked, (std::set<int>{1, 2}));
  }
  bool DeviceClock(long long& seconds) const override {
    seconds = scale_->Device().Clock();
    return true;
  }

 private:
  std::shared_ptr<sim::HealthBtDevice> scale_;
  std::vector<std::vector<sim::WeightRecord>> users_;
};

// The two-user monitor, a few readings for each user; its clock stands at now.
class MonitorBehind : public BehindAdapter {
 public:
  MonitorBehind() : monitor_(std::make_shared<sim::BlueBloodPressure>("QM856")) {
    users_[0] = sim::BloodPressureSim::Series(9, 1);
    users_[1] = sim::BloodPressureSim::Series(4, 100);
    monitor_->Monitor().SetReadings(1, users_[0]);
    monitor_->Monitor().SetReadings(2, users_[1]);
    const std::tm now = LocalTime(std::time(nullptr));
    monitor_->Monitor().SetClock(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    Wrap(monitor_, 0x8B);
  }
  const char* ReachName() const override { return "QM856"; }
  bool HealthLink() const override { return false; }
  int DeviceType() const override { return 4; }
  const char* Kind() const override { return "SPHY"; }
  UINT ReadyPicture() const override { return 178; }
  void ExpectUploaded(Environment& env) override {
    std::multiset<std::string> want;
    for (int u = 0; u < 2; ++u)
      for (const sim::BloodReading& r : users_[u]) {
        char time[32];
        std::snprintf(time, sizeof time, "%04d%02d%02d %02d:%02d:%02d", r.year, r.month, r.day, r.hour, r.minute,
                      r.second);
        want.insert(std::to_string(u + 1) + "|" + std::to_string(r.package) + "|" + std::to_string(r.high) + "|" +
                    std::to_string(r.low) + "|" + std::to_string(r.pulse) + "|" + time + "|");
      }
    EXPECT_EQ(SentReadings(env, "UploadBloodData_service", "listbood",
                   {"usernum", "bloodPackage", "highblood", "lowblood", "pulserate", "recordtime"}),
              want);
  }
  // The set-time order carries the zone and the seconds since 1970, most significant first.
  bool DeviceClock(long long& seconds) const override {
    const sim::Bytes set = monitor_->Monitor().LastSetTime();
    if (set.size() != 5) return false;
    seconds = 0;
    for (int i = 1; i < 5; ++i) seconds = seconds << 8 | set[i];
    EXPECT_EQ(set[0], 8) << "the monitor's zone";
    return true;
  }

 private:
  std::shared_ptr<sim::BlueBloodPressure> monitor_;
  std::vector<sim::BloodReading> users_[2];
};

struct HealthRoad {
  const char* name;
  std::function<std::unique_ptr<BehindAdapter>()> make;
};

void PrintTo(const HealthRoad& road, std::ostream* os) { *os << road.name; }

const HealthRoad kRoads[] = {
    {"Scale", [] { return std::unique_ptr<BehindAdapter>(std::make_unique<ScaleBehind>()); }},
    {"Monitor", [] { return std::unique_ptr<BehindAdapter>(std::make_unique<MonitorBehind>()); }},
};

// A health device behind the adapter, plugged in with the client's steps after an
// upload real.
class HealthBehindAdapter : public AdapterRoadTest {
 protected:
  // Plugs in an adapter with `device` in reach and linked behind it.
  void PlugAdapter(BehindAdapter& device) {
    if (adapter_) adapter_->Stop();
    adapter_ = std::make_unique<sim::BtAdapterSim>();
    adapter_->SetPaced(false);
    adapter_->Orders().SetInReach({{device.ReachName(), 30}});
    adapter_->Orders().SetHealthDevice(device.HealthLink());
    adapter_->Connect(device.Linked(), 1);
    // The adapter's serial bridge names itself as the pedometer cables do.
    ASSERT_TRUE(adapter_->Start(FreeComNumber(), sim::SerialPedometer::kCableName));
  }

  void StartClient() {
    RoadTest::StartClient();
    client_->OnUiThread([&] { Main().realAfterUpload = true; });
  }

  bool Eventually(const std::function<bool()>& done, int seconds = 120) {
    return roadtest::Eventually(*client_, done, seconds);
  }

  // One client's life: the client ends and the adapter goes.
  void EndRound() {
    EXPECT_TRUE(client_->Exit());
    client_.reset();
    if (adapter_) adapter_->Stop();
    adapter_.reset();
    ForgetEarlierDevices();
  }
};

class AdapterHealthRoad : public HealthBehindAdapter, public ::testing::WithParamInterface<HealthRoad> {};

TEST_P(AdapterHealthRoad, IsLinkedNamedReadUploadedAndTakesTheServicesClock) {
  const long long serviceNow = ScriptServiceClock(env_, kServiceAhead, "off", 60, 3000);
  const std::unique_ptr<BehindAdapter> device = GetParam().make();
  StartClient();
  PlugAdapter(*device);
  ExpectOneSuccessNotice();
  ASSERT_TRUE(WaitForAfterUpload(*client_)) << "the log upload did not end";
  Settle();
  ScriptedMainDlg& w = Main();
  EXPECT_EQ(w.m_iDeviceType, device->DeviceType());
  client_->OnUiThread([&] {
    EXPECT_STREQ(w.m_MachineInfo.deviceKind, device->Kind());
    EXPECT_STREQ(w.m_MachineInfo.model, device->ReachName());
    EXPECT_EQ(w.m_IsBlueBoothDevice.load(), 1) << "read through the adapter";
  });
  device->ExpectUploaded(env_);
  long long clock = 0;
  ASSERT_TRUE(device->DeviceClock(clock)) << "the clock was not set";
  ExpectOnServiceClock(clock, serviceNow, kServiceAhead);
  EXPECT_EQ(w.CurrentStatusPicture(), device->ReadyPicture());
  EXPECT_EQ(State(), CTRL_READY);
  EXPECT_EQ(OpenNotices(), 0);
}

TEST_P(AdapterHealthRoad, AdapterPulledWhileReadingLeavesTheClientIdleAndUsable) {
  const std::unique_ptr<BehindAdapter> device = GetParam().make();
  device->Hold();
  StartClient();
  PlugAdapter(*device);
  ScriptedMainDlg& w = Main();
  ASSERT_TRUE(Eventually([&] { return device->ReadReached(); })) << "the records were never asked for";
  adapter_->Stop();

  // The removal: idle, the adapter forgotten, its scan ended.
  ASSERT_TRUE(Eventually([&] { return w.m_IsBlueBoothDevice.load() == 0; })) << "the adapter's removal";
  at::WaitIdle(client_->MainHwnd());
  EXPECT_FALSE(CTrelm_NewDlg::IsRunning(w.WorkerHandle(Worker::ScanBlueTooth)));
  EXPECT_EQ(State(), CTRL_IDLE);
  EXPECT_EQ(w.CurrentStatusPicture(), 134u);
  EXPECT_EQ(theApp.m_bBlueToothConnected.load(), 0);
  EXPECT_TRUE(theApp.g_GixPort.IsEmpty());
  client_->OnUiThread([&] {
    EXPECT_EQ(w.m_iBlueToothDeviceIndex, -1);
    EXPECT_EQ(w.m_bDataReading.load(), 0);
    EXPECT_FALSE(w.m_pTransparentDlg->IsWindowVisible()) << "the progress popup";
  });
  EXPECT_EQ(OpenNotices(), 0);

  // Plugged in again at once: the device is found and read once the pulled read has given
  // up, which ends with its failure code and no notice, the client being idle by then.
  const std::unique_ptr<BehindAdapter> again = GetParam().make();
  PlugAdapter(*again);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
  while (!adapter_->Orders().ChannelOpen() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(adapter_->Orders().ChannelOpen()) << "the adapter plugged in again links nothing";
  ExpectOneSuccessNotice();
  Settle();
  // One upload in all: the pulled read sent nothing.
  again->ExpectUploaded(env_);
  const std::vector<WPARAM> codes = CodeTrace();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), UM_DATA_GET_FAILED), 1);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), UM_ONBTNOFFBLUETOOTH), 0);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), UM_UPLOAD_SUCCESS_NOTICE), 1);
  EXPECT_EQ(State(), CTRL_READY);
  EXPECT_EQ(OpenNotices(), 0);
}

// What reaches the status picture, the progress popup and the disconnect popup on the
// UI thread, watched by a hook there: changes sent from another thread, and the popups
// or the main window going while a worker of the window still runs.
class UiThreadWatch {
 public:
  UiThreadWatch(ClientWindows& client, ScriptedMainDlg& w) : w_(w) {
    client.OnUiThread([&] {
      windows_ = {{w.m_StatusGif.m_hWnd, "status picture"},
                  {w.m_pTransparentDlg->m_hWnd, "progress popup"},
                  {w.m_pTopButtonDlg->m_hWnd, "disconnect popup"},
                  {w.m_hWnd, "main window"}};
    });
    {
      std::lock_guard hooked(hookLock_);
      watched_ = this;
    }
    hook_ = SetWindowsHookExW(WH_CALLWNDPROC, &UiThreadWatch::Hook, nullptr, GetWindowThreadProcessId(w.m_hWnd, nullptr));
  }
  // A hook already running on the UI thread as the hook is taken off finishes before the
  // watch goes.
  ~UiThreadWatch() {
    UnhookWindowsHookEx(hook_);
    std::lock_guard hooked(hookLock_);
    watched_ = nullptr;
  }
  std::vector<std::string> Found() const {
    std::lock_guard lock(lock_);
    return found_;
  }

 private:
  static LRESULT Hook(int code, WPARAM wp, LPARAM lp) {
    const auto* m = reinterpret_cast<const CWPSTRUCT*>(lp);
    if (code >= 0 && m) {
      std::lock_guard hooked(hookLock_);
      if (watched_) watched_->See(*m);
    }
    return CallNextHookEx(nullptr, code, wp, lp);
  }
  // Runs on the UI thread. The main window object stands until its window has gone, and
  // the popups go before it.
  void See(const CWPSTRUCT& m) {
    const auto watched = windows_.find(m.hwnd);
    if (watched == windows_.end()) return;
    const std::string what = watched->second;
    const bool change = m.message == WM_WINDOWPOSCHANGING || m.message == WM_SHOWWINDOW || m.message == WM_SETTEXT ||
                        m.message == UM_DIALOG_NOTIFY;
    std::string finding;
    if (change && InSendMessage()) finding = what + " changed by another thread, message " + std::to_string(m.message);
    if (m.message == WM_DESTROY && what != "status picture") {
      for (int k = 0; k < static_cast<int>(Worker::Count); ++k)
        if (CTrelm_NewDlg::IsRunning(w_.WorkerHandle(static_cast<Worker>(k))))
          finding = what + " destroyed while " + WorkerName(static_cast<Worker>(k)) + " runs";
    }
    if (m.message == WM_DESTROY && what == "main window") windows_.clear();
    if (finding.empty()) return;
    std::lock_guard lock(lock_);
    found_.push_back(finding);
  }

  static inline std::mutex hookLock_;
  static inline UiThreadWatch* watched_ = nullptr;  // under hookLock_
  ScriptedMainDlg& w_;
  std::map<HWND, std::string> windows_;  // the UI thread's after the start
  HHOOK hook_ = nullptr;
  mutable std::mutex lock_;
  std::vector<std::string> found_;
};

// Repaints a window over and over while it lives, as a display busy with it would.
class Repainter {
 public:
  explicit Repainter(HWND window)
      : thread_([this, window] {
          while (!stop_) {
            ::InvalidateRect(window, nullptr, FALSE);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  ~Repainter() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Linked through the adapter, the device's road changes the status picture, the
// progress popup and its text and the disconnect popup from its workers: only the UI
// thread changes them, while the picture is painted over and over. A few rounds.
TEST_F(HealthBehindAdapter, OnlyTheUiThreadChangesWhatTheWindowShows) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ScriptServiceClock(env_, kServiceAhead, "off", 60, 3000);
    MonitorBehind monitor;
    StartClient();
    ScriptedMainDlg& w = Main();
    HWND picture = nullptr;
    client_->OnUiThread([&] { picture = w.m_StatusGif.m_hWnd; });
    {
      const UiThreadWatch watch(*client_, w);
      const Repainter painter(picture);
      PlugAdapter(monitor);
      ExpectOneSuccessNotice();
      ASSERT_TRUE(WaitForAfterUpload(*client_));
      Settle();
      EXPECT_EQ(watch.Found(), std::vector<std::string>{});
    }
    EXPECT_EQ(w.CurrentStatusPicture(), monitor.ReadyPicture());
    EndRound();
    env_.Service().ClearRequests();
  }
}

// The user quits from the tray while the monitor's records are being read: the workers
// are stopped and joined before the progress popup, the disconnect popup and the main
// window go. A few rounds.
TEST_F(HealthBehindAdapter, ExitDuringAReadDestroysNothingAWorkerStillUses) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    MonitorBehind monitor;
    monitor.Delay();
    StartClient();
    ScriptedMainDlg& w = Main();
    const UiThreadWatch watch(*client_, w);
    PlugAdapter(monitor);
    ASSERT_TRUE(Eventually([&] { return monitor.ReadReached(); })) << "the records were never asked for";
    HWND shadow = client_->Shadow().m_hWnd;
    // The exit's own wait for the reading worker is no answer owed.
    client_->StopWatching();
    PostMessageW(shadow, WM_COMMAND, ID_TRAY_EXIT, 0);
    // The exit has begun; the read may now end as it will.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (IsWindowVisible(shadow) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    monitor.Release();
    ASSERT_TRUE(client_->Exit()) << "the client did not end";
    EXPECT_EQ(watch.Found(), std::vector<std::string>{});
    EndRound();
  }
}

// A monitor read through the adapter leaves the blood-pressure library a new object;
// the user then drops the link with the disconnect popup. The scan takes up the
// library's current object and scans on, pass after pass. A few rounds.
TEST_F(HealthBehindAdapter, AfterAMonitorsUploadTheScanUsesTheLibrarysCurrentObject) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ScriptServiceClock(env_, kServiceAhead, "off", 60, 3000);
    MonitorBehind monitor;
    StartClient();
    ScriptedMainDlg& w = Main();
    PlugAdapter(monitor);
    ExpectOneSuccessNotice();
    ASSERT_TRUE(WaitForAfterUpload(*client_));
    Settle();
    adapter_->Orders().SetInReach({});
    HWND button = nullptr;
    client_->OnUiThread([&] { button = at::FindControl(w.m_pTopButtonDlg->m_hWnd, CTopButtonDlg::IDC_DISCONNECT); });
    ASSERT_TRUE(IsWindowVisible(button)) << "the disconnect popup";
    at::Click(button);
    ASSERT_TRUE(Answer(L"蓝牙连接已断开，如需操作请重新连接。"));
    const int scans = Count(adapter_->Orders().Received(), 0x80);
    ASSERT_TRUE(Eventually([&] { return Count(adapter_->Orders().Received(), 0x80) >= scans + 2; }))
        << "the scan did not go on";
    EXPECT_EQ(State(), CTRL_IDLE);
    EndRound();
    env_.Service().ClearRequests();
  }
}

INSTANTIATE_TEST_SUITE_P(Kind, AdapterHealthRoad, ::testing::ValuesIn(kRoads),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace roadtest
