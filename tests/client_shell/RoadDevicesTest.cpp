// The road of every device kind and route besides the serial pedometer, one table on one
// fixture: the device is plugged in, identified, its owners asked, its records read and
// uploaded once; what the service received, what the user saw, the 1275 codes and the
// control states.
#include "RoadDevices.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstdlib>

#include "TrelmApp.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

namespace roadtest {
namespace {

// Short names: the test's name becomes part of socket paths.
class Road : public RoadTest, public ::testing::WithParamInterface<DeviceRoute> {
 protected:
  void TearDown() override {
    if (HasFailure() && getenv("ROAD_LOG")) {
      const std::string log = env_.LogText();
      std::fprintf(stderr, "%s\n", plat::GbkToUtf8(log.substr(log.size() > 20000 ? log.size() - 20000 : 0)).c_str());
    }
    RoadTest::TearDown();
    // The application object outlives the client of one test: its device port too.
    theApp.g_GixPort.Empty();
    theApp.g_iGixPortNum = 0;
  }
};

TEST_P(Road, Plug) {
  const DeviceRoute& route = GetParam();
  UseRouteClock(route);
  StartClient();
  const ProgressRecorder progress(*client_);
  const std::unique_ptr<PluggedDevice> device = route.plug(env_);
  ASSERT_TRUE(device->Start());
  ExpectOneSuccessNotice();
  Settle();
  // From nothing to the whole; the reading counts afresh from 15 once the owner is known,
  // and while a long read runs the popup follows it.
  const std::vector<int> shown = progress.Percentages();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), 0);
  EXPECT_EQ(shown.back(), 100);
  const auto reading = std::adjacent_find(shown.begin(), shown.end(), std::greater<int>());
  if (reading != shown.end()) { EXPECT_EQ(reading[1], 15) << ::testing::PrintToString(shown); }
  EXPECT_TRUE(std::is_sorted(reading == shown.end() ? reading : reading + 1, shown.end()))
      << ::testing::PrintToString(shown);
  EXPECT_NE(std::find(shown.begin(), shown.end(), 99), shown.end());
  if (route.progressWhileReading) {
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](int p) { return p > 19 && p < 90; }))
        << ::testing::PrintToString(shown);
  }
  const std::vector<WPARAM> codes{UM_DEVICE_IDENTIFIED, UM_CHOOSE_MENU, UM_BIND_CHECKED, UM_UPLOAD_FINISHED,
                                  UM_UPLOAD_SUCCESS_NOTICE};
  EXPECT_EQ(CodeTrace(), codes);
  EXPECT_EQ(StateTrace(), route.states);
  EXPECT_EQ(ServiceCalls(env_), route.calls);
  device->ExpectUploaded(env_);
  EXPECT_EQ(State(), CTRL_READY);
  EXPECT_EQ(Main().m_iDeviceType, route.deviceType);
  EXPECT_EQ(OpenNotices(), 0);
}

// A device whose record reads stop mid-frame: the read fails with its code, the user is
// told, nothing is uploaded and the client goes back to idle; the worker that failed has
// ended while the notice still waits for the user (its report is posted, so no road
// start waits for the click). The same kind plugged in afterwards is read and uploaded as
// usual.
class BrokenRoad : public Road {};

TEST_P(BrokenRoad, ThenAGoodOne) {
  const DeviceRoute& route = GetParam();
  UseRouteClock(route);
  StartClient();
  const std::unique_ptr<PluggedDevice> broken = route.plug(env_);
  broken->BreakRecordReads();
  ASSERT_TRUE(broken->Start());
  const NoticeView failed = WaitForNotice(L"数据读取失败，请重新连接设备尝试。", kRoadPatienceMs);
  ASSERT_NE(failed.hwnd, nullptr) << RoadStandsAt();
  EXPECT_TRUE(Eventually(
      [&] {
        bool running = true;
        client_->OnUiThread([&] { running = CTrelm_NewDlg::IsRunning(Main().WorkerHandle(Worker::DataUploading)); });
        return !running;
      },
      60))
      << "the upload worker waits for the user's click";
  EXPECT_TRUE(IsWindowVisible(failed.hwnd));
  ASSERT_TRUE(Answer(L"数据读取失败，请重新连接设备尝试。"));
  Settle();
  EXPECT_EQ(CodeTrace(), (std::vector<WPARAM>{UM_DEVICE_IDENTIFIED, UM_CHOOSE_MENU, UM_BIND_CHECKED, UM_DATA_GET_FAILED}));
  EXPECT_EQ(StateTrace(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(State(), CTRL_IDLE);
  EXPECT_EQ(ServiceCalls(env_), std::vector<std::string>{route.calls.front()});
  EXPECT_NE(plat::GbkToUtf8(env_.LogText()).find("数据读取失败!串口通信失败！"), std::string::npos);

  broken->Unplug();
  ASSERT_TRUE(Main().WaitForCode(UM_CHOOSE_MENU, 2));
  Settle();
  const std::unique_ptr<PluggedDevice> good = route.plug(env_);
  ASSERT_TRUE(good->Start());
  ExpectOneSuccessNotice();
  Settle();
  EXPECT_EQ(State(), CTRL_READY);
  good->ExpectUploaded(env_);
}

// The scale's users are read after the upload, on the UI thread; when that read gets no
// reply the user is told the read failed and the client goes back to idle, while the
// upload stands. The upload worker that reported the upload waits for that notice (its
// report is sent) and ends once it is answered.
TEST_F(RoadTest, ScaleUsersUnreadAfterUpload) {
  plat::SetTimeScale(RouteNamed("ScaleHid").timeScale);
  StartClient();
  const std::unique_ptr<PluggedDevice> scale = RouteNamed("ScaleHid").plug(env_);
  scale->Silence(28);
  ASSERT_TRUE(scale->Start());
  ASSERT_TRUE(Answer(L"数据读取失败，请重新连接设备尝试。")) << RoadStandsAt();
  Settle();
  EXPECT_EQ(CodeTrace(), (std::vector<WPARAM>{UM_DEVICE_IDENTIFIED, UM_CHOOSE_MENU, UM_BIND_CHECKED,
                                              UM_UPLOAD_FINISHED, UM_DATA_GET_FAILED}));
  EXPECT_EQ(State(), CTRL_IDLE);
  EXPECT_EQ(OpenNotices(), 0);
  scale->ExpectUploaded(env_);
  const std::string log = plat::GbkToUtf8(env_.LogText());
  EXPECT_NE(log.find("OnMyMSG()---数据上传完毕 !"), std::string::npos);
  EXPECT_NE(log.find("数据读取失败!串口通信失败！"), std::string::npos);
}

// A blood-pressure monitor whose memory count does not come: its records cannot be read
// by that count, so the read failed. The user is told so; nothing is uploaded and no
// success is shown.
struct UnreadCount {
  const char* route;
  int command;  // the memory-count order of its protocol
};

void PrintTo(const UnreadCount& row, std::ostream* os) { *os << row.route; }

class MemoryCountUnread : public RoadTest, public ::testing::WithParamInterface<UnreadCount> {};

TEST_P(MemoryCountUnread, IsAFailedRead) {
  const DeviceRoute& route = RouteNamed(GetParam().route);
  UseRouteClock(route);
  StartClient();
  const std::unique_ptr<PluggedDevice> monitor = route.plug(env_);
  monitor->Silence(GetParam().command);
  ASSERT_TRUE(monitor->Start());
  ASSERT_TRUE(Answer(L"数据读取失败，请重新连接设备尝试。")) << RoadStandsAt();
  Settle();
  EXPECT_EQ(CodeTrace(), (std::vector<WPARAM>{UM_DEVICE_IDENTIFIED, UM_CHOOSE_MENU, UM_BIND_CHECKED, UM_DATA_GET_FAILED}));
  EXPECT_EQ(State(), CTRL_IDLE);
  EXPECT_EQ(OpenNotices(), 0);
  EXPECT_TRUE(fake::SentPayloads(env_.Service(), "UploadBloodData_service").empty()) << "an upload";
  EXPECT_NE(plat::GbkToUtf8(env_.LogText()).find("@GetMemNumDouble失败"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Monitor, MemoryCountUnread,
                         ::testing::Values(UnreadCount{"Blood8X6", 0x80}, UnreadCount{"Blood85X", 138}),
                         [](const auto& info) { return std::string(info.param.route); });

INSTANTIATE_TEST_SUITE_P(Device, BrokenRoad, ::testing::ValuesIn(BreakableRoutes()),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Device, Road, ::testing::ValuesIn(DeviceRoutes()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace roadtest
