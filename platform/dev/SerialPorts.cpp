/*
 * Joins the simulated serial ports of the device table with the real USB ttys into one list of
 * numbered COM ports, and turns a COM number or name into what the other calls need. Table ports
 * bring their own numbers while real ones get theirs by identity, so the table is read first and
 * its numbers are held back. A lookup by number asks the table before it goes through the full
 * list.
 */
#include "platform/dev/SerialPorts.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/dev/DeviceTable.h"

namespace plat::dev {

std::vector<SerialPortInfo> ListSerialPorts() {
  std::vector<TableEntry> simulated = ListTableEntries(TableKind::Serial);
  std::set<unsigned> taken;
  for (const TableEntry& e : simulated) taken.insert(e.comNumber);

  std::vector<SerialPortInfo> ports;
  for (const UsbSerialTty& tty : EnumerateUsbSerialTtys()) {
    unsigned n = StableComNumber(tty.identity, taken);
    if (n == 0) continue;
    taken.insert(n);
    ports.push_back({n, tty.devicePath, SerialFriendlyName(tty) + " (COM" + std::to_string(n) + ")", false, tty.identity});
  }
  for (const TableEntry& e : simulated) {
    if (e.comNumber == 0) continue;
    const std::string com = "COM" + std::to_string(e.comNumber);
    ports.push_back({e.comNumber, e.path, e.friendlyName + " (" + com + ")", true, "table:" + e.friendlyName + ":" + com});
  }
  return ports;
}

std::string ComPortPath(unsigned comNumber) {
  if (comNumber == 0) return "";
  // The table first: it is cheap, and tests run without real ports.
  for (const TableEntry& e : ListTableEntries(TableKind::Serial))
    if (e.comNumber == comNumber) return e.path;
  for (const SerialPortInfo& port : ListSerialPorts())
    if (port.comNumber == comNumber) return port.devicePath;
  return "";
}

unsigned ComNumberFromName(const char* name) {
  if (!name) return 0;
  if (std::strncmp(name, "\\\\.\\", 4) == 0) name += 4;
  if (std::strlen(name) < 4 || std::toupper(static_cast<unsigned char>(name[0])) != 'C' ||
      std::toupper(static_cast<unsigned char>(name[1])) != 'O' ||
      std::toupper(static_cast<unsigned char>(name[2])) != 'M')
    return 0;
  const char* digits = name + 3;
  for (const char* c = digits; *c; ++c)
    if (!std::isdigit(static_cast<unsigned char>(*c))) return 0;
  unsigned long n = std::strtoul(digits, nullptr, 10);
  // Zero stands for no port, so "COM0" is refused like any bad name. A digit string too long for
  // the type makes strtoul return its maximum, which this range check turns into 0 as well.
  return n > 0 && n <= 0xFFFF ? static_cast<unsigned>(n) : 0;
}

}  // namespace plat::dev
