#include "platform/dev/DeviceMonitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/dev/DeviceTable.h"
#include "platform/dev/SerialPorts.h"
#include "platform/dev/hid/HidPaths.h"
#include "platform/win/Handle.h"
#include "platform/win/Lock.h"
#include "platform/win/Thread.h"
#include "platform/win/Wait.h"

namespace plat::dev {
namespace {

// Entries of simulators that died without unregistering, and a table folder that the
// environment moved, are noticed on this beat; the devices are listed only when
// something may have come or gone.
constexpr int kSweepMs = 500;

bool SameIdentity(const DeviceChange& a, const DeviceChange& b) {
  return a.node == b.node && a.hid == b.hid && a.comNumber == b.comNumber && a.interfacePath == b.interfacePath &&
         a.vendorId == b.vendorId && a.productId == b.productId;
}

bool Contains(const std::vector<DeviceChange>& list, const DeviceChange& device) {
  for (const DeviceChange& d : list)
    if (SameIdentity(d, device)) return true;
  return false;
}

// Serial and HID device nodes as the kernel names them.
bool IsDeviceNode(const char* name) {
  for (const char* prefix : {"ttyUSB", "ttyACM", "hidraw"})
    if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) return true;
  return false;
}

// The simulated devices' folder, watched for registrations and their removal (the folder
// is made here when no simulator has made it yet); and where udev announces nothing, the
// device nodes that the kernel itself makes and removes in /dev as devices come and go.
class FolderWatch {
 public:
  explicit FolderWatch(bool nodes) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0 && nodes) nodes_ = inotify_add_watch(fd_, "/dev", IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM);
    Follow();
  }
  ~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  int Fd() const { return fd_; }
  // Watches the table's folder of now (tests and demos move it with the environment);
  // true when it moved.
  bool Follow() {
    const std::string folder = DeviceTableFolder();
    if (fd_ < 0 || folder == folder_) return false;
    if (table_ >= 0) inotify_rm_watch(fd_, table_);
    ::mkdir(folder.c_str(), 0700);
    table_ = inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_CLOSE_WRITE);
    folder_ = folder;
    return true;
  }
  // Whether anything happened in the table's folder, or a device node came or went, since
  // the last look (a lost event counts as one).
  bool Drain() {
    bool any = false;
    alignas(inotify_event) char buffer[4096];
    ssize_t n = 0;
    while (fd_ >= 0 && (n = ::read(fd_, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        const bool node = nodes_ >= 0 && e->wd == nodes_;
        if (!node || (e->len > 0 && IsDeviceNode(e->name))) any = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return any;
  }

 private:
  int fd_;
  int nodes_ = -1;
  int table_ = -1;
  std::string folder_;
};

// Real ttys and hidraw nodes; none where the netlink socket is refused.
class UdevWatch {
 public:
  UdevWatch() : udev_(udev_new()) {
    if (!udev_) return;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_) return;
    udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr);
    udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr);
    if (udev_monitor_enable_receiving(monitor_) < 0) {
      udev_monitor_unref(monitor_);
      monitor_ = nullptr;
    }
  }
  ~UdevWatch() {
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
  }
  UdevWatch(const UdevWatch&) = delete;
  UdevWatch& operator=(const UdevWatch&) = delete;

  int Fd() const { return monitor_ ? udev_monitor_get_fd(monitor_) : -1; }
  // Whether udev runs to announce devices here (its monitor gets nothing otherwise).
  bool Announces() const {
    if (!monitor_) return false;
    udev_queue* queue = udev_queue_new(udev_);
    const bool active = queue && udev_queue_get_udev_is_active(queue);
    if (queue) udev_queue_unref(queue);
    return active;
  }
  // Whether a device came, went or changed since the last look.
  bool Drain() {
    bool any = false;
    while (monitor_) {
      udev_device* d = udev_monitor_receive_device(monitor_);
      if (!d) break;
      udev_device_unref(d);
      any = true;
    }
    return any;
  }

 private:
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
};

// Made before the first listing, so nothing that comes after it goes unseen.
struct MonitorRun {
  int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::atomic<bool> stop{false};
  HANDLE thread = nullptr;
  UdevWatch udev;
  FolderWatch folders{!udev.Announces()};
  PresentDevices last;
  ~MonitorRun() {
    if (wake >= 0) ::close(wake);
  }
};

struct Monitor {
  plat::Lock lock;
  std::map<int, std::shared_ptr<DeviceChangeListener>> listeners;
  int nextId = 1;
  std::shared_ptr<MonitorRun> run;
};

Monitor& TheMonitor() {
  static auto* m = new Monitor;  // listeners may come and go while the process ends
  return *m;
}

void Deliver(const std::vector<DeviceChange>& changes) {
  if (changes.empty()) return;
  std::vector<std::shared_ptr<DeviceChangeListener>> listeners;
  {
    std::lock_guard g(TheMonitor().lock);
    for (auto& [id, l] : TheMonitor().listeners) listeners.push_back(l);
  }
  for (const DeviceChange& change : changes)
    for (const auto& listener : listeners) (*listener)(change);
}

DWORD MonitorThread(LPVOID parameter) {
  std::shared_ptr<MonitorRun> run = *static_cast<std::shared_ptr<MonitorRun>*>(parameter);
  delete static_cast<std::shared_ptr<MonitorRun>*>(parameter);
  UdevWatch& udev = run->udev;
  FolderWatch& folders = run->folders;
  while (!run->stop) {
    pollfd fds[3] = {{run->wake, POLLIN, 0}, {udev.Fd(), POLLIN, 0}, {folders.Fd(), POLLIN, 0}};
    ::poll(fds, 3, kSweepMs);
    if (run->stop) break;
    // Each is asked: each resets what it tells.
    const bool announced = udev.Drain();
    const bool watched = folders.Drain();
    const bool moved = folders.Follow();
    const bool died = RemoveDeadTableEntries();
    if (!announced && !watched && !moved && !died) continue;
    PresentDevices now = ListPresentDevices();
    std::vector<DeviceChange> changes = DeviceChanges(run->last, now);
    run->last = std::move(now);
    Deliver(changes);
  }
  return 0;
}

}  // namespace

PresentDevices ListPresentDevices() {
  PresentDevices present;
  for (const SerialPortInfo& port : ListSerialPorts()) {
    DeviceChange d;
    d.node = port.devicePath;
    d.comNumber = port.comNumber;
    present.ports.push_back(std::move(d));
  }
  for (const HidDeviceInfo& hid : ListHidDevices()) {
    DeviceChange d;
    d.hid = true;
    d.node = hid.node;
    d.interfacePath = hid.interfacePath;
    d.vendorId = hid.vendorId;
    d.productId = hid.productId;
    present.hids.push_back(std::move(d));
  }
  return present;
}

std::vector<DeviceChange> DeviceChanges(const PresentDevices& before, const PresentDevices& after) {
  std::vector<DeviceChange> changes;
  for (const auto* list : {&before.ports, &before.hids})
    for (const DeviceChange& d : *list)
      if (!Contains(d.hid ? after.hids : after.ports, d)) {
        changes.push_back(d);
        changes.back().arrival = false;
      }
  for (const auto* list : {&after.ports, &after.hids})
    for (const DeviceChange& d : *list)
      if (!Contains(d.hid ? before.hids : before.ports, d)) {
        changes.push_back(d);
        changes.back().arrival = true;
      }
  return changes;
}

int WatchDeviceChanges(DeviceChangeListener listener) {
  Monitor& m = TheMonitor();
  std::lock_guard g(m.lock);
  const int id = m.nextId++;
  m.listeners[id] = std::make_shared<DeviceChangeListener>(std::move(listener));
  if (!m.run) {
    auto run = std::make_shared<MonitorRun>();
    run->last = ListPresentDevices();
    auto* parameter = new std::shared_ptr<MonitorRun>(run);
    run->thread = CreateThread(nullptr, 0, MonitorThread, parameter, 0, nullptr);
    if (!run->thread) {
      delete parameter;
      m.listeners.erase(id);
      return 0;
    }
    m.run = run;
  }
  return id;
}

void StopWatchingDeviceChanges(int id) {
  std::shared_ptr<MonitorRun> ending;
  {
    Monitor& m = TheMonitor();
    std::lock_guard g(m.lock);
    m.listeners.erase(id);
    if (!m.listeners.empty() || !m.run) return;
    ending = std::move(m.run);
  }
  ending->stop = true;
  const std::uint64_t one = 1;
  if (::write(ending->wake, &one, sizeof one) < 0) {
    // The poll's beat ends the thread as well.
  }
  // Our wait serves the messages other threads send to this one meanwhile.
  WaitForSingleObject(ending->thread, INFINITE);
  CloseHandle(ending->thread);
}

}  // namespace plat::dev
