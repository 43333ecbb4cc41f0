#pragma once
// The portal's plain GET pages that answer XML lists (the start page's adverts, the
// user's bound devices) and the advert pictures they name. Each list answers from its
// script (a well-formed list, a malformed one, an error status, a stalled answer), else
// an empty list; every request is kept with its target.
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "FakeService.h"
#include "JsonCommands.h"

namespace fake {

enum class PortalList { Adverts, BoundDevices, Picture };

struct AdvertEntry {
  std::string name, url, timestamp, address;
};

class PortalLists {
 public:
  static constexpr char kAdvertsPath[] = "/NewZolvi/App/Api/index.php/AdvertShow/getAdvertInfo/namepre/PC2_INDEX";
  static constexpr char kDevicesPath[] = "/NewZolvi/App/Api/index.php/PersonalInfoShow/getPcUserDevice/";
  static constexpr char kPicturesPath[] = "/adverts/";

  // Serves the pages on `service`; make it before the service starts.
  explicit PortalLists(FakeService& service);

  // Answers of a list: played in order, the last one stays.
  void Script(PortalList list, std::vector<JsonAnswer> answers);
  // A picture file under kPicturesPath; its bytes are served as they are.
  void SetPicture(const std::string& name, std::string bytes, std::chrono::milliseconds delay = {});
  // The address of a picture of this service.
  std::string PictureUrl(const std::string& name) const;
  // The targets (path and query, as sent) of the requests of one kind.
  std::vector<std::string> Requests(PortalList list) const;

  // The answers' forms: "<request>" with one "advertlist" per entry; "<request>" with one
  // "devicelist" per device (its children in the map's order).
  static std::string AdvertList(const std::vector<AdvertEntry>& entries);
  static std::string DeviceList(const std::vector<std::vector<std::pair<std::string, std::string>>>& devices);
  static JsonAnswer Xml(const std::string& body, std::chrono::milliseconds delay = {});

 private:
  void Serve(PortalList list, const httplib::Request& req, httplib::Response& res);

  FakeService& service_;
  mutable std::mutex mutex_;
  std::map<PortalList, std::vector<JsonAnswer>> scripts_;
  std::map<std::string, JsonAnswer> pictures_;
  std::map<PortalList, std::vector<std::string>> requests_;
};

}  // namespace fake
