// The rx442-hid-sim command in its own process: found through the device table as the
// client finds a HID device, and answering the library's orders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "GixRecords.h"
#include "HidDevicePath.h"
#include "FactoryOperation.h"
#include "GixType.h"
#include "IComOperation.h"
#include "platform/dev/hid/HidPaths.h"
#include "platform/win/SharedClock.h"
#include "tests/support/CommandProcess.h"

namespace {

struct CommandCase {
  const char* argument;
  std::uint16_t productId;
  int hidKind;
};

TEST(Rx442SimCommand, RegistersAndAnswersInEachProtocol) {
  char pattern[] = "/tmp/rx442-command-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  for (const char* var : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "HOME"}) ::setenv(var, folder.c_str(), 1);
  ::setenv("TRELM_DEVICE_TABLE", (folder + "/table").c_str(), 1);

  const CommandCase cases[] = {{"old", 0x0442, 1}, {"new", 0x0443, 2}};
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.argument);
    // This process follows the command's program clock, which it paces by its device: the
    // library's reply windows close on the device's silence, however late the machine runs
    // the command.
    const std::string clockFile = folder + "/clock-" + c.argument;
    ::setenv("TRELM_TIME_SCALE", "0.5", 1);
    ::setenv("TRELM_PUBLISH_CLOCK_FILE", clockFile.c_str(), 1);
    testing_support::CommandProcess command({RX442_HID_SIM, c.argument});
    ::unsetenv("TRELM_PUBLISH_CLOCK_FILE");
    ::unsetenv("TRELM_TIME_SCALE");
    ASSERT_TRUE(command.Started());
    // The banner comes once the device is registered.
    const std::string banner = command.ReadLine();
    EXPECT_EQ(banner.rfind("RX442 (", 0), 0u) << banner;
    ::setenv("TRELM_CLOCK_FILE", clockFile.c_str(), 1);
    const bool following = plat::FollowClockFromEnvironment();
    ::unsetenv("TRELM_CLOCK_FILE");
    ASSERT_TRUE(following);

    std::string interfacePath;
    for (const plat::dev::HidDeviceInfo& d : plat::dev::ListHidDevices())
      if (d.simulated && d.vendorId == 0x2F0E && d.productId == c.productId) interfacePath = d.interfacePath;
    ASSERT_FALSE(interfacePath.empty()) << "not in the device table";

    IComOperation* op = CFactoryOperation::CreateInstance(GIX_RX442);
    ASSERT_NE(op, nullptr);
    op->SetNewProtocol(c.hidKind == 2);
    HidDevicePath path;
    path.hidKind = c.hidKind;
    std::wstring wide(interfacePath.begin(), interfacePath.end());  // the path is ASCII
    path.devicePath = wide.c_str();
    MachineInfo info{};
    EXPECT_TRUE(op->GixHidUsbGetMachineInfo(path, &info));
    EXPECT_STREQ(info.model, "RX442");
    CFactoryOperation::Release();

    EXPECT_EQ(command.Stop(), 0);
    bool gone = true;
    for (const plat::dev::HidDeviceInfo& d : plat::dev::ListHidDevices())
      if (d.simulated && d.productId == c.productId) gone = false;
    EXPECT_TRUE(gone) << "the entry leaves with the process";
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
