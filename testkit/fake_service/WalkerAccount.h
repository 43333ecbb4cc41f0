#pragma once
// The account of a person who walks with the simulated devices, as the fake service
// answers for it to the demo and to the fake-service command alike. The QR code's login
// is confirmed at the first poll as this user, who owns every device. A pedometer's bind
// answer says it was last uploaded sim::kDaysSinceUpload days ago and names, as the last
// ids, the slots of that day and hour in the rings of the pedometer that the simulators
// play for its model: the simulators' pedometers stand at their rings' last slots, today
// and this hour (a Bluetooth pedometer gets none and is read from what it holds). The
// health services bind every device and take its upload; the settings window's reports
// and the client's logs are taken, and the time request gets the time of the request and
// the PC's zone, where the person lives.
#include <json/json.h>

#include <ctime>
#include <string>

#include "FakeService.h"
#include "JsonCommands.h"
#include "PortalPages.h"

namespace fake {

constexpr int kWalkerUser = 1001;

void ServeWalker(FakeService& service, JsonCommands& json, PortalPages& portal, int userId = kWalkerUser);

// The account's answer to a pedometer's bind query, as of `now`.
Json::Value WalkerBindAnswer(int userId, const std::string& model, std::time_t now);

}  // namespace fake
