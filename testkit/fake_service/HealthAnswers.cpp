/*
 * Builds the XML texts that the scripted SOAP operations return and reads back the XML that
 * requests carried in "in0". Answers start as UTF-8 field lists, become a pugixml document and are
 * serialized without whitespace; bind-query answers are then converted to GBK and Base64 as a
 * whole, while the others stay plain XML with an encoded message. On the way back, the recorded
 * requests are filtered by operation and each "in0" text is parsed into a payload.
 */
#include "HealthAnswers.h"

#include <iconv.h>

#include <pugixml.hpp>
#include <sstream>

#include "JsonCommands.h"

namespace fake {
namespace {

std::string Utf8ToGbk(const std::string& utf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  // Twice the input is enough: a GBK character takes at most two bytes and a UTF-8 character at
  // least one.
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* o = out.data();
  std::size_t outLeft = out.size();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  // Cuts the buffer to what was written. For "用户一", 9 bytes of UTF-8, the buffer has 22 bytes, 16
  // stay unused and 6 remain as the text.
  out.resize(out.size() - outLeft);
  return out;
}

// Leaves out the XML declaration and all indentation, so the text starts with the root element and
// no whitespace is added between elements.
std::string Serialize(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
  return out.str();
}

void AddFields(pugi::xml_node node, const Fields& fields) {
  // Fields keep their order, and a repeated name gives a repeated element. Escaping is left to
  // pugixml when the document is saved.
  for (const XmlField& f : fields) node.append_child(f.name.c_str()).text() = f.text.c_str();
}

// The nickname is encoded here by itself, so in a bind-query answer it is encoded twice: once as a
// field and once more with the whole document.
Fields UserFields(const BindUser& user) {
  return {{"accessToken", user.accessToken},
          {"existhealthserve", std::to_string(user.existhealthserve)},
          {"lastdataid", std::to_string(user.lastdataid)},
          {"lastuploadtime", user.lastuploadtime},
          {"nickname", Base64Gbk(user.nickname)},
          {"servertime", user.servertime},
          {"userid", std::to_string(user.userid)},
          {"usernum", std::to_string(user.usernum)}};
}

}  // namespace

std::string AnswerDocument(const Fields& fields, const std::string& root) {
  pugi::xml_document doc;
  AddFields(doc.append_child(root.c_str()), fields);
  return Serialize(doc);
}

Answer OutText(const std::string& text) {
  Answer answer;
  answer.text = text;
  // Without this an empty text would make the service repeat the request's in0 instead of sending
  // an empty "out".
  answer.echo = false;
  return answer;
}

std::string Base64Gbk(const std::string& utf8) { return JsonCommands::Base64(Utf8ToGbk(utf8)); }

std::string ListBindQueryAnswer(const std::string& listName, const std::string& resultCode, const std::string& message,
                                const std::vector<BindUser>& users) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("response");
  AddFields(root, {{"resultCode", resultCode}, {"respMsg", Base64Gbk(message)}});
  // Each user becomes a list element directly under the root, beside resultCode and respMsg; no
  // users means no such element.
  for (const BindUser& user : users) AddFields(root.append_child(listName.c_str()), UserFields(user));
  // The conversion to GBK comes after serializing, because pugixml works on UTF-8 here, and before
  // Base64, which takes bytes.
  return JsonCommands::Base64(Utf8ToGbk(Serialize(doc)));
}

std::string GlucoseBindQueryAnswer(const std::string& resultCode, const std::string& message, const BindUser* user) {
  Fields fields{{"resultCode", resultCode}, {"respMsg", Base64Gbk(message)}};
  if (user) {
    // The user's fields follow the code and message directly under the root, with no list element
    // around them.
    for (XmlField& f : UserFields(*user)) fields.push_back(std::move(f));
  }
  return JsonCommands::Base64(Utf8ToGbk(AnswerDocument(fields)));
}

std::string CodeAnswer(const std::string& resultCode, const std::string& message) {
  return AnswerDocument({{"resultCode", resultCode}, {"respMsg", Base64Gbk(message)}});
}

std::string UploadAnswer(const std::string& resultCode, const std::string& message, const std::string& url,
                         const std::string& hmsUrl) {
  return AnswerDocument(
      {{"resultCode", resultCode}, {"respMsg", Base64Gbk(message)}, {"url", url}, {"hmsurl", hmsUrl}});
}

std::string LoginAnswer(const std::string& resultCode, const std::string& message, const std::string& loginUrl) {
  return AnswerDocument({{"resultCode", resultCode}, {"respMsg", Base64Gbk(message)}, {"loginurl", loginUrl}});
}

// Values derive from the number: 2 gives userid 2002 and "health-token-2". Any number but 1 gets
// the second nickname. The fields not set here keep the defaults of BindUser.
BindUser HealthUser(int usernum) {
  BindUser user;
  user.usernum = usernum;
  user.userid = 2000 + usernum;
  user.accessToken = "health-token-" + std::to_string(usernum);
  user.nickname = usernum == 1 ? "用户一" : "用户二";
  user.lastuploadtime = "2020-01-01 08:00:00";
  user.servertime = "2020-01-10 08:00:00";
  return user;
}

void ScriptHealthSuccess(FakeService& service) {
  const BindUser one = HealthUser(1);
  const BindUser two = HealthUser(2);
  const std::string page = "http://127.0.0.1/NewZolvi/App/Home/";
  const std::string upload = UploadAnswer("0000", "上传成功", page, page);
  const std::string login = LoginAnswer("0000", "", page);
  const std::string ok = CodeAnswer("0000", "成功");
  // Element names differ in case between operations: the public login uses "loginUrl" with two
  // addresses joined by a comma, the others "loginurl" with one.
  const std::pair<const char*, std::string> answers[] = {
      {"BloodBindQuery_service", ListBindQueryAnswer("bloodQueryList", "0000", "", {one, two})},
      {"UploadBloodData_service", upload},
      {"BloodBind_service", ok},
      {"BloodRegister_service", ok},
      {"BloodAutoLogin_service", login},
      {"BloodRemoveDevice", ok},
      {"WeightBindQuery_service", ListBindQueryAnswer("weightQueryList", "0000", "", {one, two})},
      {"WeightUploadData_service", upload},
      {"WeightBind_service", ok},
      {"WeightRegister_service", ok},
      {"WeightAutoLogin_service", login},
      {"GlucoseBindQuery", GlucoseBindQueryAnswer("0000", "", &one)},
      {"GlucoseUploadData", upload},
      {"GlucoseBind", ok},
      {"GlucoseRegister", ok},
      {"GlucoseAuthLogin", login},
      {"Public_AutoLogin_Service",
       AnswerDocument({{"resultCode", "0000"}, {"respMsg", ""}, {"loginUrl", page + "," + page}})},
      {"strClientVersionChecked_service",
       AnswerDocument({{"resultCode", "0000"}, {"respMsg", ""}, {"alarmt", "on"}, {"updateUrl", ""}})},
  };
  // A script of one answer stays in force, so each operation succeeds however often it is called.
  for (const auto& [operation, text] : answers) service.Script(operation, {OutText(text)});
}

std::vector<std::map<std::string, std::string>> SentPayload::List(const std::string& name) const {
  std::vector<std::map<std::string, std::string>> items;
  pugi::xml_document doc;
  // Parses the kept XML again, since the children list holds only the direct text of each element.
  // The extra flag keeps a text made of whitespace alone, which pugixml drops by default.
  if (!doc.load_string(xml.c_str(), pugi::parse_default | pugi::parse_ws_pcdata_single)) return items;
  for (pugi::xml_node n : doc.document_element().children(name.c_str())) {
    std::map<std::string, std::string> item;
    // A name that occurs twice within one element keeps its last text.
    for (pugi::xml_node c : n.children()) item[c.name()] = c.text().get();
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<std::string> SentPayload::Names() const {
  std::vector<std::string> names;
  for (const XmlField& f : children) names.push_back(f.name);
  return names;
}

std::string SentPayload::Get(const std::string& name) const {
  for (const XmlField& f : children) {
    if (f.name == name) return f.text;
  }
  // Lets a test tell an absent element from one that is there but empty. With repeated names the
  // first one counts.
  return "<missing>";
}

SentPayload ReadPayload(const RecordedRequest& request) {
  SentPayload payload;
  const SoapChild* in0 = request.Child("in0");
  if (!in0) return payload;
  // Stored before parsing, so a text that is not well-formed can still be inspected while parsed
  // stays false.
  payload.xml = in0->text;
  pugi::xml_document doc;
  if (!doc.load_string(payload.xml.c_str(), pugi::parse_default | pugi::parse_ws_pcdata_single)) return payload;
  payload.parsed = true;
  pugi::xml_node root = doc.document_element();
  payload.root = root.name();
  for (pugi::xml_node c : root.children()) {
    // Comments and loose text under the root are skipped. An element that holds only other
    // elements has no direct text and is stored with an empty one.
    if (c.type() == pugi::node_element) payload.children.push_back({c.name(), c.text().get()});
  }
  return payload;
}

std::vector<SentPayload> SentPayloads(const FakeService& service, const std::string& operation) {
  std::vector<SentPayload> payloads;
  for (const RecordedRequest& r : service.Requests()) {
    // A request whose in0 is absent or malformed still gives an entry, so the size equals the
    // number of recorded requests of the operation.
    if (r.soap && r.operation == operation) payloads.push_back(ReadPayload(r));
  }
  return payloads;
}

}  // namespace fake
