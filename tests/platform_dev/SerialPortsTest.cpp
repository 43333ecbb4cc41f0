/*
 * Checks the serial-port layer from names to open handles. Pure lookups come first: port numbers
 * parsed from device names and driver-style friendly names chosen for USB adapters. Tests that
 * hand out numbers or list ports call DevTestFolder() before anything else. The port test starts a
 * PtyDevice as COM17 and follows it through listing, path lookup and CreateFileA. The last test
 * needs no port and only parses DCB strings.
 */
#include <gtest/gtest.h>

#include "DevTestFolders.h"
#include "PtyDevice.h"
#include "platform/dev/Comm.h"
#include "platform/dev/SerialPorts.h"
#include "platform/win/Error.h"

namespace {

using namespace plat::dev;

// Zero means "not a port", so it covers a missing number, COM0 itself, trailing characters as in
// COM7x, other prefixes, and null.
TEST(SerialPorts, ComNumberFromName) {
  struct {
    const char* name;
    unsigned number;
  } cases[] = {{"COM7", 7},   {"\\\\.\\COM12", 12}, {"com3", 3}, {"COM", 0},   {"COM0", 0},
               {"COM7x", 0},  {"LPT1", 0},          {"", 0},     {nullptr, 0}, {"\\\\.\\COM1024", 1024}};
  for (auto& c : cases) EXPECT_EQ(ComNumberFromName(c.name), c.number) << (c.name ? c.name : "null");
}

TEST(SerialPorts, FriendlyNamesLikeTheWindowsDrivers) {
  struct {
    UsbSerialTty tty;
    const char* name;
  } cases[] = {
      {{"", "", "cp210x", 0x10C4, 0xEA60, "CP2102 USB to UART Bridge Controller"}, "Silicon Labs CP210x USB to UART Bridge"},
      {{"", "", "pl2303", 0x067B, 0x2303, "USB-Serial Controller"}, "Prolific USB-to-Serial Comm Port"},
      {{"", "", "ftdi_sio", 0x0403, 0x6001, "FT232R USB UART"}, "USB Serial Port"},
      {{"", "", "ch341", 0x1A86, 0x7523, ""}, "USB-SERIAL CH340"},
      // A cable with ids of its own came with its own driver and name.
      {{"", "", "cp210x", 0x2B3C, 0x0001, "USB ZE400 Cable"}, "USB ZE400 Cable"},
      {{"", "", "cdc_acm", 0x1234, 0x0001, ""}, "USB Serial Device"},
      {{"", "", "unknown", 0x1234, 0x0001, ""}, "USB Serial Device"},
  };
  for (auto& c : cases) EXPECT_EQ(SerialFriendlyName(c.tty), c.name) << c.tty.driver;
}

TEST(SerialPorts, StableNumbersAreKept) {
  DevTestFolder();
  // These expectations need a clean start: the first unknown key gets 3 and the next gets 4.
  const unsigned a = StableComNumber("usb:a", {});
  const unsigned b = StableComNumber("usb:b", {});
  EXPECT_EQ(a, 3u);
  EXPECT_EQ(b, 4u);
  EXPECT_EQ(StableComNumber("usb:a", {}), a) << "the same cable, the same number";
  // 3 and 4 belong to the earlier keys and 5 is passed in as taken, so the first free number is 6.
  EXPECT_EQ(StableComNumber("usb:c", {5}), 6u) << "taken numbers are skipped";
}

TEST(SerialPorts, SimulatedPortsAreListed) {
  DevTestFolder();
  sim::PtyDevice device;
  ASSERT_TRUE(device.Start(17, "USB ZE400 Cable", [](const unsigned char*, std::size_t) {}));
  bool found = false;
  for (const SerialPortInfo& port : ListSerialPorts()) {
    // The machine's own ports may be in the list too, so only the simulated one is judged.
    if (port.comNumber != 17) continue;
    found = true;
    EXPECT_EQ(port.friendlyName, "USB ZE400 Cable (COM17)");
    EXPECT_EQ(port.devicePath, device.SlavePath());
    EXPECT_TRUE(port.simulated);
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(ComPortPath(17), device.SlavePath());
  EXPECT_EQ(ComPortPath(18), "");

  HANDLE h = CreateFileA("\\\\.\\COM17", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  COMSTAT status{};
  // Starts non-zero so that the zero below proves the call wrote it.
  DWORD errors = 1;
  EXPECT_TRUE(ClearCommError(h, &errors, &status));
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(status.cbInQue, 0u);
  // The first handle was opened with share mode 0 and is still open, so a second open must fail as
  // busy. This has to run before CloseHandle.
  EXPECT_EQ(CreateFileA("\\\\.\\COM17", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(h);
  EXPECT_EQ(CreateFileA("\\\\.\\COM18", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(SerialPorts, BuildCommDcbForms) {
  DCB dcb{};
  ASSERT_TRUE(BuildCommDCBA("baud=57600 parity=N data=8 stop=1", &dcb));
  EXPECT_EQ(dcb.BaudRate, 57600u);
  EXPECT_EQ(dcb.Parity, NOPARITY);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
  // Each field differs from the first parse (57600, none, 8, one), so a value left over in the
  // reused dcb cannot pass.
  ASSERT_TRUE(BuildCommDCBA("9600,e,7,2", &dcb));
  EXPECT_EQ(dcb.BaudRate, 9600u);
  EXPECT_EQ(dcb.Parity, EVENPARITY);
  EXPECT_EQ(dcb.ByteSize, 7);
  EXPECT_EQ(dcb.StopBits, TWOSTOPBITS);
  EXPECT_FALSE(BuildCommDCBA("baud=9600 parity=X", &dcb));
  EXPECT_FALSE(BuildCommDCBA("", &dcb));
  EXPECT_FALSE(BuildCommDCBA(nullptr, &dcb));
}

}  // namespace
