#pragma once
// The portal's PHP pages that the client asks (firmware version, page address, QR-code
// login, abnormal reports): each answers from its script, else from a default answer, and every request
// is kept with the path as it came on the request line.
#include <json/json.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "FakeService.h"
#include "JsonCommands.h"

namespace fake {

enum class PortalPage { Firmware, PageAddress, QrSid, QrPoll, Abnormal };

struct PortalRequest {
  PortalPage page;
  std::string target;                        // path and query as sent, escapes kept
  std::string path;                          // decoded path
  std::map<std::string, std::string> query;  // decoded
  std::string body;
};

class PortalPages {
 public:
  static constexpr char kApi[] = "/NewZolvi/App/Api/index.php/";

  // Serves the pages on `service`; make it before the service starts.
  explicit PortalPages(FakeService& service);

  // Answers for a page: played in order, the last one stays.
  void Script(PortalPage page, std::vector<JsonAnswer> answers);
  std::vector<PortalRequest> Requests() const;
  // Keeps only the latest `limit` requests (0: all, the default).
  void SetRecordLimit(std::size_t limit);
  std::vector<PortalRequest> Requests(PortalPage page) const;

  static Json::Value DefaultAnswer(PortalPage page);
  // The province list of "?commond=address" on the upload path: {province: [cities]}.
  static Json::Value ProvinceAnswer(const std::vector<std::pair<std::string, std::vector<std::string>>>& provinces,
                                    const std::string& resultCode = "0000");
  // A QR poll answer of a completed login.
  static Json::Value LoggedInAnswer(const std::string& decodedToken, const std::string& mobile);

 private:
  void Serve(PortalPage page, const httplib::Request& req, httplib::Response& res);

  mutable std::mutex mutex_;
  std::map<PortalPage, std::vector<JsonAnswer>> scripts_;
  RequestLog<PortalRequest> requests_;
};

}  // namespace fake
