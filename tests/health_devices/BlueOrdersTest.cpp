// The adapter orders of the order class against the adapter simulator with a scale behind
// it: each order links, tunnels one device order and reads the relayed answer; adapter
// notices, silence and cut frames give their states and never a parse past the answer.
#include <cstring>
#include <ctime>

#include "BtAdapterSim.h"
#include "HealthBtDevice.h"
#include "HealthFixture.h"
#include "ZolviHealthPulicOrder.h"

namespace {

using sim::Bytes;
using sim::BtFault;

constexpr int kPort = 37;
class BlueOrdersTest : public HealthHidFixture {
 protected:
  void SetUp() override {
    HealthHidFixture::SetUp();
    scale_ = std::make_shared<sim::HealthBtDevice>(sim::HealthKind::Scale);
    adapter_.Connect(scale_, 1);
    ASSERT_TRUE(adapter_.Start(kPort));
  }
  void TearDown() override {
    orders_.HPBlueClosePort();
    adapter_.Stop();
    HealthHidFixture::TearDown();
  }

  sim::HealthDevice& Scale() { return scale_->Device(); }

  std::shared_ptr<sim::HealthBtDevice> scale_;
  sim::BtAdapterSim adapter_;
  CZolviHealthPulicOrder orders_;
};

TEST_F(BlueOrdersTest, IdentityAndClockAreRead) {
  Scale().SetClock(ChinaSeconds(2024, 3, 5, 10, 20, 30));
  char text[128] = {};
  ASSERT_EQ(orders_.HPBlueGetDeviceType(kPort, text), 1);
  EXPECT_STREQ(text, "BS201");
  ASSERT_EQ(orders_.HPBlueGetDeviceVersion(kPort, text), 1);
  EXPECT_STREQ(text, "010203");
  ASSERT_EQ(orders_.HPBlueGetDeviceInitDate(kPort, text), 1);
  EXPECT_STREQ(text, "2023/06/15");
  ASSERT_EQ(orders_.HPBlueGetDate(kPort, text), 1);
  EXPECT_STREQ(text, "2024/03/05");
  ASSERT_EQ(orders_.HPBlueGetTime(kPort, text), 1);
  EXPECT_STREQ(text, "10:20:30");
  text[0] = '\0';
  ASSERT_EQ(orders_.HPBlueGetDeviceSerial(kPort, text), 1);
  EXPECT_STREQ(text, "001002003004005006007008009010011012");
}

TEST_F(BlueOrdersTest, ASerialAnswerInTwoAdapterFramesIsJoined) {
  // 20 payload bytes: the answer needs a second adapter frame.
  Bytes payload(20);
  for (int i = 0; i < 20; ++i) payload[i] = static_cast<std::uint8_t>(i + 1);
  Scale().OverrideReply(1, payload);
  char text[128] = {};
  ASSERT_EQ(orders_.HPBlueGetDeviceSerial(kPort, text), 1);
  std::string expected;
  for (int i = 2; i <= 20; ++i) expected += (i < 10 ? "00" : "0") + std::to_string(i);
  EXPECT_EQ(std::string(text), expected);
}

TEST_F(BlueOrdersTest, SettingsAreWritten) {
  Scale().SetClock(ChinaSeconds(2024, 3, 5, 10, 20, 30));
  EXPECT_EQ(orders_.HPBlueSetDate(kPort, "2025/1/9"), 1);
  EXPECT_EQ(orders_.HPBlueSetTime(kPort, "08:07:06"), 1);
  EXPECT_EQ(Scale().Clock(), ChinaSeconds(2025, 1, 9, 8, 7, 6));
  PHUserData user{0, 158, 33};
  EXPECT_EQ(orders_.HPBlueSetUserInfo(kPort, user, 2), 1);
  EXPECT_EQ(Scale().User(2).height, 158);
  EXPECT_EQ(Scale().User(2).age, 33);
  EXPECT_EQ(orders_.HPBlueSetCustomData(kPort, true), 1);
  EXPECT_TRUE(Scale().CustomFlag());
  EXPECT_EQ(orders_.HPBlueSetTime(kPort, "later"), 0);
}

TEST_F(BlueOrdersTest, UsersAreReadOneByOne) {
  PHUserData users[4] = {};
  ASSERT_EQ(orders_.HPBlueGetUserInfo(kPort, users), 1);
  EXPECT_EQ(users[0].height, 170);
  EXPECT_EQ(users[2].sex, 1);
  EXPECT_EQ(users[2].age, 45);
  EXPECT_EQ(users[3].height, 155);

  // Requests: link, user 1, link, user 2: user 2 stays silent.
  PHUserData again[4] = {};
  again[2].height = again[3].height = 99;
  adapter_.InjectFault(BtFault::Silence, 3);
  EXPECT_EQ(orders_.HPBlueGetUserInfo(kPort, again), 0);
  EXPECT_EQ(again[0].height, 170);
  EXPECT_EQ(again[2].height, 99);
  EXPECT_EQ(again[3].height, 99);
}

struct BlueFaultCase {
  const char* name;
  BtFault fault;
  int skip;
  int state;
};

class BlueOrderFaults : public BlueOrdersTest, public ::testing::WithParamInterface<BlueFaultCase> {};

TEST_P(BlueOrderFaults, GiveTheirStateAndLeaveTheOutputAlone) {
  const BlueFaultCase& c = GetParam();
  adapter_.InjectFault(c.fault, c.skip);
  char text[128] = {};
  EXPECT_EQ(orders_.HPBlueGetDeviceSerial(kPort, text), c.state);
  EXPECT_STREQ(text, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlueOrderFaults,
    ::testing::Values(BlueFaultCase{"SilentLink", BtFault::Silence, 0, 0},
                      BlueFaultCase{"SilentOrder", BtFault::Silence, 1, 0},
                      BlueFaultCase{"LinkLostAtLink", BtFault::LinkLost, 0, 2},
                      BlueFaultCase{"LinkLostAtOrder", BtFault::LinkLost, 1, 2},
                      // The answer's frame says more bytes than came: no parse past them.
                      BlueFaultCase{"CutAnswer", BtFault::CutSlot, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A serial answer in two adapter frames, the first with a length byte, or the device
// frame with a count byte, far past what came: the join never reads past the answer.
TEST_F(BlueOrdersTest, OversizedLengthsInATwoFrameAnswerAreNotFollowed) {
  struct Case {
    const char* name;
    BtFault fault;
    int state;
  } cases[] = {
      {"adapter length 255", BtFault::OversizedLength, 0},
      // The count byte of the device frame is not what the join reads by.
      {"device count 255", BtFault::OversizedCount, 1},
  };
  Bytes payload(20);
  for (int i = 0; i < 20; ++i) payload[i] = static_cast<std::uint8_t>(i + 1);
  Scale().OverrideReply(1, payload);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    adapter_.InjectFault(c.fault, 1);  // the answer to the order, after the link
    char text[128] = {};
    EXPECT_EQ(orders_.HPBlueGetDeviceSerial(kPort, text), c.state);
    if (c.state == 0) {
      EXPECT_STREQ(text, "");
    } else {
      EXPECT_EQ(std::strlen(text), 19u * 3);
    }
  }
}

TEST_F(BlueOrdersTest, DisconnectAndRestartReportFixedResults) {
  EXPECT_FALSE(orders_.HPBlueDisConnectBlue(kPort, 0));
  EXPECT_GE(adapter_.Requests(), 2);  // link and the disconnect order went out
  // The adapter never answers its restart here; the restart still reports true.
  EXPECT_TRUE(orders_.HPBlueRestartAdapter(kPort));
  // A port that is not there.
  EXPECT_EQ(orders_.HPBlueGetDate(kPort + 1, nullptr), 0);
  EXPECT_FALSE(orders_.HPBlueRestartAdapter(kPort + 1));
  EXPECT_FALSE(orders_.HPBlueConnectStart(kPort + 1));
}

}  // namespace
