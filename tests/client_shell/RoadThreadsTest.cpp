// The main window's UI thread on the device road, end to end with the real windows,
// workers, simulators and service: a road start that meets a running road worker is
// made when that worker has ended, without the UI thread waiting for it (a new user
// binding in the settings window the bind query opened, the network coming back while
// the second network notice stands, a HID device plugged in during the steps after an
// upload); the exit chosen while a worker's question stands ends the program's work
// there, and the exit chosen while the road waits for the service ends the road's call.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "AfterRoadSupport.h"
#include "HealthAnswers.h"
#include "HeldCommand.h"
#include "RoadDevices.h"
#include "RoadFixture.h"
#include "SettingsTestSupport.h"
#include "TrelmApp.h"
#include "ZolviRegisterDlgNew.h"
#include "ZolviSetAllDlg.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

namespace roadtest {
namespace {

constexpr wchar_t kNetworkNotice[] = L"网络连接异常，请稍后重试";
constexpr wchar_t kClockQuestion[] = L"设备时间不准，是否校准？";
constexpr wchar_t kUploaded[] = L"数据上传成功！";

// The serial pedometer MakeSerialPedometer makes.
const sim::SimModel& Rx488() { return *sim::FindSimModel("RX488", "0bd101"); }

// Polls a condition in real time; true once it holds.
bool Within(int seconds, const std::function<bool()>& holds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class RoadThreads : public AfterRoadTest {
 protected:
  int Started(const std::string& worker) const {
    int count = 0;
    for (const std::string& call : client_->Recorded().All()) count += call == "start:" + worker;
    return count;
  }
  bool Running(Worker kind) {
    bool running = false;
    client_->OnUiThread([&] { running = CTrelm_NewDlg::IsRunning(Main().WorkerHandle(kind)); });
    return running;
  }
};

// A glucose meter of a new user: its bind query opens the settings window while the
// pre-upload worker waits for its report to be answered. The user binds the meter there;
// the account page asks for the bind query again and closes the window. The window goes,
// and the new bind query runs once the first worker has ended: the meter is read and
// uploaded once.
TEST_F(RoadThreads, NewUserBindsInTheWindowTheBindQueryOpened) {
  const DeviceRoute& route = RouteNamed("GlucoseHid");
  UseRouteClock(route);
  const fake::BindUser user = fake::HealthUser(1);
  env_.Service().Script("GlucoseBindQuery", {fake::OutText(fake::GlucoseBindQueryAnswer("4001", "新用户", nullptr)),
                                             fake::OutText(fake::GlucoseBindQueryAnswer("0000", "", &user))});
  env_.Service().Script("GlucoseBind", {fake::OutText(fake::CodeAnswer("0000", "绑定成功"))});
  StartClient();
  client_->OnUiThread([&] { Main().useRealDialogs = true; });
  settingstest::SkipFadeIn(*client_);
  const std::unique_ptr<PluggedDevice> meter = route.plug(env_);
  ASSERT_TRUE(meter->Start());

  const HWND window = at::WaitForWindow(CZolviSetAllDlg::kTitle, 120000);
  ASSERT_NE(window, nullptr) << "the new user's settings window";
  settingstest::WaitOpaque(window);
  const HWND page = settingstest::TabPage(at::FindControl(window, CZolviSetAllDlg::IDC_TAB), 0);
  ASSERT_NE(page, nullptr);
  at::WaitIdle(page);
  settingstest::SetText(page, CZolviRegisterDlgNew::IDC_NAME, L"walker");
  settingstest::SetText(page, CZolviRegisterDlgNew::IDC_PHONE, L"13800138000");
  settingstest::ClickButton(page, CZolviRegisterDlgNew::IDC_ACTION);
  EXPECT_EQ(at::WaitForWindowGone(window, 60000), nullptr) << "the settings window stays";

  ExpectOneSuccessNotice();
  Settle();
  EXPECT_EQ(fake::SentPayloads(env_.Service(), "GlucoseBind").size(), 1u);
  EXPECT_EQ(Soap("GlucoseBindQuery").size(), 2u);
  meter->ExpectUploaded(env_);
  EXPECT_EQ(Started("ThreadPreDataUpload"), 2);
  EXPECT_EQ(State(), CTRL_READY);
}

// The network is down when a pedometer is plugged in. The user closes the notice, asks
// for the upload again and meets the notice again; the network comes back while it
// stands, and the network monitor asks for the bind query again while the pre-upload
// worker still waits for its report's answer. The notice closes as the user answers it,
// and the road runs to its end.
TEST_F(RoadThreads, NetworkBackWhileTheSecondNetworkNoticeStands) {
  std::atomic<bool> online{false};
  env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(PedometerBindAnswer(Rx488(), true))});
  StartClient();
  client_->OnUiThread([&] {
    Main().network = [&online] { return online.load(); };
    Main().realPages = true;
  });
  const std::unique_ptr<sim::SerialPedometer> device = MakeSerialPedometer();
  Plug(*device);
  ASSERT_TRUE(Answer(kNetworkNotice));
  ASSERT_TRUE(Within(60, [&] { return !Running(Worker::PreDataUpload) && State() == CTRL_IDLE; }));

  at::Click(at::FindControl(client_->MainHwnd(), 1007));
  const NoticeView second = WaitForNotice(kNetworkNotice, 60000);
  ASSERT_NE(second.hwnd, nullptr) << "the second network notice";
  EXPECT_EQ(Started("ThreadNetMonitor"), 1);
  online = true;
  // The monitor's report has been handled while the notice stands: the monitor ended.
  ASSERT_TRUE(Main().WaitForCode(UM_BIND_QUERY_AGAIN, 1, 60000));
  ASSERT_TRUE(Within(60, [&] { return !Running(Worker::NetMonitor); }));

  at::WaitIdle(second.hwnd);
  at::Click(at::FindControl(second.hwnd, 1037));
  ASSERT_EQ(at::WaitForWindowGone(second.hwnd, 60000), nullptr) << "the client hangs on the notice";
  // A monitor started after the notice may ask for the bind query once more: each
  // success notice is answered until the road rests.
  ASSERT_NE(WaitForNotice(kUploaded, 120000).hwnd, nullptr) << "the road did not end";
  CloseNotices({kUploaded});
  Settle();
  const std::vector<fake::JsonRequest> uploads = Uploads(env_);
  ASSERT_FALSE(uploads.empty());
  EXPECT_EQ(State(), CTRL_READY);
}

// The network monitor asks for the bind query again while a new road is still telling
// which pedometer it has (its class is not known until the device answers the
// prescription read): the user stays logged in, the new start waits for that road, and
// the roads run to their end, the device uploaded, without asking anyone to log in.
TEST_F(RoadThreads, BindQueryAgainWhileARoadTellsThePedometersClass) {
  const fake::JsonAnswer bound = fake::JsonCommands::Encoded(PedometerBindAnswer(Rx488(), true));
  env_.Json().Script("BindQuery", {bound, bound});
  StartClient();
  PaceDevices();
  const std::unique_ptr<sim::SerialPedometer> device = MakeSerialPedometer();
  device->Held().Arm(0x3C);  // the prescription read that tells the class
  Plug(*device);
  ASSERT_TRUE(device->Held().WaitHeld(kRoadPatienceMs)) << "the road never asked for the prescription";

  PostMessageW(client_->MainHwnd(), WM_MYMSG, UM_BIND_QUERY_AGAIN, 0);
  const bool handled = Main().WaitForCode(UM_BIND_QUERY_AGAIN, 1, 60000);
  int loggedIn = 0;
  client_->OnUiThread([&] { loggedIn = Main().m_LoginInfo.loggedIn; });
  device->Held().Release();
  ASSERT_TRUE(handled);
  ASSERT_EQ(loggedIn, 1) << "the bind query asked again logged the user out";

  // Each success notice is answered until the road rests.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRoadPatienceMs);
  while (Started("ThreadPreDataUpload") < 2 || Running(Worker::PreDataUpload) || Uploads(env_).empty() ||
         !OpenNoticesNow().empty()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << RoadStandsAt();
    const NoticeView notice = WaitForNotice(1000);
    if (!notice.hwnd) continue;
    at::WaitIdle(notice.hwnd);
    EXPECT_EQ(notice.text, kUploaded);
    at::Click(at::FindControl(notice.hwnd, 1037));
    at::WaitForWindowGone(notice.hwnd, 20000);
  }
  Settle();
  EXPECT_FALSE(client_->Recorded().Has("login:0")) << "someone was asked to log in";
  EXPECT_EQ(env_.Json().Requests("BindQuery").size(), 2u);
  EXPECT_EQ(State(), CTRL_READY);
}

// A HID glucose meter is read and uploaded; while the steps after the upload ask about
// its clock, with the upload worker still waiting for them, it is pulled out and another
// HID meter plugged in. The new meter's identification waits for the first road's end
// without holding the UI thread: the question closes as the first meter goes, the first
// road ends with its success notice, and the second meter's road follows.
TEST_F(RoadThreads, HidDevicePluggedDuringTheStepsAfterAnUpload) {
  const DeviceRoute& route = RouteNamed("GlucoseHid");
  UseRouteClock(route);
  ScriptServiceClock(env_, 1800, "on", 60, 7200);
  StartClient();
  client_->OnUiThread([&] { Main().realAfterUpload = true; });
  const std::unique_ptr<PluggedDevice> meter = route.plug(env_);
  meter->SetClock(std::time(nullptr));
  ASSERT_TRUE(meter->Start());
  const NoticeView question = WaitForNotice(kClockQuestion, 120000);
  ASSERT_NE(question.hwnd, nullptr) << "the clock question";

  const int before = Main().DeviceChangesHandled();
  meter->Unplug();
  ASSERT_TRUE(Main().WaitForDeviceChanges(before + 1, 60000)) << "the removal never arrived";
  const std::unique_ptr<PluggedDevice> other = route.plug(env_);
  other->SetClock(std::time(nullptr));
  ASSERT_TRUE(other->Start());
  // Its arrival is handled on the UI thread, which closes the notices as it finds the
  // new device.
  ASSERT_TRUE(Within(kRoadPatienceMs / 1000, [&] { return LogCount(env_, "OnDeviceARRIVAL") >= 2; }));
  ASSERT_EQ(at::WaitForWindowGone(question.hwnd, kRoadPatienceMs), nullptr) << "the client hangs on the question";

  // The first road's success, then the second road, whose clock is asked about too. The
  // second meter's arrival closes the notices open when it is found, the first success
  // notice among them: the codes count the roads' ends.
  auto successes = [&] {
    int count = 0;
    for (const CodeEvent& e : Main().Codes()) count += e.code == UM_UPLOAD_SUCCESS_NOTICE;
    return count;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
  while (successes() < 2 || Started("ThreadBackUploaded") < 2 || Running(Worker::BackUploaded) ||
         !OpenNoticesNow().empty()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << successes() << " roads ended";
    const NoticeView notice = WaitForNotice(1000);
    if (!notice.hwnd) continue;
    at::WaitIdle(notice.hwnd);
    if (notice.text != kUploaded && notice.text != kClockQuestion && !notice.text.empty()) {
      ADD_FAILURE() << "unexpected notice: " << plat::WideToUtf8(notice.text);
    }
    at::Click(at::FindControl(notice.hwnd, notice.text == kClockQuestion ? 1036 : 1037));
    at::WaitForWindowGone(notice.hwnd, 20000);
  }
  Settle();
  EXPECT_EQ(Soap("GlucoseUploadData").size(), 2u);
  EXPECT_EQ(Started("ThreadOperationBegin"), 2);
  EXPECT_EQ(State(), CTRL_READY);
}

// The user quits from the tray while the steps after an upload ask about the device's
// clock: the program's work ends there. The question closes and the client ends;
// nothing the interrupted handler would still do follows: no success notice, no page,
// no version check or log upload.
TEST_F(RoadThreads, ExitChosenWhileAWorkersQuestionStands) {
  ScriptServiceClock(env_, 1800, "on", 60, 7200);
  env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(PedometerBindAnswer(Rx488(), true))});
  StartClient();
  client_->OnUiThread([&] { Main().realAfterUpload = true; });
  const std::unique_ptr<sim::SerialPedometer> device = MakeSerialPedometer();
  Plug(*device);
  ASSERT_NE(WaitForNotice(kClockQuestion, 120000).hwnd, nullptr) << "the clock question";

  ASSERT_TRUE(client_->Exit()) << "the client did not end";
  EXPECT_EQ(Started("ThreadBackUploaded"), 0);
  EXPECT_EQ(LogCount(env_, "ThreadBackUploaded——begin"), 0);
  EXPECT_EQ(LogCount(env_, "数据上传成功弹窗"), 0);
  EXPECT_EQ(LogCount(env_, "自动登录成功，跳转网页"), 0);
  EXPECT_TRUE(Soap("strClientVersionChecked_service").empty());
  EXPECT_TRUE(Soap("strLogCommit_service").empty());
}

// The user quits while the road waits for the service's answer to one of its calls (the
// bind query, the upload), which the service holds: the call ends at once and the client
// ends through its own exit, its workers joined. The program clock stands from the quit
// to the end, so no time-out of the call ended it. After the quit the road makes no call
// and sends the device no order, and nothing counts as uploaded: the records stay on the
// device for the next start, as a failed upload leaves them.
class RoadThreadsHeldCall : public RoadThreads, public ::testing::WithParamInterface<const char*> {};

TEST_P(RoadThreadsHeldCall, ExitChosenWhileTheRoadWaitsForTheServiceEndsTheCall) {
  const std::string held = GetParam();
  env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(PedometerBindAnswer(Rx488(), true))});
  fake::HeldCommand holding(env_.Json(), held);
  StartClient();
  const std::unique_ptr<sim::SerialPedometer> device = MakeSerialPedometer();
  Plug(*device);
  ASSERT_TRUE(Within(120, [&] { return !env_.Json().Requests(held).empty(); })) << "no " << held << " call";

  bool ended = false;
  std::size_t calls = 0;
  {
    const plat::ClockHold hold;
    calls = env_.Json().Requests().size() + env_.Service().Requests().size();
    device->ClearLog();
    ended = client_->Exit();
  }
  holding.Release();
  ASSERT_TRUE(ended) << "the client did not end while the call was held";
  EXPECT_EQ(LogCount(env_, "退出时工作线程未在"), 0) << "the exit left a worker running";
  EXPECT_EQ(env_.Json().Requests().size() + env_.Service().Requests().size(), calls) << "a call after the quit";
  EXPECT_TRUE(device->Commands().empty()) << "an order to the device after the quit";
  EXPECT_EQ(LogCount(env_, "天数据、小时数据和处方数据上传成功！"), 0);
}

// The user quits while the log goes up after a road, the service holding its answer: the
// call ends at once (the program clock stands, so no time-out ended it), and the lines
// stay for the next upload.
TEST_F(RoadThreads, ExitChosenWhileTheLogGoesUpEndsTheCall) {
  env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(PedometerBindAnswer(Rx488(), true))});
  fake::HeldCommand holding(env_.Service(), "strLogCommit_service");
  StartClient();
  client_->OnUiThread([&] { Main().realAfterUpload = true; });
  const std::unique_ptr<sim::SerialPedometer> device = MakeSerialPedometer();
  Plug(*device);
  ASSERT_TRUE(Within(120, [&] { return !Soap("strLogCommit_service").empty(); })) << "no log upload";

  bool ended = false;
  {
    const plat::ClockHold hold;
    ended = client_->Exit();
  }
  holding.Release();
  ASSERT_TRUE(ended) << "the client did not end while the log upload was held";
  EXPECT_EQ(LogCount(env_, "退出时工作线程未在"), 0) << "the exit left a worker running";
  EXPECT_EQ(LogCount(env_, "日志提交与server通信成功，日志提交成功"), 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, RoadThreadsHeldCall, ::testing::Values("BindQuery", "pcUploadData"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace roadtest
