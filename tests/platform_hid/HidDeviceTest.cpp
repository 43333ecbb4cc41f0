// HID devices through the platform: enumeration (table doubles beside hidraw), paths,
// and the Win32 file calls moving whole reports over a double's socket.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cwchar>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/dev/hid/HidFile.h"
#include "platform/dev/hid/HidPaths.h"
#include "platform/dev/hid/HidReports.h"
#include "platform/dev/hid/SetupApi.h"
#include "platform/dev/DeviceTable.h"
#include "platform/win/CodePage.h"
#include "platform/win/Error.h"
#include "platform/win/Files.h"
#include "platform/win/Sync.h"
#include "platform/win/Wait.h"
#include "testkit/sim/rx442_hid/Rx442HidDouble.h"
#include "tests/support/UnprivilegedChild.h"

namespace {

namespace fs = std::filesystem;
using plat::dev::HidDeviceInfo;
using sim::Rx442HidDouble;
using sim::Rx442Protocol;

// Has the value of Win32's FILE_FLAG_OVERLAPPED. Passed to OpenHidFile it allows reads that pend;
// 0 opens a handle for plain blocking use.
constexpr DWORD kOverlapped = 0x40000000;

// Each test gets its own runtime folder and device table.
class HidPlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/hid-platform-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    ::setenv("TRELM_DEVICE_TABLE", (folder_ + "/table").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::string Narrow(const std::wstring& path) { return plat::WideToGbk(path); }

  // Waits (real time, generous) for a report to be readable, then reads it.
  static bool ReadOne(HANDLE h, std::vector<unsigned char>& report) {
    // A full report is 65 bytes here: one leading report-number byte and 64 bytes of data.
    report.assign(65, 0);
    OVERLAPPED ov{};
    ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD done = 0;
    BOOL ok = ReadFile(h, report.data(), 65, &done, &ov);
    // Accepts both outcomes of ReadFile: a report already waiting completes the read at once,
    // while a pending read is waited for without a limit. Any other error is returned as a
    // failure.
    if (!ok && GetLastError() == ERROR_IO_PENDING) ok = GetOverlappedResult(h, &ov, &done, TRUE);
    // Callers look at GetLastError after a failed ReadOne, so the cleanup from here to the return
    // must leave the last error alone.
    CloseHandle(ov.hEvent);
    // Cuts the buffer to what arrived, so tests can check a report's real length; a failed read
    // gives an empty report.
    report.resize(ok ? done : 0);
    return ok;
  }

  // Takes the frame by value because it is reshaped into a full report: {0x10, 0x0B, 0, 0} gets
  // the report number 0 in front, making 5 bytes, and then 60 zeros to reach 65.
  static bool Send(HANDLE h, std::vector<unsigned char> frame) {
    frame.insert(frame.begin(), 0);
    frame.resize(65, 0);
    DWORD done = 0;
    // No OVERLAPPED is passed, even on handles opened with kOverlapped, so the tests rely on
    // writes finishing within the call. A partial write counts as a failure.
    return WriteFile(h, frame.data(), 65, &done, nullptr) && done == 65;
  }

  std::string folder_;
};

TEST(HidPaths, InterfacePathCarriesIdsAndNode) {
  // The ids are written as four lower-case hex digits with leading zeros (0x0443 becomes 0443),
  // which the fixed-width %4x reads below depend on.
  const std::string path = plat::dev::HidInterfacePath(0x2F0E, 0x0443, "/dev/hidraw3");
  EXPECT_EQ(path, "\\\\?\\hid#vid_2f0e&pid_0443#/dev/hidraw3");
  unsigned vid = 0, pid = 0;
  // The client reads the identifiers the way it reads a Windows interface path.
  ASSERT_EQ(std::sscanf(path.c_str(), "\\\\?\\hid#vid_%4x&pid_%4x", &vid, &pid), 2);
  EXPECT_EQ(vid, 0x2F0Eu);
  EXPECT_EQ(pid, 0x0443u);

  EXPECT_EQ(plat::dev::HidNodeFromPath(path), "/dev/hidraw3");
  // The prefix is matched whatever its case, and the node may be any path, such as a double's
  // socket.
  EXPECT_EQ(plat::dev::HidNodeFromPath("\\\\?\\HID#VID_2F0E&PID_0443#/run/x.sock"), "/run/x.sock");
  // A plain path is its own node, whereas an interface path with no node after a second # gives an
  // empty string.
  EXPECT_EQ(plat::dev::HidNodeFromPath("/dev/hidraw0"), "/dev/hidraw0");
  EXPECT_EQ(plat::dev::HidNodeFromPath("\\\\?\\hid#no-node"), "");
}

TEST(HidPaths, HidIdProperty) {
  std::uint16_t vid = 0, pid = 0;
  ASSERT_TRUE(plat::dev::ParseHidId("0003:00002F0E:00000443", vid, pid));
  EXPECT_EQ(vid, 0x2F0E);
  EXPECT_EQ(pid, 0x0443);
  EXPECT_FALSE(plat::dev::ParseHidId("0003:0002F0E", vid, pid));
  // The vendor field holds 0x12F0E, which does not fit in 16 bits. It must be refused, since
  // cutting it down would give the valid-looking 0x2F0E.
  EXPECT_FALSE(plat::dev::ParseHidId("0003:00012F0E:00000443", vid, pid));
  EXPECT_FALSE(plat::dev::ParseHidId(nullptr, vid, pid));
}

TEST(HidPaths, ReportIdsFoundInReportDescriptors) {
  // A vendor page with a 64-byte input and output report, as the pedometers declare it.
  const std::vector<unsigned char> plain = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0x85,
                                            0x00, 0x75, 0x08, 0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0x09, 0x01,
                                            0x91, 0x02, 0xC0};
  std::vector<unsigned char> numbered = plain;
  // Offset 7 is a boundary between items. Placed in the middle of an item, the same two bytes
  // would be read as its data and the case would prove nothing.
  numbered.insert(numbered.begin() + 7, {0x85, 0xA5});  // Report ID 0xA5 inside the collection
  const std::vector<unsigned char> longItem = {0xFE, 0x02, 0x84, 0x85, 0x01, 0xC0};
  // The two cut descriptors end before their last item is complete. The parser has to stop at the
  // given size and answer false without reading past it.
  const std::vector<unsigned char> cut = {0x06, 0x00};
  const std::vector<unsigned char> cutLong = {0xC0, 0xFE};
  const struct {
    const char* name;
    // A reference, so the table must not outlive the vectors declared above it.
    const std::vector<unsigned char>& bytes;
    bool numbered;
  } cases[] = {{"plain (0x85 only as data)", plain, false},
               {"Report ID item", numbered, true},
               {"0x84/0x85 inside a long item", longItem, false},
               {"cut short item", cut, false},
               {"cut long item", cutLong, false}};
  for (const auto& c : cases)
    EXPECT_EQ(plat::dev::DescriptorHasReportIds(c.bytes.data(), c.bytes.size()), c.numbered) << c.name;
}

TEST_F(HidPlatform, EnumerationListsDoublesOnlyWhilePresent) {
  Rx442HidDouble oldDevice(Rx442Protocol::Old), newDevice(Rx442Protocol::New);
  ASSERT_TRUE(oldDevice.Start());
  ASSERT_TRUE(newDevice.Start());
  // Real hidraw devices on the machine are listed as well, so the counts below are taken over
  // simulated ones only.
  auto simulated = [] {
    std::vector<HidDeviceInfo> out;
    for (const HidDeviceInfo& d : plat::dev::ListHidDevices())
      if (d.simulated) out.push_back(d);
    return out;
  };
  std::vector<HidDeviceInfo> found = simulated();
  ASSERT_EQ(found.size(), 2u);
  // Doubles are expected in the order they were started, old before new.
  EXPECT_EQ(found[0].productId, Rx442HidDouble::kProductOld);
  EXPECT_EQ(found[1].productId, Rx442HidDouble::kProductNew);
  EXPECT_EQ(found[1].vendorId, Rx442HidDouble::kVendorId);
  EXPECT_EQ(plat::Utf8ToWide(found[1].interfacePath), newDevice.InterfacePath());
  EXPECT_TRUE(plat::dev::IsHidDevicePath(found[0].interfacePath.c_str()));
  // A bare socket path is recognised too, not just the interface path built around it.
  EXPECT_TRUE(plat::dev::IsHidDevicePath(oldDevice.SocketPath().c_str()));

  oldDevice.Stop();
  found = simulated();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].productId, Rx442HidDouble::kProductNew);
}

TEST_F(HidPlatform, ReportsFlowBothWaysAndEveryReaderGetsThem) {
  Rx442HidDouble device(Rx442Protocol::New);
  ASSERT_TRUE(device.Start());
  const std::string path = Narrow(device.InterfacePath());
  // Both handles are opened before the request is sent, because the test expects the single reply
  // to reach each of them.
  HANDLE reader = plat::dev::OpenHidFile(path.c_str(), kOverlapped);
  HANDLE writer = plat::dev::OpenHidFile(path.c_str(), 0);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);

  // Nothing waiting: the overlapped read pends and a look without waiting says so.
  unsigned char buffer[65];
  // The pending read keeps using buffer and ov after ReadFile returns, so both must stay in place
  // until the result is collected.
  OVERLAPPED ov{};
  ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD done = 0;
  EXPECT_FALSE(ReadFile(reader, buffer, 65, &done, &ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  // With the wait flag FALSE, an unfinished read is reported as ERROR_IO_INCOMPLETE, which differs
  // from the ERROR_IO_PENDING that ReadFile gave when it started.
  EXPECT_FALSE(GetOverlappedResult(reader, &ov, &done, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));

  ASSERT_TRUE(Send(writer, {0x10, 0x0B, 0x00, 0x00}));
  // The pending read takes the reply once asked to wait for it.
  ASSERT_TRUE(GetOverlappedResult(reader, &ov, &done, TRUE));
  EXPECT_EQ(done, 65u);
  // Byte 0 is the report number, so the reply proper starts at index 1 with the two leading bytes
  // of the request. Only the first 6 of the 65 bytes are compared.
  EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 6), (std::vector<unsigned char>{0, 0x10, 0x0B, 1, 1, 1}));
  // The event is manual-reset, so it is still signalled after the wait above; a time-out of 0
  // merely looks at it.
  EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_OBJECT_0);
  CloseHandle(ov.hEvent);

  // The write handle is a reader too and holds its own copy.
  std::vector<unsigned char> copy;
  ASSERT_TRUE(ReadOne(writer, copy));
  EXPECT_EQ(copy.size(), 65u);
  EXPECT_EQ(copy[2], 0x0B);

  const auto requests = device.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The double records the request without the report number and zero padding that Send added: 65
  // bytes went out and the original four are seen.
  EXPECT_EQ(requests[0], (std::vector<unsigned char>{0x10, 0x0B, 0x00, 0x00}));
  CloseHandle(reader);
  CloseHandle(writer);
}

TEST_F(HidPlatform, CancelledReadEndsAWaitForASilentDevice) {
  Rx442HidDouble device(Rx442Protocol::Old);
  ASSERT_TRUE(device.Start());
  HANDLE h = CreateFileA(device.SocketPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << "CreateFileA hands socket paths to the HID opener";
  unsigned char buffer[65];
  // No event is set here, so GetOverlappedResult has to be able to wait without one.
  OVERLAPPED ov{};
  DWORD done = 0;
  ASSERT_FALSE(ReadFile(h, buffer, 65, &done, &ov));
  // The cancel comes from another thread than the one that issued the read. Win32's CancelIo
  // covers only the calling thread's requests, but this test needs it to end the other thread's
  // read as well. The 50 ms give the main thread time to enter its wait.
  std::thread canceller([h] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    CancelIo(h);
  });
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &done, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  // Joined before CloseHandle, so the other thread cannot use a handle that is already closed.
  canceller.join();
  EXPECT_TRUE(CancelIo(h)) << "nothing pending is no error";
  CloseHandle(h);
  EXPECT_FALSE(CancelIo(h));
}

TEST_F(HidPlatform, ShortReportArrivesShort) {
  Rx442HidDouble device(Rx442Protocol::New);
  ASSERT_TRUE(device.Start());
  const std::string path = device.SocketPath();
  HANDLE h = plat::dev::OpenHidFile(path.c_str(), kOverlapped);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Set before the request, since it shapes the reply to it.
  device.InjectFault(sim::Rx442Fault::ShortReport);
  ASSERT_TRUE(Send(h, {0x10, 0x0B, 0x00, 0x00}));
  std::vector<unsigned char> report;
  ASSERT_TRUE(ReadOne(h, report));
  // The read asked for 65 bytes and ends with 20: one read returns one report and does not wait to
  // fill the buffer.
  EXPECT_EQ(report.size(), 20u) << "report boundaries survive the socket";
  CloseHandle(h);
}

TEST_F(HidPlatform, UnpluggedDeviceFailsReadsAndOpens) {
  Rx442HidDouble device(Rx442Protocol::Old);
  ASSERT_TRUE(device.Start());
  const std::string path = Narrow(device.InterfacePath());
  HANDLE h = plat::dev::OpenHidFile(path.c_str(), kOverlapped);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  device.InjectFault(sim::Rx442Fault::Gone);
  // This write still succeeds although the fault is already set; the loss first shows in the read
  // that follows.
  ASSERT_TRUE(Send(h, {0x10, 0x22, 0x01, 0x00, 0x00}));
  std::vector<unsigned char> report;
  EXPECT_FALSE(ReadOne(h, report));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  DWORD done = 0;
  unsigned char frame[65] = {0, 0x10, 0x22, 0x01, 0x00, 0x00};
  // Once the device is lost, writes on the old handle fail too, not only reads.
  EXPECT_FALSE(WriteFile(h, frame, 65, &done, nullptr));
  CloseHandle(h);

  // A new open reports "not found", while the handle that was already open reported "not
  // connected".
  EXPECT_EQ(plat::dev::OpenHidFile(path.c_str(), kOverlapped), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(HidPlatform, MissingDevices) {
  const char* paths[] = {"\\\\?\\hid#vid_2f0e&pid_0442#/nonexistent/hid.sock", "/dev/hidraw-none"};
  for (const char* p : paths) {
    // Clears the error left by the previous path, which is the same code and would satisfy the
    // check even if this open set nothing.
    SetLastError(0);
    EXPECT_EQ(plat::dev::OpenHidFile(p, kOverlapped), INVALID_HANDLE_VALUE) << p;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
  EXPECT_EQ(plat::dev::OpenHidFile(nullptr, 0), INVALID_HANDLE_VALUE);
  // An existing path is not enough to count as a HID device, and COM names are left to the serial
  // side.
  EXPECT_FALSE(plat::dev::IsHidDevicePath("/tmp"));
  EXPECT_FALSE(plat::dev::IsHidDevicePath("\\\\.\\COM3"));
}

// A device node the user may not open: refused as access denied, and the diagnostic
// names the udev rule that grants access. The child drops to an unprivileged user.
TEST_F(HidPlatform, RefusalForLackOfRightsSaysWhatGrantsAccess) {
  // Root passes permission checks, so the refusal can only be seen from a child that has given up
  // its rights, and only root can start such a child.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become a user without rights";
  // mkdtemp makes the folder 0700. Without this the child would be stopped at the folder, and the
  // locked node itself would never be tested.
  ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
  const std::string node = folder_ + "/hidraw-locked";
  ::close(::open(node.c_str(), O_CREAT | O_WRONLY, 0600));
  const std::string path = "\\\\?\\hid#vid_2f0e&pid_0442#" + node;
  // The verdict is returned and read from the exit code, because an EXPECT failing in a child
  // process would not reach this test's result.
  const testing_support::ChildOutcome child = testing_support::RunAsNobody([&] {
    return plat::dev::OpenHidFile(path.c_str(), 0) == INVALID_HANDLE_VALUE &&
           GetLastError() == static_cast<DWORD>(ERROR_ACCESS_DENIED);
  });
  EXPECT_EQ(child.exitCode, 0);
  EXPECT_NE(child.said.find("permission denied"), std::string::npos) << child.said;
  EXPECT_NE(child.said.find("60-trelm-hid.rules"), std::string::npos) << child.said;
}

// The client's scan: interface by interface, the detail's size asked first.
std::vector<std::wstring> ScanHidInterfaces() {
  GUID hid{};
  HidD_GetHidGuid(&hid);
  std::vector<std::wstring> paths;
  // Each round builds a new device set and asks it for one index only, so the scan assumes that
  // the order of devices stays the same between rounds. It ends at the first index past the last
  // device.
  for (DWORD index = 0;; ++index) {
    HDEVINFO set = SetupDiGetClassDevsW(&hid, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &hid, index, &data)) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
      SetupDiDestroyDeviceInfoList(set);
      return paths;
    }
    DWORD needed = 0;
    // The call with no buffer is meant to fail; its use is to fill in the number of bytes needed
    // for the second call.
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &needed, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<unsigned char> buffer(needed);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    // cbSize gives the fixed part of the structure, not the size of the buffer: a 4-byte DWORD and
    // one 2-byte character make 6, without padding.
    detail->cbSize = 6;
    EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, nullptr));
    paths.push_back(detail->DevicePath);
    SetupDiDestroyDeviceInfoList(set);
  }
}

TEST_F(HidPlatform, DeviceInstallationCallsListHidDevicesAndPorts) {
  Rx442HidDouble device(Rx442Protocol::New);
  ASSERT_TRUE(device.Start());
  const std::vector<std::wstring> paths = ScanHidInterfaces();
  ASSERT_FALSE(paths.empty());
  // Real devices may come earlier in the list, so the double is looked for at the end.
  EXPECT_EQ(paths.back(), device.InterfacePath());
  unsigned vid = 0, pid = 0;
  ASSERT_EQ(std::swscanf(paths.back().c_str(), L"\\\\?\\hid#vid_%4x&pid_%4x", &vid, &pid), 2);
  EXPECT_EQ(pid, Rx442HidDouble::kProductNew);

  // A simulated COM port shows its friendly name through the Ports class.
  plat::dev::TableEntry port;
  port.kind = plat::dev::TableKind::Serial;
  port.path = "/dev/null";
  port.friendlyName = "Simulated ZE400 Port";
  port.comNumber = 41;
  // The entry is in the device table while this object lives, so it must exist before the device
  // set is built and outlast the enumeration.
  plat::dev::DeviceRegistration registration(port);
  HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  std::vector<std::wstring> names;
  SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  // The call returns FALSE at the first index past the end, which ends the loop.
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &info); ++i) {
    BYTE name[256];
    DWORD type = 0;
    if (SetupDiGetDeviceRegistryPropertyW(set, &info, SPDRP_FRIENDLYNAME, &type, name, sizeof name, nullptr))
      names.push_back(reinterpret_cast<const wchar_t*>(name));
  }
  SetupDiDestroyDeviceInfoList(set);
  ASSERT_FALSE(names.empty());
  // The port number is added to the registered name, so 41 gives the ending "(COM41)".
  EXPECT_EQ(names.back(), L"Simulated ZE400 Port (COM41)");

  HDEVINFO none = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  info.Reserved = 0;
  DWORD needed = 0;
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(none, &info, SPDRP_FRIENDLYNAME, nullptr, nullptr, 0, &needed));
  SetupDiDestroyDeviceInfoList(none);
  // The set was released on the line before, and releasing it a second time must be refused.
  EXPECT_FALSE(SetupDiDestroyDeviceInfoList(none));
}

}  // namespace
