// The adapter slots of the blood-pressure object against a scripted adapter on a
// pseudo-terminal: what goes out, and what the answers become.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

#include "HealthFixture.h"
#include "HexBytes.h"
#include "IBloodComOperation.h"
#include "PtyDevice.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each request the scripted adapter receives is stored in requests_ and handed to answer_, whose
// bytes go back as the reply; an empty result means silence. Tests set the script with Answer,
// call op_, then compare Sent with the expected frames.
class BloodAdapterTest : public HealthTest {
 protected:
  static constexpr int kCom = 29;
  void SetUp() override {
    HealthTest::SetUp();
    ASSERT_TRUE(pty_.Start(kCom, "Bluetooth Adapter Serial Port", [this](const unsigned char* d, std::size_t n) {
      Bytes request(d, d + n);
      Bytes reply;
      {
        // One lock covers both storing the request and choosing its reply, so Answer cannot swap
        // the script halfway through a request. It ends before Send.
        std::lock_guard guard(lock_);
        requests_.push_back(request);
        if (answer_) reply = answer_(request);
      }
      if (!reply.empty()) pty_.Send(reply.data(), reply.size());
    }));
    op_ = DynamicCreateInstance(0);
  }
  void TearDown() override {
    // The object goes first, while the device behind its port still exists.
    DynamicRelease();
    pty_.Stop();
  }
  void Answer(std::function<Bytes(const Bytes&)> answer) {
    std::lock_guard guard(lock_);
    answer_ = std::move(answer);
    // Clearing here makes Sent list only what went out since the latest Answer.
    requests_.clear();
  }
  std::vector<std::string> Sent() {
    std::lock_guard guard(lock_);
    std::vector<std::string> out;
    for (const Bytes& r : requests_) out.push_back(HexText(r));
    return out;
  }

  sim::PtyDevice pty_;
  std::mutex lock_;
  std::function<Bytes(const Bytes&)> answer_;
  std::vector<Bytes> requests_;
  IBloodComOperation* op_ = nullptr;
  int port_ = kCom;
};

TEST_F(BloodAdapterTest, ConnectThenOpenTheChannelOfALinkedDevice) {
  Answer([](const Bytes& r) -> Bytes {
    if (r[1] == 0x81) return Hex("10 81 09 38 12 00 00 00 00 00 00 00 26");  // byte 12: linked
    if (r[1] == 0x83) return Hex("10 83 00 00");
    return {};
  });
  int number = -1;
  ASSERT_TRUE(op_->ConnectBlueToothDevice(&port_, 0, &number));
  // The link byte 0x12 is read by its hex digits, giving 12 and not 18. The check 0x38 before it
  // is 0x12 + 0x26.
  EXPECT_EQ(number, 12);
  EXPECT_TRUE(op_->CheckConnectAnswer(0));
  ASSERT_TRUE(op_->OpenBlueToothDataChannel(&port_, 0));
  // A number of -1 puts 00 in the connect order. The linked mark selects channel payload 00 02 03,
  // whose sum 05 stands before it.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"10 81 01 00 00", "10 83 03 05 00 02 03"}));

  // A later answer without the mark replaces the old one whole.
  Answer([](const Bytes& r) -> Bytes {
    if (r[1] == 0x81) return Hex("10 81 01 01 01");
    if (r[1] == 0x83) return Hex("10 83 00 00");
    return {};
  });
  ASSERT_TRUE(op_->ConnectBlueToothDevice(&port_, 0, &number));
  EXPECT_FALSE(op_->CheckConnectAnswer(0));
  ASSERT_TRUE(op_->OpenBlueToothDataChannel(&port_, 0));
  // This five-byte answer has no byte 12, so the order falls back to payload 00 01 00 with check
  // 01. A leftover tail of the earlier answer would have kept the mark.
  EXPECT_EQ(Sent().back(), "10 83 03 01 00 01 00");

  // The device chosen from the scan goes in the order by its place; the answer's link
  // number comes back in its stead.
  number = 2;
  ASSERT_TRUE(op_->ConnectBlueToothDevice(&port_, 0, &number));
  EXPECT_EQ(Sent().back(), "10 81 01 02 02");
  EXPECT_EQ(number, 1);
}

TEST_F(BloodAdapterTest, ScanReplyGoesOutRawEvenWhenCut) {
  plat::SetTimeScale(0.1);
  // The reply announces 0x0A payload bytes and brings two; the caller still gets all six bytes as
  // they came.
  Answer([](const Bytes& r) -> Bytes { return r[1] == 0x80 ? Hex("10 80 0A 00 41 42") : Bytes{}; });
  unsigned char buffer[IBloodComOperation::kScanReplyCapacity] = {};
  int count = 0;
  ASSERT_TRUE(op_->GetBlueToothDeviceNames(&port_, buffer, &count));
  EXPECT_EQ(HexText(buffer, static_cast<std::size_t>(count)), "10 80 0A 00 41 42");
}

TEST_F(BloodAdapterTest, LinkGoneNoticeAndSilence) {
  plat::SetTimeScale(0.1);
  Answer([](const Bytes&) { return Hex("10 84 00 03"); });
  MachineInfo info;
  // Three results are kept apart: -1 for the notice, 0 for silence and 1 for information that was
  // read.
  EXPECT_EQ(op_->GetMachineInfoBlueToothAdapter(&port_, &info), -1);
  EXPECT_EQ(Sent().front(), "10 84 06 2D 00 1A 12 01 00 00");
  EXPECT_TRUE(op_->UnlinkBlueToothDevice(&port_, 0));  // the notice says it is done
  Answer([](const Bytes&) { return Bytes{}; });
  EXPECT_EQ(op_->GetMachineInfoBlueToothAdapter(&port_, &info), 0);
  EXPECT_FALSE(op_->UnlinkBlueToothDevice(&port_, 0));
  // Restart succeeds although nothing answers, unlike the unlink and identity calls around it.
  EXPECT_TRUE(op_->RestartBlueToothAdapter(&port_));
  char id[64] = {};
  EXPECT_FALSE(op_->GetAdapterId(&port_, id));
  // The device's own machine information relayed by the adapter.
  Answer([](const Bytes&) {
    return Hex("10 85 14 BC 00 1A 13 0E 00 00 50 45 44 4F 00 52 58 39 38 38 00 01 02 03");
  });
  ASSERT_EQ(op_->GetMachineInfoBlueToothAdapter(&port_, &info), 1);
  // Twenty payload bytes (0x14) hold a six-byte relay header, then the kind and model, each ended
  // by 00, then three version bytes.
  EXPECT_STREQ(info.deviceKind, "PEDO");
  EXPECT_STREQ(info.model, "RX988");
  EXPECT_STREQ(info.firmwareVersion, "01.02.03");
}

TEST_F(BloodAdapterTest, AdapterIdentityAndVersion) {
  Answer([](const Bytes& r) -> Bytes {
    if (r[1] == 0x01) return Hex("10 01 06 27 0A 0B 0C 01 02 03");
    if (r[1] == 0x0A) return Hex("10 0A 06 66 01 2E 02 2E 03 04");
    return {};
  });
  char text[64] = {};
  ASSERT_TRUE(op_->GetAdapterId(&port_, text));
  // Each identity byte gives one hex digit, so 0A 0B 0C 01 02 03 becomes abc123. In the version,
  // 2E is passed on as a dot.
  EXPECT_STREQ(text, "abc123");
  ASSERT_TRUE(op_->GetAdapterVertion(&port_, text));
  EXPECT_STREQ(text, "1.2.34");
}

}  // namespace
