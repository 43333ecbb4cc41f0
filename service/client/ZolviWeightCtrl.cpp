/*
 * Builds the scale's requests and reads their answers. Each public call gives zolvi::AnsweredCall
 * three things: the proxy operation, a lambda that serializes the request, and a lambda that reads
 * the answer into the caller's buffers. The lambdas capture by reference, so they are valid only
 * until the public call returns. The answer reader's bool says whether the answer was accepted,
 * and message and code are filled on the same path.
 */
#include "ZolviWeightCtrl.h"

#include <cstdio>

#include "HealthPayload.h"
#include "PedometerRecords.h"

using zolvi::AccountText;
using zolvi::Payload;

namespace {

// Rounds to one decimal, so 22.46 becomes "22.5" and 70 becomes "70.0". A result longer than 31
// characters is cut but still terminated. The decimal sign follows the C locale of the process.
std::string OneDecimal(float value) {
  char text[32] = {};
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
  return text;
}

// The scale's readings of one user, each as one "listWeightData" element.
void WeightDataListSerialization(Payload& payload, const WeightData* data, int dataCount, const int& userNum) {
  // A null array or a count of zero or less adds no element.
  for (int i = 0; data && i < dataCount; ++i) {
    const WeightData& reading = data[i];
    // Enter and Leave bracket one reading. They must stay paired, or the next reading would land
    // inside this one instead of beside it.
    payload.Enter(L"listWeightData")
        .Number(L"usernum", userNum)
        .Text(L"BMI", OneDecimal(reading.BMI))
        .Number(L"BMR", reading.BMR)
        .Number(L"age", reading.age)
        .Number(L"sex", reading.sex == 0 ? 2 : 1)
        .Text(L"weight", OneDecimal(reading.weight))
        .Number(L"height", reading.height)
        .Text(L"recordtime", zolvi::FieldText(reading.recordtime))
        .Leave();
  }
}

}  // namespace

// The language field comes before the client version here, while the upload and bind requests put
// it after. A shared helper for the common fields would change the order in one of them.
std::wstring CZolviWeightCtrl::WeightBindQuerySerialization(MachineInfo info) {
  Payload payload(L"weightBindQuery");
  payload.Text(L"clientlanguage", "Chinese").ClientVersion().Command("weightBindQuery").DeviceType(info);
  payload.DeviceSerial(info, true).ReqServiceType().SequenceId();
  payload.Text(L"clientname", "DIVivezi").Text(L"deviceversion", zolvi::FieldText(info.firmwareVersion));
  return payload.Doc();
}

bool CZolviWeightCtrl::WeightBindQueryDeSerialization(std::wstring answer, WeghtBindQueryInfo* infos, int* count,
                                                      char* message, int& code) {
  // The bind query's answer is decoded first, and both the result code and the entries are read
  // from the decoded text. The other answers here go to their readers as received.
  const std::wstring document = zolvi::DecodeBindQueryAnswer(answer);
  // A refused answer returns before infos and count are written, so the caller must test the
  // result before using either.
  if (!zolvi::ReadCodeAndMessage(document, message, code)) return false;
  // The limit passed is the fixed kWeightBindEntries, not a size from the caller, so a smaller
  // array would be overrun by a long answer.
  const int read = zolvi::ReadBindEntries(document, L"weightQueryList", infos, zolvi::kWeightBindEntries);
  // count may be null when the caller does not need the number of entries.
  if (count) *count = read;
  return true;
}

bool CZolviWeightCtrl::WeightBindQuery(const MachineInfo& info, WeghtBindQueryInfo* const infos, int* count,
                                       char* message, int& code) {
  return zolvi::AnsweredCall(
      &WeightDataServiceHttpBindingProxy::WeightBindQuery_service, [&] { return WeightBindQuerySerialization(info); },
      [&](const std::wstring& answer) { return WeightBindQueryDeSerialization(answer, infos, count, message, code); });
}

// Puts the readings of all four users into one request, told apart by usernum. With counts {2, 0,
// 1, 0} it writes two elements with usernum 1 and one with usernum 3.
std::wstring CZolviWeightCtrl::WeightDataUploadSerialization(const char* accessToken, const MachineInfo* info,
                                                             const WeightData* const users[4], const int counts[4]) {
  Payload payload(L"weightUploadData");
  payload.ClientVersion().Text(L"clientlanguage", "Chinese").Command("weightUploadData").DeviceType(*info);
  payload.DeviceSerial(*info, true).Text(L"accessToken", accessToken).ReqServiceType().SequenceId();
  bool any = false;
  for (int user = 1; user <= 4; ++user) {
    // Users are numbered from 1 and the arrays from 0, hence the minus one. A user without
    // readings is skipped.
    if (counts[user - 1] <= 0) continue;
    WeightDataListSerialization(payload, users[user - 1], counts[user - 1], user);
    any = true;
  }
  // With no count above zero, one empty listWeightData is sent, so the request still carries the
  // element.
  if (!any) payload.Text(L"listWeightData", "");
  return payload.Doc();
}

bool CZolviWeightCtrl::WeightDataUpload(const char* accessToken, const MachineInfo& info,
                                        const WeightData* const user1Data, int user1Count,
                                        const WeightData* const user2Data, int user2Count,
                                        const WeightData* const user3Data, int user3Count,
                                        const WeightData* const user4Data, int user4Count, char* url, char* hmsUrl,
                                        char* message, int& code) {
  // The position in both arrays decides the user number sent, so the two must keep the same order.
  // They are locals captured by reference and live until AnsweredCall returns.
  const WeightData* const users[4] = {user1Data, user2Data, user3Data, user4Data};
  const int counts[4] = {user1Count, user2Count, user3Count, user4Count};
  // This is the one call here that passes ServiceTimeouts explicitly; the others leave that
  // argument to its default.
  return zolvi::AnsweredCall(
      &WeightDataServiceHttpBindingProxy::WeightUploadData_service,
      [&] { return WeightDataUploadSerialization(accessToken, &info, users, counts); },
      [&](const std::wstring& answer) { return zolvi::ReadUploadAnswer(answer, url, hmsUrl, message, code); },
      zolvi::ServiceTimeouts{});
}

std::wstring CZolviWeightCtrl::WeightBindUsrSerialization(MachineInfo info, wchar_t* userName, wchar_t* password,
                                                          int userNum, int bindType) {
  Payload payload(L"weightBind");
  payload.ClientVersion().Text(L"clientlanguage", "Chinese").Command("weightBind").DeviceType(info);
  payload.DeviceSerial(info, true).ReqServiceType().SequenceId();
  // The initial date comes from the device's production date, whereas registration takes it from
  // its caller.
  payload.Number(L"bindtype", bindType)
      .Text(L"initdate", zolvi::FieldText(info.productionDate))
      .Text(L"password", AccountText(password))
      .Text(L"username", AccountText(userName))
      .Number(L"usernum", userNum);
  return payload.Doc();
}

bool CZolviWeightCtrl::WeightBindUsr(wchar_t* userName, wchar_t* password, int bindType, MachineInfo info, int userNum,
                                     char* reserved, char* message, int& code) {
  return zolvi::AnsweredCall(
      &WeightDataServiceHttpBindingProxy::WeightBind_service,
      [&] { return WeightBindUsrSerialization(info, userName, password, userNum, bindType); },
      [&](const std::wstring& answer) { return zolvi::ReadCodeAndMessage(answer, message, code); });
}

// Builds the registration of a new account together with its scale user number. The language value
// is "chinese" in lower case, unlike the other requests that carry one.
std::wstring CZolviWeightCtrl::WeightRegistUsrSerialization(wchar_t* userName, wchar_t* mobile, wchar_t* authCode,
                                                            wchar_t* province, wchar_t* city, const MachineInfo* info,
                                                            char* initDate, int userNum) {
  Payload payload(L"weightRegister");
  payload.ClientVersion().Command("weightRegister").Text(L"clientlanguage", "chinese").DeviceType(*info);
  payload.DeviceSerial(*info, true).ReqServiceType().SequenceId();
  // bindFlag is fixed at 1 and not open to the caller. The authentication code is handed over as
  // wide text, while the name, mobile, province and city go through AccountText first.
  payload.Number(L"bindFlag", 1)
      .Wide(L"authcode", authCode)
      .Text(L"initdate", initDate)
      .Text(L"mobile", AccountText(mobile))
      .Number(L"usernum", userNum)
      .Text(L"province", AccountText(province))
      .Text(L"city", AccountText(city))
      .Text(L"username", AccountText(userName));
  return payload.Doc();
}

bool CZolviWeightCtrl::WeightRegistUsr(wchar_t* userName, wchar_t* mobile, wchar_t* authCode, wchar_t* province,
                                       wchar_t* city, int userNum, const MachineInfo& info, char* initDate,
                                       char* message, int& code) {
  // The serializer dereferences its info pointer without a test; that holds because the address of
  // a reference is passed, as in the upload and login calls.
  return zolvi::AnsweredCall(
      &WeightDataServiceHttpBindingProxy::WeightRegister_service,
      [&] {
        return WeightRegistUsrSerialization(userName, mobile, authCode, province, city, &info, initDate, userNum);
      },
      [&](const std::wstring& answer) { return zolvi::ReadCodeAndMessage(answer, message, code); });
}

std::wstring CZolviWeightCtrl::WeightAutoLogOnSerialization(const char* accessToken, const MachineInfo* info,
                                                            const char* pageView) {
  Payload payload(L"weightAutoLogin");
  // The command is "publicAutoLogin" although the enclosing element is weightAutoLogin, so one
  // name cannot be derived from the other. This request also carries no language field.
  payload.ClientVersion().Command("publicAutoLogin").DeviceType(*info).DeviceSerial(*info, true);
  payload.Text(L"accessToken", accessToken).ReqServiceType().SequenceId().Text(L"pageview", pageView);
  return payload.Doc();
}

bool CZolviWeightCtrl::WeightAutoLogOn(const char* accessToken, const MachineInfo& info, const char* pageView,
                                       char* loginUrl, char* message, int& code) {
  // ReadLoginAnswer fills loginUrl along with message and code, so the address is to be used only
  // after a true result.
  return zolvi::AnsweredCall(
      &WeightDataServiceHttpBindingProxy::WeightAutoLogin_service,
      [&] { return WeightAutoLogOnSerialization(accessToken, &info, pageView); },
      [&](const std::wstring& answer) { return zolvi::ReadLoginAnswer(answer, loginUrl, message, code); });
}
