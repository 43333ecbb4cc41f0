// The HID channel over the double: reports unpacked into the stream, packets cut from it,
// replies matched by order and length, and nothing the device says can run past a buffer.
#include <chrono>
#include <thread>

#include "HealthFixture.h"
#include "HeldPortThreads.h"
#include "HidChannel.h"

namespace {

using sim::Bytes;

Bytes Report(const Bytes& head) {
  Bytes report(64, 0);
  std::copy(head.begin(), head.end(), report.begin());
  return report;
}

class HidChannelTest : public HealthHidFixture {
 protected:
  void SetUp() override {
    HealthHidFixture::SetUp();
    ASSERT_TRUE(channel_.Open(interfacePath_.c_str()));
    // The double has taken the connection before anything is sent to it.
    for (int i = 0; i < 200 && device_->Readers() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // Sends and pauses as the orders do: the writer may be asleep in its paused cycle.
  bool Send(const unsigned char* bytes, int count) {
    const bool sent = channel_.Send(bytes, count);
    plat::SleepProgramMs(300);
    return sent;
  }

  CHidChannel channel_{0};
};

TEST_F(HidChannelTest, LinkAnswerAloneLeavesAnEmptyReply) {
  const unsigned char link[] = {0x10, 0x03, 0x00, 0x00};
  ASSERT_TRUE(Send(link, 4));
  EXPECT_TRUE(channel_.WaitReply(3, 0));
  EXPECT_EQ(channel_.ReplyLength(), 0);
  EXPECT_EQ(device_->Device().LinkCount(), 1);
}

struct HeldThreadsCase {
  const char* name;
  bool reader;
  bool writer;
};

// The port's threads held paused stand for threads a busy machine does not schedule in
// time: the thread that waits for the reply moves the order out and the reply in itself.
class HidChannelHeldThreads : public HidChannelTest, public ::testing::WithParamInterface<HeldThreadsCase> {};

TEST_P(HidChannelHeldThreads, TheWaitingThreadMovesTheOrderAndItsReply) {
  const HeldThreadsCase& c = GetParam();
  CHidDev* port = channel_.Device();
  ASSERT_TRUE(HoldPortThreads(*port, c.reader, c.writer));
  const unsigned char order[] = {0x10, 0x0E, 0x00, 0x00};
  if (c.writer) {
    // Queued as Send queues it, without waking the writer.
    int taken = 0;
    ASSERT_TRUE(port->WriteRing(order, 4, &taken));
    ASSERT_EQ(taken, 4);
  } else {
    ASSERT_TRUE(channel_.Send(order, 4));
  }
  ASSERT_TRUE(channel_.WaitReply(14, 3));
  EXPECT_EQ(channel_.Reply()[0], 0x10);
  EXPECT_EQ(channel_.Reply()[1], 0x0E);
  EXPECT_EQ(channel_.Reply()[2], 3);
  ASSERT_EQ(device_->Requests().size(), 1u);
  EXPECT_EQ(device_->Requests()[0], (Bytes{0x10, 0x0E, 0x00, 0x00}));
  if (c.reader) {
    EXPECT_TRUE(port->Status() & CBPort::kReaderPaused);
  }
  if (c.writer) {
    EXPECT_TRUE(port->Status() & CBPort::kWriterPaused);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HidChannelHeldThreads,
                         ::testing::Values(HeldThreadsCase{"Reader", true, false},
                                           HeldThreadsCase{"Writer", false, true},
                                           HeldThreadsCase{"Both", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HidChannelTest, ReportsWithAnotherIdOrAnImpossibleLengthAreDropped) {
  device_->SendRaw(Report({0x00, 0x04, 0x10, 0x0C, 0x00, 0x00}));  // wrong report id
  device_->SendRaw(Report({0xA5, 0xFF, 0x10, 0x0C, 0x00, 0x00}));  // more than a report holds
  device_->SendRaw(Bytes{0xA5, 0x04, 0x10, 0x0C, 0x00, 0x00});     // a short report
  plat::SleepProgramMs(300);
  EXPECT_FALSE(channel_.WaitReply(12, 0));
  device_->SendRaw(Report({0xA5, 0x04, 0x10, 0x0C, 0x00, 0x00}));
  plat::SleepProgramMs(300);
  EXPECT_TRUE(channel_.WaitReply(12, 0));
}

TEST_F(HidChannelTest, SerialReplyOfSeventeenBytesIsOnePacketAndLogged) {
  const unsigned char order[] = {0x10, 0x01, 0x00, 0x00};
  ASSERT_TRUE(Send(order, 4));
  ASSERT_TRUE(channel_.WaitReply(1, 13));
  ASSERT_EQ(channel_.ReplyLength(), 17);
  EXPECT_EQ(channel_.Reply()[0], 0x10);
  EXPECT_EQ(channel_.Reply()[2], 13);
  EXPECT_EQ(channel_.Reply()[16], 12);
  // The log holds the bytes as " %X" each, with no time stamp.
  EXPECT_NE(LogText().find(" 10 1 D 51 3 1 2 3 4 5 6 7 8 9 A B C"), std::string::npos);
}

TEST_F(HidChannelTest, AReplyOfAnotherLengthIsNoReply) {
  const unsigned char order[] = {0x10, 0x0E, 0x00, 0x00};
  ASSERT_TRUE(Send(order, 4));
  EXPECT_FALSE(channel_.WaitReply(14, 4));
  // The packet stays in the store for the next look.
  EXPECT_TRUE(channel_.WaitReply(14, 3));
}

TEST_F(HidChannelTest, OpenWhileOpenKeepsTheFirstDevice) {
  CHidDev* first = channel_.Device();
  sim::HealthHidDouble other(sim::HealthKind::Glucose);
  ASSERT_TRUE(other.Start());
  const std::wstring otherPath = other.InterfacePath();
  EXPECT_TRUE(channel_.Open(otherPath.c_str()));
  EXPECT_EQ(channel_.Device(), first);
  EXPECT_FALSE(channel_.Open(nullptr));
}

TEST_F(HidChannelTest, CloseStopsTheThreadsAndReleasesTheDevice) {
  CHidDev* device = channel_.Device();
  EXPECT_TRUE(device->ThreadRunning(true));
  EXPECT_TRUE(device->ThreadRunning(false));
  EXPECT_TRUE(channel_.Close());
  EXPECT_FALSE(channel_.IsOpen());
  EXPECT_TRUE(channel_.Close());
  for (int i = 0; i < 200 && device_->Readers() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(device_->Readers(), 0);
}

TEST_F(HidChannelTest, AFloodOfReportsNeverOverrunsTheStoreOrTheReply) {
  // The reader cuts one packet per cycle: run it fast until the store is full.
  plat::SetTimeScale(0.02);
  Bytes report(64, 0x10);
  report[0] = 0xA5;
  report[1] = 62;
  report[3] = 0x80;  // the stream reads as scale record answers
  PacketStore& store = channel_.Device()->rsStoreBuf;
  auto packets = [&store] {
    std::lock_guard guard(store.lock);
    return store.PackNum;
  };
  // Paced, so that the socket's queue never drops one; 40 more than the store can take.
  for (int sent = 0; sent < 360; ++sent) {
    device_->SendRaw(report);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (int i = 0; i < 2000 && packets() < PacketStore::kPackets; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(packets(), PacketStore::kPackets);
  // A full store is as much as the reply holds, never more.
  ASSERT_TRUE(channel_.WaitReply(0x80, 0));
  EXPECT_GT(channel_.ReplyLength(), 0);
  EXPECT_LE(channel_.ReplyLength(), CHidChannel::kReplyCapacity);
  // What did not fit the store stayed in the ring and follows.
  for (int i = 0; i < 400 && packets() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(packets(), 0);
}

}  // namespace
