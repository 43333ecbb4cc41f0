#include <string>

#include "platform/dev/SerialPorts.h"

namespace plat::dev {
namespace {

// What the Windows drivers of the common USB serial bridges call their ports; the
// client finds the pedometer cables by these texts.
struct DriverName {
  const char* driver;
  std::uint16_t vendorId;  // the bridge maker's own id
  const char* name;
};

constexpr DriverName kNames[] = {
    {"cp210x", 0x10C4, "Silicon Labs CP210x USB to UART Bridge"},
    {"pl2303", 0x067B, "Prolific USB-to-Serial Comm Port"},
    {"ftdi_sio", 0x0403, "USB Serial Port"},
    {"ch341", 0x1A86, "USB-SERIAL CH340"},
    {"cdc_acm", 0, "USB Serial Device"},
};

}  // namespace

std::string SerialFriendlyName(const UsbSerialTty& tty) {
  // A bridge under the maker's own id gets the maker driver's name. A cable with ids of
  // its own (the pedometer cables) came with its own driver, which shows the cable's
  // product text.
  for (const DriverName& row : kNames)
    if (tty.driver == row.driver && row.vendorId != 0 && row.vendorId == tty.vendorId) return row.name;
  if (!tty.product.empty()) return tty.product;
  for (const DriverName& row : kNames)
    if (tty.driver == row.driver) return row.name;
  return "USB Serial Device";
}

std::vector<std::uint16_t> BridgeVendorIds() {
  std::vector<std::uint16_t> ids;
  for (const DriverName& row : kNames)
    if (row.vendorId != 0) ids.push_back(row.vendorId);
  return ids;
}

}  // namespace plat::dev
