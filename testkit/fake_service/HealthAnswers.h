#pragma once
// Answers of the blood, weight, glucose and public services' single-text operations and
// a reader of the payloads the client sends them. Answer documents are built and
// payloads read with pugixml, never with the client's own XML code.
#include <map>
#include <string>
#include <vector>

#include "FakeService.h"

namespace fake {

struct XmlField {
  std::string name;
  std::string text;  // UTF-8
};
using Fields = std::vector<XmlField>;

// "<root><name>text</name>...</root>", texts escaped.
std::string AnswerDocument(const Fields& fields, const std::string& root = "response");

// A scripted "out" holding `text` as it is.
Answer OutText(const std::string& text);

// One user of a bind-query answer. Texts are UTF-8; the answer carries them in the
// Chinese code page as the service does.
struct BindUser {
  int usernum = 1;
  int userid = 0;
  int existhealthserve = 0;
  int lastdataid = -1;
  std::string accessToken;
  std::string nickname;
  std::string lastuploadtime;
  std::string servertime;
};

// Base64 of the GBK form of a UTF-8 text (the services' "respMsg" and "nickname").
std::string Base64Gbk(const std::string& utf8);

// Bind-query answers: Base64 of the GBK document. The blood and weight services list
// their users under "bloodQueryList" or "weightQueryList"; the glucose service answers
// one user's fields under the root (none when `user` is null).
std::string ListBindQueryAnswer(const std::string& listName, const std::string& resultCode, const std::string& message,
                                const std::vector<BindUser>& users);
std::string GlucoseBindQueryAnswer(const std::string& resultCode, const std::string& message, const BindUser* user);

// Answers of the other operations.
std::string CodeAnswer(const std::string& resultCode, const std::string& message);
std::string UploadAnswer(const std::string& resultCode, const std::string& message, const std::string& url,
                         const std::string& hmsUrl);
std::string LoginAnswer(const std::string& resultCode, const std::string& message, const std::string& loginUrl);

// The users ScriptHealthSuccess binds the devices to (1 and 2).
BindUser HealthUser(int usernum);

// Scripts a success for every operation of the blood, weight, glucose and public services
// and the version check: bound devices with user 1 (the monitor and the scale also user
// 2), accepted uploads, page addresses on 127.0.0.1.
void ScriptHealthSuccess(FakeService& service);

// A payload as the client sent it in "in0".
struct SentPayload {
  bool parsed = false;
  std::string root;
  Fields children;  // in order; list elements with an empty text
  // The children of every list element of this name, in order.
  std::vector<std::map<std::string, std::string>> List(const std::string& name) const;
  std::vector<std::string> Names() const;
  std::string Get(const std::string& name) const;  // "<missing>" when absent
  std::string xml;
};
SentPayload ReadPayload(const RecordedRequest& request);

// The payloads of every request of one operation, in arrival order.
std::vector<SentPayload> SentPayloads(const FakeService& service, const std::string& operation);

}  // namespace fake
