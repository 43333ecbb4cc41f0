/*
 * Tests the serial port class over a pseudo-terminal that poses as a USB serial adapter on COM 11.
 * Bytes for the port go out through the device's Send and are awaited with WaitQueued; bytes the
 * port writes arrive in a callback on the device's thread and are collected under a lock. The
 * tests cover opening, state and exclusive use, raw transfer, partial reads, a reader thread that
 * notifies without consuming, and a device that disappears while the port is open.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "PtyDevice.h"
#include "SerialPort.h"
#include "TestFolders.h"
#include "platform/win/Clock.h"
#include "tests/support/Eventually.h"

namespace {

constexpr unsigned kCom = 11;

// A port whose receive hook counts instead of printing.
class CountingPort : public CSerialPort {
 public:
  using CSerialPort::CSerialPort;
  using CSerialPort::EndThread;
  using CSerialPort::IsThreadRunning;
  // Atomic because the port's reader thread increments it while the test polls it.
  std::atomic<int> receives{0};

 protected:
  void OnReceive() override { ++receives; }
};

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestFolders();
    plat::SetTimeScale(0.25);
    ASSERT_TRUE(device_.Start(kCom, "Prolific USB-to-Serial Comm Port", [this](const unsigned char* d, std::size_t n) {
      const std::lock_guard guard(receivedLock_);
      received_.append(reinterpret_cast<const char*>(d), n);
    }));
  }
  void Send(const std::string& bytes) {
    device_.Send(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }
  // Waits (real time, generously) until the port has `count` bytes queued.
  static bool WaitQueued(CSerialPort& port, int count) {
    // A closed or dead port reports -1, so for a positive count this keeps waiting and then
    // returns false.
    return testing_support::Eventually([&] { return port.GetInputSize() >= count; });
  }
  sim::PtyDevice device_;
  // Filled on the device's thread.
  std::string Received() {
    // Copied under the lock, as the callback may be appending at the same moment.
    const std::lock_guard guard(receivedLock_);
    return received_;
  }
  std::mutex receivedLock_;
  std::string received_;
};

TEST_F(SerialPortTest, OpensOnlyPortsOneTo1024) {
  CSerialPort port;
  EXPECT_FALSE(port.Open(0));
  EXPECT_FALSE(port.Open(1025));
  EXPECT_EQ(port.GetPortID(), 0) << "a refused number touches nothing";
  EXPECT_FALSE(port.Open(1024, 57600ul)) << "tried, and there is no such port";
  // A failed attempt still records the name, where a number out of range leaves the port ID at 0.
  // The prefix is the Windows device form, required for COM numbers above 9.
  EXPECT_STREQ(port.GetPortName(), "\\\\.\\COM1024");
  ASSERT_TRUE(port.Open(kCom));
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(port.GetState()->BaudRate, 9600u);
  ASSERT_TRUE(port.Open(kCom, 57600ul)) << "opening an open port reopens it";
  EXPECT_EQ(port.GetState()->BaudRate, 57600u);
  // A pseudo-terminal keeps the speed; its data bits and parity are always 8 and none.
  char settings[] = "baud=19200 parity=N data=8 stop=1";
  ASSERT_TRUE(port.SetState(settings));
  EXPECT_EQ(port.GetState()->BaudRate, 19200u);
  EXPECT_EQ(port.GetTimeouts()->ReadTotalTimeoutConstant, 1000u);
  EXPECT_TRUE(port.SetBreak(true));
  EXPECT_TRUE(port.SetBreak(false));
  port.Close();
  EXPECT_FALSE(port.SetBreak(true));
  EXPECT_FALSE(port.SetDTR(true));
  EXPECT_FALSE(port.SetRTS(true));
  EXPECT_FALSE(port.IsOpen());
  // Closing twice is allowed, and a closed port answers -1 and null instead of stale values.
  port.Close();
  EXPECT_EQ(port.GetInputSize(), -1);
  EXPECT_EQ(port.GetState(), nullptr);
}

TEST_F(SerialPortTest, ExclusiveOpen) {
  CSerialPort first, second;
  ASSERT_TRUE(first.Open(kCom, 57600ul));
  // A second object is refused while the first holds the port, even in the same process; Close
  // gives it up at once.
  EXPECT_FALSE(second.Open(kCom, 57600ul));
  first.Close();
  EXPECT_TRUE(second.Open(kCom, 57600ul));
}

TEST_F(SerialPortTest, RawBytesBothWays) {
  CSerialPort port;
  ASSERT_TRUE(port.Open(kCom, 57600ul));
  // Control bytes a cooked tty would act on: interrupt, XON, XOFF, CR, LF, DLE.
  const std::string frame("\x10\x02\x03\x11\x13\x0d\x0a\x10\x03", 9);
  Send(frame);
  ASSERT_TRUE(WaitQueued(port, 9));
  char buffer[32] = {};
  // Room for 32 and 9 queued: the read returns the 9 rather than waiting to fill the buffer.
  EXPECT_EQ(port.Read(buffer, sizeof buffer, true), 9u);
  EXPECT_EQ(std::string(buffer, 9), frame);
  EXPECT_EQ(port.Write(const_cast<char*>(frame.data()), 9ul), 9u);
  EXPECT_TRUE(testing_support::Eventually([&] { return Received().size() >= 9; }));
  EXPECT_EQ(Received(), frame);
  EXPECT_EQ(port.GetInputSize(), 0) << "nothing echoed back";
}

TEST_F(SerialPortTest, ReadsWhatIsQueued) {
  CSerialPort port;
  ASSERT_TRUE(port.Open(kCom, 57600ul));
  char buffer[100];
  EXPECT_EQ(port.Read(buffer, 100, true), 0u) << "nothing queued: at once";
  Send("abc");
  ASSERT_TRUE(WaitQueued(port, 3));
  EXPECT_EQ(port.Read(buffer, 100, true), 3u);
  Send("xyz");
  ASSERT_TRUE(WaitQueued(port, 3));
  // One byte has room for the terminator alone, so the result is empty and nothing is taken from
  // the queue: the next call, with room for two characters, still starts at x and leaves z for
  // ClearInputBuffer.
  char one[1] = {'q'};
  EXPECT_STREQ(port.ReadString(one, 1, true), "");
  char text[3];
  EXPECT_STREQ(port.ReadString(text, sizeof text, true), "xy");
  port.ClearInputBuffer();
  EXPECT_EQ(port.GetInputSize(), 0);
}

TEST_F(SerialPortTest, ReaderThreadNeverTakesBytes) {
  CountingPort port(true, FILE_FLAG_OVERLAPPED);
  ASSERT_TRUE(port.Open(kCom, 57600ul));
  ASSERT_TRUE(port.IsThreadRunning());
  Send("1234");  // below the notify count of 8
  ASSERT_TRUE(WaitQueued(port, 4));
  Send("56789");
  ASSERT_TRUE(WaitQueued(port, 9));
  // At least one: nine bytes pass the notify count of 8, but how often the hook runs is not fixed.
  EXPECT_TRUE(testing_support::Eventually([&] { return port.receives >= 1; }));
  EXPECT_EQ(port.GetInputSize(), 9) << "the bytes stay for whoever polls the port";
  port.Close();
  EXPECT_FALSE(port.IsThreadRunning());
  EXPECT_FALSE(port.EndThread(100)) << "no thread to end";
}

TEST_F(SerialPortTest, HandlerIsStoredNotCalled) {
  struct Handler : CSerialPortHandler {
    int calls = 0;
    bool onDataArrival() override { return ++calls > 0; }
  } handler;
  CSerialPort port(false, 0);
  port.AtachHandler(&handler);
  ASSERT_TRUE(port.Open(kCom, 57600ul));
  Send("0123456789");
  ASSERT_TRUE(WaitQueued(port, 10));
  port.DetachHandler(nullptr);
  EXPECT_EQ(handler.calls, 0);
}

// A port whose device is gone says so: its queue cannot be asked and its transfers fail
// with the device's absence, which no caller may take for "nothing yet".
TEST_F(SerialPortTest, SurvivesTheDeviceGoingAway) {
  CSerialPort port;
  ASSERT_TRUE(port.Open(kCom, 57600ul));
  EXPECT_EQ(port.GetInputSize(), 0) << "live and empty";
  // Replaces the tty behind COM 11 while the port still holds the old one.
  ASSERT_TRUE(device_.Replug());
  // The old tty hangs up once the kernel has let go of its master.
  ASSERT_TRUE(testing_support::Eventually([&] { return port.GetInputSize() < 0; })) << "the old tty never hung up";
  EXPECT_EQ(port.GetInputSize(), -1);
  COMSTAT status{};
  DWORD errors = 0;
  EXPECT_FALSE(ClearCommError(port.GetHandle(), &errors, &status));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  char buffer[8];
  // A marker value; the failed read must set it to 0, not leave it.
  DWORD done = 99;
  EXPECT_FALSE(ReadFile(port.GetHandle(), buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  EXPECT_EQ(done, 0u);
  EXPECT_FALSE(WriteFile(port.GetHandle(), "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  // The wrapper turns the failure into 0 bytes, the same as for an empty queue, so GetInputSize is
  // what tells a lost device from a quiet one.
  EXPECT_EQ(port.Read(buffer, sizeof buffer, false), 0u);
  port.Close();
  ASSERT_TRUE(port.Open(kCom, 57600ul)) << "the new tty of the same COM number";
  Send("ok");
  ASSERT_TRUE(WaitQueued(port, 2));
}

}  // namespace
