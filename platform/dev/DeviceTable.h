#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The table of simulated devices. A simulator registers its pseudo-terminal (serial
// devices) or its SOCK_SEQPACKET socket (HID devices) here, and the platform's port and
// HID enumeration lists the entry beside the real devices. The table is a folder of
// small files, so simulators in other processes are found too; an entry dies with the
// process that registered it.
namespace plat::dev {

enum class TableKind { Serial, Hid };

struct TableEntry {
  TableKind kind = TableKind::Serial;
  std::string path;          // tty path or socket path
  std::string friendlyName;  // serial: the name without the " (COMn)" suffix
  unsigned comNumber = 0;    // serial: the COM number it appears under
  std::uint16_t vendorId = 0;   // HID
  std::uint16_t productId = 0;  // HID
};

// Folder of the table: $TRELM_DEVICE_TABLE, else $XDG_RUNTIME_DIR/trelm-devices,
// else /tmp/trelm-devices-<uid>.
std::string DeviceTableFolder();

// Keeps an entry registered for its lifetime.
class DeviceRegistration {
 public:
  DeviceRegistration() = default;
  explicit DeviceRegistration(const TableEntry& entry);
  ~DeviceRegistration();
  DeviceRegistration(DeviceRegistration&& other) noexcept;
  DeviceRegistration& operator=(DeviceRegistration&& other) noexcept;
  DeviceRegistration(const DeviceRegistration&) = delete;
  DeviceRegistration& operator=(const DeviceRegistration&) = delete;

  bool Registered() const { return !file_.empty(); }
  void Unregister();

 private:
  std::string file_;
};

// Entries of live processes, in registration order.
std::vector<TableEntry> ListTableEntries(TableKind kind);

// Removes the entries of processes that died without unregistering; true when there were
// any. Cheap while every owner lives: only the entries' names are read.
bool RemoveDeadTableEntries();

}  // namespace plat::dev
