#include "Seeds.h"

#include <cstdlib>
#include <string>

namespace variation {

// Each names what its world does and what breaks where it is not held: the faults put
// back (kPutBackSeeds) and the ones it found on the code before their mends.
const FixedSeed kFixedSeeds[] = {
    {114, "HID RX442 (new protocol) the service knows no owner of until the user binds it, its clock ten minutes "
          "ahead, its prescription page closed at the write's first order: with the page's stop inside a group of "
          "orders, the prescription is cut between its orders"},
    {1750, "RX868 behind the adapter, its strength changing on each scan, a new prescription, the user logging "
           "out while it is read, answering no, and pressing 断开设备: with the strength byte in the device's name, "
           "it is linked and uploaded again while it stays in reach"},
    {1141, "serial RX484, the PC stalling 40 s while it is read, the log upload answered after the client's "
           "time-out: with the rolling log cut by a failed upload, its lines never reach the service"},
    {1343, "serial RX484 pulled the moment the service takes its upload, the upload button pressed mid-road, "
           "another plugged at once and pulled while it is read, its user answering no: with the notice's road "
           "not checked, the first one's success notice shows during the second one's road"},
    {446, "HID RX442 (new protocol) pulled in a step after its upload, its clock years ahead, a serial RX484 with "
          "a new prescription plugged at once: with the HID device kept over its removal, the serial one is taken "
          "for a HID device and not identified; and the serial one's prescription page never opened (the removal "
          "that began its road left the steps after the upload unchecked)"},
    {2797, "HID RX442 (new protocol) pulled when the service takes its bind query, a HID RX442 (old protocol) "
           "plugged at once: with a road's next step made after its device went, the first road's upload starts "
           "for the second device, whose records then go up twice"},
    {1304, "serial RX484 pulled in a step after its upload, another plugged at once into its port (its COM "
           "number) and pulled in a step after its own, the upload button pressed mid-road: no setting meant for "
           "one reaches the other"},
    {21972, "blood-pressure monitor pulled as the service takes a log upload, five calls failing (a SOAP fault, "
            "another account's answer, a log upload stored and answered late, a garbled 200): the late log's lines "
            "come again and count once"},
    {33548, "serial glucose meter pulled while a notice stands open, four calls failing in a row (another "
            "command's answer, an HTTP 500 page, an empty 200)"},
    {137, "HID RX442 (old protocol) the service knows no owner of, the user answering the bind question no, "
          "pulled as the service takes its bind query, a late success and a dropped connection, the last log "
          "upload too slow: the user plugs it in again until its records are up"},
    {236, "HID scale with a HID glucose meter plugged in beside it, the meter pulled while it is read, the user "
          "answering no, an HTTP 500 page"},
};
const std::size_t kFixedSeedCount = sizeof kFixedSeeds / sizeof kFixedSeeds[0];

// Each a fixed seed above.
const PutBackSeed kPutBackSeeds[] = {
    {"StopInsideGroup", 114, "its prescription was cut between the orders of a write"},
    {"StrengthInName", 1750, "uploads of its road"},
    {"LogCutOnFailure", 1141, "reached the service 0 times"},
    {"StaleSuccessNotice", 1343, "the success notice of a device that left"},
    {"HidKeptOverRemoval", 446, "the client could not identify it"},
    {"StepAfterDeviceGone", 2797, "uploads of its road"},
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
