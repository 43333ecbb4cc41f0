/*
 * Registers a user and binds a user to a device, each as one SOAP exchange. PayloadCall runs the
 * serialization function to make the request, sends it through the given proxy operation and hands
 * the answer text to the matching reader. A true result only says that an answer was read; whether
 * the service accepted the request has to be taken from the code. Message and code are written
 * only when the answer holds them, so both need a starting value.
 */
#include "Payload.h"
#include "PedometerPayloads.h"
#include "ServiceProxies.h"
#include "ZolviState.h"

using zolvi::AccountText;
using zolvi::Payload;

namespace {

// The two answers carry the message and the code only.
bool ReadMessageAndCode(const std::wstring& answer, char* message, int& code) {
  // The message buffer must have room for kMessageCapacity bytes, because no size is passed in.
  // The return value is true even when neither element was found.
  const zolvi::AnswerReader reader(answer);
  reader.Message(message, zolvi::kMessageCapacity);
  reader.Int(L"resultCode", code);
  return true;
}

std::string TimeZoneText() { return std::to_string(zolvi::ComputerTimeZoneHours()); }

}  // namespace

std::wstring RegistUsrSerialization(const wchar_t* userName, const wchar_t* mobile, const wchar_t* authCode,
                                    const wchar_t* province, const wchar_t* city, const MachineInfo& info,
                                    const CommHosuInitInfo& initInfo, const char* initDate) {
  Payload payload(L"register");
  const std::string zone = TimeZoneText();
  // The children appear in the document in the order of these calls, so moving a call changes the
  // request.
  payload.ClientVersion().Command("Register").DeviceType(info).DeviceSerial(info, true).ReqServiceType().SequenceId();
  // Mobile, province, city and user name go out as Base64 of their code-page bytes, while the
  // authorization code is written as wide text unchanged. The bind flag is sent as an empty
  // element here; only the bind request fills it.
  payload.Text(L"initdate", initDate)
      .Text(L"mobile", AccountText(mobile))
      .Number(L"stepwith", initInfo.stepwith)
      .Number(L"goalStepNum", initInfo.goalStepNum)
      .Number(L"weight", initInfo.weight)
      .Text(L"timezone", zone)
      .Text(L"bindFlag", "")
      .Wide(L"authcode", authCode)
      .Text(L"province", AccountText(province))
      .Text(L"city", AccountText(city))
      .Text(L"username", AccountText(userName));
  return payload.Doc();
}

bool RegistUsrDeSerialization(std::wstring answer, char* message, int& code) {
  return ReadMessageAndCode(answer, message, code);
}

std::wstring BindUsrSerialization(const wchar_t* userName, const wchar_t* password, const MachineInfo& info,
                                  const CommHosuInitInfo& initInfo, const char* initDate, const char* bindFlag,
                                  int bindType) {
  Payload payload(L"bindDing");
  const std::string zone = TimeZoneText();
  payload.ClientVersion().Command("Bind").DeviceType(info).DeviceSerial(info, true).ReqServiceType().SequenceId();
  payload.Text(L"initdate", initDate)
      .Text(L"password", AccountText(password))
      .Text(L"timezone", zone)
      .Text(L"bindFlag", bindFlag)
      .Number(L"bindtype", bindType)
      .Text(L"username", AccountText(userName));
  return payload.Doc();
}

bool BindUsrDeSerialization(std::wstring answer, char* message, int& code) {
  return ReadMessageAndCode(answer, message, code);
}

// Both read an empty answer as well; a missing "out" or a failed call is false.
bool CRegisteringState::RegistUsr(wchar_t* userName, wchar_t* mobile, wchar_t* authCode, wchar_t* province,
                                  wchar_t* city, MachineInfo info, CommHosuInitInfo initInfo, char* initDate,
                                  char* message, int& code, CZolviControl* control) {
  // The lambdas may capture by reference because PayloadCall runs both before it returns. The
  // final true lets an empty answer through to the reader.
  return zolvi::PayloadCall(
      &DataServiceHttpBindingProxy::strRegister_service,
      [&] { return RegistUsrSerialization(userName, mobile, authCode, province, city, info, initInfo, initDate); },
      [&](const std::wstring& answer) { RegistUsrDeSerialization(answer, message, code); }, true);
}

bool CRegisteringState::BindUsr(wchar_t* userName, wchar_t* password, MachineInfo info, CommHosuInitInfo initInfo,
                                char* initDate, char* bindFlag, int bindType, char* message, int& code,
                                CZolviControl* control) {
  // With an empty answer this also returns true, so a code preset to a failure value is what tells
  // that case apart.
  return zolvi::PayloadCall(
      &DataServiceHttpBindingProxy::strBindDing_service,
      [&] { return BindUsrSerialization(userName, password, info, initInfo, initDate, bindFlag, bindType); },
      [&](const std::wstring& answer) { BindUsrDeSerialization(answer, message, code); }, true);
}
