// The device monitor: the changes between two device lists, the simulated devices'
// arrivals and removals (one each per node, a dead simulator's too), and their delivery
// to a registered window as WM_DEVICECHANGE with the broadcast records.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "DevTestFolders.h"
#include "platform/dev/DeviceMonitor.h"
#include "platform/dev/DeviceTable.h"
#include "platform/dev/hid/HidPaths.h"
#include "platform/ui/Dbt.h"

// The simulator is spawned with this environment, so it inherits the folders that DevTestFolder()
// set with setenv and shares this process's device table.
extern char** environ;

namespace {

using namespace plat::dev;

DeviceChange Port(const char* node, unsigned com) {
  DeviceChange d;
  d.node = node;
  d.comNumber = com;
  return d;
}

DeviceChange Hid(const char* node, std::uint16_t product) {
  DeviceChange d;
  d.hid = true;
  d.node = node;
  d.vendorId = 0x2F0E;
  d.productId = product;
  d.interfacePath = HidInterfacePath(0x2F0E, product, node);
  return d;
}

// Gives "+port /dev/pts/4 COM8" or "-hid /run/a". Vendor, product and interface path are left out,
// so expectations built on this text do not check them.
std::string Describe(const DeviceChange& d) {
  return std::string(d.arrival ? "+" : "-") + (d.hid ? "hid " : "port ") + d.node +
         (d.hid ? "" : " COM" + std::to_string(d.comNumber));
}

std::vector<std::string> Describe(const std::vector<DeviceChange>& changes) {
  std::vector<std::string> out;
  for (const DeviceChange& d : changes) out.push_back(Describe(d));
  return out;
}

TEST(DeviceMonitor, ChangesBetweenTwoLists) {
  PresentDevices before, after;
  before.ports = {Port("/dev/pts/3", 7), Port("/dev/pts/5", 9)};
  before.hids = {Hid("/run/a", 0x0442)};
  after.ports = {Port("/dev/pts/5", 9), Port("/dev/pts/4", 8), Port("/dev/pts/3", 10)};
  after.hids = {Hid("/run/a", 0x0442), Hid("/run/b", 0x0501)};
  // A port counts as the same only with both node and COM number: /dev/pts/3 going from COM7 to
  // COM10 is a removal and an arrival. /dev/pts/5 merely changes its place in the list and yields
  // nothing. The removal comes first, then arrivals in the order of the new list, ports ahead of
  // HID devices.
  const std::vector<std::string> expected{"-port /dev/pts/3 COM7", "+port /dev/pts/4 COM8", "+port /dev/pts/3 COM10",
                                          "+hid /run/b"};
  EXPECT_EQ(Describe(DeviceChanges(before, after)), expected);
  EXPECT_TRUE(DeviceChanges(after, after).empty());
  // Against an empty list everything in `after` is a change: three ports and two HID devices.
  EXPECT_EQ(Describe(DeviceChanges(after, PresentDevices{})).size(), 5u);
}

// What a listener heard, waited for in real time.
class Heard {
 public:
  void Add(const std::string& what) {
    std::lock_guard lock(lock_);
    heard_.push_back(what);
    changed_.notify_all();
  }
  // Waits until `n` changes came (false after 20 s), then returns them all.
  bool WaitFor(size_t n) {
    // `n` is the total since this object was made, not the number still to come, so tests count up
    // 1, 2, 3. The predicate is checked before sleeping, so a change that came ahead of the call
    // is not missed.
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return heard_.size() >= n; });
  }
  std::vector<std::string> All() {
    // Returns a copy made under the lock, so a test can compare it while the listener's thread
    // goes on adding.
    std::lock_guard lock(lock_);
    return heard_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> heard_;
};

TableEntry SerialEntry(const std::string& path, unsigned com) {
  TableEntry e;
  e.path = path;
  e.friendlyName = "Silicon Labs CP210x USB to UART Bridge";
  e.comNumber = com;
  return e;
}

TableEntry HidEntry(const std::string& path, std::uint16_t product) {
  TableEntry e;
  e.kind = TableKind::Hid;
  e.path = path;
  e.vendorId = 0x2F0E;
  e.productId = product;
  return e;
}

TEST(DeviceMonitor, SimulatedDevicesArriveAndGoOnceEach) {
  DevTestFolder();
  Heard heard;
  const int id = WatchDeviceChanges([&](const DeviceChange& d) { heard.Add(Describe(d)); });
  ASSERT_NE(id, 0);
  DeviceRegistration port(SerialEntry("/tmp/monitor-port", 21));
  // Waiting after each step keeps the changes apart. The monitor works from differences between
  // lists, so a device that came and went between two looks might leave no trace.
  ASSERT_TRUE(heard.WaitFor(1));
  DeviceRegistration hid(HidEntry("/tmp/monitor-hid", 0x0442));
  ASSERT_TRUE(heard.WaitFor(2));
  hid.Unregister();
  ASSERT_TRUE(heard.WaitFor(3));
  port.Unregister();
  ASSERT_TRUE(heard.WaitFor(4));
  // Nothing more comes before a later device: changes are heard in the order they happen.
  DeviceRegistration marker(SerialEntry("/tmp/monitor-marker", 23));
  ASSERT_TRUE(heard.WaitFor(5));
  const std::vector<std::string> expected{"+port /tmp/monitor-port COM21", "+hid /tmp/monitor-hid",
                                          "-hid /tmp/monitor-hid", "-port /tmp/monitor-port COM21",
                                          "+port /tmp/monitor-marker COM23"};
  // Comparing the whole list also catches duplicates: a change delivered twice would shift the
  // entries after it.
  EXPECT_EQ(heard.All(), expected);
  marker.Unregister();
  ASSERT_TRUE(heard.WaitFor(6));
  StopWatchingDeviceChanges(id);
  // Stopped: later changes reach nobody, and a new listener starts a new monitor.
  DeviceRegistration late(SerialEntry("/tmp/monitor-late", 22));
  Heard again;
  // `late` is already in the table when this watch begins, so it belongs to the starting list and
  // brings no arrival. Its removal on the next line is heard only if that list was taken before
  // this call returned.
  const int second = WatchDeviceChanges([&](const DeviceChange& d) { again.Add(Describe(d)); });
  late.Unregister();
  ASSERT_TRUE(again.WaitFor(1));
  EXPECT_EQ(again.All(), std::vector<std::string>{"-port /tmp/monitor-late COM22"});
  // Still the six changes up to the marker's removal: neither the arrival nor the removal of
  // `late` reached the stopped listener.
  EXPECT_EQ(heard.All().size(), 6u);
  StopWatchingDeviceChanges(second);
}

TEST(DeviceMonitor, ASimulatorThatDiesIsRemoved) {
  DevTestFolder();
  Heard heard;
  const int id = WatchDeviceChanges([&](const DeviceChange& d) { heard.Add(Describe(d)); });
  const std::string program = PEDOMETER_SIM;
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--model"), const_cast<char*>("RX488"),
                  const_cast<char*>("--com"), const_cast<char*>("24"), nullptr};
  pid_t pid = 0;
  // posix_spawn returns the error number itself, with 0 for success.
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  ASSERT_TRUE(heard.WaitFor(1));
  // The simulator picks its own node, so only the start of the text can be checked; rfind with
  // position 0 matches nowhere else.
  EXPECT_EQ(heard.All()[0].rfind("+port ", 0), 0u);
  ::kill(pid, SIGKILL);
  // A killed child stays a zombie, its pid still in existence, until waitpid reaps it. Without
  // that, a check by pid could still take the owner for alive.
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Its entry stays behind; the monitor's beat notices that its owner is gone.
  ASSERT_TRUE(heard.WaitFor(2));
  // Swaps the sign only: the removal must name the same node and COM number as the arrival.
  EXPECT_EQ(heard.All()[1], "-" + heard.All()[0].substr(1));
  StopWatchingDeviceChanges(id);
}

// A window on a thread of its own that keeps what WM_DEVICECHANGE brought.
class NotifiedWindow {
 public:
  NotifiedWindow() {
    // Started in the body rather than the initializer list: thread_ is declared first, and Run()
    // uses the lock, condition and hwnd_ that are constructed after it.
    thread_ = std::thread([this] { Run(); });
    std::unique_lock lock(lock_);
    ready_.wait(lock, [&] { return hwnd_ != nullptr; });
  }
  ~NotifiedWindow() {
    // A window can be destroyed only by the thread that made it, so the close is posted. Proc then
    // destroys the window and posts the quit message, GetMessageW returns 0, Run() ends and the
    // join succeeds before the members go away.
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  // Needs no lock: hwnd_ is written once, before the constructor returns.
  HWND Hwnd() const { return hwnd_; }
  Heard& Messages() { return heard_; }

 private:
  static LRESULT Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // Null for messages sent during CreateWindowExW, before Run() has stored the pointer; those go
    // to DefWindowProcW.
    auto* self = reinterpret_cast<NotifiedWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (msg == WM_DEVICECHANGE && self) {
      const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lp);
      std::string what = wp == DBT_DEVICEARRIVAL ? "+" : wp == DBT_DEVICEREMOVECOMPLETE ? "-" : "?";
      // Both records begin with the header's fields, so the type is read through the header before
      // lp is cast to the full record.
      if (header->dbch_devicetype == DBT_DEVTYP_PORT) {
        const auto* port = reinterpret_cast<const DEV_BROADCAST_PORT_W*>(lp);
        what += "port " + plat::WideToUtf8(port->dbcp_name);
      } else if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
        const auto* device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lp);
        GUID hid{};
        HidD_GetHidGuid(&hid);
        // A wrong class shows up as "other" in the text and fails the comparison in the test.
        what += std::string(device->dbcc_classguid == hid ? "hid " : "other ") + plat::WideToUtf8(device->dbcc_name);
      }
      self->heard_.Add(what);
      return TRUE;
    }
    if (msg == WM_CLOSE) {
      DestroyWindow(h);
      PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
  }

  void Run() {
    // A class name can be registered only once per process, while tests make several of these
    // windows. The static runs the registration once, even with two window threads starting
    // together.
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = L"TrelmDeviceNotified";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    HWND h = CreateWindowExW(0, L"TrelmDeviceNotified", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // Stored before hwnd_ is published: a test can register the window only after that, so no
    // WM_DEVICECHANGE finds a null pointer and gets lost.
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    {
      std::lock_guard lock(lock_);
      hwnd_ = h;
    }
    ready_.notify_all();
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
  }

  std::thread thread_;
  std::mutex lock_;
  std::condition_variable ready_;
  HWND hwnd_ = nullptr;
  Heard heard_;
};

DEV_BROADCAST_DEVICEINTERFACE_W InterfaceFilter(const GUID& guid) {
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = guid;
  return filter;
}

TEST(DeviceNotification, ARegisteredWindowGetsOneMessagePerNode) {
  DevTestFolder();
  NotifiedWindow window;
  GUID hid{};
  HidD_GetHidGuid(&hid);
  DEV_BROADCAST_DEVICEINTERFACE_W filter = InterfaceFilter(hid);
  HDEVNOTIFY notify = RegisterDeviceNotificationW(window.Hwnd(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  ASSERT_NE(notify, nullptr);
  DeviceRegistration port(SerialEntry("/tmp/notify-port", 25));
  ASSERT_TRUE(window.Messages().WaitFor(1));
  DeviceRegistration device(HidEntry("/tmp/notify-hid", 0x0443));
  ASSERT_TRUE(window.Messages().WaitFor(2));
  device.Unregister();
  ASSERT_TRUE(window.Messages().WaitFor(3));
  port.Unregister();
  ASSERT_TRUE(window.Messages().WaitFor(4));
  // The filter names the HID class, yet port messages come too. A port is named by its COM number
  // alone, a HID device by its interface path with the ids in lower-case hex: 0x0443 becomes
  // pid_0443.
  const std::vector<std::string> expected{"+port COM25", "+hid \\\\?\\hid#vid_2f0e&pid_0443#/tmp/notify-hid",
                                          "-hid \\\\?\\hid#vid_2f0e&pid_0443#/tmp/notify-hid", "-port COM25"};
  EXPECT_EQ(window.Messages().All(), expected);
  EXPECT_TRUE(UnregisterDeviceNotification(notify));
  EXPECT_FALSE(UnregisterDeviceNotification(notify));  // a closed handle
  {
    // A window registered later hears the next arrival, after every earlier registration
    // has had it (one delivery, in the order of registration).
    NotifiedWindow witness;
    HDEVNOTIFY later = RegisterDeviceNotificationW(witness.Hwnd(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    ASSERT_NE(later, nullptr);
    DeviceRegistration port(SerialEntry("/tmp/notify-after", 26));
    ASSERT_TRUE(witness.Messages().WaitFor(1));
    EXPECT_TRUE(UnregisterDeviceNotification(later));
  }
  // The arrival of COM26 would have been a fifth message had the closed registration still been
  // served.
  EXPECT_EQ(window.Messages().All().size(), 4u);
}

TEST(DeviceNotification, AnotherInterfaceClassHearsOnlyPorts) {
  DevTestFolder();
  NotifiedWindow window;
  DEV_BROADCAST_DEVICEINTERFACE_W filter = InterfaceFilter(GUID_DEVCLASS_PORTS);
  HDEVNOTIFY notify = RegisterDeviceNotificationW(window.Hwnd(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  ASSERT_NE(notify, nullptr);
  {
    // Registered ahead of the port, so a message about it would come before "+port COM27". At the
    // end of the block the port goes first and this device second, which is why a marker has to
    // follow.
    DeviceRegistration device(HidEntry("/tmp/other-hid", 0x0442));
    DeviceRegistration port(SerialEntry("/tmp/other-port", 27));
    ASSERT_TRUE(window.Messages().WaitFor(1));
  }
  ASSERT_TRUE(window.Messages().WaitFor(2));
  // A later port is heard after anything of the HID device would have been.
  DeviceRegistration marker(SerialEntry("/tmp/other-marker", 28));
  ASSERT_TRUE(window.Messages().WaitFor(3));
  // The extra parentheses keep the macro from splitting its argument at the commas inside the
  // braces.
  EXPECT_EQ(window.Messages().All(), (std::vector<std::string>{"+port COM27", "-port COM27", "+port COM28"}));
  UnregisterDeviceNotification(notify);
}

TEST(DeviceNotification, OnlyWindowsAndInterfaceFiltersAreTaken) {
  DevTestFolder();
  NotifiedWindow window;
  GUID hid{};
  HidD_GetHidGuid(&hid);
  DEV_BROADCAST_DEVICEINTERFACE_W filter = InterfaceFilter(hid);
  EXPECT_EQ(RegisterDeviceNotificationW(window.Hwnd(), nullptr, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
  // Read right after the refused call, before another call can replace the thread's last error.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(RegisterDeviceNotificationW(window.Hwnd(), &filter, 1), nullptr);
  EXPECT_EQ(RegisterDeviceNotificationW(nullptr, &filter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
  // Port messages need no filter of their own, and one of this type is refused even with a valid
  // window and flag.
  filter.dbcc_devicetype = DBT_DEVTYP_PORT;
  EXPECT_EQ(RegisterDeviceNotificationW(window.Hwnd(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
}

}  // namespace
