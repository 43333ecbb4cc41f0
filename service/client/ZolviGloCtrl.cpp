/*
 * Builds the glucose meter's requests to the service and reads the answers into the caller's
 * record and buffers. Each public call gives AnsweredCall a proxy member, a lambda that serializes
 * the request and a lambda that reads the answer, all working on the caller's arguments by
 * reference. The bind query yields an access token in its result; the upload and the automatic
 * login take such a token as an argument, and the caller has to carry it over because nothing is
 * stored here. Which fields a reading sends depends on the meter's model and on the reading
 * itself.
 */
#include "ZolviGloCtrl.h"

#include <cstdio>

#include "HealthPayload.h"
#include "PedometerRecords.h"

using zolvi::AccountText;
using zolvi::Payload;

namespace {

// Meters whose readings carry no origin tag the service would take.
bool SendsOriginTag(const MachineInfo& info) {
  // The comparison is exact, including case: "LN857" and "LN887" suppress the tag and every other
  // model text, an empty one included, lets it through.
  const std::string model = zolvi::FieldText(info.model);
  return model != "LN857" && model != "LN887";
}

std::string TwoDecimals(float value) {
  char text[64] = {};
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
  return text;
}

}  // namespace

std::wstring CZolviGloCtrl::R_GlucoseBindQuerySerialization(const MachineInfo& info) {
  Payload payload(L"glucoseBindQuery");
  // The command texts go into the request exactly as spelled, some starting with "geocose_" and
  // others with "glucose_". Changing the spelling changes the request.
  payload.Text(L"clientlanguage", "chinese").ClientVersion().Command("geocose_bindquery").DeviceType(info);
  payload.DeviceSerial(info, true).ReqServiceType().SequenceId();
  payload.Text(L"clientname", "DIVivezi").Text(L"deviceversion", zolvi::FieldText(info.firmwareVersion));
  return payload.Doc();
}

// Decoding comes first because the code, the message and all result fields are read from the
// decoded document. On a failed code check `result` is left untouched, so values from an earlier
// query may still stand in it.
bool CZolviGloCtrl::R_GlucoseBindQueryDeSerialization(std::wstring answer, GloBindQueryInfo& result, char* message,
                                                      int& code) {
  const std::wstring document = zolvi::DecodeBindQueryAnswer(answer);
  if (!zolvi::ReadCodeAndMessage(document, message, code)) return false;
  const zolvi::AnswerReader reader(document);
  reader.Text(L"accessToken", result.accessToken);
  reader.Int(L"existhealthserve", result.existhealthserve);
  reader.Text(L"lastuploadtime", result.lastuploadtime);
  // The nickname is the one field read through Decoded, which is given the size of the
  // destination; the other texts are read with Text.
  reader.Decoded(L"nickname", result.nickname, sizeof result.nickname);
  reader.Text(L"servertime", result.servertime);
  reader.Int(L"userid", result.userid);
  return true;
}

bool CZolviGloCtrl::R_GlucoseBindQuery(const MachineInfo& info, GloBindQueryInfo& result, char* message, int& code) {
  return zolvi::AnsweredCall(
      &GlucoseDataServiceHttpBindingProxy::GlucoseBindQuery, [&] { return R_GlucoseBindQuerySerialization(info); },
      [&](const std::wstring& answer) { return R_GlucoseBindQueryDeSerialization(answer, result, message, code); });
}

std::wstring CZolviGloCtrl::R_GlucoseUploadDataSerialization(const char* accessToken, const MachineInfo& info,
                                                             const GloData* records, int recordCount) {
  Payload payload(L"glucoseUploadData");
  payload.Text(L"clientlanguage", "chinese").ClientVersion().Command("geocose_uploaddata").DeviceType(info);
  payload.DeviceSerial(info, true).Text(L"accessToken", accessToken).ReqServiceType().SequenceId();
  // The model is the same for the whole upload, so it is checked once before the loop.
  const bool withTag = SendsOriginTag(info);
  // Null `records` or a count of zero or less gives a request with no listGlucoseDatas element at
  // all; no empty one is put in its place.
  for (int i = 0; records && i < recordCount; ++i) {
    const GloData& reading = records[i];
    payload.Enter(L"listGlucoseDatas");
    // The tag needs both a model that sends it and a value of zero or more. A reading with oritag
    // 0 sends 0, while one with -1 goes out with only its value and time.
    if (withTag && reading.oritag >= 0) payload.Number(L"oritag", reading.oritag);
    payload.Text(L"glucoseData", TwoDecimals(reading.glucoseData))
        .Text(L"recordTime", zolvi::RecordTime(reading.date, reading.time))
        .Leave();
  }
  return payload.Doc();
}

bool CZolviGloCtrl::R_GlucoseUploadData(const char* accessToken, const MachineInfo& info, const GloData* const records,
                                        int recordCount, char* url, char* hmsUrl, char* message, int& code) {
  return zolvi::AnsweredCall(
      &GlucoseDataServiceHttpBindingProxy::GlucoseUploadData,
      [&] { return R_GlucoseUploadDataSerialization(accessToken, info, records, recordCount); },
      [&](const std::wstring& answer) { return zolvi::ReadUploadAnswer(answer, url, hmsUrl, message, code); },
      zolvi::ServiceTimeouts{});
}

// `info` must not be null. The public call meets this by passing the address of its own by-value
// copy, which lives until that call returns.
std::wstring CZolviGloCtrl::R_GlucoseBindSerialization(const MachineInfo* info, wchar_t* userName, wchar_t* password,
                                                       int bindType) {
  Payload payload(L"glucoseBind");
  payload.Text(L"clientlanguage", "chinese").ClientVersion().Command("geocose_bind").DeviceType(*info);
  payload.DeviceSerial(*info, true).ReqServiceType().SequenceId();
  payload.Number(L"bindtype", bindType)
      .Text(L"password", AccountText(password))
      .Text(L"username", AccountText(userName));
  return payload.Doc();
}

bool CZolviGloCtrl::R_GlucoseBind(wchar_t* userName, wchar_t* password, int bindType, MachineInfo info, char* reserved,
                                  char* message, int& code) {
  return zolvi::AnsweredCall(
      &GlucoseDataServiceHttpBindingProxy::GlucoseBind,
      [&] { return R_GlucoseBindSerialization(&info, userName, password, bindType); },
      [&](const std::wstring& answer) { return zolvi::ReadCodeAndMessage(answer, message, code); });
}

// The caller's `initDate` is sent as it comes, unlike the blood monitor's registration, which
// sends the production date. bindFlag is fixed to the text "1", so the caller has no say in it,
// and no time zone is sent.
std::wstring CZolviGloCtrl::R_GloRegistUsrSerialization(wchar_t* userName, wchar_t* mobile, wchar_t* authCode,
                                                        wchar_t* province, wchar_t* city, const MachineInfo& info,
                                                        char* initDate) {
  Payload payload(L"glucoseRegister");
  payload.ClientVersion().Command("glucose_register").Text(L"clientlanguage", "chinese").DeviceType(info);
  payload.DeviceSerial(info, true).ReqServiceType().SequenceId();
  payload.Text(L"bindFlag", "1")
      .Wide(L"authcode", authCode)
      .Text(L"initdate", initDate)
      .Text(L"mobile", AccountText(mobile))
      .Text(L"province", AccountText(province))
      .Text(L"city", AccountText(city))
      .Text(L"username", AccountText(userName));
  return payload.Doc();
}

bool CZolviGloCtrl::R_GloRegistUsr(wchar_t* userName, wchar_t* mobile, wchar_t* authCode, wchar_t* province,
                                   wchar_t* city, const MachineInfo& info, char* initDate, char* message, int& code) {
  return zolvi::AnsweredCall(
      &GlucoseDataServiceHttpBindingProxy::GlucoseRegister,
      [&] { return R_GloRegistUsrSerialization(userName, mobile, authCode, province, city, info, initDate); },
      [&](const std::wstring& answer) { return zolvi::ReadCodeAndMessage(answer, message, code); });
}

// The token and the page view are passed on unchecked as raw pointers; only the payload's Text
// handles them.
std::wstring CZolviGloCtrl::R_GlucoseAutoLogOnSerialization(const char* accessToken, const MachineInfo& info,
                                                            const char* pageView) {
  Payload payload(L"glucoseAutoLogin");
  payload.Text(L"clientlanguage", "Chinese").ClientVersion().Command("glucose_autoLogin").DeviceType(info);
  payload.DeviceSerial(info, true).Text(L"accessToken", accessToken).ReqServiceType().SequenceId();
  payload.Text(L"pageview", pageView);
  return payload.Doc();
}

bool CZolviGloCtrl::R_GlucoseAutoLogOn(const char* accessToken, const MachineInfo& info, const char* pageView,
                                       char* loginUrl, char* message, int& code) {
  // The proxy member is spelled GlucoseAuthLogin although the payload is named glucoseAutoLogin;
  // the two belong to the same call.
  return zolvi::AnsweredCall(
      &GlucoseDataServiceHttpBindingProxy::GlucoseAuthLogin,
      [&] { return R_GlucoseAutoLogOnSerialization(accessToken, info, pageView); },
      [&](const std::wstring& answer) { return zolvi::ReadLoginAnswer(answer, loginUrl, message, code); });
}
