/*
 * Decides which seeds a run plays, and pairs each put-back fault with the seed that exposes it.
 * Both tables are constant data, each with its element count beside it, because the header
 * declares the arrays without a size. SeedsToRun reads TRELM_SEED first and turns to the fixed
 * table only where that variable is unset or empty, so named seeds replace the fixed ones and do
 * not join them. The put-back rows repeat seeds of the fixed table by value, so a seed changed in
 * one table has to be changed in the other as well.
 */
#include "Seeds.h"

#include <cstdlib>
#include <string>

namespace variation {

// Each names what its world does and what breaks where it is not held: the faults put
// back (kPutBackSeeds) and the ones it found on the code before their mends.
const FixedSeed kFixedSeeds[] = {
    {400, "HID RX442 (old protocol), its prescription page closed at the write's order 2, the user answering "
          "no: with the page's stop inside a group of orders, the prescription is cut between its orders"},
    {462, "RX868 behind the adapter, its strength changing on each scan, a new prescription whose page is closed "
          "in its write, the user clicking 退出 while it is read and pressing 断开设备: with the strength byte in "
          "the device's name, it is linked and uploaded again while it stays in reach"},
    {474, "HID RX442 (old protocol), the PC stalling, its firmware check failed with an empty 200, the log upload "
          "answered with a garbled 200: with the rolling log cut by a failed upload, its lines never reach the service"},
    {62, "serial RX484 the service knows no owner of, the upload button pressed while it is read, pulled the "
         "moment the service takes its upload and a blood-pressure monitor plugged at once into its port, the "
         "last log upload dropped: with the notice's road not checked, the first one's success notice shows "
         "during the second one's road"},
    {992, "HID RX442 (old protocol) pulled in a step after its upload, a serial RX484 with a new prescription "
          "plugged at once, the last log upload answered with an HTTP 500 page: with the HID device kept over its "
          "removal, the serial one is taken for a HID device and not identified; and the serial one's "
          "prescription page never opened (the removal that began its road left the steps after the upload "
          "unchecked)"},
    {5013, "HID RX442 (old protocol) pulled when the service takes its bind query, a HID RX442 (new protocol) "
           "plugged at once, whose firmware check fails with a garbled 200 and is offered newer firmware when checked "
           "again, then a serial RX484 whose user logs out while it is read: with a road's next step made after its "
           "device went, the first road's upload starts for the second device, whose records then go up twice"},
    {13682, "HID glucose meter pulled while it is read, four calls failing in a row (a late success, another "
            "account's answer, an answer after the time-out, an empty 200): the user plugs it in until its "
            "readings are up"},
    {59258, "serial glucose meter, the user ending the client at its first order and starting it again, five "
            "calls failing in a row (another command's answer, SOAP faults, an HTTP 500 page, a dropped "
            "connection): the client ends within its time"},
    {105, "HID scale pulled as the service takes a log upload: its users chosen, its readings up once"},
    {747, "HID RX442 (old protocol) the service knows no owner of, the user answering the bind question no, "
          "pulled while a notice stands open, a SOAP fault and another account's answer"},
    {21, "serial RX484 with a HID RX442 plugged in beside it while it is read, the HID one pulled as the service "
         "takes its bind query and bound by the user, the last log upload answered with an empty 200"},
    {29, "serial glucose meter, the main window closed to the tray at its first order and brought back once its "
         "road rests, the PC stalling, a garbled 200 and an answer after the time-out: its road goes on in the tray, "
         "its readings up once"},
    {18331391328839369030ull, "serial blood-pressure monitor, the user ending the client at its third order while "
                              "the road waits on the service, an HTTP 500 page: with the road's workers blind to the "
                              "client's end, the exit waits out the service call and its next steps"},
    {1211, "two serial RX484s with new prescriptions, the PC's date set a day back and its zone changed to "
           "Auckland while the first is read, its own clock a year off, the user logging out while the second is "
           "read: each day up once with the device's date, each clock set to the service's time"},
    {546656, "RX868 behind the adapter with another RX868 in reach, stronger on every scan, the device's clock "
             "stepping: with the link order naming the first device in reach, the adapter links and the client reads "
             "the one it did not choose"},
    {8, "the user logs in by the QR code first and its first poll is answered with a confirmation that names no "
        "token, then a HID glucose meter whose bind query fails with an HTTP 500 page: with such a confirmation "
        "taken for a login, the main window greets a user without a name or token"},
    {7012, "the user ending the client while the QR login dialog waits between polls, then two serial RX484s with "
           "new prescriptions and zones changing, the first's activities page refused by the portal, the second's "
           "user logging in again through the dialog whose ticket is dropped: the page opens its fixed page, and no "
           "record goes up while the dialog stands or under another login"},
    {44, "HID RX442 (new protocol) with a new prescription, the PC's zone changed while it is read, two calls "
         "answered with a garbled 200, newer firmware offered after its upload and the pedometer pulled just "
         "after the boot order: the update is shown failed, the accepted offer ends the steps after the upload, "
         "and plugged in again the pedometer takes the whole image"},
    {92885, "HID RX442 (new protocol) whose firmware check after its upload the portal refuses (code 9999, naming "
            "an image all the same), then checked again and offered newer firmware: nothing is offered or started "
            "from the refusal, and the later offer is accepted and written whole"},
    {7645143, "serial RX484 whose upload the service stores and answers after the client's time-out, its own clock "
              "three days behind, then a HID RX442 (old protocol) with a new prescription whose page is closed at "
              "the write's order 2, the PC's date set three days on: with the upload sent again, the first road has "
              "two uploads taken; with the page's stop inside a group, the prescription is cut between its orders"},
    {104715, "HID RX442 (new protocol) pulled at its second order after its upload, in its walking settings' write, "
             "another one plugged into its node at once, whose page is answered with another command's answer and "
             "which is pulled in its new prescription's write: with the pulled pedometer's road still sending orders "
             "(or the rest of its group), the second takes the first one's settings before its own road writes its own"},
};
// Taken here because only this file sees the initializer that gives the array its length;
// elsewhere the type is incomplete and sizeof would not compile. A row added above is counted with
// no other edit. A const at namespace scope is private to its file by default: it is the extern
// declaration in Seeds.h that lets other files link to it, so that include has to stay.
const std::size_t kFixedSeedCount = sizeof kFixedSeeds / sizeof kFixedSeeds[0];

// Each a fixed seed above, and each caught by the harm the fault does: what a device holds
// (at any moment), an upload taken twice, a notice, a log line or a login that is not
// true, never by a planned moment that did not come.
const PutBackSeed kPutBackSeeds[] = {
    {"StopInsideGroup", 400, "its prescription was cut between the orders of a write"},
    {"StrengthInName", 462, "uploads of its road"},
    {"LogCutOnFailure", 474, "reached the service 0 times"},
    {"StaleSuccessNotice", 62, "the success notice of a device that left"},
    {"HidKeptOverRemoval", 992, "the client could not identify it"},
    {"StepAfterDeviceGone", 5013, "uploads of its road"},
    {"LinkFirstInScan", 546656, "though the client never chose it"},
    {"TokenlessLogin", 8, "a login the portal did not confirm shows"},
    {"UploadSentAgain", 7645143, "uploads of its road"},
    {"OrdersAfterDeviceLeft", 104715, "held device 1's weight, stride and goal"},
};
// Counted like the fixed table. The number in a row is a seed and not an index: 8 above means the
// world of the QR login, while row 8 of kFixedSeeds, counted from zero, holds seed 105.
const std::size_t kPutBackSeedCount = sizeof kPutBackSeeds / sizeof kPutBackSeeds[0];

// Returns the seeds in the order they are written, in the variable or in the table. Nothing is
// sorted or made unique, so "8,8" gives seed 8 twice.
std::vector<std::uint64_t> SeedsToRun() {
  std::vector<std::uint64_t> seeds;
  const char* named = std::getenv("TRELM_SEED");
  // getenv gives null for an unset variable, so the pointer is tested before its first character.
  // A variable set to nothing counts as unset and leads to the fixed seeds.
  if (named && *named) {
    // Copied into a string of its own, so the parsing below does not lean on the environment's
    // memory, and find and substr can be used.
    const std::string text = named;
    std::size_t at = 0;
    // For "1234,5678": the first pass finds the comma at 4, takes four characters and moves to 5;
    // the second finds no comma, ends at 9 and takes "5678"; then `at` is 10, beyond the size of
    // 9, and the loop stops.
    while (at < text.size()) {
      std::size_t end = text.find(',', at);
      // The last piece has no comma after it. Left at npos, `end + 1` would wrap round to 0 and
      // the loop would start again from the front without end.
      if (end == std::string::npos) end = text.size();
      // Empty pieces are passed over, so "1,,2" and "1,2," both give 1 and 2. The unsigned 64-bit
      // conversion is needed: the largest fixed seed, 18331391328839369030, does not fit a signed
      // 64-bit number. Base 10 is named so that a leading zero does not turn a seed into octal.
      if (end > at) seeds.push_back(std::strtoull(text.substr(at, end - at).c_str(), nullptr, 10));
      // Steps over the comma. After the last piece this lands one past the size, which is why the
      // loop tests with < and not with !=.
      at = end + 1;
    }
    return seeds;
  }
  // Only the number is taken; the `why` text stays in the table for whoever wants to print it.
  for (std::size_t i = 0; i < kFixedSeedCount; ++i) seeds.push_back(kFixedSeeds[i].seed);
  return seeds;
}

}  // namespace variation
