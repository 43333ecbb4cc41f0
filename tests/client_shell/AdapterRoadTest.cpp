// The Bluetooth adapter end to end: plugged in, it is identified and scanned while the
// client is idle; a device in reach is linked and read like any other; the adapter
// unplugged stops the scan and leaves the client usable.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "AdapterRoadFixture.h"
#include "HealthBtDevice.h"
#include "HealthRecordSets.h"
#include "ZolviTransparentDlg.h"
#include "platform/win/CodePage.h"

namespace roadtest {
namespace {

TEST_F(AdapterRoadTest, AdapterWithoutADeviceInReachKeepsScanningAndGoesWhenUnplugged) {
  StartWithAdapter(nullptr, {});
  ScriptedMainDlg& w = Main();
  ASSERT_TRUE(Eventually(*client_, [&] { return w.m_IsBlueBoothDevice.load() == 1; })) << "the adapter is known";
  // Scans go on at a pace while nothing answers; nothing is linked.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Count(adapter_->Orders().Received(), 0x80) < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::vector<int> orders = adapter_->Orders().Received();
  EXPECT_GE(Count(orders, 0x80), 3);
  EXPECT_EQ(Count(orders, 0x0A), 1) << "the version is read once";
  EXPECT_EQ(Count(orders, 0x81), 0);
  EXPECT_FALSE(adapter_->Orders().Linked());
  EXPECT_EQ(State(), CTRL_IDLE);
  EXPECT_EQ(theApp.m_bBlueToothConnected.load(), 0);
  client_->OnUiThread([&] { EXPECT_STREQ(w.m_szAdapterVersion, "1.0.07"); });

  adapter_->Stop();
  ASSERT_TRUE(Eventually(*client_, [&] { return w.m_IsBlueBoothDevice.load() == 0; })) << "the adapter's removal";
  // The removal does not wait for the scan: its end comes after.
  EXPECT_TRUE(Eventually(*client_, [&] { return !w.WorkerEndPending(Worker::ScanBlueTooth); }))
      << "the scan ended with the adapter";
  EXPECT_EQ(w.CurrentStatusPicture(), 134u);
  EXPECT_EQ(State(), CTRL_IDLE);
}

// The adapter taken off while the scan waits for the answer to its order, on a program
// clock that stands meanwhile: the removal does not wait for the scan, whose reply window
// cannot run out, and the window answers throughout (the fixture's watchdog asks it all
// along). What the scan found goes once its end has arrived.
TEST_F(AdapterRoadTest, AdapterTakenOffWhileTheScanWaitsForItsAnswer) {
  StartWithAdapter(nullptr, {});
  ScriptedMainDlg& w = Main();
  ASSERT_TRUE(Eventually(*client_, [&] { return w.m_IsBlueBoothDevice.load() == 1; })) << "the adapter is known";
  adapter_->HeldOrders().Arm(0x80);
  ASSERT_TRUE(adapter_->HeldOrders().WaitHeld(60000)) << "a scan";
  {
    // Stays held once the adapter's answer goes.
    plat::ClockHold hold;
    adapter_->Unlist();
    ASSERT_TRUE(Eventually(*client_, [&] { return w.m_IsBlueBoothDevice.load() == 0; })) << "the adapter's removal";
    EXPECT_TRUE(w.WorkerEndPending(Worker::ScanBlueTooth)) << "the scan still waits for its answer";
    EXPECT_EQ(w.CurrentStatusPicture(), 134u);
    EXPECT_EQ(State(), CTRL_IDLE);
    adapter_->HeldOrders().Release();
  }
  ASSERT_TRUE(Eventually(*client_, [&] { return !w.WorkerEndPending(Worker::ScanBlueTooth); })) << "the scan's end";
  client_->OnUiThread([&] {
    EXPECT_EQ(w.m_iBlueToothDeviceIndex.load(), -1);
    EXPECT_EQ(w.m_iBlueToothDeviceCount.load(), 0);
    EXPECT_EQ(theApp.m_bBlueToothConnected.load(), 0);
  });
}

// The bind query asked again (1280: the user centre's login, the registration, the network
// monitor) while the adapter's scan waits for the answer to its order: the window handles it
// at once with the link answer the adapter's last use left, waiting for no device, and the
// road it asks for starts. The program clock stands while the answer is held, so the fixture's probe
// cannot see this wait: the start is looked for in real time.
TEST_F(AdapterRoadTest, BindQueryAskedAgainWhileTheScanWaitsForItsAnswer) {
  StartWithAdapter(nullptr, {});
  ScriptedMainDlg& w = Main();
  ASSERT_TRUE(Eventually(*client_, [&] { return w.m_IsBlueBoothDevice.load() == 1; })) << "the adapter is known";
  adapter_->HeldOrders().Arm(0x80);
  ASSERT_TRUE(adapter_->HeldOrders().WaitHeld(60000)) << "a scan";
  auto preUploads = [&] {
    int count = 0;
    for (const std::string& call : client_->Recorded().All()) count += call == "start:ThreadPreDataUpload";
    return count;
  };
  const int before = preUploads();
  PostMessageW(client_->MainHwnd(), WM_MYMSG, UM_BIND_QUERY_AGAIN, 0);
  const bool handled = testing_support::Eventually([&] { return preUploads() > before; }, 20);
  const bool stillHeld = w.WorkerEndPending(Worker::ScanBlueTooth);
  adapter_->HeldOrders().Release();
  EXPECT_TRUE(handled) << "the window waited for the scan's order";
  EXPECT_TRUE(stillHeld) << "the scan ended before the code was handled";
}

TEST_F(AdapterRoadTest, ADeviceInReachIsLinkedAndItsDataPathOpened) {
  auto pedometer = std::make_shared<sim::Rx868Device>(sim::Rx868Kind::Rx868Newer);
  // A bind query that fails keeps the road short: the link and the data path are the point.
  env_.Json().Script("BindQuery", {fake::JsonCommands::ErrorPage(500)});
  StartWithAdapter(pedometer, {{"RX868", 30}});
  ScriptedMainDlg& w = Main();
  ASSERT_TRUE(w.WaitForCode(UM_BLUE_PORT_SUCCESS)) << "the data path opened (1532)";
  EXPECT_TRUE(adapter_->Orders().Linked());
  EXPECT_TRUE(adapter_->Orders().ChannelOpen());
  client_->OnUiThread([&] {
    EXPECT_EQ(w.m_iBlueToothDeviceIndex, 1) << "the link number the adapter gave";
    EXPECT_EQ(w.m_iBlueToothDeviceCount, 1);
  });
  EXPECT_EQ(theApp.m_bBlueToothConnected.load(), 1);
  // While linked the scan waits: no second link.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(Count(adapter_->Orders().Received(), 0x81), 1);
}

// The scan's reply may carry entries without a name, which are no devices: the link order
// still names the pedometer by its place in the reply, where those entries count.
struct PlaceRow {
  const char* name;
  std::vector<sim::AdapterOrders::InReach> inReach;
  int place;  // the pedometer's in the scan
};

void PrintTo(const PlaceRow& row, std::ostream* os) { *os << row.name; }

class AdapterLinkPlace : public AdapterRoadTest, public ::testing::WithParamInterface<PlaceRow> {};

TEST_P(AdapterLinkPlace, TheLinkOrderNamesThePedometersPlaceInTheScan) {
  const PlaceRow& row = GetParam();
  env_.Json().Script("BindQuery", {fake::JsonCommands::ErrorPage(500)});
  StartWithAdapter(std::make_shared<sim::Rx868Device>(sim::Rx868Kind::Rx868Newer), row.inReach);
  ASSERT_TRUE(Main().WaitForCode(UM_BLUE_PORT_SUCCESS)) << "the data path opened (1532)";
  const std::vector<sim::AdapterOrders::Link> links = adapter_->Orders().Links();
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].index, row.place);
}

const PlaceRow kPlaceRows[] = {
    {"Alone", {{"RX868", 30}}, 0},
    {"AfterANamelessEntry", {{"", 10}, {"RX868", 30}}, 1},
    {"BeforeANamelessEntry", {{"RX868", 30}, {"", 10}}, 0},
    {"AfterTwoNamelessEntries", {{"", 0}, {"", 5}, {"RX868", 30}}, 2},
};

INSTANTIATE_TEST_SUITE_P(Scan, AdapterLinkPlace, ::testing::ValuesIn(kPlaceRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Every text the progress popup took, with the status picture standing beside it then.
struct ProgressSeen {
  std::wstring text;
  UINT picture;
};
ScriptedMainDlg* g_progressMain = nullptr;
WNDPROC g_progressLabelProc = nullptr;
std::vector<ProgressSeen> g_progressSeen;

LRESULT ProgressLabelSpy(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SETTEXT && lp)
    g_progressSeen.push_back({reinterpret_cast<const wchar_t*>(lp), g_progressMain->CurrentStatusPicture()});
  return CallWindowProcW(g_progressLabelProc, h, msg, wp, lp);
}

TEST_F(AdapterRoadTest, WhileTheAdapterIdentifiesTheDeviceTheRoadShowsAsUnderWay) {
  auto pedometer = std::make_shared<sim::Rx868Device>(sim::Rx868Kind::Rx868Newer);
  env_.Json().Script("BindQuery", {fake::JsonCommands::ErrorPage(500)});
  StartWithAdapter(pedometer, {{"RX868", 30}}, false, [](ScriptedMainDlg& w) {
    g_progressMain = &w;
    g_progressSeen.clear();
    HWND label = at::FindControl(w.m_pTransparentDlg->m_hWnd, 1161);
    g_progressLabelProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(label, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ProgressLabelSpy)));
  });
  ScriptedMainDlg& w = Main();
  ASSERT_TRUE(w.WaitForCode(UM_BLUE_PORT_SUCCESS)) << "the data path opened (1532)";
  ASSERT_TRUE(w.WaitForCode(UM_SYSTEM_SERVICE)) << "the road ends at the failed bind query (1290)";
  std::vector<ProgressSeen> seen;
  client_->OnUiThread([&] { seen = g_progressSeen; });
  int percentages = 0;
  for (const ProgressSeen& s : seen) {
    if (s.text.empty() || s.text.back() != L'%') continue;
    ++percentages;
    EXPECT_NE(s.picture, 134u) << plat::WideToUtf8(s.text) << " beside 请连接设备";
  }
  EXPECT_GE(percentages, 3) << "0%, 5%, 10%";
}

TEST_F(AdapterRoadTest, Rx868BehindTheAdapterIsReadUploadedAndTakesTheServicesPeriods) {
  ScriptServicePeriods(env_);
  env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(BindAnswer(-1, -1, false))});
  // The service's clock 20 minutes ahead: within the band that is set without asking.
  const long long serviceNow = ScriptServiceClock(env_, 1200, "off", 60, 3000);
  auto pedometer = MakeRx868(sim::Rx868Kind::Rx868Newer);
  StartWithAdapter(pedometer, {{"RX868", 30}});
  ExpectOneSuccessNotice();
  ASSERT_TRUE(WaitForAfterUpload(*client_)) << "the log upload did not end";
  Settle();
  const auto uploads = Uploads(env_);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_GT(uploads[0].json["listhour"].size(), 0u);
  EXPECT_EQ(uploads[0].json["accessToken"].asString(), "tok-road");
  const sim::BlueCommon c = pedometer->Common();
  ExpectServicePeriods({c.weight, c.stepwith, c.goalThousands, c.morningBegin, c.morningEnd, c.morningGoal,
                        c.eveningBegin, c.eveningEnd, c.eveningGoal});
  EXPECT_EQ(c.presSwitch, 0) << "the service's switch";
  std::tm clock{};
  clock.tm_year = c.year - 1900, clock.tm_mon = c.month - 1, clock.tm_mday = c.day;
  clock.tm_hour = c.hour, clock.tm_min = c.minute, clock.tm_sec = c.second, clock.tm_isdst = -1;
  ExpectOnServiceClock(static_cast<long long>(std::mktime(&clock)), serviceNow, 1200);
  EXPECT_EQ(OpenNotices(), 0);
  EXPECT_EQ(State(), CTRL_READY);
}

TEST_F(AdapterRoadTest, LinkLostWhileReadingUploadsNothingAndLeavesTheClientIdle) {
  env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(BindAnswer(-1, -1, false))});
  auto pedometer = MakeRx868(sim::Rx868Kind::Rx868Newer);
  StartWithAdapter(pedometer, {{"RX868", 30}});
  ScriptedMainDlg& w = Main();
  ASSERT_TRUE(w.WaitForCode(UM_BLUE_PORT_SUCCESS));
  // The device leaves reach: once the link drops, no scan finds it again.
  adapter_->Orders().SetInReach({});
  // Identification takes six orders; the link drops amid the hour records.
  adapter_->InjectFault(sim::BtFault::LinkLost, 30);
  ASSERT_TRUE(w.WaitForCode(UM_ONBTNOFFBLUETOOTH)) << "the link lost (1531)";
  ASSERT_TRUE(Answer(L"蓝牙连接已断开，如需操作请重新连接。"));
  Settle();
  int hourReads = 0;
  for (const sim::Bytes& f : pedometer->Requests()) hourReads += f.size() > 1 && f[1] == 0x50;
  EXPECT_GT(hourReads, 0) << "the link dropped while reading";
  EXPECT_TRUE(Uploads(env_).empty());
  const std::vector<WPARAM> codes = CodeTrace();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), UM_UPLOAD_SUCCESS_NOTICE), 0);
  EXPECT_EQ(State(), CTRL_IDLE);
  EXPECT_EQ(theApp.m_bBlueToothConnected.load(), 0);
  EXPECT_EQ(OpenNotices(), 0);
  client_->OnUiThread([&] {
    EXPECT_EQ(w.m_iBlueToothDeviceIndex, -1);
    EXPECT_EQ(w.m_bDataReading.load(), 0);
  });
  // Usable: the adapter is still known and scanned on.
  const int scans = Count(adapter_->Orders().Received(), 0x80);
  EXPECT_TRUE(Eventually(*client_, [&] { return Count(adapter_->Orders().Received(), 0x80) > scans; }));
  EXPECT_EQ(w.m_IsBlueBoothDevice.load(), 1);
}

// The meter answers the adapter's device-type order with its LN model, which makes it a
// glucose meter read through the adapter.
TEST_F(AdapterRoadTest, GlucoseMeterBehindTheAdapterIsReadAndUploaded) {
  auto meter = std::make_shared<sim::HealthBtDevice>(sim::HealthKind::Glucose);
  meter->Device().SetModel("LN852");
  sim::InstallGlucoseRecords(meter->Device(), sim::GlucoseSeries(5));
  StartWithAdapter(meter, {{"LN852", 30}}, true);
  ExpectOneSuccessNotice();
  Settle();
  int uploads = 0;
  for (const auto& r : env_.Service().Requests()) uploads += r.operation == "GlucoseUploadData";
  EXPECT_EQ(uploads, 1);
  EXPECT_EQ(Main().m_iDeviceType, 5) << "known as a glucose meter";
  client_->OnUiThread([&] { EXPECT_EQ(Main().m_iGloLinkMode, 2) << "read through the adapter"; });
}

}  // namespace
}  // namespace roadtest
