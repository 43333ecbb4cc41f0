/*
 * Fetches the pedometer's prescriptions from the service. GetRecipesIndb builds a form body with
 * the account token and the device's identity, posts it and hands the answer to
 * GixRecipesDeSerialization, which parses the JSON and sorts the recipes by their state into a
 * current and a next prescription. Each recipe is assembled in one working record, with its tasks
 * added through EightTask2Pre. The caller's status and prescriptions are written last, after the
 * bounds check, so an earlier exit leaves them alone, while the result code and message may
 * already be set.
 */
#include <cstring>
#include <optional>

#include "HttpClient.h"
#include "JsonAnswer.h"
#include "PedometerRecords.h"
#include "PrescriptionBounds.h"
#include "ZolviControl.h"

namespace {

constexpr int kEmptyAnswerCode = 1111;
constexpr int kUnparsableAnswerCode = 2222;
constexpr int kTasks = 8;

// A member that must be a JSON string holding a decimal number.
int StringNumber(const Json::Value& value) {
  // The check comes first so that a JSON number, null or missing member raises an exception
  // instead of being converted.
  if (!value.isString()) throw Json::LogicError("a string member expected");
  return zolvi::DecimalValue(value);
}

std::string StringText(const Json::Value& value) {
  if (!value.isString()) throw Json::LogicError("a string member expected");
  return value.asString();
}

}  // namespace

// Clamps count to 0 to 8 before copying, so 12 stores eight tasks and -1 none. With null tasks
// nothing is copied, yet taskCount still takes the clamped count. Slots from count upwards keep
// what the prescription already held.
bool CZolviControl::EightTask2Pre(PreTaskInfo* tasks, PrescriptionInfo& prescription, int count) {
  if (count < 0) count = 0;
  if (count > kTasks) count = kTasks;
  for (int k = 0; k < count && tasks; ++k) prescription.tasks[k] = tasks[k];
  prescription.taskCount = count;
  return true;
}

bool CZolviControl::GixRecipesSerialization(const char* accessToken, const MachineInfo& info, std::string& body,
                                            int& unused) {
  Json::Value request(Json::objectValue);
  request["accessToken"] = zolvi::JsonText(accessToken);
  request["clientvison"] = zolvi::kClientVersion;
  request["commond"] = "recipeDownLoad";
  request["deviceType"] = zolvi::JsonText(zolvi::FieldText(info.model).c_str());
  request["deviceserial"] = zolvi::SerialBase64(info);
  request["reqservicetype"] = 0;
  request["sequenceID"] = zolvi::SequenceId();
  body = zolvi::FormBody("recipeDownLoad", request);
  return true;
}

bool CZolviControl::GixRecipesDeSerialization(int& recipeStatus, PrescriptionInfo* current, PrescriptionInfo* next,
                                              std::string answer, char* message, int& code) {
  using zolvi::DecimalValue;
  using zolvi::TextOf;
  // An error page ends the call before code and message are touched, so the caller finds its own
  // earlier values there.
  if (zolvi::IsErrorPage(answer, "处方同步返回： %s")) return false;
  const std::string text = zolvi::CutToBraces(answer);
  if (text.empty()) {
    code = kEmptyAnswerCode;
    return false;
  }
  Json::Value parsed;
  if (!zolvi::ParseJson(text, parsed) || !parsed.isObject()) {
    code = kUnparsableAnswerCode;
    return false;
  }
  const Json::Value& root = parsed;  // reading never adds members
  code = zolvi::ResultCode(root);
  std::string respMsg = TextOf(root["respMsg"]);
  Utf8ToAnsiInPlace(respMsg);
  zolvi::CopyOut(message, zolvi::kMessageCapacity, respMsg);
  // A refusal by the service returns false with its code and message already delivered.
  if (code != 0) return false;

  // Read into copies, handed over only when the whole answer was read: a member of the
  // wrong kind further on leaves the caller's prescriptions as they were.
  const Json::Value& item = root["data"][0];
  PrescriptionInfo work;
  std::optional<PrescriptionInfo> readCurrent, readNext;
  // An answer with result 0 but no data entry ends here: the missing member reads as null, and
  // StringText throws on that.
  zolvi::CopyOut(work.recipeurl, StringText(item["recipeurl"]));
  const int status = DecimalValue(item["currentRecipeStatus"]);
  PreTaskInfo tasks[kTasks];  // defaults once per answer: a task keeps an earlier scope
  for (const Json::Value& recipe : item["listrecipe"]) {
    work.recipeParamB = StringNumber(recipe["intervaltime"]);
    work.recipeParamA = StringNumber(recipe["maxspeed"]);
    work.makedtime = StringNumber(recipe["makedtime"]);
    work.recipecyle = StringNumber(recipe["recipecyle"]);
    zolvi::CopyOut(work.recipename, TextOf(recipe["recipename"]));
    work.recipenumber = StringNumber(recipe["recipenumber"]);
    zolvi::CopyOut(work.starttime, TextOf(recipe["starttime"]));
    work.state = StringNumber(recipe["state"]);
    int taken = 0;
    for (const Json::Value& task : recipe["listtask"]) {
      // Only eight slots exist; a ninth and later task of the recipe is ignored.
      if (taken == kTasks) break;
      PreTaskInfo& t = tasks[taken++];
      t.executedtime = DecimalValue(task["executedtime"]);
      t.maxstrength = DecimalValue(task["maxstrength"]);
      t.minstrength = DecimalValue(task["minstrength"]);
      const std::string scope = TextOf(task["scopetime"]);
      if (!scope.empty()) {
        const std::vector<std::string> parts = splitEx(scope, ",");
        // A scope of "8,20" gives start 8 and end 20. With fewer than two parts the slot keeps the
        // scope it had.
        if (parts.size() >= 2) {
          t.scopeStart = DecimalValue(Json::Value(parts[0]));
          t.scopeEnd = DecimalValue(Json::Value(parts[1]));
        }
      }
      t.tasknumber = DecimalValue(task["tasknumber"]);
    }
    EightTask2Pre(tasks, work, taken);
    // Recipes in states other than 1 and 2 are read and then dropped. When two recipes share a
    // state, the later one in the list replaces the earlier.
    if (work.state == 1) readCurrent = work;
    if (work.state == 2) readNext = work;
    work.Reset();
  }
  // A prescription the pedometer cannot hold is refused with the whole answer: nothing
  // of it reaches the device.
  for (const std::optional<PrescriptionInfo>* read : {&readCurrent, &readNext})
    if (*read && !zolvi::PrescriptionFits(**read)) return false;
  // The status is handed over even when the list held no current or next prescription; those
  // outputs then stay as they were.
  recipeStatus = status;
  if (readCurrent && current) *current = *readCurrent;
  if (readNext && next) *next = *readNext;
  return true;
}

bool CZolviControl::GetRecipesIndb(const char* accessToken, int* recipeStatus, const MachineInfo& info,
                                   PrescriptionInfo* current, PrescriptionInfo* next, char* message, int* code) {
  return zolvi::LoggedCall(L"CZolviControl::GetRecipesIndb", [&] {
    std::string body;
    int unused = 0;
    GixRecipesSerialization(accessToken, info, body, unused);
    const std::string answer = zolvi::PostJson(*m_pHttpClient, zolvi::UploadFlowsTarget(), body);
    int noStatus = 0, noCode = 0;
    return GixRecipesDeSerialization(recipeStatus ? *recipeStatus : noStatus, current, next, answer, message,
                                     code ? *code : noCode);
  });
}
