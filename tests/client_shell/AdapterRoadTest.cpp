// The Bluetooth adapter end to end: plugged in, it is identified and scanned while the
// client is idle; a device in reach is linked and read like any other; the adapter
// unplugged stops the scan and leaves the client usable.
#include <chrono>
#include <thread>

#include "BluePedometers.h"
#include "BtAdapterSim.h"
#include "AfterRoadSupport.h"
#include "RoadFixture.h"
#include "TrelmApp.h"
#include "platform/dev/SerialPorts.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

namespace roadtest {
namespace {

unsigned FreeCom() {
  unsigned com = 7;
  while (!plat::dev::ComPortPath(com).empty()) ++com;
  return com;
}

// Polls `done` on the UI thread until it holds; false after the limit.
template <class F>
bool Eventually(ClientWindows& client, F done, int seconds = 60) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    bool now = false;
    client.OnUiThread([&] { now = done(); });
    if (now) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

int Count(const std::vector<int>& orders, int type) {
  return static_cast<int>(std::count(orders.begin(), orders.end(), type));
}

class AdapterRoadTest : public RoadTest {
 protected:
  // Real time: the identity order's reply window is short and the adapter answers from
  // a writer thread of its own, which a loaded machine must not make miss it.
  static void SetUpTestSuite() { plat::SetTimeScale(1.0); }

  void SetUp() override {
    RoadTest::SetUp();
    ForgetEarlierDevices();
  }
  void TearDown() override {
    if (HasFailure()) PrintClientLogEnd(env_);
    RoadTest::TearDown();
    if (adapter_) adapter_->Stop();
  }

  void StartWithAdapter(std::shared_ptr<sim::BtDevice> device, std::vector<sim::AdapterOrders::InReach> inReach) {
    StartClient();
    client_->OnUiThread([&] { Main().realAfterUpload = true; });
    adapter_ = std::make_unique<sim::BtAdapterSim>();
    adapter_->SetPaced(false);
    adapter_->Orders().SetInReach(std::move(inReach));
    if (device) adapter_->Connect(device, 1);
    // The adapter's serial bridge names itself as the pedometer cables do.
    ASSERT_TRUE(adapter_->Start(FreeCom(), sim::SerialPedometer::kCableName));
  }

  std::unique_ptr<sim::BtAdapterSim> adapter_;
};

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
  EXPECT_FALSE(CTrelm_NewDlg::IsRunning(w.m_hThreadScanBlueTooth)) << "the scan ended with the adapter";
  EXPECT_EQ(w.CurrentStatusPicture(), 134u);
  EXPECT_EQ(State(), CTRL_IDLE);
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

}  // namespace
}  // namespace roadtest
