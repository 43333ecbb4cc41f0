/*
 * Asks the server for the binding of a device and fills the caller's result from the answer. The
 * request goes out as JSON in a form body; the answer comes back as Base64 around JSON, which is
 * decoded, parsed and copied field by field.
 */
#include <cstring>

#include "Base64.h"
#include "JsonAnswer.h"
#include "PedometerAnswers.h"
#include "PedometerRecords.h"
#include "ZolviState.h"

namespace {

Json::Value BindQueryRequest(const MachineInfo& info) {
  Json::Value request(Json::objectValue);
  request["clientvison"] = zolvi::kClientVersion;
  request["deviceserial"] = zolvi::SerialBase64(info);
  request["deviceType"] = zolvi::JsonText(zolvi::FieldText(info.model).c_str());
  request["sequenceID"] = zolvi::SequenceId();
  request["reqservicetype"] = 0;
  request["timezone"] = "0";
  request["commond"] = "BindQuery";
  return request;
}

}  // namespace

namespace zolvi {

// True means that the answer was parsed, not that the server agreed: that is told by code. On the
// false returns, result and code are left untouched.
bool ReadBindQueryAnswer(const std::string& answer, GixBindQueryInfo& result, int& code) {
  using zolvi::CopyOut;
  using zolvi::TextOf;
  // This must look at the raw answer, since the lenient decoder below takes foreign characters as
  // 0 instead of refusing them.
  if (zolvi::IsErrorPage(answer, "绑定查询返回： %s")) return false;
  int count = 0;
  const std::string decoded = Base64DecodeCounted(answer.c_str(), static_cast<int>(answer.size()), count);
  Json::Value parsed;
  if (!zolvi::ParseJson(decoded, parsed) || !parsed.isObject()) return false;
  const Json::Value& root = parsed;  // reading never adds members
  code = zolvi::ResultCode(root);
  // The message, like the nickname below, is Base64 a second time inside the decoded JSON.
  CopyOut(result.respMsg, Base64Decode(TextOf(root["respMsg"])));
  const Json::Value& data = root["data"];
  // Only the first entry is used. With data missing or empty, item is null and its asInt() fields
  // become 0.
  const Json::Value& item = data[0];
  result.clientrecipeStatus = zolvi::DecimalValue(item["clientrecipeStatus"]);
  CopyOut(result.lastuploadTime, TextOf(item["lastuploadTime"]));
  result.lastdayid = item["lastdayid"].asInt();
  result.lasthourid = item["lasthourid"].asInt();
  CopyOut(result.timezone, TextOf(item["timezone"]));
  CopyOut(result.nickname, Base64Decode(TextOf(item["nickname"])));
  CopyOut(result.accessToken, TextOf(item["accessToken"]));
  CopyOut(result.servertime, TextOf(item["servertime"]));
  result.userid = item["userid"].asInt();
  (void)item["existhealthserve"];
  return true;
}

}  // namespace zolvi

CBindQueryState::CBindQueryState() : m_pHttpClient(NewProcessHttpClient()) {}

bool CBindQueryState::BindQuery(wchar_t* text, MachineInfo info, GixBindQueryInfo& result, char* message, int& code,
                                CZolviControl* control) {
  return zolvi::LoggedCall(L"CBindQueryState::BindQuery", [&] {
    const std::string body = zolvi::FormBody("BindQuery", BindQueryRequest(info));
    return zolvi::ReadBindQueryAnswer(zolvi::PostJson(*m_pHttpClient, zolvi::UploadFlowsTarget(), body), result, code);
  });
}
