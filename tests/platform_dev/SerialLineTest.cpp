#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "DevTestFolders.h"
#include "PtyDevice.h"
#include "platform/dev/SerialLine.h"
#include "platform/win/Clock.h"
#include "tests/support/UnprivilegedChild.h"
#include "tests/support/Eventually.h"

namespace {

using plat::dev::OpenResult;
using plat::dev::SerialLine;

class SerialLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DevTestFolder();
    plat::SetTimeScale(0.25);
    ASSERT_TRUE(device_.Start(21, "Test Port", [this](const unsigned char* d, std::size_t n) {
      std::lock_guard guard(lock_);
      received_.append(reinterpret_cast<const char*>(d), n);
    }));
    ASSERT_EQ(line_.Open(device_.SlavePath()), OpenResult::Ok);
    COMMTIMEOUTS t{0, 1, 1000, 1, 1000};
    line_.SetTimeouts(t);
  }
  void Send(const std::string& bytes) { device_.Send(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()); }
  bool WaitQueued(int count) {
    return testing_support::Eventually([&] { return line_.QueuedInput() >= count; });
  }
  // What the device has received once it holds `count` bytes (or the patience ran out).
  std::string Received(std::size_t count) {
    testing_support::Eventually([&] {
      std::lock_guard guard(lock_);
      return received_.size() >= count;
    });
    std::lock_guard guard(lock_);
    return received_;
  }
  sim::PtyDevice device_;
  SerialLine line_;
  std::mutex lock_;
  std::string received_;
};

TEST_F(SerialLineTest, RawBothWaysWithoutEcho) {
  // INTR, XON, XOFF, CR, LF, ERASE and EOF: a cooked line would act on every one.
  const std::string bytes("\x03\x11\x13\x0d\x0a\x7f\x04\x10", 8);
  Send(bytes);
  ASSERT_TRUE(WaitQueued(8));
  char in[16] = {};
  ASSERT_EQ(line_.Read(in, 8), 8u);
  EXPECT_EQ(std::string(in, 8), bytes);
  ASSERT_EQ(line_.Write(bytes.data(), bytes.size()), 8u);
  EXPECT_EQ(Received(bytes.size()), bytes);
  EXPECT_EQ(line_.QueuedInput(), 0) << "nothing echoed";
}

// What the device has sent counts as queued as soon as its write has returned, however
// late the kernel's worker would hand it to the line: a library that polls the queue in
// a reply window must not see an empty line.
TEST_F(SerialLineTest, SentBytesAreQueuedAtOnce) {
  for (int i = 0; i < 3000; ++i) {
    Send("x");
    ASSERT_EQ(line_.QueuedInput(), 1) << "byte " << i;
    char in = 0;
    ASSERT_EQ(line_.Read(&in, 1), 1u);
  }
}

TEST_F(SerialLineTest, ExclusiveAndMissing) {
  SerialLine second;
  EXPECT_EQ(second.Open(device_.SlavePath()), OpenResult::Busy);
  EXPECT_EQ(second.Open("/dev/pts/no-such-tty"), OpenResult::NotFound);
  line_.Close();
  EXPECT_EQ(second.Open(device_.SlavePath()), OpenResult::Ok);
}

TEST_F(SerialLineTest, ReadEndsAtItsTimeOut) {
  Send("ab");
  ASSERT_TRUE(WaitQueued(2));
  COMMTIMEOUTS t{0, 0, 40, 0, 0};
  line_.SetTimeouts(t);
  char in[8];
  EXPECT_EQ(line_.Read(in, sizeof in), 2u) << "what came within the time-out";
  EXPECT_EQ(line_.Read(in, sizeof in), 0u);
}

TEST_F(SerialLineTest, AReadOfAnEmptyLineWaitsForWhatComes) {
  // Nothing is queued when the read starts: it waits within its time-outs, which stand
  // still with the clock however late the device thread runs.
  COMMTIMEOUTS t{10, 20, 5000, 0, 0};
  line_.SetTimeouts(t);
  plat::ClockHold hold;
  std::thread device([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Send("AU!");
  });
  char in[3] = {};
  EXPECT_EQ(line_.Read(in, sizeof in), 3u);
  device.join();
  EXPECT_EQ(std::string(in, 3), "AU!");
}

// A read's time-out is program time: on a held clock it ends at the step that reaches it.
TEST_F(SerialLineTest, AReadTimeOutWaitsForTheHeldClock) {
  COMMTIMEOUTS t{0, 0, 400, 0, 0};
  line_.SetTimeouts(t);
  plat::ClockHold hold;
  auto read = std::async(std::launch::async, [this] {
    char in[4];
    return line_.Read(in, sizeof in);
  });
  using namespace std::chrono_literals;
  while (plat::ClockWaiters() == 0 && read.wait_for(1ms) == std::future_status::timeout) {
  }
  EXPECT_EQ(read.wait_for(50ms), std::future_status::timeout);
  plat::StepClock(399);
  EXPECT_EQ(read.wait_for(50ms), std::future_status::timeout);
  plat::StepClock(1);
  ASSERT_EQ(read.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(read.get(), 0u);
}

TEST_F(SerialLineTest, PurgeDropsWhatIsQueued) {
  Send("abc");
  ASSERT_TRUE(WaitQueued(3));
  ASSERT_TRUE(line_.Purge(PURGE_RXCLEAR));
  EXPECT_EQ(line_.QueuedInput(), 0);
  COMMTIMEOUTS t{0, 0, 40, 0, 0};
  line_.SetTimeouts(t);
  char in[8];
  EXPECT_EQ(line_.Read(in, sizeof in), 0u);
  Send("d");
  ASSERT_TRUE(WaitQueued(1));
  EXPECT_EQ(line_.Read(in, sizeof in), 1u) << "later bytes still arrive";
  EXPECT_EQ(in[0], 'd');
}

TEST_F(SerialLineTest, EventsReportGrowthAndLeaveTheBytes) {
  EXPECT_EQ(line_.WaitEvent(EV_RXCHAR, 20), 0u) << "nothing arrived";
  Send("xyz");
  EXPECT_EQ(line_.WaitEvent(EV_RXCHAR, 2000), EV_RXCHAR);
  ASSERT_TRUE(WaitQueued(3));
  line_.WaitEvent(EV_RXCHAR, 20);  // the rest of the bytes, if they came in a second piece
  EXPECT_EQ(line_.WaitEvent(EV_RXCHAR, 20), 0u) << "the same bytes are not news";
  EXPECT_EQ(line_.QueuedInput(), 3) << "and they are still there";
  std::thread waker([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    line_.Wake();
  });
  EXPECT_EQ(line_.WaitEvent(EV_RXCHAR, 100000), 0u) << "woken";
  waker.join();
  line_.Write("q", 1);
  EXPECT_EQ(line_.WaitEvent(EV_TXEMPTY, 2000), EV_TXEMPTY);
}

TEST_F(SerialLineTest, HangUpIsAnErrorEvent) {
  EXPECT_FALSE(line_.Gone()) << "a live line with nothing queued";
  ASSERT_TRUE(device_.Replug());  // the old tty loses its master
  EXPECT_EQ(line_.WaitEvent(EV_RXCHAR | EV_ERR, 2000), EV_ERR);
  // The hang-up itself may follow the error event by a moment.
  EXPECT_TRUE(testing_support::Eventually([&] { return line_.Gone(); }));
  EXPECT_EQ(line_.QueuedInput(), -1);
  char in[4];
  EXPECT_EQ(line_.Read(in, sizeof in), 0u);
}

// No device thread runs here, so the forked child may allocate freely.
TEST(SerialLineRights, RefusalForLackOfRightsSaysWhatGrantsAccess) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become a user without rights";
  const std::string tty = DevTestFolder() + "/ttyUSB-locked";  // in a folder only root enters
  ::close(::open(tty.c_str(), O_CREAT | O_WRONLY, 0600));
  const testing_support::ChildOutcome child = testing_support::RunAsNobody([&] {
    SerialLine line;
    return line.Open(tty) == OpenResult::AccessDenied;
  });
  EXPECT_EQ(child.exitCode, 0);
  EXPECT_NE(child.said.find("permission denied"), std::string::npos) << child.said;
  EXPECT_NE(child.said.find("60-trelm-serial.rules"), std::string::npos) << child.said;
}

TEST(AccessHint, NamesTheGroupAndTheRule) {
  const std::string hint = plat::dev::AccessHint("/dev/null");
  EXPECT_NE(hint.find("/dev/null"), std::string::npos);
  EXPECT_NE(hint.find("group 'root'"), std::string::npos) << hint;
  EXPECT_NE(hint.find("60-trelm-serial.rules"), std::string::npos);
}

}  // namespace
