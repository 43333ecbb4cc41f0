/*
 * Builds the pedometer upload request from the caller's day, hour and prescription records, posts
 * it as JSON and copies the answer into the caller's buffers. The model picks a long or short
 * form, which must be the same for the hour texts and for the filler of empty slots. DataUpload
 * first makes the day and prescription lists and collects the distinct dates, then narrows the
 * hours to those dates and builds one 26-slot element per date. The caller's hour array and count
 * are rewritten before the request goes out, so they stay changed even when the upload fails.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Base64.h"
#include "JsonAnswer.h"
#include "PedometerAnswers.h"
#include "PedometerRecords.h"
#include "ZolviState.h"

namespace {

// Models whose hour records carry all three pace blocks and whose days send their
// effective steps.
constexpr const char* kFullFormModels[] = {"RX422", "RX484", "RX782", "RX268", "RX968EX", "RX482",
                                           "RX452", "RX868", "RX862", "RX852", "RX988", "RX442"};

// The compare is bounded by the field's size because a model that fills the field has no
// terminator. It still needs the whole name: "RX968EX" matches, "RX968" does not.
bool FullForm(const MachineInfo& info) {
  for (const char* model : kFullFormModels) {
    if (std::strncmp(info.model, model, sizeof info.model) == 0) return true;
  }
  return false;
}

std::string HourText(const CommhosuInfo& hour, bool full) {
  const HosuPaceBlock* b = hour.paceBlocks;
  char text[128];
  if (full) {
    // The long form sends block 2's totals first, then minutes and steps of blocks 1 and 2; block
    // 0 is not part of it.
    std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d,%d", b[2].totalMinutes, b[2].totalSteps, b[1].minutes,
                  b[1].steps, b[2].minutes, b[2].steps);
  } else {
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", b[0].minutes, b[0].steps, b[1].minutes, b[1].steps);
  }
  return text;
}

// "1,0" from the status characters; the text ends at the first NUL.
std::string PeriodStatus(const HosuPeriodResult& periods) {
  const char text[4] = {periods.zmstatus[0], ',', periods.zmstatus[1], '\0'};
  // Without a first status character the text is empty. A first character alone gives "1,", since
  // the second one is then the terminator.
  return periods.zmstatus[0] ? std::string(text) : std::string();
}

// Goal, step width and weight come from the device's settings, so every day of one upload carries
// the same values for them.
Json::Value DayElement(const CommhosuInfo& day, const CommHosuInitInfo& init, bool full) {
  Json::Value e(Json::objectValue);
  e["calorieConsumed"] = day.calorieConsumed;
  e["exerciseAmount"] = day.exerciseAmount;
  e["faststepnum"] = day.faststepnum;
  e["fatConsumed"] = day.fatConsumed;
  e["goalStepNum"] = init.goalStepNum;
  // Other models still send the member, as 0.
  e["remaineffectiveSteps"] = full ? day.remaineffectiveSteps : 0;
  e["stepNumber"] = day.stepNumber;
  e["stepWidth"] = init.stepwith;
  e["walkDistance"] = day.walkDistance;
  e["walkTime"] = day.walkTime;
  e["walkdate"] = zolvi::JsonText(zolvi::FieldText(day.walkdate).c_str());
  e["weight"] = init.weight;
  e["zmrule"] = zolvi::JsonText(zolvi::FieldText(day.periods.zmrule).c_str());
  e["zmstatus"] = zolvi::JsonText(PeriodStatus(day.periods).c_str());
  return e;
}

Json::Value RecipeElement(const PresEveryData& entry) {
  Json::Value e(Json::objectValue);
  e["recipenumber"] = entry.recipenumber;
  for (int t = 1; t <= 8; ++t) {
    // Tasks past taskCount are sent as state 2: with a taskCount of 3, task1 to task3 come from
    // the record and task4 to task8 are 2. The cast keeps a byte of 0xFF at -1 whether or not
    // plain char is signed.
    const int state = t <= entry.taskCount ? static_cast<signed char>(entry.taskState[t - 1]) : 2;
    e["task" + std::to_string(t) + "state"] = state;
  }
  e["walkdate"] = zolvi::JsonText(zolvi::FieldText(entry.walkdate).c_str());
  return e;
}

// The 26 hour slots of one date: its own hours 0..23 and the first two hours of the next
// day in 24 and 25. Hours of the same slot are joined with "@".
Json::Value HourElement(const std::string& date, const std::vector<CommhosuInfo>& hours, bool full) {
  // This filler also marks a slot as unused, so it must have exactly the form HourText gives for
  // an hour of zeros.
  const std::string empty = full ? "0,0,0,0,0,0" : "0,0,0,0";
  std::vector<std::string> slots(26, empty);
  char next[9] = {}, afterNext[9] = {};
  // If the date cannot be shifted, slots 24 and 25 can only be filled by records of the date
  // itself.
  const bool haveNext = zolvi::ShiftDate(date.c_str(), zolvi::kDateStepSeconds, next);
  const bool haveAfterNext = haveNext && zolvi::ShiftDate(next, zolvi::kDateStepSeconds, afterNext);
  auto place = [&](int slot, const std::string& text) {
    // The first text replaces the filler and later ones are appended: two records for hour 8 give
    // "10,900,0,0@5,400,0,0".
    slots[slot] = slots[slot] == empty ? text : slots[slot] + "@" + text;
  };
  for (const CommhosuInfo& hour : hours) {
    const std::string text = HourText(hour, full);
    // Hours of zeros are dropped here; otherwise they would be joined to real ones as "@0,0,0,0".
    if (text == empty) continue;
    const int h = zolvi::HourOf(hour);
    // The range check guards the index into the 26 slots. Hours 24 and 25 are accepted for the
    // date itself and share their slots with the next day's hours 0 and 1.
    if (h < 0 || h > 25) continue;
    const std::string day = zolvi::FieldText(hour.walkdate);
    if (day == date) {
      place(h, text);
    } else if (haveNext && day == next) {
      if (h == 0 || h == 1) place(24 + h, text);
    } else if (haveAfterNext && day == afterNext) {
      // With dates in ascending order, nothing after this record can belong to the element.
      break;
    }
  }
  Json::Value e(Json::objectValue);
  for (int slot = 0; slot < 26; ++slot) e["hour" + std::to_string(slot)] = slots[slot];
  e["walkdate"] = zolvi::JsonText(date.c_str());
  return e;
}

}  // namespace

namespace zolvi {

// Fields go to the caller's buffers as they are read.
bool ReadUploadAnswer(const std::string& answer, char* pageUrl, char* hmsUrl, char* message, int& code) {
  // An error page or an answer that is not a JSON object leaves the buffers and code as they were.
  if (zolvi::IsErrorPage(answer, "数据上传返回： %s")) return false;
  Json::Value parsed;
  if (!zolvi::ParseJson(zolvi::CutToBraces(answer), parsed) || !parsed.isObject()) return false;
  // Looking up a missing member through a const reference yields a null value instead of inserting
  // one, and TextOf turns that into an empty text.
  const Json::Value& root = parsed;
  zolvi::CopyOut(pageUrl, zolvi::kPageAddressCapacity, zolvi::TextOf(root["url"]));
  zolvi::CopyOut(hmsUrl, zolvi::kPageAddressCapacity, zolvi::TextOf(root["hmsurl"]));
  zolvi::CopyOut(message, zolvi::kMessageCapacity, Base64Decode(zolvi::TextOf(root["respMsg"])));
  // A result code that reports a refusal still returns true, so the caller has to check code as
  // well; it is kNoResultCode when the answer has none.
  code = zolvi::ResultCode(root);
  return true;
}

}  // namespace zolvi

CDataUploadingState::CDataUploadingState() : m_pHttpClient(NewProcessHttpClient()) {}

bool CDataUploadingState::DataUpload(const char* accessToken, const MachineInfo& info,
                                     const CommHosuInitInfo& initInfo, const int& dayPackage,
                                     const int& hourPackage, int& dayCount, int& hourCount, CommhosuInfo* days,
                                     CommhosuInfo* hours, PresEveryData* prescriptions, char* pageUrl,
                                     char* hmsUrl, char* message, int& code, CZolviControl* control) {
  // LoggedCall turns a standard exception from anywhere in the body, such as a url that is a JSON
  // array, into false.
  return zolvi::LoggedCall(L"CDataUploadingState::DataUpload", [&] {
    const bool full = FullForm(info);
    // A null array or a negative count is treated as no records.
    const int nDays = days ? std::max(dayCount, 0) : 0;
    const int nHours = hours ? std::max(hourCount, 0) : 0;

    Json::Value request(Json::objectValue);
    request["accessToken"] = zolvi::JsonText(accessToken);
    request["cachedata"] = 0;
    request["clientlanguage"] = "Chinese";
    request["clientvison"] = zolvi::kClientVersion;
    request["commond"] = "newUploadData";
    request["dayPackage"] = std::to_string(dayPackage);
    request["deviceType"] = zolvi::JsonText(zolvi::FieldText(info.model).c_str());
    request["deviceserial"] = zolvi::SerialBase64(info);
    request["hourPackage"] = std::to_string(hourPackage);
    request["reqservicetype"] = "0";
    request["sequenceID"] = zolvi::SequenceId();

    Json::Value listDay(Json::arrayValue), listRecipe(Json::arrayValue), listHour(Json::arrayValue);
    std::vector<std::string> dates;
    for (int i = 0; i < nDays; ++i) {
      listDay.append(DayElement(days[i], initInfo, full));
      const std::string date = zolvi::FieldText(days[i].walkdate);
      // Each date is kept once, in order of first appearance. The regrouping below depends on
      // this: a repeated date would select its hours twice, and the copy back could overrun the
      // caller's array.
      if (std::find(dates.begin(), dates.end(), date) == dates.end()) dates.push_back(date);
      if (!prescriptions) continue;
      for (int p = 0; p < zolvi::kPrescriptionEntries; ++p) {
        // The first prescription entry with the day's date wins. Two day records of one date each
        // add it to the list.
        if (zolvi::CompareDate(prescriptions[p].walkdate, days[i].walkdate) == 0) {
          listRecipe.append(RecipeElement(prescriptions[p]));
          break;
        }
      }
    }

    // The hours regrouped by the days' dates; hours of days without a day record go.
    std::vector<CommhosuInfo> selected;
    // The outer loop runs over dates, so the result follows the order of the days, and hours
    // within one date keep their original order.
    for (const std::string& date : dates) {
      for (int i = 0; i < nHours; ++i) {
        if (zolvi::FieldText(hours[i].walkdate) == date) selected.push_back(hours[i]);
      }
    }
    // The selected hours are copies, so the array can be cleared first; entries behind the new
    // count stay cleared. With 48 hours of which 24 match, entries 0 to 23 are filled and
    // hourCount becomes 24.
    for (int i = 0; i < nHours; ++i) zolvi::ClearHosu(hours[i]);
    std::copy(selected.begin(), selected.end(), hours);
    if (hours) hourCount = static_cast<int>(selected.size());
    // All selected hours are passed, not just those of the date, because slots 24 and 25 take
    // theirs from the next date.
    for (const std::string& date : dates) listHour.append(HourElement(date, selected, full));

    request["listRecipeData"] = listRecipe;
    request["listday"] = listDay;
    request["listhour"] = listHour;

    m_pHttpClient->SetTimeOut(10000);
    // A broken transfer comes back as an empty text, which ReadUploadAnswer rejects as unparsable.
    const std::string answer =
        zolvi::PostJson(*m_pHttpClient, zolvi::UploadFlowsTarget(), zolvi::FormBody("pcUploadData", request));
    return zolvi::ReadUploadAnswer(answer, pageUrl, hmsUrl, message, code);
  });
}
