// The steps after an upload act on the device the road read and on no other. The
// service holds its answer to the upload while the test changes the device: the
// pedometer is pulled out and another plugged in its place, or pulled out alone, or
// another pedometer takes its place on a cable that stays plugged in. The first one's
// upload stands; its steps end quietly, and the device there now receives nothing but
// its own road.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AdapterPedometerDevice.h"
#include "TrelmApp.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

namespace roadtest {
namespace {

constexpr wchar_t kUploaded[] = L"数据上传成功！";
constexpr wchar_t kBindQuestion[] = L"是否绑定当前账号？";

// The service keeps the client's upload waiting until the test lets its answer go.
class HeldUpload {
 public:
  explicit HeldUpload(Environment& env) {
    fake::JsonAnswer answer = fake::JsonCommands::Coded("pcUploadData", "0000");
    answer.before = [state = state_] {
      std::unique_lock lock(state->lock);
      state->arrived = true;
      state->changed.notify_all();
      state->changed.wait_for(lock, std::chrono::milliseconds(kRoadPatienceMs), [&] { return state->released; });
    };
    env.Json().Script("pcUploadData", {answer});
  }
  ~HeldUpload() { Release(); }
  HeldUpload(const HeldUpload&) = delete;
  HeldUpload& operator=(const HeldUpload&) = delete;

  // The upload has reached the service.
  bool WaitArrived() {
    std::unique_lock lock(state_->lock);
    return state_->changed.wait_for(lock, std::chrono::milliseconds(kRoadPatienceMs), [&] { return state_->arrived; });
  }
  void Release() {
    std::lock_guard lock(state_->lock);
    state_->released = true;
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex lock;
    std::condition_variable changed;
    bool arrived = false, released = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class BoundDevice : public AfterRoadTest {
 protected:
  void TearDown() override {
    if (client_ && windowsText_) client_->OnUiThread([&] { theApp.m_pszWindowsText = windowsText_; });
    AfterRoadTest::TearDown();
  }

  // The road of this route, its steps after the upload as the client's, the device's
  // clock at now and the service's half an hour ahead (set without a question).
  std::unique_ptr<PluggedDevice> StartRoad(const char* route) {
    ScriptServiceClock(env_, 1800, "off", 60, 7200);
    std::unique_ptr<PluggedDevice> device = MakeRouteDevice(*this, route);
    device->SetClock(std::time(nullptr));
    held_ = std::make_unique<HeldUpload>(env_);
    StartClient();
    client_->OnUiThread([&] {
      Main().realAfterUpload = true;
      // The HID scan waits for no device to settle: the arrival is handled at once, with
      // the program clock held.
      windowsText_ = theApp.m_pszWindowsText;
      theApp.m_pszWindowsText = Windows7().c_str();
    });
    EXPECT_TRUE(device->Start());
    return device;
  }

  static const std::string& Windows7() {
    static const std::string text = plat::Utf8ToGbk("系统版本为 Windows 7");
    return text;
  }

  // Answers the notices as they come (the newest first): the buttons named for their
  // texts, any other one is a failure and closed. Until `done` holds and none is open.
  void AnswerNoticesUntil(const std::function<bool()>& done, const std::map<std::wstring, int>& buttons) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRoadPatienceMs);
    std::set<HWND> seen;
    for (;;) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the roads did not come to rest; " << RoadStandsAt();
      const std::vector<HWND> open = OpenNoticesNow();
      if (open.empty()) {
        if (done()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      HWND newest = open.back();
      at::WaitIdle(newest);
      HWND label = at::FindControl(newest, 1015);
      const std::wstring text = label ? at::Text(label) : std::wstring();
      if (text.empty()) continue;  // not filled in yet
      const auto button = buttons.find(text);
      if (button == buttons.end() && seen.insert(newest).second)
        ADD_FAILURE() << "unexpected notice: " << plat::WideToUtf8(text);
      HWND press = at::FindControl(newest, button == buttons.end() ? 1037 : button->second);
      if (press && IsWindowVisible(press))
        PostMessageW(press, BM_CLICK, 0, 0);
      else
        PostMessageW(newest, WM_CLOSE, 0, 0);
      at::WaitForWindowGone(newest, 20000);
    }
  }

  // The version check and log upload that end a road have run.
  bool Rested() {
    bool rested = false;
    client_->OnUiThread([&] {
      rested = client_->Recorded().Has("start:ThreadBackUploaded") &&
               !CTrelm_NewDlg::IsRunning(Main().WorkerHandle(Worker::BackUploaded));
    });
    return rested;
  }

  // Nothing the user was told of a failure, and no abnormal report.
  void ExpectNothingShownButTheUpload() {
    for (WPARAM code : {UM_SETTINGS_UNREADABLE, UM_SHOW_NOTICE, UM_ONBTNOFFBLUETOOTH, UM_DATA_GET_FAILED,
                        UM_FUTURE_RECORDS, UM_CLOCK_CORRECTED})
      EXPECT_FALSE(HasCode(code)) << "code " << code;
    EXPECT_TRUE(env_.Portal().Requests(fake::PortalPage::Abnormal).empty()) << "an abnormal report";
    EXPECT_EQ(Uploads(env_).size(), 1u);
    EXPECT_GE(LogCount(env_, "上传后的设备操作结束"), 1) << "the end of the steps is not logged";
  }

  std::unique_ptr<HeldUpload> held_;
  const char* windowsText_ = nullptr;
};

// Test names stay short: the HID double's socket lies below a folder named after the test.
class Replaced : public BoundDevice, public ::testing::WithParamInterface<const char*> {};

// The pedometer is pulled out while the service keeps its upload waiting, and another of
// its kind plugged in; then the service answers. The second pedometer gets nothing of the
// first one's walking settings, prescription or clock: its own road asks whether to bind
// it, the user declines, and it has received no write at all.
TEST_P(Replaced, OtherPedometerGetsNothing) {
  const char* route = GetParam();
  const std::unique_ptr<PluggedDevice> first = StartRoad(route);
  const std::unique_ptr<PluggedDevice> second = RouteNamed(route).plug(env_);
  second->SetIdentity(77);
  second->SetClock(std::time(nullptr));
  const std::optional<HeldWalking> secondBefore = second->Walking();
  // The second one is new to the service.
  env_.Json().Append("BindQuery", {fake::JsonCommands::Coded("BindQuery", "2001")});
  ASSERT_TRUE(held_->WaitArrived()) << "the upload never reached the service; " << RoadStandsAt();

  {
    // The client's wait for the answer stands still while the devices change.
    plat::ClockHold hold;
    const int before = Main().DeviceChangesHandled();
    first->Unplug();
    ASSERT_TRUE(Main().WaitForDeviceChanges(before + 1)) << "the removal never arrived";
    ASSERT_TRUE(second->Start());
    ASSERT_TRUE(Main().WaitForDeviceChanges(before + 2)) << "the arrival never arrived";
    bool found = false;
    client_->OnUiThread([&] { found = Main().DevicePresent(); });
    ASSERT_TRUE(found) << "the second pedometer was not found";
    held_->Release();
  }

  AnswerNoticesUntil([&] { return HasCode(UM_NOT_BOUND); }, {{kUploaded, 1037}, {kBindQuestion, 1036}});
  Settle();

  EXPECT_EQ(second->WritesReceived(), std::vector<int>{}) << "the second pedometer was written to";
  const std::optional<HeldWalking> secondAfter = second->Walking();
  ASSERT_TRUE(secondBefore && secondAfter);
  EXPECT_EQ(static_cast<const WalkingSettings&>(*secondAfter), static_cast<const WalkingSettings&>(*secondBefore));
  ExpectNothingShownButTheUpload();
  EXPECT_EQ(env_.Json().Requests("BindQuery").size(), 2u);
  EXPECT_EQ(State(), CTRL_NO_USER) << "the second pedometer's road";
}

// The pedometer is pulled out while the service keeps its upload waiting, and nothing
// takes its place: its upload stands, its steps end quietly, the client rests with no
// device.
TEST_P(Replaced, PulledDuringUpload) {
  const std::unique_ptr<PluggedDevice> first = StartRoad(GetParam());
  ASSERT_TRUE(held_->WaitArrived()) << "the upload never reached the service; " << RoadStandsAt();
  {
    plat::ClockHold hold;
    const int before = Main().DeviceChangesHandled();
    first->Unplug();
    ASSERT_TRUE(Main().WaitForDeviceChanges(before + 1)) << "the removal never arrived";
    held_->Release();
  }

  AnswerNoticesUntil([&] { return Rested(); }, {{kUploaded, 1037}});
  Settle();

  ExpectNothingShownButTheUpload();
  EXPECT_EQ(State(), CTRL_IDLE) << "ready with no device";
  EXPECT_EQ(Main().CurrentStatusPicture(), 134u);
}

INSTANTIATE_TEST_SUITE_P(Route, Replaced, ::testing::Values("SerialRx484", "HidNew"),
                         [](const auto& info) { return std::string(info.param); });

// Another pedometer takes the first one's place on a serial cable that stays plugged in:
// no device change tells of it. The steps find out before their first write and end;
// the pedometer there now is left as it was.
TEST_F(BoundDevice, SwappedOnTheCable) {
  const std::unique_ptr<PluggedDevice> device = StartRoad("SerialRx484");
  ASSERT_TRUE(held_->WaitArrived()) << "the upload never reached the service; " << RoadStandsAt();
  device->SetIdentity(77);
  const std::size_t writesBefore = device->WritesReceived().size();
  const std::optional<HeldWalking> before = device->Walking();
  const std::int64_t clockBefore = device->Clock();
  held_->Release();

  AnswerNoticesUntil([&] { return Rested(); }, {{kUploaded, 1037}});
  Settle();

  EXPECT_EQ(device->WritesReceived().size(), writesBefore) << "the other pedometer was written to";
  const std::optional<HeldWalking> after = device->Walking();
  ASSERT_TRUE(before && after);
  EXPECT_EQ(static_cast<const WalkingSettings&>(*after), static_cast<const WalkingSettings&>(*before));
  EXPECT_EQ(after->prescription, before->prescription);
  EXPECT_EQ(device->Clock(), clockBefore);
  ExpectNothingShownButTheUpload();
  EXPECT_GE(LogCount(env_, "设备已更换"), 1);
}

}  // namespace
}  // namespace roadtest
