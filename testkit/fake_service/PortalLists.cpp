/*
 * Serves canned XML lists and pictures to GET requests, so a test decides what the client receives
 * and can read back what it asked for. The constructor binds three path patterns to one handler,
 * Serve, which logs the target, picks an answer under the lock and sends it after releasing the
 * lock. Scripts, pictures and the request log share one mutex, because tests change them while the
 * server answers.
 */
#include "PortalLists.h"

#include <httplib.h>
#include <pugixml.hpp>

#include <sstream>
#include <thread>

namespace fake {

namespace {

// Raw format leaves out indentation and line breaks, so the elements gain no whitespace text
// between them.
std::string Serialise(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw);
  return out.str();
}

}  // namespace

PortalLists::PortalLists(FakeService& service) : service_(service) {
  const std::pair<PortalList, std::string> routes[] = {
      {PortalList::Adverts, kAdvertsPath},
      {PortalList::BoundDevices, std::string(kDevicesPath) + ".*"},
      {PortalList::Picture, std::string(kPicturesPath) + ".*"},
  };
  for (const auto& [list, pattern] : routes) {
    // A lambda cannot portably capture a structured binding before C++20, hence the plain copy. It
    // is captured by value, as the handler outlives the loop; the captured `this` must likewise
    // outlive the service's use of the route.
    const PortalList l = list;
    service.Handle("GET", pattern, [this, l](const httplib::Request& req, httplib::Response& res) { Serve(l, req, res); });
  }
}

void PortalLists::Script(PortalList list, std::vector<JsonAnswer> answers) {
  std::lock_guard lock(mutex_);
  scripts_[list] = std::move(answers);
}

void PortalLists::SetPicture(const std::string& name, std::string bytes, std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  JsonAnswer answer;
  answer.body = std::move(bytes);
  answer.contentType = "image/png";
  answer.delay = delay;
  pictures_[name] = std::move(answer);
}

std::string PortalLists::PictureUrl(const std::string& name) const {
  return "http://127.0.0.1:" + std::to_string(service_.Port()) + kPicturesPath + name;
}

std::vector<std::string> PortalLists::Requests(PortalList list) const {
  std::lock_guard lock(mutex_);
  // Looks up with find, since operator[] would insert an entry and cannot be used in a const
  // method.
  auto it = requests_.find(list);
  return it == requests_.end() ? std::vector<std::string>{} : it->second;
}

std::string PortalLists::AdvertList(const std::vector<AdvertEntry>& entries) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("request");
  for (const AdvertEntry& e : entries) {
    pugi::xml_node item = root.append_child("advertlist");
    // Values are set as text nodes, so pugixml escapes characters such as "&" in a URL when the
    // document is saved.
    item.append_child("name").text().set(e.name.c_str());
    item.append_child("url").text().set(e.url.c_str());
    item.append_child("timestamp").text().set(e.timestamp.c_str());
    item.append_child("address").text().set(e.address.c_str());
  }
  return Serialise(doc);
}

std::string PortalLists::DeviceList(const std::vector<std::vector<std::pair<std::string, std::string>>>& devices) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("request");
  for (const auto& device : devices) {
    pugi::xml_node item = root.append_child("devicelist");
    for (const auto& [name, value] : device) item.append_child(name.c_str()).text().set(value.c_str());
  }
  return Serialise(doc);
}

JsonAnswer PortalLists::Xml(const std::string& body, std::chrono::milliseconds delay) {
  JsonAnswer answer;
  answer.body = body;
  answer.contentType = "text/xml";
  answer.delay = delay;
  return answer;
}

void PortalLists::Serve(PortalList list, const httplib::Request& req, httplib::Response& res) {
  JsonAnswer answer = Xml("<request></request>");
  {
    std::lock_guard lock(mutex_);
    requests_[list].push_back(req.target);
    if (list == PortalList::Picture) {
      // The key is what follows the prefix: "/adverts/a.png" looks up "a.png", the name given to
      // SetPicture.
      auto it = pictures_.find(req.path.substr(std::string(kPicturesPath).size()));
      if (it == pictures_.end()) {
        answer.status = 404;
        answer.body = "not here";
      } else {
        answer = it->second;
      }
    } else if (auto it = scripts_.find(list); it != scripts_.end() && !it->second.empty()) {
      answer = it->second.front();
      // With answers A, B the first request gets A and removes it; B is then alone and answers
      // each later request.
      if (it->second.size() > 1) it->second.erase(it->second.begin());
    }
  }
  // The hook and the delay run on the copied answer with the mutex released, so a held answer
  // blocks neither Script nor Requests.
  if (answer.before) answer.before();
  if (answer.delay.count() > 0) std::this_thread::sleep_for(answer.delay);
  res.status = answer.status;
  res.set_content(answer.body, answer.contentType.c_str());
}

}  // namespace fake
