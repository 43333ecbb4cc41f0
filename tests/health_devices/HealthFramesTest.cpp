// Byte fixtures of the order frames: HID orders, the adapter's own frames and the tunnel.
#include <gtest/gtest.h>

#include <cstring>

#include "HealthFrames.h"
#include "ZolviHealthPulicOrder.h"

namespace {

using health::Frame;

TEST(HealthFrames, AdapterFramesByType) {
  CZolviHealthPulicOrder orders;
  struct Case {
    int type, parameter;
    Frame expected;
  };
  const Case cases[] = {
      {131, 0, {0x10, 0x83, 0x03, 0x01, 0x00, 0x01, 0x00}},
      {129, 2, {0x10, 0x81, 0x01, 0x02, 0x02}},
      {130, 7, {0x10, 0x82, 0x01, 0x07, 0x07}},
      {143, 0, {0x10, 0x8F, 0x00, 0x00}},
      {1, 9, {0x10, 0x01, 0x00, 0x00}},
      {5, 1, {}},
  };
  for (const Case& c : cases) {
    // One byte over the capacity and filled with 0xEE, so the loop below also catches a write past
    // the expected frame. Type 5 must leave the whole buffer untouched.
    unsigned char out[CZolviHealthPulicOrder::kAdapterFrameCapacity + 1];
    std::memset(out, 0xEE, sizeof out);
    orders.HPBlueFormatSendDataBlueAdapter(c.type, out, 5, c.parameter);
    for (std::size_t i = 0; i < sizeof out; ++i)
      EXPECT_EQ(out[i], i < c.expected.size() ? c.expected[i] : 0xEE) << "type " << c.type << " byte " << i;
  }
}

TEST(HealthFrames, TunnelsCarryTheOrderAndItsSum) {
  // After 10 84 come the payload's length and its sum: 00 10 1C 01 03 03 is six bytes adding up to
  // 0x33. The resize brings the frame to the eleven bytes compared, so the size Tunnel returned is
  // not checked here.
  Frame user = health::Tunnel(health::SumFrame(28, {3}));
  user.resize(11, 0);
  EXPECT_EQ(user, (Frame{0x10, 0x84, 0x06, 0x33, 0x00, 0x10, 0x1C, 0x01, 0x03, 0x03, 0x00}));
  EXPECT_EQ(health::Tunnel(health::SumFrame(3, {})), (Frame{0x10, 0x84, 0x05, 0x13, 0x00, 0x10, 0x03, 0x00, 0x00}));
  EXPECT_EQ(health::Tunnel(health::SumFrame(33, {})), (Frame{0x10, 0x84, 0x05, 0x31, 0x00, 0x10, 0x21, 0x00, 0x00}));
  // The custom data's flag raises the inner check by one and the tunnel's by two.
  const Frame off = health::Tunnel(health::CustomDataOrder(false));
  const Frame on = health::Tunnel(health::CustomDataOrder(true));
  // Five tunnel bytes precede the 20-byte inner order, so index 8 is the inner check and index 9
  // the flag.
  ASSERT_EQ(on.size(), 25u);
  EXPECT_EQ(on[3], off[3] + 2);
  EXPECT_EQ(on[8], 1);
  EXPECT_EQ(on[9], 1);
}

TEST(HealthFrames, TextOrdersAndExpectedReplies) {
  Frame frame;
  ASSERT_TRUE(health::SetDateOrder("2024/1/9", frame));
  // The year goes out as 2024 - 2000 = 0x18, and 0x18 + 1 + 9 gives the check 0x22.
  EXPECT_EQ(frame, (Frame{0x10, 0x0F, 0x03, 0x22, 0x18, 0x01, 0x09}));
  ASSERT_TRUE(health::SetTimeOrder("12:30:05", frame));
  EXPECT_EQ(frame, (Frame{0x10, 0x0D, 0x04, 12 + 30 + 5 + 8, 12, 30, 5, 8}));
  EXPECT_FALSE(health::SetDateOrder(nullptr, frame));
  EXPECT_FALSE(health::SetDateOrder("9 Jan", frame));
  // These lengths leave out the four header bytes; -1 marks a command with no expected length.
  EXPECT_EQ(health::ExpectedReplyLength(1), 13);
  EXPECT_EQ(health::ExpectedReplyLength(28), 16);
  EXPECT_EQ(health::ExpectedReplyLength(0x90), -1);
}

}  // namespace
