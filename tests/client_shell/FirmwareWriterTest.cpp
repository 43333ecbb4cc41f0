// The firmware writer against the boot-loader simulator, with a host that records what a
// window would be told: the transfer itself, each fault with its result, the port search,
// the rule that only ports new since the boot order (and the one where the last try of the
// same device tried the boot loader) are written to, the image's length, the device's
// check before the boot order, and the flash's record.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <utility>

#include "FirmwareFixture.h"
#include "FirmwareProtocol.h"
#include "FirmwareUpdateState.h"
#include "FirmwareWriter.h"
#include "SerialPortFW.h"
#include "platform/dev/SerialPorts.h"
#include "platform/dev/hid/HidPaths.h"
#include "platform/win/Clock.h"
#include "testkit/sim/common/DeviceActivity.h"
#include "tests/support/CommandProcess.h"

namespace {

using namespace firmwaretest;
using shelltest::Environment;

// What a window hears from the writer, and its watchdog on a thread of its own.
class RecordingHost : public CFirmwareWriterHost {
 public:
  ~RecordingHost() override { StopWatchdog(); }

  void Post(WPARAM code, LPARAM value) override {
    std::lock_guard lock(lock_);
    posts_.emplace_back(code, value);
    if (abandonAt_ >= 0 && code == firmware::kCodeProgress && value >= abandonAt_) abandoned_ = true;
  }
  void StartWatchdog() override {
    StopWatchdog();
    stopWatchdog_ = false;
    // The window's timer counts program time: it runs no further than the devices let it.
    watchdog_ = std::thread([this, deadline = plat::ProgramDeadline::After(firmware::kWatchdogMs)] {
      std::unique_lock lock(lock_);
      while (!stopWatchdog_ && !deadline.Passed()) plat::WaitFor(wake_, lock, deadline);
      if (stopWatchdog_) return;
      fired_ = true;
      posts_.emplace_back(firmware::kCodeFailed, 0);
    });
  }
  void StopWatchdog() override {
    {
      std::lock_guard lock(lock_);
      stopWatchdog_ = true;
    }
    wake_.notify_all();
    if (watchdog_.joinable() && watchdog_.get_id() != std::this_thread::get_id()) watchdog_.join();
  }
  bool StillTheRoadsDevice() override { return stillThere_; }
  void BeginSearch() override { done_ = false; }
  bool SearchOver() const override {
    std::lock_guard lock(lock_);
    return done_ || fired_;
  }
  bool Abandoned() const override {
    std::lock_guard lock(lock_);
    return abandoned_;
  }
  void EndSearch() override {
    std::lock_guard lock(lock_);
    done_ = true;
    ++searchesEnded_;
  }
  void Finished() override { finished_ = true; }

  void AbandonAtPercent(int percent) { abandonAt_ = percent; }
  void DeviceGone() { stillThere_ = false; }
  void AbandonNow() {
    std::lock_guard lock(lock_);
    abandoned_ = true;
  }
  std::vector<std::pair<WPARAM, LPARAM>> Posts() const {
    std::lock_guard lock(lock_);
    return posts_;
  }
  std::vector<LPARAM> Percents() const {
    std::vector<LPARAM> out;
    for (const auto& [code, value] : Posts())
      if (code == firmware::kCodeProgress) out.push_back(value);
    return out;
  }
  WPARAM LastCode() const {
    auto posts = Posts();
    return posts.empty() ? 0 : posts.back().first;
  }
  bool WatchdogFired() const {
    std::lock_guard lock(lock_);
    return fired_;
  }
  int SearchesEnded() const {
    std::lock_guard lock(lock_);
    return searchesEnded_;
  }
  bool IsFinished() const { return finished_; }

 private:
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::thread watchdog_;
  bool stopWatchdog_ = false;
  bool fired_ = false;
  bool done_ = false;
  bool abandoned_ = false;
  std::atomic<bool> stillThere_{true};
  int abandonAt_ = -1;
  int searchesEnded_ = 0;
  std::atomic<bool> finished_{false};
  std::vector<std::pair<WPARAM, LPARAM>> posts_;
};

class FirmwareWriter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plat::SetTimeScale(0.25); }
  static void TearDownTestSuite() { plat::SetTimeScale(1.0); }

  void SetUp() override {
    UseOwnDeviceTable(env_.Home());
    device_ = std::make_unique<Rx442WithBootLoader>();
    ASSERT_TRUE(device_->Started());
    image_ = fake::FirmwareFiles::SampleImage(7);
    // The client starts with no flash left unfinished.
    firmware::ClearFlashRecord();
    operations_ = CFactoryOperation::CreateInstance(GIX_RX442);
    operations_->SetNewProtocol(true);
    path_.hidKind = 2;
    path_.devicePath = device_->InterfacePath().c_str();
  }
  void TearDown() override { CFactoryOperation::Release(); }

  void Write(RecordingHost& host) { Write(host, image_); }
  void Write(RecordingHost& host, const std::string& image) {
    FirmwareWriteOrder order;
    order.device = &operations_;
    order.path = path_;
    order.image.bytes.assign(image.begin(), image.end());
    order.image.signature = kSignature;
    order.model = "RX442";
    order.version = "V2.0.1";
    order.serial = kSerial;
    order.firstLogLine = "ThreadFirmwareUpdate";
    RunFirmwareWriter(host, order);
  }
  // The port the flash's record names; empty without a record.
  static std::string RecordedPort() {
    const std::optional<firmware::FlashRecord> record = RecordedFlash();
    return record ? record->port : std::string();
  }

  static constexpr const char* kSerial = "001002003004005006007008009010011012";
  static constexpr const char* kSignature = "signature";

  Environment env_;
  // Program time runs only while the pedometer and the boot loader have answered: the
  // watchdog's seven seconds from the boot order to the first block taken are not spent
  // waiting for a simulator thread on a loaded machine.
  sim::PacedClock paced_;
  std::unique_ptr<Rx442WithBootLoader> device_;
  std::string image_;
  plat::dev::Conversation devices_;
  DeviceObject<IComOperation> operations_{devices_};
  HidDevicePath path_;
};

TEST(FirmwareProtocol, CheckByteAndPercent) {
  const unsigned char bytes[] = {0x01, 0x02, 0xFF};
  EXPECT_EQ(FirmwareBlockChecksum(bytes, 3), ~0x102);
  EXPECT_EQ(FirmwareBlockChecksum(bytes, 3) & 0xFF, 0xFD);
  EXPECT_EQ(FirmwareBlockChecksum(bytes, 0) & 0xFF, 0xFF);
  const std::pair<int, int> percents[] = {{385, 0}, {400, 0}, {401, 1}, {1216, 50}, {2047, 99}, {2048, 100}};
  for (const auto& [block, percent] : percents) EXPECT_EQ(firmware::Percent(block), percent) << block;
}

TEST_F(FirmwareWriter, EveryBlockArrivesOnceInOrderWithItsCheckBytes) {
  // A serial device that was there before the boot order is not the boot loader.
  MutePort bystander(3);
  ASSERT_TRUE(bystander.started);
  device_->ArmBootLoader();
  RecordingHost host;
  Write(host);

  sim::BootLoaderSim& loader = device_->BootLoader();
  EXPECT_EQ(loader.Blocks(), AllSentBlocks());
  EXPECT_TRUE(Rx442WithBootLoader::SentPartEquals(loader.Image(), image_));
  EXPECT_EQ(loader.Checks(), 104);  // after blocks 400, 416, ..., 2048
  EXPECT_EQ(loader.CheckMismatches(), 0);
  EXPECT_EQ(loader.GarbledBytes(), 0);  // the line was set to 115200 8N1 before the first block
  EXPECT_EQ(loader.Opens(), 1);
  EXPECT_EQ(bystander.port.Opens(), 0);
  EXPECT_EQ(device_->Hid().BootReadyCount(), 1);

  // One progress report per block, rising to 100, then the end.
  const auto percents = host.Percents();
  ASSERT_EQ(percents.size(), 1664u);
  EXPECT_EQ(percents.front(), 0);
  EXPECT_EQ(percents.back(), 100);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(host.LastCode(), firmware::kCodeWritten);
  EXPECT_FALSE(host.WatchdogFired());
  EXPECT_EQ(host.SearchesEnded(), 1);
  EXPECT_TRUE(host.IsFinished());
  const std::string log = env_.LogText();
  for (const char* line : {"ThreadFirmwareUpdate", "打开串口成功,串口号为9 ", "准备写入bin文件", "正常结束消息"})
    EXPECT_NE(log.find(plat::Utf8ToGbk(line)), std::string::npos) << line;
}

struct FaultCase {
  const char* name;
  sim::BootFaultPlan fault;
  const char* logLine;
  bool byWatchdog;  // no block was taken: only the watchdog ends the search
  // A port that goes away fails the read, or reads nothing, by the moment it goes.
  const char* otherLogLine = nullptr;
};

// Every fault of the boot loader, one try after another against a boot loader that stays
// up, as a user pressing "再试一次" meets it: each try ends with its result and code 1796,
// and the next finds the boot loader again on its port, though that port was there before
// the try's boot order. A last try writes the image whole.
TEST_F(FirmwareWriter, EachFaultThenARetryOnTheSamePort) {
  const FaultCase cases[] = {
      {"refused later block", {sim::BootFault::BadStatus, 1000}, "64字节校验错误", false},
      {"refused first block", {sim::BootFault::BadStatus, 385}, "64字节校验错误", true},
      {"wrong echo", {sim::BootFault::WrongEcho, 416}, "未知错误", false},
      // The missing status byte keeps the FF it was preset with.
      {"answer without its status", {sim::BootFault::ShortAnswer, 600}, "64字节校验错误", false},
      {"silent from the start", {sim::BootFault::Silence, 385}, "数据同步错误", true},
      {"silent midway", {sim::BootFault::Silence, 1500}, "数据同步错误", false},
      {"port gone midway", {sim::BootFault::Gone, 800}, "数据同步错误", false, "数据接收错误"},
  };
  // A serial device that was there before the first boot order is never written to.
  MutePort bystander(3);
  ASSERT_TRUE(bystander.started);
  device_->ArmBootLoader();  // appears with the first boot order, and stays
  sim::BootLoaderSim& loader = device_->BootLoader();
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    loader.SetFault(c.fault);
    const std::size_t blocksBefore = loader.Blocks().size();
    const int opensBefore = loader.Opens();
    const std::size_t logBefore = env_.LogText().size();
    RecordingHost host;
    Write(host);

    EXPECT_EQ(host.LastCode(), firmware::kCodeFailed);
    EXPECT_EQ(host.WatchdogFired(), c.byWatchdog);
    EXPECT_EQ(host.SearchesEnded(), c.byWatchdog ? 0 : 1);
    EXPECT_TRUE(host.IsFinished());
    const std::string log = env_.LogText().substr(std::min(logBefore, env_.LogText().size()));
    EXPECT_TRUE(log.find(plat::Utf8ToGbk(c.logLine)) != std::string::npos ||
                (c.otherLogLine && log.find(plat::Utf8ToGbk(c.otherLogLine)) != std::string::npos))
        << plat::GbkToUtf8(log);
    // This try's blocks: from the first, in order, nothing after the fault.
    const auto all = loader.Blocks();
    const std::vector<int> blocks(all.begin() + static_cast<std::ptrdiff_t>(blocksBefore), all.end());
    for (std::size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i], 385 + static_cast<int>(i));
    EXPECT_TRUE(blocks.empty() || blocks.back() <= c.fault.block);
    EXPECT_EQ(blocks.empty(), c.fault.block == 385);
    // The boot loader's port, once per try: the search never comes back to it.
    EXPECT_EQ(loader.Opens() - opensBefore, 1);
    EXPECT_EQ(RecordedPort(), BootLoaderPortIdentity());
    if (c.fault.fault == sim::BootFault::Gone) {
      ASSERT_TRUE(loader.Replug());
    }
  }
  RecordingHost host;
  Write(host);
  EXPECT_EQ(host.LastCode(), firmware::kCodeWritten);
  EXPECT_TRUE(Rx442WithBootLoader::SentPartEquals(loader.Image(), image_));
  EXPECT_FALSE(RecordedFlash()) << "written: nothing left to retry";
  EXPECT_EQ(device_->Hid().BootReadyCount(), static_cast<int>(std::size(cases)) + 1);
  EXPECT_EQ(bystander.port.Opens(), 0);
}

// Only the port where the last try found the boot loader joins the new ports: another
// port that was there before the boot order is never written to.
TEST_F(FirmwareWriter, ARetryTakesOnlyTheKnownOldPort) {
  device_->ArmBootLoader({sim::BootFault::BadStatus, 700});
  {
    RecordingHost first;
    Write(first);
    ASSERT_EQ(RecordedPort(), BootLoaderPortIdentity());
  }
  // Between the tries another device comes, and the record names a port of another
  // device: neither is the boot loader, and neither gets the image.
  MutePort other(5);
  ASSERT_TRUE(other.started);
  std::optional<firmware::FlashRecord> record = RecordedFlash();
  ASSERT_TRUE(record);
  record->port = MutePort::Identity(5);
  ASSERT_TRUE(firmware::SaveFlashRecord(*record));
  RecordingHost second;
  Write(second);
  EXPECT_TRUE(second.WatchdogFired());
  EXPECT_EQ(device_->BootLoader().Opens(), 1) << "the boot loader's port was there before, and is not the known one";
  EXPECT_EQ(other.port.Opens(), 1) << "the known port is tried once";
}

// A window that goes before its writer has sent the boot order: nothing reaches the
// pedometer and no port is opened.
TEST_F(FirmwareWriter, CalledOffBeforeTheBootOrderSendsNothing) {
  device_->ArmBootLoader();
  RecordingHost host;
  host.AbandonNow();
  Write(host);
  EXPECT_TRUE(host.IsFinished());
  EXPECT_EQ(device_->Hid().BootReadyCount(), 0);
  EXPECT_FALSE(device_->BootLoader().Appeared());
  EXPECT_NE(host.LastCode(), firmware::kCodeWritten);
}

// Only a whole image is written: anything shorter or longer ends the try before the boot
// order, and the window hears that it failed.
TEST_F(FirmwareWriter, AnImageOfAnotherLengthIsRefusedBeforeTheBootOrder) {
  const std::pair<const char*, std::string> images[] = {
      {"nothing", std::string()},
      {"its first half", image_.substr(0, image_.size() / 2)},
      {"one byte short", image_.substr(0, image_.size() - 1)},
      {"one byte over", image_ + '\xFF'},
  };
  device_->ArmBootLoader();
  for (const auto& [name, image] : images) {
    SCOPED_TRACE(name);
    const std::size_t logBefore = env_.LogText().size();
    RecordingHost host;
    Write(host, image);
    EXPECT_EQ(host.LastCode(), firmware::kCodeFailed);
    EXPECT_EQ(host.SearchesEnded(), 1);
    EXPECT_TRUE(host.IsFinished());
    EXPECT_NE(env_.LogText().find(plat::Utf8ToGbk("未发送升级指令"), logBefore), std::string::npos);
  }
  EXPECT_EQ(device_->Hid().BootReadyCount(), 0);
  EXPECT_FALSE(device_->BootLoader().Appeared());
}

// The device the update is for went before the boot order, or another one is where it
// was: no boot order goes out, nothing is recorded, the window hears that it failed, and a
// record of another device's unfinished flash stays as it was.
TEST_F(FirmwareWriter, NoBootOrderWhenTheRoadsDeviceIsNoLongerThere) {
  device_->ArmBootLoader();
  firmware::FlashRecord other;
  other.model = "RX442";
  other.version = "V1.9.0";
  other.serial = "999";
  other.signature = "s";
  other.image.assign(firmware::kImageBytes, 0x5A);
  ASSERT_TRUE(firmware::SaveFlashRecord(other));
  RecordingHost host;
  host.DeviceGone();
  Write(host);
  EXPECT_EQ(device_->Hid().BootReadyCount(), 0);
  EXPECT_FALSE(device_->BootLoader().Appeared());
  EXPECT_EQ(host.LastCode(), firmware::kCodeFailed);
  EXPECT_FALSE(host.WatchdogFired());
  EXPECT_TRUE(host.IsFinished());
  ASSERT_TRUE(RecordedFlash());
  EXPECT_EQ(RecordedFlash()->serial, "999");
  EXPECT_NE(env_.LogText().find(plat::Utf8ToGbk("设备已更换或拔出，未发送升级指令")), std::string::npos);
}

// The boot order does not reach the pedometer (it went just after its identity was read):
// nothing restarts into a boot loader, so no port is searched, not even the one where the
// last try of the device found its boot loader, and that try's record stands again.
TEST_F(FirmwareWriter, ABootOrderNotTakenSearchesNoPort) {
  MutePort known(5);
  ASSERT_TRUE(known.started);
  firmware::FlashRecord earlier;
  earlier.model = "RX442";
  earlier.version = "V2.0.1";
  earlier.serial = kSerial;
  earlier.signature = kSignature;
  earlier.image.assign(image_.begin(), image_.end());
  earlier.port = MutePort::Identity(5);
  ASSERT_TRUE(firmware::SaveFlashRecord(earlier));
  device_->Hid().Unplug();
  RecordingHost host;
  Write(host);
  EXPECT_EQ(host.LastCode(), firmware::kCodeFailed);
  EXPECT_FALSE(host.WatchdogFired()) << "a search began";
  EXPECT_EQ(host.SearchesEnded(), 1);
  EXPECT_TRUE(host.IsFinished());
  EXPECT_EQ(known.port.Opens(), 0) << "a port was searched after a boot order that did not go out";
  EXPECT_EQ(RecordedPort(), MutePort::Identity(5));
  EXPECT_NE(env_.LogText().find(plat::Utf8ToGbk("升级指令发送失败，未查找升级串口")), std::string::npos);
}

// What the record holds at the boot order (the image, its signature, model, version, the
// device's serial number and the ports there before, no boot-loader port yet) and at the
// first block (the boot loader's port), and that it goes once the image is whole.
TEST_F(FirmwareWriter, TheFlashIsRecordedBeforeTheBootOrderAndItsPortBeforeTheFirstBlock) {
  MutePort bystander(3);
  ASSERT_TRUE(bystander.started);
  device_->ArmBootLoader();
  std::optional<firmware::FlashRecord> atBootOrder, atFirstBlock;
  device_->Hid().SetOrderTap([&](int, int command, const std::vector<std::uint8_t>&) {
    if (command == 0x13) atBootOrder = RecordedFlash();
  });
  std::thread firstBlock([&] {
    if (device_->BootLoader().Held().WaitHeld(120000)) atFirstBlock = RecordedFlash();
    device_->BootLoader().Held().Release();
  });
  device_->BootLoader().Held().Arm(385);
  RecordingHost host;
  Write(host);
  firstBlock.join();
  device_->Hid().SetOrderTap(nullptr);
  ASSERT_TRUE(atBootOrder);
  EXPECT_EQ(atBootOrder->model, "RX442");
  EXPECT_EQ(atBootOrder->version, "V2.0.1");
  EXPECT_EQ(atBootOrder->serial, kSerial);
  EXPECT_EQ(atBootOrder->signature, kSignature);
  EXPECT_EQ(std::string(atBootOrder->image.begin(), atBootOrder->image.end()), image_);
  EXPECT_EQ(atBootOrder->port, "");
  EXPECT_EQ(atBootOrder->portsBefore, std::vector<std::string>{MutePort::Identity(3)});
  ASSERT_TRUE(atFirstBlock);
  EXPECT_EQ(atFirstBlock->port, BootLoaderPortIdentity());
  EXPECT_EQ(host.LastCode(), firmware::kCodeWritten);
  EXPECT_FALSE(RecordedFlash());
}

TEST_F(FirmwareWriter, TheSearchGoesOnAfterTheLastPortThatOpened) {
  // A port that appears with the boot order but answers nothing is tried once; ports
  // that appear below it afterwards are not tried again in this search, ports above are.
  std::unique_ptr<MutePort> first, below, above;
  const int orders = device_->Hid().BootReadyCount();
  std::thread appear([&] {
    if (!Eventually([&] { return device_->Hid().BootReadyCount() > orders; })) return;
    first = std::make_unique<MutePort>(6);
    if (!Eventually([&] { return first->port.Opens() > 0; })) return;
    below = std::make_unique<MutePort>(3);
    above = std::make_unique<MutePort>(8);
  });
  RecordingHost host;
  Write(host);
  appear.join();
  ASSERT_TRUE(first && below && above);
  EXPECT_TRUE(host.WatchdogFired());
  EXPECT_EQ(host.LastCode(), firmware::kCodeFailed);
  EXPECT_EQ(first->port.Opens(), 1);
  EXPECT_EQ(above->port.Opens(), 1);
  EXPECT_EQ(below->port.Opens(), 0);
}

// The window goes, or the program ends, in the middle of the transfer: the pedometer in its
// boot loader runs no firmware until it has the whole image, so the transfer goes on to
// its end, and the log says so.
TEST_F(FirmwareWriter, AWindowThatGoesLeavesTheTransferToItsEnd) {
  device_->ArmBootLoader();
  RecordingHost host;
  host.AbandonAtPercent(20);
  Write(host);
  EXPECT_TRUE(host.IsFinished());
  EXPECT_EQ(host.LastCode(), firmware::kCodeWritten);
  EXPECT_EQ(device_->BootLoader().Blocks(), AllSentBlocks());
  EXPECT_TRUE(Rx442WithBootLoader::SentPartEquals(device_->BootLoader().Image(), image_));
  const std::string log = env_.LogText();
  for (const char* line : {"收到结束请求，固件写入继续进行", "结束请求之后固件写入已结束：正常结束消息"})
    EXPECT_NE(log.find(plat::Utf8ToGbk(line)), std::string::npos) << line;
}

TEST(BootLoaderCommand, AppearsAfterTheBootOrderAndTakesAnImage) {
  Environment env;
  UseOwnDeviceTable(env.Home());
  plat::SetTimeScale(0.25);
  testing_support::CommandProcess command({RX442_BOOT_SIM, "--com", "11"});
  ASSERT_TRUE(command.Started());
  const std::string banner = command.ReadLine();
  ASSERT_EQ(banner.rfind("RX442 (new protocol) at ", 0), 0u) << banner;
  for (const plat::dev::SerialPortInfo& port : plat::dev::ListSerialPorts()) EXPECT_NE(port.comNumber, 11u);

  std::string interfacePath;
  for (const plat::dev::HidDeviceInfo& d : plat::dev::ListHidDevices())
    if (d.simulated && d.vendorId == 0x2F0E && d.productId == 0x0443) interfacePath = d.interfacePath;
  ASSERT_FALSE(interfacePath.empty());
  IComOperation* op = CFactoryOperation::CreateInstance(GIX_RX442);
  op->SetNewProtocol(true);
  const std::wstring wide = plat::Utf8ToWide(interfacePath);
  HidDevicePath path;
  path.hidKind = 2;
  path.devicePath = wide.c_str();
  EXPECT_TRUE(op->GixHidUsbBootReady(path));
  EXPECT_EQ(command.ReadLine(), "boot loader at COM11");

  // The first block at the protocol's line settings is taken.
  CSerialPortFW port;
  ASSERT_EQ(port.OpenPort(11), 0);
  std::string image = fake::FirmwareFiles::SampleImage(3);
  ASSERT_EQ(port.Write(image.data() + 384 * 64, 64), 64);
  unsigned char answer[3] = {};
  EXPECT_EQ(port.Read(answer, 3), 3);
  EXPECT_EQ(answer[0], 0xAA);
  EXPECT_EQ(answer[1], 0x55);
  EXPECT_EQ(answer[2], 0x00);
  port.ClosePort();
  CFactoryOperation::Release();
  command.Stop();
  EXPECT_EQ(command.ReadLine(), "1 blocks taken");
  plat::SetTimeScale(1.0);
}

}  // namespace
