#include "Seeds.h"

#include <cstdlib>
#include <string>

namespace variation {

// Each names what its world does and what breaks where it is not held (found on the code
// before the mends of these faults; see the table's entries). Every one of them also found
// the UI thread answering late while the steps after an upload waited for their workers
// and wrote the prescription on it (before those steps went on from their workers' ends).
const FixedSeed kFixedSeeds[] = {
    {362, "HID RX442 (old protocol), its prescription page closed at the write's order 1: the prescription "
          "is cut between its orders and the service was told it is on the device; a HID arrival holds the "
          "UI thread"},
    {42, "RX868 behind the adapter, its strength changing on each scan, the user's 断开设备: the device is "
         "linked and uploaded again while it stays in reach"},
    {88, "serial RX484 pulled the moment the service takes its upload, another plugged at once: the first "
         "one's success notice shows during the second one's road"},
    {19822, "serial RX484, the log upload answered with an HTTP 500 page: its lines never reach the service"},
    {3109, "serial RX484, the log upload's connection dropped: its lines never reach the service"},
    {4196, "serial RX484, its clock a day ahead after the upload, the log upload refused with a SOAP fault: "
           "its lines never reach the service"},
    {517, "serial RX484, the log upload answered after the client's time-out: its lines never reach the "
          "service"},
    {5424, "HID RX442 (new protocol) pulled while it is read, the PC's clock stepping 3 s before: the user "
           "plugs it in again"},
    {1082, "HID RX442 (old protocol) pulled in a step after its upload and a serial RX484 plugged at once: "
           "the serial one is taken for a HID device and not read until plugged in again"},
    {15283242069213171124u, "HID RX442 (new protocol) pulled when the service takes its bind query, a HID RX442 "
                            "(old protocol) plugged at once: the first road's upload starts for the second device, "
                            "whose records then go up twice"},
};
const std::size_t kFixedSeedCount = sizeof kFixedSeeds / sizeof kFixedSeeds[0];

const PutBackSeed kPutBackSeeds[] = {
    {"StopInsideGroup", 362, "its prescription was cut between the orders of a write"},
    {"StrengthInName", 42, "orders after the user's 断开设备"},
    {"LogCutOnFailure", 19822, "reached the service 0 times"},
    {"StaleSuccessNotice", 88, "the success notice of a device that left"},
    {"HidKeptOverRemoval", 1082, "the client could not identify it"},
    {"StepAfterDeviceGone", 15283242069213171124u, "uploads of its road"},
};
const std::size_t kPutBackSeedCount = sizeof kPutBackSeeds / sizeof kPutBackSeeds[0];

std::vector<std::uint64_t> SeedsToRun() {
  std::vector<std::uint64_t> seeds;
  const char* named = std::getenv("TRELM_SEED");
  if (named && *named) {
    const std::string text = named;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find(',', at);
      if (end == std::string::npos) end = text.size();
      if (end > at) seeds.push_back(std::strtoull(text.substr(at, end - at).c_str(), nullptr, 10));
      at = end + 1;
    }
    return seeds;
  }
  for (std::size_t i = 0; i < kFixedSeedCount; ++i) seeds.push_back(kFixedSeeds[i].seed);
  return seeds;
}

}  // namespace variation
