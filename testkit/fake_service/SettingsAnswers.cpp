/*
 * Builds the answers to the settings, prescription and time requests as result documents wrapped
 * by OutText, and installs successful ones on a service. The two reports get fixed scripts, while
 * the time request gets a responder.
 */
#include "SettingsAnswers.h"

#include <ctime>

#include "HealthAnswers.h"

namespace fake {

Answer SettingsResult(const std::string& resultCode, const std::string& message) {
  return OutText(CodeAnswer(resultCode, message));
}

Answer TimeSetAnswer(const std::string& resultCode, std::int64_t nowSeconds, int zone, const std::string& alert,
                     int smallSplit, int split) {
  return OutText(AnswerDocument({{"resultCode", resultCode},
                                 {"isAlert", alert},
                                 {"nowdate", std::to_string(nowSeconds)},
                                 {"smallsplitMills", std::to_string(smallSplit)},
                                 {"splitMills", std::to_string(split)},
                                 {"timezone", std::to_string(zone)}}));
}

void ScriptSettingsSuccess(FakeService& service, int zone) {
  service.Script("strUserInfo_service", {SettingsResult("0", "成功")});
  service.Script("RecipeSync", {SettingsResult("0", "成功")});
  // The service's clock at each request.
  service.Respond("strTimeSet_service", [zone](const RecordedRequest&) {
    return TimeSetAnswer("0", static_cast<std::int64_t>(std::time(nullptr)), zone);
  });
}

}  // namespace fake
