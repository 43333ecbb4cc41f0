/*
 * Builds the request documents for the blood-pressure monitor's service calls and reads the
 * answers back into the caller's buffers. Each public call hands AnsweredCall a proxy member, a
 * lambda that writes the request with Payload and a lambda that reads the answer, and returns what
 * AnsweredCall returns. The lambdas capture this call's parameters by reference, so they may run
 * only before the public method returns. The bind query decodes its answer before reading it; the
 * others pass the raw answer to a shared reader. Nothing is kept between calls, so no order among
 * them is enforced here.
 */
#include "ZolviBloodCtrl.h"

#include "HealthPayload.h"
#include "PedometerRecords.h"
#include "ServiceRecords.h"

using zolvi::AccountText;
using zolvi::Payload;

namespace {

// The monitor's readings of one user, each as one "listbood" element.
void BloodDataListSerialization(Payload& payload, const BloodData* data, int dataCount, const int& userNum) {
  // A null `data` or a count of zero or less writes no element, because the pointer is tested
  // along with the index. Each Enter is paired with a Leave inside the same pass, which keeps the
  // readings side by side instead of nested in each other.
  for (int i = 0; data && i < dataCount; ++i) {
    const BloodData& reading = data[i];
    payload.Enter(L"listbood")
        .Number(L"bloodPackage", reading.bloodPackage)
        .Number(L"usernum", userNum)
        .Number(L"highblood", reading.highblood)
        .Number(L"lowblood", reading.lowblood)
        .Number(L"pulserate", reading.pulserate)
        .Number(L"heartrate", reading.heartrate)
        .Text(L"recordtime", zolvi::RecordTime(reading.date, reading.time))
        .Leave();
  }
}

}  // namespace

std::wstring CZolviBloodCtrl::BloodBindQuerySerialization(MachineInfo info) {
  Payload payload(L"bloodQuery");
  payload.Text(L"clientlanguage", "Chinese").ClientVersion().Command("BindQuery").DeviceType(info);
  payload.DeviceSerial(info, true).ReqServiceType().SequenceId();
  payload.Text(L"clientname", "DIVivezi").Text(L"deviceversion", zolvi::FieldText(info.firmwareVersion));
  return payload.Doc();
}

// The whole answer is decoded first, and both the result code and the entries are read from that
// decoded document. When the code and message cannot be taken as a success, the method returns
// before it touches `infos` or `count`, so the caller must not use either after false.
bool CZolviBloodCtrl::BloodBindQueryDeSerialization(std::wstring answer, BloodBindQueryInfo* infos, int* count,
                                                    char* message, int& code) {
  const std::wstring document = zolvi::DecodeBindQueryAnswer(answer);
  if (!zolvi::ReadCodeAndMessage(document, message, code)) return false;
  // The capacity passed here is the fixed kBloodBindEntries, not a size taken from the caller, so
  // `infos` must have room for that many entries. `count` is optional and may be null.
  const int read = zolvi::ReadBindEntries(document, L"bloodQueryList", infos, zolvi::kBloodBindEntries);
  if (count) *count = read;
  return true;
}

bool CZolviBloodCtrl::BloodBindQuery(const MachineInfo& info, BloodBindQueryInfo* const infos, int* count,
                                     char* message, int& code) {
  return zolvi::AnsweredCall(
      &BloodDataServiceHttpBindingProxy::BloodBindQuery_service, [&] { return BloodBindQuerySerialization(info); },
      [&](const std::wstring& answer) { return BloodBindQueryDeSerialization(answer, infos, count, message, code); });
}

// `info` is dereferenced without a test and must not be null. The readings of user 1 go out before
// those of user 2, told apart only by usernum: counts of 2 and 1 give three listbood elements with
// usernum 1, 1 and 2.
std::wstring CZolviBloodCtrl::BloodDataUploadSerialization(const char* accessToken, const MachineInfo* info,
                                                           const BloodData* user1Data, int user1Count,
                                                           const BloodData* user2Data, int user2Count) {
  Payload payload(L"uploadBloodData");
  payload.ClientVersion().Text(L"clientlanguage", "Chinese").Command("UploadData").DeviceType(*info);
  payload.DeviceSerial(*info, true).Text(L"accessToken", accessToken).ReqServiceType().SequenceId();
  if (user1Count > 0) BloodDataListSerialization(payload, user1Data, user1Count, 1);
  if (user2Count > 0) BloodDataListSerialization(payload, user2Data, user2Count, 2);
  // With no readings for either user the request still carries one listbood, written as empty
  // text. One user with readings is enough to leave it out.
  if (user1Count <= 0 && user2Count <= 0) payload.Text(L"listbood", "");
  return payload.Doc();
}

// `code` is read here as well as written. If it already holds 9999 on entry, the answer is not
// looked at, and both addresses and the message keep what they held before.
bool CZolviBloodCtrl::BloodDataUploadDeSerialization(std::wstring answer, char* url, char* hmsUrl, char* message,
                                                     int& code) {
  if (code == 9999) return false;
  return zolvi::ReadUploadAnswer(answer, url, hmsUrl, message, code);
}

bool CZolviBloodCtrl::BloodDataUpload(const char* accessToken, const MachineInfo& info,
                                      const BloodData* const user1Data, int user1Count,
                                      const BloodData* const user2Data, int user2Count, char* url, char* hmsUrl,
                                      char* message, int& code) {
  // The upload passes a default-built ServiceTimeouts explicitly; the other calls in this class
  // leave that argument out.
  return zolvi::AnsweredCall(
      &BloodDataServiceHttpBindingProxy::UploadBloodData_service,
      [&] { return BloodDataUploadSerialization(accessToken, &info, user1Data, user1Count, user2Data, user2Count); },
      [&](const std::wstring& answer) { return BloodDataUploadDeSerialization(answer, url, hmsUrl, message, code); },
      zolvi::ServiceTimeouts{});
}

// The device's production date goes out as initdate. User name and password both pass through
// AccountText before they are written.
std::wstring CZolviBloodCtrl::BloodBindUsrSerialization(MachineInfo info, wchar_t* userName, wchar_t* password,
                                                        int bloodUserNum, int bindType) {
  Payload payload(L"bloodBindDing");
  payload.ClientVersion().Text(L"clientlanguage", "Chinese").Command("bloodbind").DeviceType(info);
  payload.DeviceSerial(info, true).ReqServiceType().SequenceId();
  payload.Text(L"initdate", zolvi::FieldText(info.productionDate))
      .Text(L"password", AccountText(password))
      .Text(L"username", AccountText(userName))
      .Number(L"bloodusernum", bloodUserNum)
      .Number(L"bindtype", bindType);
  return payload.Doc();
}

// `bindType` and `bloodUserNum` are both int and stand in the opposite order in the serialization
// method, so a swap would compile unnoticed. A call with bindType 1 and bloodUserNum 2 must send
// bloodusernum 2 and bindtype 1. `reserved` is not read.
bool CZolviBloodCtrl::BloodBindUsr(wchar_t* userName, wchar_t* password, int bindType, MachineInfo info,
                                   int bloodUserNum, char* reserved, char* message, int& code) {
  return zolvi::AnsweredCall(
      &BloodDataServiceHttpBindingProxy::BloodBind_service,
      [&] { return BloodBindUsrSerialization(info, userName, password, bloodUserNum, bindType); },
      [&](const std::wstring& answer) { return zolvi::ReadCodeAndMessage(answer, message, code); });
}

std::wstring CZolviBloodCtrl::BloodRegistUsrSerialization(wchar_t* userName, wchar_t* mobile, wchar_t* authCode,
                                                          wchar_t* province, wchar_t* city, const MachineInfo* info,
                                                          char* initDate, int bindFlag) {
  Payload payload(L"bloodRegister");
  // The local string keeps the zone's digits alive until the Text call below has used them. The
  // zone is that of the computer, not of the device, and goes out as text while bindFlag goes out
  // as a number.
  const std::string zone = std::to_string(zolvi::ComputerTimeZoneHours());
  payload.ClientVersion().Command("register").DeviceType(*info).DeviceSerial(*info, true);
  payload.ReqServiceType().SequenceId();
  payload.Number(L"bindFlag", bindFlag)
      .Text(L"initdate", zolvi::FieldText(info->productionDate))
      .Text(L"mobile", AccountText(mobile))
      .Text(L"timezone", zone)
      .Wide(L"authcode", authCode)
      .Text(L"province", AccountText(province))
      .Text(L"city", AccountText(city))
      .Text(L"username", AccountText(userName));
  return payload.Doc();
}

// The parameter order changes on the way to the serialization method: `bindFlag` moves to the end
// and `info` is passed as a pointer to the caller's record, which therefore must outlive the call.
// The answer carries only a code and a message for the caller.
bool CZolviBloodCtrl::BloodRegistUsr(wchar_t* userName, wchar_t* mobile, wchar_t* authCode, wchar_t* province,
                                     wchar_t* city, int bindFlag, const MachineInfo& info, char* initDate,
                                     char* message, int& code) {
  return zolvi::AnsweredCall(
      &BloodDataServiceHttpBindingProxy::BloodRegister_service,
      [&] {
        return BloodRegistUsrSerialization(userName, mobile, authCode, province, city, &info, initDate, bindFlag);
      },
      [&](const std::wstring& answer) { return zolvi::ReadCodeAndMessage(answer, message, code); });
}

std::wstring CZolviBloodCtrl::BloodAutoLogOnSerialization(const char* accessToken, const MachineInfo* info,
                                                          const char* pageView) {
  Payload payload(L"bloodAutoLogin");
  // Like the registration, this request sends no clientlanguage, which the bind query, the upload
  // and the bind do send.
  payload.ClientVersion().Command("autoLogin").DeviceType(*info).DeviceSerial(*info, true);
  payload.Text(L"accessToken", accessToken).ReqServiceType().SequenceId().Text(L"pageview", pageView);
  return payload.Doc();
}

bool CZolviBloodCtrl::BloodAutoLogOn(const char* accessToken, const MachineInfo& info, const char* pageView,
                                     char* loginUrl, char* message, int& code) {
  return zolvi::AnsweredCall(
      &BloodDataServiceHttpBindingProxy::BloodAutoLogin_service,
      [&] { return BloodAutoLogOnSerialization(accessToken, &info, pageView); },
      [&](const std::wstring& answer) { return zolvi::ReadLoginAnswer(answer, loginUrl, message, code); });
}
