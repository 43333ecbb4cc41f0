/*
 * Carries out five SOAP operations of the control: automatic login, time setting, basic user data,
 * recipe number and log upload. Each has a function that builds the request document and one that
 * reads the answer, and the control's method joins the two through PayloadCall. Three of the
 * requests identify the user by access token; the time and log requests carry only device data. An
 * empty answer counts as failure here, and then neither the message nor the code is touched. After
 * a true result the code still decides whether the service agreed.
 */
#include <cstring>
#include <ctime>

#include "Payload.h"
#include "PedometerPayloads.h"
#include "PedometerRecords.h"
#include "ServiceProxies.h"
#include "ZolviControl.h"
#include "platform/win/Clock.h"

using zolvi::Payload;

namespace {

// This zone value asks for the computer's own offset, so it can't be sent as a chosen zone.
constexpr int kNoZoneChosen = 16;

bool ReadCodeAndMessage(const std::wstring& answer, char* message, int& code) {
  // Returns true whatever the answer holds; a missing element shows only in the destination
  // keeping its old value.
  const zolvi::AnswerReader reader(answer);
  reader.Int(L"resultCode", code);
  reader.Message(message, zolvi::kMessageCapacity);
  return true;
}

// The head every operation of the logged-in user sends.
void UserHead(Payload& payload, const char* command, const MachineInfo& info, const char* accessToken) {
  // The serial number goes out as Base64 here, unlike in the time and log requests, which send it
  // as plain text. The token sits between the serial number and the request service type, so this
  // head can't simply be merged with theirs.
  payload.ClientVersion().Command(command).DeviceType(info).DeviceSerial(info, true);
  payload.Text(L"accessToken", accessToken).ReqServiceType().SequenceId();
}

}  // namespace

std::wstring AutoLogOnSerialization(const char* accessToken, const MachineInfo& info, const char* pageView) {
  Payload payload(L"autoLogin");
  UserHead(payload, "autoLogin", info, accessToken);
  payload.Text(L"pageview", pageView);
  return payload.Doc();
}

bool AutoLogOnDeSerialization(std::wstring answer, char* loginUrl, char* message, int& code) {
  const zolvi::AnswerReader reader(answer);
  reader.Int(L"resultCode", code);
  reader.Message(message, zolvi::kMessageCapacity);
  // The address is copied as it stands, without the Base64 decoding that the message gets. The
  // caller's buffer must hold kPageAddressCapacity bytes.
  reader.Text(L"loginurl", loginUrl, zolvi::kPageAddressCapacity);
  return true;
}

std::wstring TimeZoneSerialization(const MachineInfo& info, int zone, const char* text) {
  Payload payload(L"timeSet");
  // Whole hours of standard time: a computer at UTC+5:30 reports 5, and daylight saving is not
  // added.
  const int computerZone = zolvi::ComputerTimeZoneHours();
  payload.ClientVersion().Command("TimeSet").DeviceType(info).DeviceSerial(info, false).ReqServiceType().SequenceId();
  payload.Text(L"country", "UnKnow");
  // The second element tells the service where the number came from. Zone 16 on a computer at
  // UTC+8 sends 8 with "NO"; a chosen zone 8 sends 8 with "YES".
  if (zone == kNoZoneChosen) {
    payload.Number(L"timeZone", computerZone).Text(L"istimezone", "NO");
  } else {
    payload.Number(L"timeZone", zone).Text(L"istimezone", "YES");
  }
  payload.Text(L"machinetype", zolvi::FieldText(info.deviceKind));
  return payload.Doc();
}

bool TimeZoneDeSerialization(std::wstring answer, CTimeZoneData& data, char* message, int& code) {
  const zolvi::AnswerReader reader(answer);
  // Elements missing from the answer leave the earlier values in the data record, while the time
  // of receipt is renewed on every call. A record used again can therefore mix old fields with a
  // new time.
  reader.Int(L"resultCode", code);
  reader.Message(message, zolvi::kMessageCapacity);
  reader.Text(L"isAlert", data.isAlert);
  reader.Text(L"nowdate", data.nowdate);
  reader.Int(L"smallsplitMills", data.smallsplitMills);
  reader.Int(L"splitMills", data.splitMills);
  reader.Int(L"timezone", data.timezone);
  // Program time, not a date: the time since the answer is counted from it, and a date
  // moves whenever the PC's clock is set.
  data.receivedAt = static_cast<std::int64_t>(plat::ProgramMilliseconds());
  return true;
}

std::wstring BasicInfoSyncSerialization(const char* accessToken, const MachineInfo& info,
                                        const CommHosuInitInfo& initInfo) {
  Payload payload(L"userInfo");
  UserHead(payload, "UserInfo", info, accessToken);
  // Only these three settings are sent from the record, as plain decimal numbers.
  payload.Number(L"goalStepNum", initInfo.goalStepNum)
      .Number(L"stepwith", initInfo.stepwith)
      .Number(L"weight", initInfo.weight);
  return payload.Doc();
}

bool BasicInfoSyncDeSerialization(std::wstring answer, char* message, int& code) {
  return ReadCodeAndMessage(answer, message, code);
}

std::wstring SyncRecipeSerialization(const char* accessToken, const MachineInfo& info,
                                     const CommHosuInitInfo& initInfo, const PrescriptionInfo& prescription) {
  Payload payload(L"recipeUpdate");
  UserHead(payload, "RecipeSync", info, accessToken);
  // Of the prescription only its number is sent; the user is known from the token in the head.
  payload.Number(L"recipenumber", prescription.recipenumber);
  return payload.Doc();
}

bool SyncRecipeDeSerialization(std::wstring answer, char* message, int& code) {
  return ReadCodeAndMessage(answer, message, code);
}

std::wstring LogUploadSerialization(const MachineInfo& info, const char* logText) {
  Payload payload(L"logCommit");
  payload.ClientVersion().Command("LogUpload").DeviceType(info).DeviceSerial(info, false).ReqServiceType().SequenceId();
  // Base64 keeps the log to ASCII characters. Sent raw, a log with bytes that don't convert from
  // the code page would become an empty element. A null log gives an empty element too.
  payload.Text(L"browserDesc", "").Text(L"logData", zolvi::Base64Text(logText));
  return payload.Doc();
}

bool LogUploadDeSerialization(std::wstring answer, char* message, int& code) {
  return ReadCodeAndMessage(answer, message, code);
}

bool CZolviControl::AutoLogOn(const char* accessToken, const MachineInfo& info, const char* pageView,
                              char* loginUrl, char* message, int& code) {
  // The request and response types are deduced from the proxy's member pointer, so naming another
  // operation is enough to switch both.
  return zolvi::PayloadCall(
      &DataServiceHttpBindingProxy::strAutoLogin_service,
      [&] { return AutoLogOnSerialization(accessToken, info, pageView); },
      [&](const std::wstring& answer) { AutoLogOnDeSerialization(answer, loginUrl, message, code); });
}

bool CZolviControl::GetTimeZone(const MachineInfo& info, const int& zone, const char* text, CTimeZoneData& data,
                                char* message, int& code) {
  // An exception thrown while building, sending or reading ends in false, and fields read before
  // it keep their new values.
  return zolvi::PayloadCall(
      &DataServiceHttpBindingProxy::strTimeSet_service, [&] { return TimeZoneSerialization(info, zone, text); },
      [&](const std::wstring& answer) { TimeZoneDeSerialization(answer, data, message, code); });
}

bool CZolviControl::BasicInfoSync(const char* accessToken, MachineInfo info, CommHosuInitInfo initInfo,
                                  char* message, int& code) {
  return zolvi::PayloadCall(
      &DataServiceHttpBindingProxy::strUserInfo_service,
      [&] { return BasicInfoSyncSerialization(accessToken, info, initInfo); },
      [&](const std::wstring& answer) { BasicInfoSyncDeSerialization(answer, message, code); });
}

bool CZolviControl::SyncRecipe(const char* accessToken, const MachineInfo& info, const CommHosuInitInfo& initInfo,
                               PrescriptionInfo prescription, char* message, int& code) {
  return zolvi::PayloadCall(
      &DataServiceHttpBindingProxy::RecipeSync,
      [&] { return SyncRecipeSerialization(accessToken, info, initInfo, prescription); },
      [&](const std::wstring& answer) { SyncRecipeDeSerialization(answer, message, code); });
}

bool CZolviControl::LogUpload(const MachineInfo& info, char* logText, char* message, int& code) {
  // The log is encoded inside the call, so its text must stay unchanged until this returns.
  return zolvi::PayloadCall(
      &DataServiceHttpBindingProxy::strLogCommit_service, [&] { return LogUploadSerialization(info, logText); },
      [&](const std::wstring& answer) { LogUploadDeSerialization(answer, message, code); });
}
