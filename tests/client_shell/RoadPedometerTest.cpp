// The serial pedometer's road and its variants, one table on one fixture: the device is
// plugged in, identified, its owner asked, its records read and uploaded. For each: what
// the service received, the notices the user answered, the 1275 codes and the control
// states they arrived in, and where the client ends.
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>

#include "PedometerUploadCheck.h"
#include "RoadFixture.h"
#include "TrelmApp.h"
#include "WorkerThreads.h"
#include "platform/win/CodePage.h"
#include "testkit/sim/common/DeviceActivity.h"

namespace roadtest {
namespace {

// What one run has at hand.
struct RoadRun {
  std::unique_ptr<sim::SerialPedometer> device;
  std::atomic<bool> online{true};
  std::atomic<int> probes{0};
  bool loggedIn = true;
  bool realLogin = false;  // the login dialog is the client's own, answered through the portal
};

enum class Days { None, SinceLastUpload, All };

struct Variant {
  const char* name;
  std::function<void(RoadTest&, RoadRun&)> before;  // the service's scripts and the device, unplugged
  std::function<void(RoadTest&, RoadRun&)> during;  // after the plug: what the user and the world do
  std::vector<WPARAM> codes;
  std::vector<int> states;  // the control state each code arrived in
  size_t uploads;           // pcUploadData requests the service got
  Days days;                // what the last upload carries
  bool success;             // the one success notice
  int finalState;
  UINT picture;             // the status picture at the end (0: not checked)
  bool prescriptions = true;  // the upload carries prescription results
  bool replug = false;        // afterwards a sound device is plugged in and uploads
  const char* logLine = nullptr;  // a line the client's log shows
  // Where two events race (a removal and the read it breaks), the other order they may come in.
  std::vector<WPARAM> orCodes = {};
  std::vector<int> orStates = {};
};

void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

const sim::SimModel& Rx488() { return *sim::FindSimModel("RX488", "0bd101"); }

void BoundWithIds(RoadTest& t, RoadRun&) { t.env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(PedometerBindAnswer(Rx488(), true))}); }

constexpr WPARAM kMenu = UM_CHOOSE_MENU;

// The QR login: the portal answers the poll as when the phone has confirmed the code.
void PhoneConfirmsTheLogin(RoadTest& t) {
  t.env_.Portal().Script(fake::PortalPage::QrPoll, {fake::JsonCommands::Plain(fake::PortalPages::LoggedInAnswer(
                                                       "tok-qr&" + std::to_string(kUserId) + "&王五", "13900000000"))});
}

// The client's login dialog shows and, the phone having confirmed, closes by itself.
void LoginDialogComesAndGoes(RoadTest&, RoadRun&) {
  HWND login = at::WaitForWindow(L"登录", kRoadPatienceMs);
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(at::WaitForWindowGone(login, kRoadPatienceMs), nullptr);
}

std::vector<Variant> Variants() {
  auto none = [](RoadTest&, RoadRun&) {};
  return {
      {"Bound", BoundWithIds, none,
       {UM_DEVICE_IDENTIFIED, kMenu, UM_BIND_CHECKED, UM_UPLOAD_FINISHED, UM_UPLOAD_SUCCESS_NOTICE},
       {0, 1, 2, 4, 5}, 1, Days::SinceLastUpload, true, CTRL_READY, 206},
      {"NoLastIdsReadsEverything",
       [](RoadTest& t, RoadRun&) {
         t.env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(PedometerBindAnswer(Rx488(), false))});
       },
       none, {UM_DEVICE_IDENTIFIED, kMenu, UM_BIND_CHECKED, UM_UPLOAD_FINISHED, UM_UPLOAD_SUCCESS_NOTICE},
       {0, 1, 2, 4, 5}, 1, Days::All, true, CTRL_READY, 206},
      {"OrdinaryPedometer",
       [](RoadTest& t, RoadRun& r) {
         BoundWithIds(t, r);
         // It does not know the prescription read.
         r.device->SetFault({sim::Fault::Silence, 0x3C, 0, -1});
       },
       none, {UM_DEVICE_IDENTIFIED, kMenu, UM_BIND_CHECKED, UM_UPLOAD_FINISHED, UM_UPLOAD_SUCCESS_NOTICE},
       {0, 1, 2, 4, 5}, 1, Days::SinceLastUpload, true, CTRL_READY, 206, false},
      {"UnboundIsBoundOnRequest",
       [](RoadTest& t, RoadRun&) {
         t.env_.Json().Script("BindQuery", {fake::JsonCommands::Coded("BindQuery", "2001"),
                                            fake::JsonCommands::Encoded(PedometerBindAnswer(Rx488(), true))});
         t.env_.Service().Script("strBindDing_service", {fake::OutText(fake::CodeAnswer("0000", "绑定成功"))});
       },
       [](RoadTest& t, RoadRun&) { EXPECT_TRUE(t.Answer(L"是否绑定当前账号？")); },
       {UM_DEVICE_IDENTIFIED, kMenu, UM_BIND_QUERY_AGAIN, kMenu, kMenu, UM_BIND_CHECKED, UM_UPLOAD_FINISHED,
        UM_UPLOAD_SUCCESS_NOTICE},
       {0, 1, 6, 6, 1, 2, 4, 5}, 1, Days::SinceLastUpload, true, CTRL_READY, 206},
      {"UploadAsksForALogin",
       [](RoadTest& t, RoadRun& r) {
         BoundWithIds(t, r);
         r.realLogin = true;
         t.env_.Json().Script("pcUploadData", {fake::JsonCommands::Coded("pcUploadData", "1003"),
                                               fake::JsonCommands::Coded("pcUploadData", "0000")});
         PhoneConfirmsTheLogin(t);
       },
       LoginDialogComesAndGoes,
       {UM_DEVICE_IDENTIFIED, kMenu, UM_BIND_CHECKED, UM_LOGIN_AND_BIND, UM_BIND_QUERY_AGAIN, kMenu, kMenu,
        UM_BIND_CHECKED, UM_UPLOAD_FINISHED, UM_UPLOAD_SUCCESS_NOTICE},
       {0, 1, 2, 3, 3, 3, 1, 2, 4, 5}, 2, Days::SinceLastUpload, true, CTRL_READY, 206},
      {"NoUserLogsInOnTheWay",
       [](RoadTest& t, RoadRun& r) {
         BoundWithIds(t, r);
         r.loggedIn = false;
         r.realLogin = true;
         PhoneConfirmsTheLogin(t);
       },
       LoginDialogComesAndGoes,
       {UM_DEVICE_IDENTIFIED, kMenu, UM_BIND_CHECKED, UM_UPLOAD_FINISHED, UM_UPLOAD_SUCCESS_NOTICE},
       {0, 1, 2, 4, 5}, 1, Days::SinceLastUpload, true, CTRL_READY, 206},
      {"Upload9999IsARefusal",
       [](RoadTest& t, RoadRun& r) {
         BoundWithIds(t, r);
         t.env_.Json().Script("pcUploadData", {fake::JsonCommands::Coded("pcUploadData", "9999")});
       },
       none, {UM_DEVICE_IDENTIFIED, kMenu, UM_BIND_CHECKED, UM_UPLOAD_FAILED}, {0, 1, 2, 3}, 1,
       Days::SinceLastUpload, false, CTRL_IDLE, 294},
      {"NetworkDownThenBack",
       [](RoadTest& t, RoadRun& r) {
         BoundWithIds(t, r);
         r.online = false;
       },
       [](RoadTest& t, RoadRun& r) {
         EXPECT_TRUE(t.Answer(L"网络连接异常，请稍后重试"));
         // The monitor probes on its beat until the network is back.
         const int probes = r.probes;
         EXPECT_TRUE(Eventually([&r, probes] { return r.probes >= probes + 2; }, kRoadPatienceMs / 1000)) << r.probes;
         r.online = true;
       },
       {UM_DEVICE_IDENTIFIED, kMenu, UM_NO_NETWORK, UM_BIND_QUERY_AGAIN, kMenu, kMenu, UM_BIND_CHECKED,
        UM_UPLOAD_FINISHED, UM_UPLOAD_SUCCESS_NOTICE},
       {0, 1, 1, 0, 0, 1, 2, 4, 5}, 1, Days::SinceLastUpload, true, CTRL_READY, 206},
      {"SilentDeviceAndItsRetry",
       [](RoadTest& t, RoadRun& r) {
         BoundWithIds(t, r);
         r.device->SetFault({sim::Fault::Silence, -1, 0, -1});
       },
       [](RoadTest& t, RoadRun&) {
         EXPECT_TRUE(t.AnswerDialog(1284, L"", 1284));  // the checklist's retry
       },
       {UM_IDENTIFY_ERROR}, {0}, 0, Days::None, false, CTRL_IDLE, 134, true, true},
      {"InvalidSerialNumber",
       [](RoadTest& t, RoadRun& r) {
         BoundWithIds(t, r);
         r.device->With([](sim::PedometerState& s) { s.serial = {9, 9, 9, 9, 9, 9, 9, 9, 9}; });
       },
       [](RoadTest& t, RoadRun&) { EXPECT_TRUE(t.AnswerDialog(1237, L"当前设备序列号异常，无法正常上传！", IDOK)); },
       {UM_INVALID_SERIAL}, {0}, 0, Days::None, false, CTRL_IDLE, 294, true, true},
      {"StrideZeroIsReportedAndUploaded",
       [](RoadTest& t, RoadRun& r) {
         BoundWithIds(t, r);
         r.device->With([](sim::PedometerState& s) { s.stepWidth = 0; });
       },
       [](RoadTest& t, RoadRun&) { EXPECT_TRUE(t.AnswerDialog(1237, L"设备异常，无法获取设备参数信息！", IDOK)); },
       {UM_DEVICE_IDENTIFIED, kMenu, UM_SETTINGS_UNREADABLE, UM_BIND_CHECKED, UM_UPLOAD_FINISHED,
        UM_UPLOAD_SUCCESS_NOTICE},
       {0, 1, 1, 2, 4, 5}, 1, Days::SinceLastUpload, true, CTRL_READY, 206},
      {"ServiceDown",
       [](RoadTest& t, RoadRun& r) {
         BoundWithIds(t, r);
         t.env_.Service().Stop();
       },
       [](RoadTest& t, RoadRun&) { EXPECT_TRUE(t.Answer(L"网络连接异常，请稍后重试")); },
       {UM_DEVICE_IDENTIFIED, kMenu, UM_SYSTEM_SERVICE}, {0, 1, 2}, 0, Days::None, false, CTRL_IDLE, 172},
      {"RemovedWhileReading",
       [](RoadTest& t, RoadRun& r) {
         BoundWithIds(t, r);
         r.device->SetLinePacing(true);
       },
       [](RoadTest& t, RoadRun& r) {
         ASSERT_TRUE(t.Main().WaitForCode(UM_BIND_CHECKED));
         r.device->Stop();
       },
       {UM_DEVICE_IDENTIFIED, kMenu, UM_BIND_CHECKED, kMenu, UM_DATA_GET_FAILED}, {0, 1, 2, 0, 0}, 0, Days::None,
       false, CTRL_IDLE, 134, true, true, nullptr,
       // The broken read may be reported before the removal is seen.
       {UM_DEVICE_IDENTIFIED, kMenu, UM_BIND_CHECKED, UM_DATA_GET_FAILED, kMenu}, {0, 1, 2, 3, 0}},
      {"RemovedWhileUploading",
       [](RoadTest& t, RoadRun& r) {
         BoundWithIds(t, r);
         auto slow = fake::JsonCommands::Coded("pcUploadData", "0000");
         slow.delay = std::chrono::milliseconds(2000);
         t.env_.Json().Script("pcUploadData", {slow});
       },
       [](RoadTest& t, RoadRun& r) {
         // Pulled only once the upload is on its way, however long the read took.
         ASSERT_TRUE(Eventually([&t] { return !Uploads(t.env_).empty(); }, kRoadPatienceMs / 1000)) << "no upload";
         r.device->Stop();
       },
       // The upload stands; the client rests with no device, not ready.
       {UM_DEVICE_IDENTIFIED, kMenu, UM_BIND_CHECKED, kMenu, UM_UPLOAD_FINISHED, UM_UPLOAD_SUCCESS_NOTICE},
       {0, 1, 2, 0, 4, 0}, 1, Days::SinceLastUpload, true, CTRL_IDLE, 134},
      {"DeviceStopsMidFrame",
       [](RoadTest& t, RoadRun& r) {
         BoundWithIds(t, r);
         r.device->SetFault({sim::Fault::HalfReply, 0x52, 0, -1});
       },
       [](RoadTest& t, RoadRun&) { EXPECT_TRUE(t.Answer(L"数据读取失败，请重新连接设备尝试。")); },
       {UM_DEVICE_IDENTIFIED, kMenu, UM_BIND_CHECKED, UM_DATA_GET_FAILED}, {0, 1, 2, 3}, 0, Days::None, false,
       CTRL_IDLE, 134, true, true, "Get Day Data Fail ."},
      {"DeviceAnswersGarbage",
       [](RoadTest& t, RoadRun& r) {
         BoundWithIds(t, r);
         r.device->SetFault({sim::Fault::Garbage, 0x52, 0, -1});
       },
       [](RoadTest& t, RoadRun&) { EXPECT_TRUE(t.Answer(L"数据读取失败，请重新连接设备尝试。")); },
       {UM_DEVICE_IDENTIFIED, kMenu, UM_BIND_CHECKED, UM_DATA_GET_FAILED}, {0, 1, 2, 3}, 0, Days::None, false,
       CTRL_IDLE, 134, true, true, "Get Day Data Fail ."},
  };
}

class PedometerRoad : public RoadTest, public ::testing::WithParamInterface<Variant> {};

TEST_P(PedometerRoad, FromPlugIn) {
  const Variant& v = GetParam();
  RoadRun run;
  run.device = MakeSerialPedometer();
  v.before(*this, run);
  StartClient(run.loggedIn);
  client_->OnUiThread([&] { Main().useRealLoginDialog = run.realLogin; });
  Main().network = [&run] {
    ++run.probes;
    return run.online.load();
  };
  Plug(*run.device);
  v.during(*this, run);
  if (v.success) ExpectOneSuccessNotice();
  // The road has ended with its last code (it may arrive before the plug-in is seen).
  for (WPARAM code : {v.codes.back(), v.orCodes.empty() ? v.codes.back() : v.orCodes.back()})
    EXPECT_TRUE(Main().WaitForCode(code, static_cast<int>(std::count(v.codes.begin(), v.codes.end(), code))));
  Settle();

  if (!v.orCodes.empty() && CodeTrace() == v.orCodes) {
    EXPECT_EQ(StateTrace(), v.orStates);
  } else {
    EXPECT_EQ(CodeTrace(), v.codes);
    EXPECT_EQ(StateTrace(), v.states);
  }
  EXPECT_EQ(State(), v.finalState);
  EXPECT_EQ(OpenNotices(), 0);
  if (v.picture) {
    EXPECT_EQ(Main().CurrentStatusPicture(), v.picture);
  }
  const auto uploads = Uploads(env_);
  ASSERT_EQ(uploads.size(), v.uploads);
  if (v.days != Days::None) {
    // After the client's own login (by QR code) the upload carries that login's token.
    const std::map<std::string, int> days = SimDays(*run.device);
    const std::string first =
        v.days == Days::All ? days.begin()->first : KeptFrom(std::time(nullptr) - kDaysSinceUpload * 86400);
    ExpectPedometerUpload(uploads.back(), days, first, "RX488", run.realLogin ? "tok-qr" : "tok-road");
  }
  if (v.success) {
    EXPECT_EQ(uploads.back().json["listRecipeData"].size() > 0, v.prescriptions);
  }
  if (v.logLine) {
    EXPECT_NE(plat::GbkToUtf8(env_.LogText()).find(v.logLine), std::string::npos) << v.logLine;
  }
  if (!v.replug) return;

  // The client stays usable: the wrong device goes, a sound one comes and uploads. A device
  // of no known kind logs the user out when it goes, so the user logs in again.
  run.device->Stop();
  run.device->SetFault({});
  ASSERT_TRUE(Eventually(
      [&] {
        bool gone = false;
        client_->OnUiThread([&] { gone = theApp.g_GixPort.IsEmpty(); });
        return gone;
      },
      kRoadPatienceMs / 1000))
      << "the removal was not seen";
  Settle();
  LogIn();
  Main().ClearCodes();
  auto sound = MakeSerialPedometer();
  Plug(*sound);
  ExpectOneSuccessNotice();
  Settle();
  EXPECT_EQ(CodeTrace(), (std::vector<WPARAM>{UM_DEVICE_IDENTIFIED, kMenu, UM_BIND_CHECKED, UM_UPLOAD_FINISHED,
                                              UM_UPLOAD_SUCCESS_NOTICE}));
  EXPECT_EQ(Uploads(env_).size(), v.uploads + 1);
  EXPECT_EQ(State(), CTRL_READY);
}

INSTANTIATE_TEST_SUITE_P(Variants, PedometerRoad, ::testing::ValuesIn(Variants()),
                         [](const ::testing::TestParamInfo<Variant>& info) { return info.param.name; });

// The pedometer pulled after its bind check, with the reading worker started and not yet
// at its first step: the removal is the last word. The road ends idle with no read-failed
// notice (the user pulled the device, nothing to retry) and nothing uploaded; the worker
// that runs afterwards does not take the road back to reading.
class PedometerPulled : public RoadTest {};

TEST_F(PedometerPulled, BeforeTheReadingWorkersFirstStep) {
  RoadRun run;
  run.device = MakeSerialPedometer();
  BoundWithIds(*this, run);
  StartClient(true, [](ScriptedMainDlg& w) {
    w.scripts[Worker::DataUploading] = [](ScriptedMainDlg& self) {
      // The plug-in and the removal handled, then the client's own reading.
      EXPECT_TRUE(self.WaitForDeviceChanges(2, kRoadPatienceMs)) << "the removal was not handled";
      ThreadDataUploading(&self);
    };
  });
  Plug(*run.device);
  ASSERT_TRUE(Main().WaitForCode(UM_BIND_CHECKED));
  run.device->Stop();
  ASSERT_TRUE(Main().WaitForDeviceChanges(2, kRoadPatienceMs));
  Settle();
  EXPECT_EQ(State(), CTRL_IDLE);
  EXPECT_EQ(OpenNotices(), 0) << RoadStandsAt();
  EXPECT_TRUE(Uploads(env_).empty());
}

}  // namespace
}  // namespace roadtest
