// The public control's JSON requests to the portal (firmware version, page address,
// QR-code login) and to the data server (province and city list), with their parsers.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Base64.h"
#include "HttpClient.h"
#include "JsonAnswer.h"
#include "PedometerRecords.h"
#include "PortalSettings.h"
#include "ServiceRecords.h"
#include "ZolviPublicCtrl.h"
#include "platform/win/PutBack.h"

// Reader is the reader whose leniency the portal's answers were written for.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// Begins with a slash; the requests that need a relative path use kPortalApi + 1 to skip it.
constexpr char kPortalApi[] = "/NewZolvi/App/Api/index.php/";

// A text from the user, the device or the service placed into a path segment or query
// value: anything that could end the segment or start a query or fragment is escaped.
std::string Escaped(const std::string& text, bool queryValue = false) {
  // In a query value "=" and "+" would be read as a separator and a blank.
  const char* kKept = queryValue ? "-._~:@!$'()*,;" : "-._~=+:@!$'()*,;";
  std::string out;
  for (unsigned char c : text) {
    // The test against 0x80 keeps a locale from passing high bytes as letters. The zero test below
    // is needed because strchr also finds the terminator of the kept list.
    if (std::isalnum(c) && c < 0x80) {
      out += static_cast<char>(c);
    } else if (c != 0 && std::strchr(kKept, c)) {
      out += static_cast<char>(c);
    } else {
      // Room for the percent sign, two hex digits and the terminator. "a/b" becomes "a%2Fb". The
      // percent sign is not in the kept list, so escaping a text twice turns "%2F" into "%252F".
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string Escaped(const char* text, bool queryValue = false) {
  return Escaped(std::string(text ? text : ""), queryValue);
}

HttpTarget PortalTarget(std::string path) {
  HttpTarget target;
  target.host = zolvi::PortalHost();
  target.port = zolvi::PortalPort();
  target.path = std::move(path);
  return target;
}

// Steps 1 to 4 of the portal's answer rule: false for an error page, an empty text or
// one that is no JSON.
bool ParsePortalAnswer(const std::string& answer, const char* logFormat, Json::Value& root) {
  // The error page test comes first, on the answer as received, before anything is cut off or
  // converted.
  if (zolvi::IsErrorPage(answer, logFormat)) return false;
  std::string text = zolvi::CutToBraces(answer);
  Utf8ToAnsiInPlace(text);
  // The object test protects the callers: they look members up by name, which JsonCpp refuses on
  // an array or a plain value.
  return zolvi::ParseJson(text, root) && root.isObject();
}

std::string ResultText(const Json::Value& root) { return zolvi::TextOf(root["resultCode"]); }

}  // namespace

// --- firmware version -------------------------------------------------------------------

bool CZolviPublicCtrl::JsonToSoftVersionResult(std::string answer, char* url, char* deviceVersion, char* message,
                                               int& code) {
  Json::Value root;
  if (!ParsePortalAnswer(answer, "JsonToSoftVersionResult返回： %s", root)) return false;
  // Set before the result is judged, so a refused request still hands its code to the caller,
  // though without the message.
  code = zolvi::ResultCode(root);
  if (ResultText(root) != "0000") return false;
  zolvi::CopyOut(message, zolvi::kShortMessageCapacity, zolvi::TextOf(root["respMsg"]));
  const Json::Value& data = root["data"];
  // A missing or null list is accepted: the loop then does nothing, and the result is true with
  // the address and version unchanged.
  if (!data.isNull() && !data.isArray()) return false;
  // Each entry overwrites the one before, so the last one counts. An entry that is no object gives
  // false, but values copied from earlier entries stay.
  for (const Json::Value& item : data) {
    if (!item.isObject()) return false;
    zolvi::CopyOut(url, zolvi::kFirmwareUrlCapacity, zolvi::TextOf(item["url"]));
    zolvi::CopyOut(deviceVersion, zolvi::kFirmwareVersionCapacity, zolvi::TextOf(item["deviceVersion"]));
  }
  return true;
}

bool CZolviPublicCtrl::SoftVersionChecked(const MachineInfo& info, const char* clientVersion, char* url,
                                          char* deviceVersion, char* message, int& code) {
  return zolvi::LoggedCall(L"CZolviPublicCtrl::SoftVersionChecked", [&] {
    // Every parameter is a name and value pair in the path, and the posted body is empty. The
    // device texts are escaped so that a slash inside one can't shift the pairs after it.
    const std::string path = std::string(kPortalApi) + "DeviceManage/PCHeartBracelet" + "/pcVersion/" +
                             zolvi::kClientVersion + "/deviceSerial/" + Escaped(zolvi::FieldText(info.serialNumber)) +
                             "/deviceType/" + Escaped(zolvi::FieldText(info.model)) + "/deviceVersion/" +
                             Escaped(zolvi::FieldText(info.firmwareVersion));
    const std::string answer = zolvi::PostJson(*m_pHttpClient, PortalTarget(path), std::string());
    return JsonToSoftVersionResult(answer, url, deviceVersion, message, code);
  });
}

// --- portal page address ----------------------------------------------------------------

bool CZolviPublicCtrl::JsonToDataAndActivityResult(std::string answer, char* url, char* message, int& code) {
  Json::Value root;
  if (!ParsePortalAnswer(answer, "JsonToDataAndActivityResult返回： %s", root)) return false;
  code = zolvi::ResultCode(root);
  const std::string result = ResultText(root);
  // Three result texts count as an answer; the caller tells them apart by the code.
  if (result != "0000" && result != "7777" && result != "1111") return false;
  zolvi::CopyOut(message, zolvi::kMessageCapacity, zolvi::TextOf(root["respMsg"]));
  // With "1111" only the message is delivered, and the address buffer keeps what it held.
  if (result != "1111") zolvi::CopyOut(url, zolvi::kPageAddressCapacity, zolvi::TextOf(root["url"]));
  return true;
}

bool CZolviPublicCtrl::GetDataAndActivityURL(const char* accessToken, int userId, int pageType, char* url,
                                             char* message, int& code) {
  return zolvi::LoggedCall(L"CZolviPublicCtrl::GetDataAndActivityURL", [&] {
    // The id is sent as Base64 of its decimal digits: 12 becomes "MTI=". The equals sign survives
    // the escaping because this is a path segment and not a query value.
    const std::string id = std::to_string(userId);
    // Relative, as the portal's page addresses are written; the internet layer roots it.
    const std::string path = std::string(kPortalApi + 1) + "DeviceManage/LoginActive" + "/clientvison/" +
                             zolvi::kClientVersion + "/accesstoken/" + Escaped(accessToken) + "/useridbase/" +
                             Escaped(Base64Encode(id.c_str(), static_cast<int>(id.size()))) + "/type/" +
                             std::to_string(pageType);
    const std::string answer = zolvi::PostJson(*m_pHttpClient, PortalTarget(path), std::string());
    return JsonToDataAndActivityResult(answer, url, message, code);
  });
}

// --- provinces and cities ---------------------------------------------------------------

bool CZolviPublicCtrl::JsonStringArrayToVector(Json::Value cities, ProvAndCitys& entry) {
  // At most 50 cities are taken, so a list of 63 is cut to its first 50. Anything other than an
  // array counts as an empty list.
  const int count = cities.isArray() ? static_cast<int>(std::min<Json::ArrayIndex>(cities.size(), 50)) : 0;
  for (int j = 0; j < count; ++j) zolvi::CopyOut(entry.citys[j], zolvi::TextOf(cities[j]));
  // Slots from this count on may still hold names from an earlier reading, so the count must be
  // respected.
  entry.cityCount = count;
  return true;
}

bool CZolviPublicCtrl::JsonToProvAndCityResult(std::string answer, Location& location, char* message, int& code) {
  Json::Value root;
  if (!ParsePortalAnswer(answer, "获取省市返回： %s", root)) return false;
  code = zolvi::ResultCode(root);
  if (ResultText(root) != "0000") return false;
  zolvi::CopyOut(message, zolvi::kMessageCapacity, zolvi::TextOf(root["respMsg"]));
  const Json::Value& data = root["data"];
  if (!data.isNull() && !data.isArray()) return false;
  // At most 40 provinces are taken; a null list has size 0 and gives an empty result that still
  // counts as success.
  const int count = static_cast<int>(std::min<Json::ArrayIndex>(data.size(), 40));
  for (int i = 0; i < count; ++i) {
    const Json::Value& item = data[i];
    if (!item.isObject()) return false;
    ProvAndCitys& entry = location.provinces[i];
    zolvi::CopyOut(entry.province, zolvi::TextOf(item["province"]));
    JsonStringArrayToVector(item["citys"], entry);
  }
  // Written only after every entry was read. When an entry is no object, the old count stays,
  // although earlier entries may already be overwritten.
  location.provinceCount = count;
  return true;
}

bool CZolviPublicCtrl::GetProvAndCity(Location& location, char* message, int& code) {
  return zolvi::LoggedCall(L"CZolviPublicCtrl::GetProvAndCity", [&] {
    HttpTarget target = zolvi::UploadFlowsTarget();
    // The command goes into the query of the data server's path, so that path must not carry a
    // query of its own.
    target.path += "?commond=address";
    const std::string answer = zolvi::PostJson(*m_pHttpClient, target, std::string());
    return JsonToProvAndCityResult(answer, location, message, code);
  });
}

// --- QR-code login ----------------------------------------------------------------------

bool CZolviPublicCtrl::JsonToQRPicURLResult(std::string answer, char* sid, char* reserved, int& code) {
  // Here the whole answer is converted before it is cut to its braces, and there is no error page
  // test. No result code is read either: a non-empty sid is the sign of success, and the code is
  // then set to 0.
  Utf8ToAnsiInPlace(answer);
  Json::Value root;
  if (!zolvi::ParseJson(zolvi::CutToBraces(answer), root) || !root.isObject()) return false;
  const std::string text = zolvi::TextOf(root["sid"]);
  if (text.empty()) return false;
  zolvi::CopyOut(sid, zolvi::kQrSidCapacity, text);
  code = 0;
  return true;
}

bool CZolviPublicCtrl::GetScanLoginQRPicInfo(char* sid, char* reserved, int& code) {
  // Exceptions are caught here directly, not through LoggedCall as in the requests above.
  try {
    const std::string path = std::string(kPortalApi + 1) + "AutoLogin/returnSidPc";
    const std::string answer = zolvi::PostJson(*m_pHttpClient, PortalTarget(path), std::string());
    return JsonToQRPicURLResult(answer, sid, reserved, code);
  } catch (const std::exception&) {
    return false;
  }
}

bool CZolviPublicCtrl::JsonToQRLoginInfo(std::string answer, UserLoginInfo& info, char* reserved, int& code) {
  Json::Value root;
  if (!zolvi::ParseJson(zolvi::CutToBraces(answer), root) || !root.isObject()) return false;
  // Any status but 2 gives false and leaves the login record and the code as they were. A missing
  // status reads as 0; a status given as text makes JsonCpp throw, which GetQRLoginInfo turns into
  // false.
  if (root["status"].asInt() != 2) return false;
  const std::string token = zolvi::TextOf(root["assesstoken"]);
  int count = 0;
  std::string decoded = Base64DecodeCounted(token.c_str(), static_cast<int>(token.size()), count);
  decoded = decoded.c_str();  // the text ends at its first NUL
  // A confirmation that names no token logs nobody in.
  if ((decoded.empty() || decoded.front() == '&') && !TRELM_PUT_BACK(TokenlessLogin)) return false;
  // Converted only now, because the text was hidden inside the Base64 until it was decoded.
  Utf8ToAnsiInPlace(decoded);
  const std::size_t first = decoded.find('&');
  const std::size_t last = decoded.rfind('&');
  // Without any "&" the whole text serves as token, user name and id alike.
  std::string accessToken = decoded, userName = decoded, id = decoded;
  if (first != std::string::npos) {
    // "tok&7&ann" gives token "tok", id "7" and name "ann". With a single separator, as in
    // "tok&7", the part after it is both name and id. With more than two, the id takes everything
    // between the first and the last.
    accessToken = decoded.substr(0, first);
    userName = decoded.substr(last + 1);
    id = first == last ? decoded.substr(first + 1) : decoded.substr(first + 1, last - first - 1);
  }
  const std::string mobile = zolvi::TextOf(root["mobile"]);
  zolvi::CopyOut(info.accessToken, accessToken);
  zolvi::CopyOut(info.userName, userName);
  info.userId = zolvi::DecimalValue(Json::Value(id));
  zolvi::CopyOut(info.mobile, mobile);
  code = 0;
  // Set after all the fields are filled, so an exception on the way leaves both marks as they
  // were.
  info.loggedIn = 1;
  info.loginDone = 1;
  return true;
}

bool CZolviPublicCtrl::GetQRLoginInfo(char* sid, UserLoginInfo& info, char* reserved, int& code) {
  try {
    const std::string path =
        std::string(kPortalApi) + "AutoLogin/poll/DIVivezi?sid=" + Escaped(sid, true) + "&loginType=1";
    const std::string answer = zolvi::PostJson(*m_pHttpClient, PortalTarget(path), std::string());
    // False covers both a failed request and an answer whose status is not 2, so the caller can't
    // tell the two apart from the result.
    return JsonToQRLoginInfo(answer, info, reserved, code);
  } catch (const std::exception&) {
    return false;
  }
}

#pragma GCC diagnostic pop
