#pragma once
// The firmware check after an RX442's upload, failed by the world: the portal fails the
// device's first check as it fails a page's address (kPortalFailures), and in some seeds a
// later check is answered with newer firmware, which the user accepts: the client's next
// check of that device, still plugged in, or the first check of a later visit's RX442 of
// the new protocol. Every other check of the seed's RX442s is the client's
// own too, answered "no newer firmware". Drawn from a stream of its own, so a seed's other
// plans stay as they were.
#include <optional>
#include <string>
#include <vector>

#include "Invariants.h"

namespace variation {

struct FirmwareCheckFailure {
  int visit = -1;  // the plan's visit whose RX442's first check fails
  Failure failure = Failure::None;
  // The visit whose check after the failed one offers newer firmware (an RX442 of the new
  // protocol): `visit` checked again, or a later one's first check. -1: none.
  int offerVisit = -1;
};

std::optional<FirmwareCheckFailure> DrawFirmwareCheckFailure(const Plan& plan);
// The line Describe's reader gets for it.
std::string DescribeFirmwareCheck(const FirmwareCheckFailure& check);

// In some seeds, one or two more visits: an RX442 of the new protocol whose road reaches
// the firmware check, which offers newer firmware; the world pulls it while the portal
// holds the check's answer, or once the user accepted the offer while the image downloads,
// and plugs another RX442 (the visit after it) into its HID node or another the same
// moment; or the user accepts and its flash is ended by the user or killed (FlashEnd).
// Drawn from a stream of its own once the rest of the plan is drawn, where the plan has
// no other firmware event.
void DrawFirmwareVisits(Plan& plan);
std::string DescribeFirmwareVisit(const Visit& visit);
bool HasFirmwareVisit(const Plan& plan);

// What the run records of the checks: Event::Firmware texts of the device asked for.
inline constexpr char kCheckFailed[] = "the world fails the firmware check";  // value: the Failure
inline constexpr char kCheckNothing[] = "the portal answers the firmware check: no newer firmware";
inline constexpr char kCheckOffers[] = "the portal answers the firmware check with newer firmware";
inline constexpr char kBootOrderTaken[] = "the device takes the boot order";
// A code of message 1275 the main window got (value: 1793 started, 1795 written, 1796 failed).
inline constexpr char kUpdateCode[] = "the client's update code";
inline constexpr long long kUpdateStartedCode = 1793, kUpdateWrittenCode = 1795, kUpdateFailedCode = 1796;

// An offer only after a check the portal answered with newer firmware, and only for an
// RX442; no update started, and no boot order, without an offer the user accepted; an
// update's end shown only for one that began; and where the plan has a good answer follow
// the failed one, it is offered, accepted and written.
std::vector<std::string> FirmwareChecksTrue(const RunRecord& run);

}  // namespace variation
