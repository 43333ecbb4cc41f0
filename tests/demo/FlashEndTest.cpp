// A firmware flash that the client's end meets in its middle, the client a program of
// its own, asked to end each way a session or a user asks it: SIGTERM, SIGINT, SIGHUP, its
// display killed, a second signal that forces the end, a second start. The boot loader
// holds its answer to a block in the middle for longer than the end's bound; the client
// waits for the flash, which goes on once the answer comes and ends whole, then ends with
// its log saying so (a second start leaves the flashing copy to its work and ends itself).
// A client killed with SIGKILL in the middle leaves the pedometer in its boot loader, and
// its next start finishes the flash from its record; killed after the boot order, before
// its boot loader came up, the client's next start finishes it when the boot loader's
// port comes.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "ClientMessages.h"
#include "ClientProcess.h"
#include "PrivateDisplay.h"
#include "SimulatedWorld.h"
#include "TestTimeScale.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"
#include "platform/win/SharedClock.h"
#include "platform/win/Termination.h"
#include "testkit/fake_service/FirmwareFiles.h"
#include "testkit/sim/boot_loader/FlashablePedometer.h"
#include "testkit/sim/common/DeviceActivity.h"

namespace {

enum class End { kSigterm, kSigint, kSighup, kDisplayKilled, kSecondSignal, kSecondStart, kKilled, kKilledBeforeItsPort };

struct Case {
  const char* name;
  End end;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"Sigterm", End::kSigterm},
    {"Sigint", End::kSigint},
    {"Sighup", End::kSighup},
    {"DisplayKilled", End::kDisplayKilled},
    {"SecondSignal", End::kSecondSignal},
    {"SecondStart", End::kSecondStart},
    {"KilledThenStarted", End::kKilled},
    {"KilledBeforeItsPortThenStarted", End::kKilledBeforeItsPort},
};

// Where the user clicks (window-relative): the success notice's OK, and the offer's
// update button, which stand at the same place of dialogs of the same size.
constexpr int kButtonX = 197, kButtonY = 159;
constexpr wchar_t kOfferTitle[] = L"软件更新";
// The block whose answer the boot loader holds: about half the image has gone.
constexpr int kHeldBlock = 1200;

constexpr std::chrono::seconds kLong{180};
// Past the end's bound: its grace, then the last steps of a forced end, and a margin.
constexpr auto kPastTheEndsBound = plat::kEndGrace + plat::kLastStepsBound + std::chrono::milliseconds(1500);

// Waits (real time, generously: a sanitized build on a loaded machine) for a condition.
template <typename F>
bool Within(std::chrono::milliseconds limit, F&& condition) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition())
    if (std::chrono::steady_clock::now() >= deadline) return false;
    else std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return true;
}

class FlashEnd : public ::testing::TestWithParam<Case> {
 protected:
  // A failure says what the client's log says, and what the flash's record holds (its
  // fields, the image's bytes left out).
  void TearDown() override {
    if (!HasFailure()) return;
    std::cout << "the client's log:\n" << plat::GbkToUtf8(world_.ClientLog()) << "\n";
    std::ifstream file(RecordPath(), std::ios::binary);
    if (!file) {
      std::cout << "no flash record\n";
      return;
    }
    const std::string record((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::cout << "the flash record (" << record.size() << " bytes):\n";
    for (char c : record.substr(0, record.find("image")))
      if (c == '\n' || (c >= 0x20 && c < 0x7f)) std::cout << c;
      else std::cout << "\\x" << "0123456789abcdef"[(c >> 4) & 0xF] << "0123456789abcdef"[c & 0xF];
    std::cout << "\n";
  }
  bool LogHas(const char* utf8) const { return world_.ClientLog().find(plat::Utf8ToGbk(utf8)) != std::string::npos; }
  // The flash's record, in the client's data folder.
  std::string RecordPath() const { return world_.Home() + "/TrelmFirmware/flash.rec"; }
  bool RecordLeft() const { return std::filesystem::exists(RecordPath()); }

  demo::SimulatedWorld world_;
};

TEST_P(FlashEnd, TheFlashEndsWhole) {
  const Case& c = GetParam();
  std::string error;
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(world_.MakeHome(error)) << error;
  auto display = std::make_unique<demo::PrivateDisplay>();
  ASSERT_TRUE(display->Start(error)) << error;
  ASSERT_TRUE(world_.Start(out, error)) << error;
  // The client's clock follows the simulators': it stands while the boot loader holds
  // its answer, so no reply window of the flash closes meanwhile.
  const double scale = kTestTimeScale;
  plat::SetTimeScale(scale);
  const std::string clockFile = world_.Home() + "/program-clock";
  plat::ClockPublisher published(clockFile);
  ASSERT_TRUE(published.Ok()) << published.Error();
  sim::PacedClock paced(std::max<std::int64_t>(2, static_cast<std::int64_t>(std::ceil(1.0 / scale))));
  // The pedometer leaves HID for its boot loader at the boot order, and comes back with a
  // whole image.
  // Before its port: the boot loader comes up only once the test lets it.
  const bool beforeItsPort = c.end == End::kKilledBeforeItsPort;
  std::atomic<bool> loaderUp{!beforeItsPort};
  sim::FlashablePedometer pedometer;
  pedometer.ArmBootLoader({}, [&] { return loaderUp.load(); });
  sim::BootLoaderSim& loader = pedometer.BootLoader();
  if (!beforeItsPort) loader.Held().Arm(kHeldBlock);

  ::setenv("DISPLAY", display->Name().c_str(), 1);
  demo::ClientProcess client;
  ASSERT_TRUE(client.Start(TRELM_CLIENT, false, scale, clockFile, true, error)) << error;
  ASSERT_TRUE(Within(kLong, [&] { return display->Shows(kMainWindowTitle) || !client.Running(); }) && client.Running())
      << "no main window: " << client.Status();
  ASSERT_TRUE(pedometer.Start());
  // Its road uploads; the user answers the success notice and takes the offer that follows.
  ASSERT_TRUE(display->WaitUntilSettled(kNoticeTitle, L"", 180000, [&] { return !client.Running(); }))
      << client.Status();
  ASSERT_TRUE(display->Click(kNoticeTitle, kButtonX, kButtonY));
  ASSERT_TRUE(display->WaitUntilSettled(kOfferTitle, kNoticeTitle, 180000, [&] { return !client.Running(); }))
      << "no offer: " << client.Status();
  ASSERT_TRUE(display->Click(kOfferTitle, kButtonX, kButtonY));
  if (beforeItsPort) {
    // It leaves HID at once and takes a while to restart into its boot loader.
    ASSERT_TRUE(Within(kLong, [&] { return pedometer.Hid().BootReadyCount() == 1; })) << "no boot order";
    pedometer.Hid().Unplug();
  } else {
    ASSERT_TRUE(loader.Held().WaitHeld(180000)) << "the flash did not reach its middle: " << client.Status();
  }
  ASSERT_TRUE(RecordLeft()) << "no record of the flash under way";

  std::unique_ptr<demo::ClientProcess> second;
  switch (c.end) {
    case End::kSigterm: ::kill(client.Pid(), SIGTERM); break;
    case End::kSigint: ::kill(client.Pid(), SIGINT); break;
    case End::kSighup: ::kill(client.Pid(), SIGHUP); break;
    case End::kDisplayKilled: display.reset(); break;
    case End::kSecondSignal:
      ::kill(client.Pid(), SIGTERM);
      ASSERT_TRUE(Within(kLong, [&] { return LogHas("会话结束"); }));
      ::kill(client.Pid(), SIGTERM);
      break;
    case End::kSecondStart:
      second = std::make_unique<demo::ClientProcess>();
      ASSERT_TRUE(second->Start(TRELM_CLIENT, false, scale, clockFile, true, error)) << error;
      break;
    case End::kKilled:
    case End::kKilledBeforeItsPort: ::kill(client.Pid(), SIGKILL); break;
  }

  if (c.end == End::kKilled || beforeItsPort) {
    ASSERT_TRUE(Within(kLong, [&] { return !client.Running(); }));
    loader.Held().Release();
    EXPECT_EQ(loader.WholeImages(), 0);
    ASSERT_TRUE(RecordLeft()) << "the record of the flash cut short is gone";
    // The next start finds the pedometer waiting in its boot loader, or its port when it
    // comes, and finishes the flash.
    demo::ClientProcess next;
    ASSERT_TRUE(next.Start(TRELM_CLIENT, false, scale, clockFile, true, error)) << error;
    if (beforeItsPort) {
      ASSERT_TRUE(Within(kLong, [&] { return display->Shows(kMainWindowTitle) || !next.Running(); }) && next.Running())
          << "no main window: " << next.Status();
      loaderUp = true;
    }
    ASSERT_TRUE(Within(kLong, [&] { return loader.WholeImages() == 1 || !next.Running(); })) << next.Status();
    EXPECT_TRUE(Within(kLong, [&] { return LogHas("未完成的固件更新已写入完成"); }));
    EXPECT_TRUE(next.Running()) << next.Status();
    next.End();
  } else {
    std::this_thread::sleep_for(kPastTheEndsBound);
    EXPECT_TRUE(client.Running()) << "the client ended in the middle of the flash: " << client.Status();
    EXPECT_EQ(loader.Opens(), 1) << "the flash was cut and begun again";
    loader.Held().Release();
    if (second) {
      // The second start leaves the copy that runs to its work, and ends.
      EXPECT_TRUE(Within(kLong, [&] { return !second->Running(); }));
      EXPECT_EQ(second->Status(), "exit code 0");
      EXPECT_TRUE(Within(kLong, [&] { return loader.WholeImages() == 1 || !client.Running(); }));
      EXPECT_TRUE(client.Running()) << "the second start ended the copy that was flashing: " << client.Status();
      ::kill(client.Pid(), SIGTERM);
    }
    EXPECT_TRUE(Within(kLong, [&] { return !client.Running(); })) << "the client did not end after the flash";
    client.End();
    EXPECT_EQ(client.Status(), "exit code 0");
    if (!second) {
      EXPECT_TRUE(LogHas("收到结束请求，固件写入继续进行"));
      EXPECT_TRUE(LogHas("结束请求之后固件写入已结束：正常结束消息"));
    }
  }
  EXPECT_EQ(loader.WholeImages(), 1);
  EXPECT_TRUE(sim::FlashablePedometer::SentPartEquals(loader.Image(), fake::FirmwareFiles::SampleImage()))
      << "the image written is not the one offered";
  EXPECT_FALSE(RecordLeft()) << "the record of a whole flash is left";
  std::fclose(out);
}

INSTANTIATE_TEST_SUITE_P(Ends, FlashEnd, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
