#pragma once
#include <string>
#include <vector>

#include "GixRecords.h"
#include "PublicRecords.h"
#include "TrelmExport.h"

class CHttpClient;
namespace Json {
class Value;  // the client program needs no JSON headers for this one
}

// Account and public operations: three single-text SOAP operations (auto-login
// addresses, unbinding, client version check) and the portal's JSON requests (firmware
// version, page addresses, province and city list, QR-code login). Buffer capacities:
// PublicRecords.h and ServiceRecords.h.
class TRELM_EXPORT CZolviPublicCtrl {
 public:
  CZolviPublicCtrl();
  CZolviPublicCtrl(const CZolviPublicCtrl& other) = default;
  CZolviPublicCtrl& operator=(const CZolviPublicCtrl& other);
  ~CZolviPublicCtrl();

  // SOAP.
  bool GetAutoLoginUrls(const char* accessToken, const MachineInfo& info, const char* clientVersion,
                        const int& loginBelong, char* firstUrl, char* secondUrl, char* message, int* code);
  bool UnBind(const char* accessToken, const MachineBindInfo& bindInfo, char* message, int* code);
  bool ClientVersionChecked(const MachineInfo& info, const char* clientVersion, const int& userId, char* updateUrl,
                            char* alarmt, char* message, int& code);

  // Portal and data-server JSON requests.
  bool SoftVersionChecked(const MachineInfo& info, const char* clientVersion, char* url, char* deviceVersion,
                          char* message, int& code);
  bool GetDataAndActivityURL(const char* accessToken, int userId, int pageType, char* url, char* message, int& code);
  bool GetProvAndCity(Location& location, char* message, int& code);
  bool GetScanLoginQRPicInfo(char* sid, char* reserved, int& code);
  bool GetQRLoginInfo(char* sid, UserLoginInfo& info, char* reserved, int& code);

  // Their answer parsers.
  bool JsonToSoftVersionResult(std::string answer, char* url, char* deviceVersion, char* message, int& code);
  bool JsonToDataAndActivityResult(std::string answer, char* url, char* message, int& code);
  bool JsonToProvAndCityResult(std::string answer, Location& location, char* message, int& code);
  bool JsonStringArrayToVector(Json::Value cities, ProvAndCitys& entry);
  bool JsonToQRPicURLResult(std::string answer, char* sid, char* reserved, int& code);
  bool JsonToQRLoginInfo(std::string answer, UserLoginInfo& info, char* reserved, int& code);
  // The SOAP answers' readers: the auto-login addresses ("loginUrl", two addresses cut at
  // a comma) and the version check.
  bool GetAutoLoginUrlsDeSerialization(const std::wstring& answer, char* firstUrl, char* secondUrl, char* message,
                                       int* code);
  bool ClientVersionCheckedDeSerialization(const std::wstring& answer, char* updateUrl, char* alarmt, char* message,
                                           int& code);
  std::vector<std::string> SplitText(const std::string& text, const std::string& separator);

  CHttpClient* m_pHttpClient;

 private:
  std::wstring GetAutoLoginUrlsSerialization(const char* accessToken, const MachineInfo& info,
                                             const char* clientVersion, const int& loginBelong);
  std::wstring UnBindSerialization(const char* accessToken, const MachineBindInfo& bindInfo);
  std::wstring ClientVersionCheckedSerialization(const MachineInfo& info, const char* clientVersion, const int& userId);
};
