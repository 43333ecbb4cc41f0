/*
 * Synchronises the walking periods and goals with the service in one exchange. GetDay3Night4Indb
 * sends the pedometer's present settings and replaces them with those from the answer. The reader
 * fills copies of both records and passes them to WalkingSettingsWhole, so the caller's records
 * change together or not at all. ChangeSoftVersionFormat prepares the firmware version for the
 * request.
 */
#include <cstring>

#include "HttpClient.h"
#include "JsonAnswer.h"
#include "PedometerRecords.h"
#include "WalkingSettings.h"
#include "ZolviControl.h"

using zolvi::FieldText;

// Shortens an eight-character version by dropping its third and sixth characters, so "01.23.45"
// becomes "012345"; the dropped characters are not checked. Versions of other lengths are copied,
// cut to the buffer if needed. The output must hold 64 bytes, as all of them are zeroed first.
bool CZolviControl::ChangeSoftVersionFormat(const char* version, char* out) {
  if (!version || !out) return false;
  std::memset(out, 0, 64);
  const std::size_t length = std::strlen(version);
  if (length == 8) {
    const char shortened[7] = {version[0], version[1], version[3], version[4], version[6], version[7], '\0'};
    std::memcpy(out, shortened, sizeof shortened);
  } else {
    zolvi::CopyOut(out, 64, version);  // the output holds 64 bytes
  }
  return true;
}

bool CZolviControl::GixDay3Night4Serialization(const char* accessToken, MachineInfo info, CommHosuInitInfo initInfo,
                                               DAY3NIGHT4 periods, std::string& body, int& unused) {
  char version[64];
  ChangeSoftVersionFormat(FieldText(info.firmwareVersion).c_str(), version);
  Json::Value request(Json::objectValue);
  request["accessToken"] = zolvi::JsonText(accessToken);
  request["clientname"] = "DIVivezi";
  request["clientvison"] = zolvi::kClientVersion;
  request["commond"] = "PedDataSync";
  request["deviceType"] = zolvi::JsonText(FieldText(info.model).c_str());
  request["deviceserial"] = zolvi::SerialBase64(info);
  request["deviceversion"] = zolvi::JsonText(version);
  request["eveningBegin"] = zolvi::JsonText(FieldText(periods.eveningBegin).c_str());
  request["eveningEnd"] = zolvi::JsonText(FieldText(periods.eveningEnd).c_str());
  // The two period step counts travel as JSON strings, whereas goalStepNum and stepwith below are
  // JSON numbers.
  request["eveningStepNum"] = std::to_string(periods.eveningStepNum);
  request["goalStepNum"] = initInfo.goalStepNum;
  request["morningBegin"] = zolvi::JsonText(FieldText(periods.morningBegin).c_str());
  request["morningEnd"] = zolvi::JsonText(FieldText(periods.morningEnd).c_str());
  request["morningStepNum"] = std::to_string(periods.morningStepNum);
  request["pedmodel"] = "-1";
  request["reqservicetype"] = 0;
  request["sequenceID"] = zolvi::SequenceId();
  request["stepwith"] = initInfo.stepwith;
  request["timezone"] = "0";
  request["weight"] = static_cast<double>(initInfo.weight);
  body = zolvi::FormBody("PedDataSync", request);
  return true;
}

bool CZolviControl::GixDay3Night4DeSerialization(std::string answer, GixBindQueryInfo& bindInfo, DAY3NIGHT4& periods,
                                                 char* message, int& code) {
  using zolvi::TextOf;
  if (zolvi::IsErrorPage(answer, "双向同步返回： %s")) return false;
  Json::Value parsed;
  // An answer that cannot be parsed returns false with code and message unchanged, so the caller
  // cannot rely on code after a false result.
  if (!zolvi::ParseJson(zolvi::CutToBraces(answer), parsed) || !parsed.isObject()) return false;
  const Json::Value& root = parsed;  // reading never adds members
  code = zolvi::ResultCode(root);
  zolvi::CopyOut(message, zolvi::kMessageCapacity, TextOf(root["respMsg"]));
  // A refusal counts as an answered call: the result is true, but the records stay unchanged.
  // Callers must check that code is 0 before using them.
  if (code != 0) return true;
  // Read into copies: the records change only when the whole answer can stand in a
  // pedometer, so a broken answer leaves nothing half written for the device.
  GixBindQueryInfo settings = bindInfo;
  DAY3NIGHT4 read = periods;
  const Json::Value& item = root["data"][0];
  const Json::Value& wsg = item["wsgInfo"];
  // jsoncpp reads a missing member as 0 here and throws for a string, so an absent wsgInfo shows
  // up only as zeros, which the check below then judges.
  settings.goalStepNum = wsg["goalStepNum"].asInt();
  settings.stepwith = wsg["stepwith"].asInt();
  settings.weight = wsg["weight"].asInt();
  const Json::Value& rule = item["zmrule"];
  // Period texts must be JSON strings; anything else ends the reading.
  auto period = [&rule](const char* key) { return std::string(rule[key].asCString()); };
  zolvi::CopyOut(read.morningBegin, period("morningBegin"));
  zolvi::CopyOut(read.morningEnd, period("morningEnd"));
  read.morningStepNum = zolvi::DecimalValue(rule["morningStepNum"]);
  zolvi::CopyOut(read.eveningBegin, period("eveningBegin"));
  zolvi::CopyOut(read.eveningEnd, period("eveningEnd"));
  read.eveningStepNum = zolvi::DecimalValue(rule["eveningStepNum"]);
  // Checks goals and periods together, before either is handed over. On failure code is still 0,
  // so only the false result tells the caller.
  if (!zolvi::WalkingSettingsWhole(settings, read)) {
    zolvi::LogOutcome(L"CZolviControl::GixDay3Night4DeSerialization", L"步行设置不完整");
    return false;
  }
  bindInfo = settings;
  periods = read;
  return true;
}

// Here periods is both input and output: its values go into the request by copy and are then
// replaced by the service's. The caller's bindInfo supplies the fields that the answer does not
// set.
bool CZolviControl::GetDay3Night4Indb(const char* accessToken, MachineInfo info, CommHosuInitInfo initInfo,
                                      GixBindQueryInfo& bindInfo, DAY3NIGHT4& periods, char* message, int& code) {
  return zolvi::LoggedCall(L"CZolviControl::GetDay3Night4Indb", [&] {
    std::string body;
    int unused = 0;
    GixDay3Night4Serialization(accessToken, info, initInfo, periods, body, unused);
    const std::string answer = zolvi::PostJson(*m_pHttpClient, zolvi::UploadFlowsTarget(), body);
    return GixDay3Night4DeSerialization(answer, bindInfo, periods, message, code);
  });
}
