#pragma once
// A pull during a firmware update: after the upload of an RX442 on HID (the new protocol,
// which takes the boot order) the service offers newer firmware, the user accepts
// "软件更新", and the world pulls the device at a block of the write, or just before its
// first or just after its last. Drawn from a stream of its own, so a seed's other plans
// stay as they were.
#include <optional>
#include <string>
#include <vector>

#include "Invariants.h"

namespace variation {

// The blocks the boot loader takes, in order.
inline constexpr int kFirstFirmwareBlock = 385;
inline constexpr int kLastFirmwareBlock = 2048;

struct FirmwarePull {
  int visit = -1;  // the plan's visit whose device is offered the update
  // The block the pull comes at (the boot loader has taken those before it):
  // kFirstFirmwareBlock - 1 just after the boot order, kLastFirmwareBlock + 1 once the
  // image is written whole.
  int block = 0;
};

std::optional<FirmwarePull> DrawFirmwarePull(const Plan& plan);
// The RX442s on HID, in either protocol.
inline bool IsRx442(Route route) { return route == Route::HidOld || route == Route::HidNew; }
// A visit whose road runs through its upload to the firmware check as the user leaves it.
bool ReachesTheFirmwareCheck(const Visit& v);
// The line Describe's reader gets for it.
std::string DescribeFirmwarePull(const FirmwarePull& pull);

// What the run records of an update: the text of an Event::Firmware of the device, its
// value the block where one is named.
inline constexpr char kFirmwareOffered[] = "the service offers newer firmware";
inline constexpr char kFirmwareAccepted[] = "the user accepts 软件更新";
inline constexpr char kFirmwarePulled[] = "the world pulls the device";  // value: the block
inline constexpr char kFirmwareFailedShown[] = "the client shows the update failed";
inline constexpr char kFirmwareWrittenShown[] = "the client shows the firmware written";
inline constexpr char kFirmwareWhole[] = "the boot loader holds the whole image";
inline constexpr char kFirmwareBack[] = "plugged again, it answers";
inline constexpr char kFirmwareNotBack[] = "plugged again, it does not answer";
// A flash ended at a block of its write (FlashEnd): the client killed there (value: the
// block), and whether the image was whole on the device when the client ended.
inline constexpr char kFlashKilled[] = "the client is killed in the middle of the flash";
inline constexpr char kFlashWholeAtEnd[] = "the client ended with the image whole on the device";
inline constexpr char kFlashPartAtEnd[] = "the client ended with part of the image on the device";
inline bool FirmwareAccepted(const Event& e) { return e.kind == Event::Firmware && e.text == kFirmwareAccepted; }

// An update the world cut short is shown failed and never written; the device's records
// reached the service before the offer; plugged again it answers, and a whole update
// afterwards is shown written. A flash under way when the user ended the client is whole
// on the device by the time the client has ended, and one a kill cut short ends whole on
// it at the next start or after.
std::vector<std::string> FirmwareUpdatesTrue(const RunRecord& run);

}  // namespace variation
