// The assessed prescription written after an upload behind the Bluetooth adapter: the
// disconnect button pressed while the write is under way waits for the write, and a
// write whose answer is lost is read back; either way the device holds the prescription
// whole and the service is told exactly that.
#include <algorithm>
#include <memory>
#include <vector>

#include "AdapterRoadFixture.h"
#include "TopButtonDlg.h"

namespace roadtest {
namespace {

class AdapterPrescriptionTest : public AdapterRoadTest {
 protected:
  // A user who runs no prescription and has 13 assessed, and an RX868 of the newer
  // firmware that holds the tasks of the service's running one already: the only
  // prescription written after the upload is 13.
  std::shared_ptr<sim::Rx868Device> AssessedRoad() {
    ScriptServicePeriods(env_);
    env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(BindAnswer(-1, -1, true))});
    // Within the band that is set without asking or telling.
    ScriptServiceClock(env_, 1200, "off", 60, 3000);
    ScriptAssessedPrescription(env_);
    env_.Service().Script("RecipeSync", {SoapXml("<r><resultCode>0000</resultCode></r>")});
    device_ = MakeRx868(sim::Rx868Kind::Rx868Newer);
    sim::BlueCommon common = device_->Common();
    // One task of 30 minutes, pace from 80, 6 to 8 o'clock.
    common.prescription.assign(60, 0);
    common.prescription[1] = 12;
    common.prescription[2] = (30 * 960) >> 8;
    common.prescription[3] = (30 * 960) & 0xFF;
    common.prescription[18] = 80;
    common.prescription[26] = 6;
    common.prescription[27] = 8;
    common.prescription[42] = 1;
    device_->SetCommon(common);
    return device_;
  }

  // The device holds prescription 13 whole: its id and its task from 9 to 11.
  void ExpectTheAssessedPrescriptionHeld() {
    const std::vector<std::uint8_t> p = device_->Common().prescription;
    ASSERT_GE(p.size(), 43u);
    EXPECT_EQ(p[0] << 8 | p[1], 13);
    EXPECT_EQ(p[26], 9);
    EXPECT_EQ(p[27], 11);
    EXPECT_EQ(p[42], 1);
  }

  // The frames relayed to the device, by their order, in the order they came.
  std::vector<int> RelayedOrders() {
    std::vector<int> orders;
    for (const auto& f : adapter_->AnsweredFrames()) orders.push_back(f.order);
    return orders;
  }

  std::shared_ptr<sim::Rx868Device> device_;
};

// The user presses "断开设备" while the assessed prescription's four pieces are on their way
// to the pedometer (held at the first). The disconnect waits for the write's group: the pedometer takes it
// whole with its answer, the service is told of it once and the user of its success;
// then the link's end goes out.
TEST_F(AdapterPrescriptionTest, TheDisconnectWaitsForTheAssessedPrescriptionsWrite) {
  StartWithAdapter(AssessedRoad(), {{"RX868", 30}}, false, nullptr,
                   [](sim::BtAdapterSim& adapter) { adapter.Held().Arm(0x3E); });
  ASSERT_TRUE(adapter_->Held().WaitHeld(kRoadPatienceMs)) << "the assessed prescription was never written";
  // The user closes the success notice, which stands over the main window, and presses.
  CloseNotices({L"数据上传成功！"});
  HWND button = nullptr;
  client_->OnUiThread([&] {
    ScriptedMainDlg& w = Main();
    if (w.m_pTopButtonDlg && w.m_pTopButtonDlg->IsWindowVisible())
      button = ::GetDlgItem(w.m_pTopButtonDlg->m_hWnd, CTopButtonDlg::IDC_DISCONNECT);
  });
  ASSERT_NE(button, nullptr) << "no disconnect button while the prescription is written";
  at::Click(button);
  EXPECT_TRUE(Eventually(*client_, [&] { return Main().m_deviceConversation.Waiting() == 1; }))
      << "the disconnect did not wait for the write under way";
  adapter_->Held().Release();

  // The notice of the prescription's success may be gone before it is seen: the drop
  // closes what stands over the main window. The log says once it was shown and closed.
  CloseNotices({L"蓝牙连接已断开，如需操作请重新连接。"}, {L"处方下载成功"});
  EXPECT_TRUE(testing_support::Eventually(
      [&] {
        CloseNotices({}, {L"处方下载成功"});
        return LogCount(env_, "处方设置成功 --- 新评估处方") == 1;
      },
      kRoadPatienceMs / 1000))
      << "the prescription's success was never shown";
  ASSERT_TRUE(WaitForAfterUpload(*client_)) << "the log upload did not end";
  Settle();

  ExpectTheAssessedPrescriptionHeld();
  const auto reports = fake::SentPayloads(env_.Service(), "RecipeSync");
  ASSERT_EQ(reports.size(), 1u) << "the service is told once, of what the device holds";
  EXPECT_EQ(reports[0].Get("recipenumber"), "13");
  // The write whole, then the device's own end of the link, then the adapter's restart.
  const std::vector<int> relayed = RelayedOrders();
  const auto lastPiece = std::find(relayed.rbegin(), relayed.rend(), 0x3E);
  const auto linkEnd = std::find(relayed.begin(), relayed.end(), 0x24);
  ASSERT_NE(lastPiece, relayed.rend());
  ASSERT_NE(linkEnd, relayed.end()) << "the link's end never went out";
  EXPECT_LT(relayed.rend() - lastPiece - 1, linkEnd - relayed.begin()) << "the link's end came inside the write";
  EXPECT_EQ(std::count(relayed.begin(), relayed.end(), 0x3E), 4) << "written once, in its four pieces";
  EXPECT_EQ(Count(adapter_->Orders().Received(), 0x8F), 1);
  EXPECT_FALSE(adapter_->Orders().Linked());
  client_->OnUiThread([&] { EXPECT_EQ(Main().m_GixAllData.m_CurrentPrescription.recipenumber, 13); });
  EXPECT_EQ(State(), CTRL_IDLE);
}

// The answer to the last piece of the assessed prescription is lost on its way back: the
// client reads the prescription back, finds it whole on the pedometer, and tells the
// service once, without writing it again.
TEST_F(AdapterPrescriptionTest, AnAssessedPrescriptionWhoseAnswerIsLostIsReadBackAndReported) {
  StartWithAdapter(AssessedRoad(), {{"RX868", 30}}, false, nullptr, [](sim::BtAdapterSim& adapter) {
    adapter.InjectFaultOn(0x3E, sim::BtFault::Silence, 3);  // the fourth piece, which alone is answered
  });
  CloseNotices({L"数据上传成功！", L"处方下载成功"});
  ASSERT_TRUE(WaitForAfterUpload(*client_)) << "the log upload did not end";
  Settle();

  ExpectTheAssessedPrescriptionHeld();
  const auto reports = fake::SentPayloads(env_.Service(), "RecipeSync");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Get("recipenumber"), "13");
  const std::vector<int> relayed = RelayedOrders();
  EXPECT_EQ(std::count(relayed.begin(), relayed.end(), 0x3E), 4) << "written once, in its four pieces";
  EXPECT_EQ(std::count(relayed.begin(), relayed.end(), 0x3C), 2) << "read at the road and read back once";
  EXPECT_FALSE(client_->Recorded().Has("settings:3,1"));
  client_->OnUiThread([&] { EXPECT_EQ(Main().m_GixAllData.m_CurrentPrescription.recipenumber, 13); });
}

}  // namespace
}  // namespace roadtest
