#pragma once
// Answers of the settings window's requests to the data service: the settings report
// ("strUserInfo_service"), the prescription report ("RecipeSync") and the time and zone
// request ("strTimeSet_service"), each with the result code a test wants.
#include <cstdint>
#include <string>

#include "FakeService.h"

namespace fake {

// "resultCode" and a Base64 "respMsg", as the settings and prescription reports answer.
Answer SettingsResult(const std::string& resultCode, const std::string& message = "");
// The time answer: the service's seconds since 1970, the user's zone, the alert flag and
// the two tolerances in seconds.
Answer TimeSetAnswer(const std::string& resultCode, std::int64_t nowSeconds, int zone, const std::string& alert = "off",
                     int smallSplit = 60, int split = 600);
// Success for all three; each time answer carries the time of its request and `zone`.
void ScriptSettingsSuccess(FakeService& service, int zone = 8);

}  // namespace fake
