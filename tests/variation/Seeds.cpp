#include "Seeds.h"

#include <cstdlib>
#include <string>

namespace variation {

// Each names what its world does and what breaks where it is not held: the faults put
// back (kPutBackSeeds) and the ones it found on the code before their mends.
const FixedSeed kFixedSeeds[] = {
    {251, "HID RX442 (old protocol), its prescription page closed at the write's order 1, the upload button "
          "pressed in the middle of its read: with the page's stop inside a group of orders, the prescription is "
          "cut between its orders"},
    {248, "RX868 behind the adapter, its strength 0 on some scans and changing on each, the upload button pressed "
          "mid-road, the user's 断开设备, the last log upload refused: with the strength byte in the device's name, "
          "it is linked and uploaded again while it stays in reach"},
    {261, "serial RX484, the log upload answered with an empty 200: with the rolling log cut by a failed upload, "
          "its lines never reach the service"},
    {665, "serial RX484 pulled the moment the service takes its upload, a HID RX442 plugged at once: with the "
          "notice's road not checked, the first one's success notice shows during the second one's road"},
    {1927, "HID RX442 (old protocol) pulled in a step after its upload, a serial RX484 with a new prescription "
           "plugged at once: with the HID device kept over its removal, the serial one is taken for a HID device "
           "and not identified; and the serial one's prescription page never opened (the removal that began its "
           "road left the steps after the upload unchecked)"},
    {1901, "HID RX442 (old protocol) pulled when the service takes its bind query, a HID RX442 (new protocol) "
           "plugged at once: with a road's next step made after its device went, the first road's upload starts "
           "for the second device, whose records then go up twice"},
    {9743, "HID scale pulled as the service takes a log upload, five calls failing in a row (another command's "
           "answer, a late success, a SOAP fault, an empty 200, another account's answer): the user plugs it in "
           "until its readings are up"},
    {132091, "serial glucose meter pulled while a notice stands open, four calls failing in a row (a dropped "
             "connection, an HTTP 500 page, a garbled 200)"},
    {611, "HID glucose meter, a call answered after the client's time-out"},
    {695, "serial RX484 with a blood-pressure monitor plugged in beside it in the middle of its read, its clock a "
          "few minutes ahead, the PC stalling"},
    {2023, "serial RX484 pulled in a step after its upload, the upload button pressed mid-road, another serial RX484 "
           "plugged at once into its port (its COM number), that one's clock years ahead: no setting meant for the "
           "first reaches the second"},
};
const std::size_t kFixedSeedCount = sizeof kFixedSeeds / sizeof kFixedSeeds[0];

// Each a fixed seed above.
const PutBackSeed kPutBackSeeds[] = {
    {"StopInsideGroup", 251, "its prescription was cut between the orders of a write"},
    {"StrengthInName", 248, "uploads of its road"},
    {"LogCutOnFailure", 261, "reached the service 0 times"},
    {"StaleSuccessNotice", 665, "the success notice of a device that left"},
    {"HidKeptOverRemoval", 1927, "the client could not identify it"},
    {"StepAfterDeviceGone", 1901, "uploads of its road"},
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
