/*
 * Answers the portal's POST pages with JSON and records each request for tests. All routes lead to
 * Serve, which starts from the page's default answer and replaces it with the front of that page's
 * script if there is one. One mutex guards the scripts and the request log, which does no locking
 * of its own. The static builders touch no shared state, so tests can use them to prepare answers
 * for Script.
 */
#include "PortalPages.h"

#include <httplib.h>

#include <thread>

namespace fake {

PortalPages::PortalPages(FakeService& service) {
  const std::string api = kApi;
  const std::pair<PortalPage, std::string> routes[] = {
      {PortalPage::Firmware, api + "DeviceManage/PCHeartBracelet/.*"},
      {PortalPage::PageAddress, api + "DeviceManage/LoginActive/.*"},
      {PortalPage::QrSid, api + "AutoLogin/returnSidPc"},
      {PortalPage::QrPoll, api + "AutoLogin/poll/DIVivezi"},
      {PortalPage::Abnormal, api + "Abnormal/Abnormal"},
  };
  for (const auto& [page, pattern] : routes) {
    const PortalPage p = page;
    service.Handle("POST", pattern,
                   [this, p](const httplib::Request& req, httplib::Response& res) { Serve(p, req, res); });
  }
}

void PortalPages::Script(PortalPage page, std::vector<JsonAnswer> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces the answers still waiting for this page; an empty vector brings the default answer
  // back.
  scripts_[page] = std::move(answers);
}

std::vector<PortalRequest> PortalPages::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.All();
}

void PortalPages::SetRecordLimit(std::size_t limit) {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.SetLimit(limit);
}

std::vector<PortalRequest> PortalPages::Requests(PortalPage page) const {
  std::vector<PortalRequest> out;
  // Takes no lock here: Requests() locks for itself, and locking this non-recursive mutex twice
  // would be undefined. It returns a copy, so moving records out of it leaves the log intact.
  for (PortalRequest& r : Requests()) {
    if (r.page == page) out.push_back(std::move(r));
  }
  return out;
}

Json::Value PortalPages::DefaultAnswer(PortalPage page) {
  Json::Value answer;
  switch (page) {
    case PortalPage::Firmware: {
      answer["resultCode"] = "0000";
      answer["respMsg"] = "ok";
      Json::Value item;
      item["url"] = "http://127.0.0.1/firmware/RX442.bin";
      item["deviceVersion"] = "V2.0.1";
      // Appending to a null value turns it into an array, so "data" holds one object.
      answer["data"].append(item);
      break;
    }
    case PortalPage::PageAddress:
      answer["resultCode"] = "0000";
      answer["respMsg"] = "ok";
      answer["url"] = "http://127.0.0.1/NewZolvi/App/Home/";
      break;
    case PortalPage::QrSid:
      answer["sid"] = "sid-0001";
      break;
    case PortalPage::QrPoll:
      answer["status"] = 1;
      break;
    case PortalPage::Abnormal:
      answer["resultCode"] = "0000";  // the client does not read it
      break;
  }
  return answer;
}

Json::Value PortalPages::ProvinceAnswer(const std::vector<std::pair<std::string, std::vector<std::string>>>& provinces,
                                        const std::string& resultCode) {
  Json::Value answer;
  answer["resultCode"] = resultCode;
  answer["respMsg"] = "ok";
  // Set as an array up front, so an empty province list is written as [] and not null; "citys" is
  // treated likewise.
  answer["data"] = Json::Value(Json::arrayValue);
  for (const auto& [province, cities] : provinces) {
    Json::Value item;
    item["province"] = province;
    item["citys"] = Json::Value(Json::arrayValue);
    for (const std::string& city : cities) item["citys"].append(city);
    answer["data"].append(item);
  }
  return answer;
}

Json::Value PortalPages::LoggedInAnswer(const std::string& decodedToken, const std::string& mobile) {
  Json::Value answer;
  // Status 2 marks the completed login, where the default poll answer has 1. The token is passed
  // in plain and encoded here, so callers must not encode it first.
  answer["status"] = 2;
  answer["assesstoken"] = JsonCommands::Base64(decodedToken);
  answer["mobile"] = mobile;
  return answer;
}

void PortalPages::Serve(PortalPage page, const httplib::Request& req, httplib::Response& res) {
  PortalRequest record{page, req.target, req.path, {}, req.body};
  // The map holds one value per name; if a parameter is repeated, the last one visited stays.
  for (const auto& [key, value] : req.params) record.query[key] = value;
  JsonAnswer answer = JsonCommands::Plain(DefaultAnswer(page));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The request is logged before the hook and the delay, so a test can already see it while its
    // answer is held back. The record is moved from here and must not be read afterwards.
    requests_.Add(std::move(record));
    auto it = scripts_.find(page);
    if (it != scripts_.end() && !it->second.empty()) {
      answer = it->second.front();
      // The last answer is never removed, so a script of three serves its third from the third
      // request on.
      if (it->second.size() > 1) it->second.erase(it->second.begin());
    }
  }
  if (answer.before) answer.before();
  if (answer.delay.count() > 0) std::this_thread::sleep_for(answer.delay);
  res.status = answer.status;
  res.set_content(answer.body, answer.contentType.c_str());
}

}  // namespace fake
