// The public control's single-text SOAP operations: auto-login addresses, unbinding a
// device of any kind, and the client version check.
#include <cstring>

#include "HealthPayload.h"
#include "HttpClient.h"
#include "JsonAnswer.h"
#include "PedometerRecords.h"
#include "ServiceRecords.h"
#include "ZolviPublicCtrl.h"
#include "platform/win/CodePage.h"

using zolvi::Payload;

namespace {

// "all", "zolvi" or "kvd"; null for any other value, which sends no element.
const char* LoginBelongText(int loginBelong) {
  switch (loginBelong) {
    case -1:
      return "all";
    case 0:
      return "zolvi";
    case 1:
      return "kvd";
    default:
      return nullptr;
  }
}

// The kind flag of an entry's device-kind name: 1 to 4, 0 for an unknown name.
int DifferentiationFlag(const MachineBindInfo& bindInfo) {
  static const char* const kNames[] = {"计步器", "血压计", "血糖仪", "体重秤"};  // UTF-8 here
  const std::string name = zolvi::FieldText(bindInfo.pcname);
  for (int i = 0; i < 4; ++i) {
    // The record holds its name in the ANSI code page and the literals are UTF-8, so each literal
    // is converted before comparing. A match at index 2 gives flag 3.
    if (name == plat::Utf8ToGbk(kNames[i])) return i + 1;
  }
  return 0;
}

}  // namespace

CZolviPublicCtrl::CZolviPublicCtrl() : m_pHttpClient(NewProcessHttpClient()) {}

// Assignment shares the other object's client instead of making a second one, so both controls
// then send through the same client.
CZolviPublicCtrl& CZolviPublicCtrl::operator=(const CZolviPublicCtrl& other) {
  m_pHttpClient = other.m_pHttpClient;
  return *this;
}

// The client is shared by copies and lives until the process ends.
CZolviPublicCtrl::~CZolviPublicCtrl() = default;

// Cuts text at each separator and keeps empty pieces in between, but adds none after a trailing
// separator: "a,,b," gives "a", "" and "b". Empty text gives no pieces, and an empty separator
// returns the whole text as one piece.
std::vector<std::string> CZolviPublicCtrl::SplitText(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  if (separator.empty()) {
    if (!text.empty()) pieces.push_back(text);
    return pieces;
  }
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size()) {
    pieces.push_back(text.substr(from, at - from));
  }
  if (from < text.size()) pieces.push_back(text.substr(from));
  return pieces;
}

std::wstring CZolviPublicCtrl::GetAutoLoginUrlsSerialization(const char* accessToken, const MachineInfo& info,
                                                             const char* clientVersion, const int& loginBelong) {
  Payload payload(L"publicAutoLogin");
  payload.Text(L"clientVersion", clientVersion).Command("Public_AutoLogin_Service").DeviceSerial(info, true);
  payload.Text(L"accessToken", accessToken).DeviceType(info).SequenceId().ReqServiceType();
  payload.Text(L"clientlanauge", "Chinses");
  // An unknown loginBelong leaves the element out altogether rather than sending it empty.
  if (const char* belong = LoginBelongText(loginBelong)) payload.Text(L"loginbelong", belong);
  return payload.Doc();
}

// Returns true once the code and message could be read, even when the code reports a refusal, so
// the caller must look at code as well. If they cannot be read, code and both addresses stay
// untouched.
bool CZolviPublicCtrl::GetAutoLoginUrlsDeSerialization(const std::wstring& answer, char* firstUrl, char* secondUrl,
                                                       char* message, int* code) {
  int result = 0;
  if (!zolvi::ReadCodeAndMessage(answer, message, result)) return false;
  if (code) *code = result;
  char urls[1024] = {};
  zolvi::AnswerReader(answer).Text(L"loginUrl", urls);
  // The service sends both addresses in one element, parted by a comma. A lone address fills
  // firstUrl and empties secondUrl; with no address at all, both buffers keep their earlier
  // contents.
  const std::vector<std::string> pieces = SplitText(urls, ",");
  if (!pieces.empty()) {
    zolvi::CopyOut(firstUrl, zolvi::kPageAddressCapacity, pieces[0]);
    zolvi::CopyOut(secondUrl, zolvi::kPageAddressCapacity, pieces.size() > 1 ? pieces[1] : std::string());
  }
  return true;
}

// Passes AnsweredCall the service operation, a builder for the request and a reader for the
// answer. The lambdas capture the arguments by reference, so caller buffers are filled directly;
// firstUrl and secondUrl must each hold kPageAddressCapacity bytes.
bool CZolviPublicCtrl::GetAutoLoginUrls(const char* accessToken, const MachineInfo& info, const char* clientVersion,
                                        const int& loginBelong, char* firstUrl, char* secondUrl, char* message,
                                        int* code) {
  return zolvi::AnsweredCall(
      &PublicDataServiceHttpBindingProxy::Public_AutoLogin_Service,
      [&] { return GetAutoLoginUrlsSerialization(accessToken, info, clientVersion, loginBelong); },
      [&](const std::wstring& answer) {
        return GetAutoLoginUrlsDeSerialization(answer, firstUrl, secondUrl, message, code);
      });
}

// Describes the device from the bind entry instead of a MachineInfo, so a device that is not
// connected can be named too. The serial number and user id travel as Base64 text, usernum as a
// plain number, and the entry's devicename supplies the device type.
std::wstring CZolviPublicCtrl::UnBindSerialization(const char* accessToken, const MachineBindInfo& bindInfo) {
  Payload payload(L"bloodRemoveBindDind");
  payload.ClientVersion().Command("BloodRemoveDevice").Text(L"accessToken", accessToken);
  payload.Text(L"deviceserial", zolvi::Base64Text(zolvi::FieldText(bindInfo.deviceserial).c_str()));
  payload.Text(L"deviceType", zolvi::FieldText(bindInfo.devicename)).SequenceId().ReqServiceType();
  payload.Text(L"clientlanguage", "Chinese");
  payload.Text(L"userid", zolvi::Base64Text(std::to_string(bindInfo.userid).c_str()));
  payload.Number(L"usernum", bindInfo.usernum);
  // Flag 0 means the kind name was not recognised; the element is then left out, so the service
  // never receives a 0.
  if (const int flag = DifferentiationFlag(bindInfo)) payload.Number(L"differentiationflag", flag);
  return payload.Doc();
}

// True says that the answer was read, not that the device is unbound: the service's verdict is in
// code, which may be null if the caller does not want it.
bool CZolviPublicCtrl::UnBind(const char* accessToken, const MachineBindInfo& bindInfo, char* message, int* code) {
  return zolvi::AnsweredCall(
      &BloodDataServiceHttpBindingProxy::BloodRemoveDevice, [&] { return UnBindSerialization(accessToken, bindInfo); },
      [&](const std::wstring& answer) {
        int result = 0;
        if (!zolvi::ReadCodeAndMessage(answer, message, result)) return false;
        if (code) *code = result;
        return true;
      });
}

std::wstring CZolviPublicCtrl::ClientVersionCheckedSerialization(const MachineInfo& info, const char* clientVersion,
                                                                 const int& userId) {
  Payload payload(L"clientVersionChecked");
  payload.Text(L"clientvison", clientVersion).Command("ClientVersionChecked");
  // The check also works without a pedometer: an empty model leaves out both the device type and
  // the serial number, and the request then carries just the client's version and user.
  if (info.model[0] != '\0') payload.DeviceType(info).DeviceSerial(info, false);
  payload.ReqServiceType().SequenceId().Number(L"userid", userId);
  return payload.Doc();
}

bool CZolviPublicCtrl::ClientVersionCheckedDeSerialization(const std::wstring& answer, char* updateUrl, char* alarmt,
                                                           char* message, int& code) {
  const zolvi::AnswerReader reader(answer);
  // The result code is read first; without it the call fails before the message, switch and
  // address buffers are touched.
  if (!reader.Int(L"resultCode", code)) return false;
  // The version check's callers guarantee only 64 bytes for the message, not the 128 of
  // kMessageCapacity, so the smaller limit must be passed here.
  reader.Message(message, zolvi::kShortMessageCapacity);
  reader.Text(L"alarmt", alarmt, zolvi::kAlarmCapacity);
  reader.Text(L"updateUrl", updateUrl, zolvi::kUpdateUrlCapacity);
  return true;
}

// As with the other operations here, a true result still leaves the service's own verdict to be
// read from code.
bool CZolviPublicCtrl::ClientVersionChecked(const MachineInfo& info, const char* clientVersion, const int& userId,
                                            char* updateUrl, char* alarmt, char* message, int& code) {
  return zolvi::AnsweredCall(
      &DataServiceHttpBindingProxy::strClientVersionChecked_service,
      [&] { return ClientVersionCheckedSerialization(info, clientVersion, userId); },
      [&](const std::wstring& answer) {
        return ClientVersionCheckedDeSerialization(answer, updateUrl, alarmt, message, code);
      });
}
