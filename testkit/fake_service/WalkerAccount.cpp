#include "WalkerAccount.h"

#include <optional>

#include "ChinaClock.h"
#include "HealthAnswers.h"
#include "PedometerModels.h"
#include "SettingsAnswers.h"
#include "WalkingHistory.h"
#include "testkit/sim/rx442_hid/Rx442Device.h"

namespace fake {
namespace {

struct Rings {
  int days = 0, hours = 0;
};

// The rings of the pedometer that the simulators play for a model text, as its firmware
// is unless told; none for the Bluetooth pedometers.
std::optional<Rings> SimulatedRings(const std::string& model) {
  if (model == "RX442") return Rings{sim::Rx442Device::kDayRing, sim::Rx442Device::kHourRing};
  if (const sim::SimModel* serial = sim::FindSimModel(model, sim::kDefaultFirmware))
    return Rings{serial->dayRing, serial->hourRing};
  return std::nullopt;
}

// The PC's zone in whole hours, daylight saving left out as the client leaves it out: the
// person trying the client lives where the PC is, and the account holds that zone.
int PcStandardZone() {
  ::tzset();
  return static_cast<int>(-::timezone / 3600);
}

// The service's times are China time, as the devices' clocks.
std::string ChinaText(std::time_t at, const char* format) {
  const std::tm t = sim::ChinaTime(at);
  char text[32];
  std::strftime(text, sizeof text, format, &t);
  return text;
}

}  // namespace

Json::Value WalkerBindAnswer(int userId, const std::string& model, std::time_t now) {
  Json::Value answer = JsonCommands::DefaultAnswer("BindQuery");
  Json::Value& item = answer["data"][0];
  item["userid"] = userId;
  item["lastuploadTime"] = ChinaText(now - sim::kDaysSinceUpload * 86400, "%Y%m%d");
  item["servertime"] = ChinaText(now, "%Y%m%d%H%M%S");
  const std::optional<Rings> rings = SimulatedRings(model);
  item["lastdayid"] = rings ? rings->days - 1 - sim::kDaysSinceUpload : -1;
  item["lasthourid"] = rings ? rings->hours - 1 - 24 * sim::kDaysSinceUpload : -1;
  return answer;
}

void ServeWalker(FakeService& service, JsonCommands& json, PortalPages& portal, int userId) {
  ScriptHealthSuccess(service);
  ScriptSettingsSuccess(service, PcStandardZone());
  // The client's log is taken, so each upload sends only what was logged since.
  service.Script("strLogCommit_service", {SettingsResult("0", "成功")});
  portal.Script(PortalPage::QrPoll, {JsonCommands::Plain(PortalPages::LoggedInAnswer(
                                        "tok-demo&" + std::to_string(userId) + "&演示", "13900000000"))});
  json.Respond("BindQuery", [userId](const JsonRequest& request) {
    return JsonCommands::Encoded(WalkerBindAnswer(userId, request.json["deviceType"].asString(), std::time(nullptr)));
  });
}

}  // namespace fake
