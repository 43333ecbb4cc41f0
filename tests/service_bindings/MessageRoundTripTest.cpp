// Every message type of the five services, in memory: read from XML through the
// engine's element dispatch, written back, compared with what went in. The XML here is
// written from the services' descriptions, not from the bindings.
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ContextFixture.h"

namespace {

constexpr char kDomain[] = "zolvi.com";

// Namespace declarations for every prefix, as a service would send them.
std::string Declarations() {
  // Each prefix is exactly three characters long. `ElementXml` and `MemberXml` depend on that when
  // they cut a prefix off a qualified name with `substr(0, 3)`.
  static const char* const kUris[][2] = {
      {"ns1", "http://service.bloodupload."},
      {"ns2", "http://service.dataupload."},
      {"ns3", "http://pedometerE.parseEntity.datamoddle.dataupload."},
      {"ns4", "http://respPedometerModdle.respdatamoddle.baseDataService.service.dataupload."},
      {"ns5", "http://helprespModdle.respPedometerModdle.respdatamoddle.baseDataService.service.dataupload."},
      {"ns6", "http://helpentity.datamoddle.dataupload."},
      {"ns7", "http://service.glucoseupload."},
      {"ns8", "http://service.publicinterface."},
      {"ns9", "http://service.weightupload."},
  };
  std::string out = " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
  for (const auto& uri : kUris) out += std::string(" xmlns:") + uri[0] + "=\"" + uri[1] + kDomain + "\"";
  return out;
}

// A message type and its children in wire order. Member entries, space separated:
//   name        a text      name:i  an xsd:int    name:d  an xsd:double   name:s  an xsd:short
//   name>type   a child holding the content of that type (its children)
//   name*>type  two such children (the items of an array)
struct TypeRow {
  // The id the engine must report after reading an element of this name.
  int type;
  // Qualified name, used both as the element name in the test XML and as the key that `FindType`
  // looks up.
  const char* name;
  // The order matters: it is the order the writer is held to, while the reader is also given the
  // reverse.
  const char* members;
};

// The rows are built once and never changed, so the pointers that `FindType` returns into this
// vector stay valid for the whole run.
const std::vector<TypeRow>& Types() {
  static const std::vector<TypeRow> rows = {
      {SOAP_TYPE_ns6__DayData, "ns6:DayData",
       "calorieConsumed:d exerciseAmount:d fatConsumed:d goalStepNum:i stepNumber:i stepWidth:s walkDistance:i "
       "walkTime:s walkdate weight:i"},
      {SOAP_TYPE_ns6__HourData, "ns6:HourData",
       "hour0 hour1 hour10 hour11 hour12 hour13 hour14 hour15 hour16 hour17 hour18 hour19 hour2 hour20 hour21 "
       "hour22 hour23 hour24 hour25 hour3 hour4 hour5 hour6 hour7 hour8 hour9 walkdate"},
      {SOAP_TYPE_ns6__ArrayOfDayData, "ns6:ArrayOfDayData", "DayData*>ns6:DayData"},
      {SOAP_TYPE_ns6__ArrayOfHourData, "ns6:ArrayOfHourData", "HourData*>ns6:HourData"},
      {SOAP_TYPE_ns5__HData7Day, "ns5:HData7Day", "stepnumber:i walkdate week"},
      {SOAP_TYPE_ns5__HCompetitionRule, "ns5:HCompetitionRule", "activeRule activename"},
      {SOAP_TYPE_ns5__ArrayOfHData7Day, "ns5:ArrayOfHData7Day", "HData7Day*>ns5:HData7Day"},
      {SOAP_TYPE_ns5__ArrayOfHCompetitionRule, "ns5:ArrayOfHCompetitionRule", "HCompetitionRule*>ns5:HCompetitionRule"},
      {SOAP_TYPE_ns3__BindQuery, "ns3:BindQuery",
       "clientlanguage clientvison commond deviceType deviceserial goalStepNum:i initDate reqservicetype:i "
       "sequenceID stepwith:i timezone:i weight:d"},
      {SOAP_TYPE_ns3__LogCommit, "ns3:LogCommit",
       "browserDesc clientlanguage clientvison commond deviceType deviceserial logData reqservicetype:i "
       "sequenceID systemDesc"},
      {SOAP_TYPE_ns3__BindDing, "ns3:BindDing",
       "bindFlag bindtype clientlanguage clientvison commond deviceType deviceserial initdate password "
       "reqservicetype:i sequenceID timezone username"},
      {SOAP_TYPE_ns3__Register, "ns3:Register",
       "authcode bindFlag clientlanguage clientvison commond deviceType deviceserial goalStepNum:i initdate "
       "mobile reqservicetype:i sequenceID stepwith:i timezone username weight:d"},
      {SOAP_TYPE_ns3__Data7Day, "ns3:Data7Day",
       "clientlanguage clientvison commond deviceType deviceserial reqservicetype:i sequenceID"},
      {SOAP_TYPE_ns3__UserInfo, "ns3:UserInfo",
       "clientlanguage clientvison commond deviceType deviceserial goalStepNum:i reqservicetype:i sequenceID "
       "stepwith:i weight:i"},
      {SOAP_TYPE_ns3__MakeList, "ns3:MakeList", "action clientversion deviceserial"},
      {SOAP_TYPE_ns3__SetCompRule, "ns3:SetCompRule",
       "clientlanguage clientvison commond deviceType deviceserial reqservicetype:i rule sequenceID"},
      {SOAP_TYPE_ns3__TimeSet, "ns3:TimeSet",
       "clientlanguage clientvison commond country deviceType deviceserial istimezone machinetype "
       "reqservicetype:i sequenceID timeZone"},
      {SOAP_TYPE_ns3__AutoLogin, "ns3:AutoLogin",
       "clientlanguage clientvison commond deviceType deviceserial pageview reqservicetype:i sequenceID"},
      {SOAP_TYPE_ns3__UploadData, "ns3:UploadData",
       "clientlanguage clientvison commond dayPackage deviceType deviceserial hourPackage "
       "listday>ns6:ArrayOfDayData listhour>ns6:ArrayOfHourData reqservicetype:i sequenceID"},
      {SOAP_TYPE_ns3__ClientVersionChecked, "ns3:ClientVersionChecked",
       "clientlanguage clientvison commond deviceType deviceserial reqservicetype:i sequenceID userid:i"},
      {SOAP_TYPE_ns3__CompetitionRule, "ns3:CompetitionRule",
       "clientlanguage clientvison commond deviceType deviceserial reqservicetype:i sequenceID"},
      {SOAP_TYPE_ns4__R_USCOREBindQuery, "ns4:R_BindQuery",
       "clientrecipeStatus commond existhealthserve goalStepNum:i lastdayid:i lasthourid:i lastuploadTime "
       "nickname respMsg resultCode sequenceID servertime serverversion stepwith:i timezone userid:i weight:d"},
      {SOAP_TYPE_ns4__R_USCORELogCommit, "ns4:R_LogCommit", "commond respMsg resultCode sequenceID serverversion"},
      {SOAP_TYPE_ns4__R_USCOREBindDing, "ns4:R_BindDing", "commond respMsg resultCode sequenceID serverversion"},
      {SOAP_TYPE_ns4__R_USCORERegister, "ns4:R_Register", "commond respMsg resultCode sequenceID serverversion"},
      {SOAP_TYPE_ns4__R_USCOREData7Day, "ns4:R_Data7Day",
       "commond list7data>ns5:ArrayOfHData7Day respMsg resultCode sequenceID serverversion"},
      {SOAP_TYPE_ns4__R_USCOREUserInfo, "ns4:R_UserInfo", "commond respMsg resultCode sequenceID serverversion"},
      {SOAP_TYPE_ns4__R_USCORESetCompRule, "ns4:R_SetCompRule",
       "commond respMsg resultCode sequenceID serverversion"},
      {SOAP_TYPE_ns4__R_USCORETimeSet, "ns4:R_TimeSet",
       "commond isAlert nowdate respMsg resultCode sequenceID serverversion smallsplitMills:i splitMills:i "
       "timezone:i"},
      {SOAP_TYPE_ns4__R_USCOREAutoLogin, "ns4:R_AutoLogin",
       "commond loginurl respMsg resultCode sequenceID serverversion"},
      {SOAP_TYPE_ns4__R_USCOREUploadData, "ns4:R_UploadData",
       "commond hmsurl respMsg resultCode sequenceID serverversion url"},
      {SOAP_TYPE_ns4__R_USCOREClientVersionChecked, "ns4:R_ClientVersionChecked",
       "alarmt commond respMsg resultCode sequenceID serverversion updateUrl"},
      {SOAP_TYPE_ns4__R_USCORECompetitionRule, "ns4:R_CompetitionRule",
       "commond listhCompRule>ns5:ArrayOfHCompetitionRule respMsg resultCode selectedRule sequenceID "
       "serverversion"},
  };
  return rows;
}

// The operation elements: 50 operations, request and response.
struct OperationRow {
  int requestType;
  int responseType;
  const char* element;      // qualified request element name
  const char* in;           // request members
  // An empty string means the response has no children, as for `MakeList_service`.
  const char* out;          // response members
};

// An operation with one text in and one text out. The class token spells an underscore as
// `_USCORE` while the wire name has a plain one, so both are passed. `TEXT_OP(ns2, RecipeSync,
// "RecipeSync")` gives `SOAP_TYPE__ns2__RecipeSync`, `SOAP_TYPE__ns2__RecipeSyncResponse` and the
// element `ns2:RecipeSync`.
#define TEXT_OP(ns, cls, name) \
  {SOAP_TYPE__##ns##__##cls, SOAP_TYPE__##ns##__##cls##Response, #ns ":" name, "in0", "out"}
// An ns2 operation that carries a model object each way. For `BindQuery` the request is
// `in0>ns3:BindQuery` and the response `out>ns4:R_BindQuery`, so a model used here needs a row in
// `Types()` under both names.
#define MODEL_OP(cls, name, model)                                                                        \
  {SOAP_TYPE__ns2__##cls##_USCOREservice, SOAP_TYPE__ns2__##cls##_USCOREserviceResponse, "ns2:" name, \
   "in0>ns3:" model, "out>ns4:R_" model}

// Two rows are spelled out because neither macro fits them: `MakeList_service` takes a model but
// returns nothing, and `strUploadrecipeData_service` takes two texts.
const std::vector<OperationRow>& Operations() {
  static const std::vector<OperationRow> rows = {
      TEXT_OP(ns1, BloodRegister_USCOREservice, "BloodRegister_service"),
      TEXT_OP(ns1, BloodBindQuery_USCOREservice, "BloodBindQuery_service"),
      TEXT_OP(ns1, BloodRemoveDevice, "BloodRemoveDevice"),
      TEXT_OP(ns1, UploadBloodData_USCOREservice, "UploadBloodData_service"),
      TEXT_OP(ns1, BloodAutoLogin_USCOREservice, "BloodAutoLogin_service"),
      TEXT_OP(ns1, BloodBind_USCOREservice, "BloodBind_service"),
      TEXT_OP(ns2, strTimeSet_USCOREservice, "strTimeSet_service"),
      TEXT_OP(ns2, strBindQuery_USCOREservice, "strBindQuery_service"),
      TEXT_OP(ns2, strUserInfo_USCOREservice, "strUserInfo_service"),
      MODEL_OP(BindQuery, "BindQuery_service", "BindQuery"),
      MODEL_OP(LogCommit, "LogCommit_service", "LogCommit"),
      TEXT_OP(ns2, PedDataSync_USCOREservice, "PedDataSync_service"),
      TEXT_OP(ns2, strBindDing_USCOREservice, "strBindDing_service"),
      TEXT_OP(ns2, strUploadData_USCOREservice, "strUploadData_service"),
      MODEL_OP(BindDing, "BindDing_service", "BindDing"),
      MODEL_OP(Register, "Register_service", "Register"),
      TEXT_OP(ns2, strAutoLogin_USCOREservice, "strAutoLogin_service"),
      TEXT_OP(ns2, strCompetitionRule_USCOREservice, "strCompetitionRule_service"),
      TEXT_OP(ns2, strRegister_USCOREservice, "strRegister_service"),
      TEXT_OP(ns2, RecipeSync, "RecipeSync"),
      TEXT_OP(ns2, strClientVersionChecked_USCOREservice, "strClientVersionChecked_service"),
      TEXT_OP(ns2, SetRecipeStartTime, "SetRecipeStartTime"),
      MODEL_OP(Data7Day, "Data7Day_service", "Data7Day"),
      MODEL_OP(UserInfo, "UserInfo_service", "UserInfo"),
      {SOAP_TYPE__ns2__MakeList_USCOREservice, SOAP_TYPE__ns2__MakeList_USCOREserviceResponse,
       "ns2:MakeList_service", "in0>ns3:MakeList", ""},
      MODEL_OP(SetCompRule, "SetCompRule_service", "SetCompRule"),
      MODEL_OP(TimeSet, "TimeSet_service", "TimeSet"),
      TEXT_OP(ns2, strSetCompRule_USCOREservice, "strSetCompRule_service"),
      TEXT_OP(ns2, strLogCommit_USCOREservice, "strLogCommit_service"),
      TEXT_OP(ns2, strData7Day_USCOREservice, "strData7Day_service"),
      TEXT_OP(ns2, systemservices, "systemservices"),
      MODEL_OP(AutoLogin, "AutoLogin_service", "AutoLogin"),
      MODEL_OP(UploadData, "UploadData_service", "UploadData"),
      MODEL_OP(ClientVersionChecked, "ClientVersionChecked_service", "ClientVersionChecked"),
      {SOAP_TYPE__ns2__strUploadrecipeData_USCOREservice, SOAP_TYPE__ns2__strUploadrecipeData_USCOREserviceResponse,
       "ns2:strUploadrecipeData_service", "in0 in1", "out"},
      MODEL_OP(CompetitionRule, "CompetitionRule_service", "CompetitionRule"),
      TEXT_OP(ns2, downloadRecipe, "downloadRecipe"),
      TEXT_OP(ns2, isDisplayCode, "isDisplayCode"),
      TEXT_OP(ns7, GlucoseBind, "GlucoseBind"),
      TEXT_OP(ns7, GlucoseAuthLogin, "GlucoseAuthLogin"),
      TEXT_OP(ns7, GlucoseRegister, "GlucoseRegister"),
      TEXT_OP(ns7, GlucoseUploadData, "GlucoseUploadData"),
      TEXT_OP(ns7, GlucoseBindQuery, "GlucoseBindQuery"),
      TEXT_OP(ns8, Down_USCOREAdvertising_USCOREImg, "Down_Advertising_Img"),
      TEXT_OP(ns8, Public_USCOREAutoLogin_USCOREService, "Public_AutoLogin_Service"),
      TEXT_OP(ns9, WeightBindQuery_USCOREservice, "WeightBindQuery_service"),
      TEXT_OP(ns9, WeightUploadData_USCOREservice, "WeightUploadData_service"),
      TEXT_OP(ns9, WeightRegister_USCOREservice, "WeightRegister_service"),
      TEXT_OP(ns9, WeightAutoLogin_USCOREservice, "WeightAutoLogin_service"),
      TEXT_OP(ns9, WeightBind_USCOREservice, "WeightBind_service"),
  };
  return rows;
}

// Returns null for an unknown name. `MemberXml` uses the result directly, so every type named
// after a `>` in the tables must have its own row in `Types()`.
const TypeRow* FindType(const std::string& name) {
  for (const TypeRow& row : Types()) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

// Splits on any run of whitespace, so an empty member list gives no entries and the element is
// built without children.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The children of one member entry, the prefix being the owner's.
std::string MemberXml(const std::string& prefix, const std::string& entry, int depth);

// `ChildrenXml` and `MemberXml` call each other, one level of nesting per round. The recursion
// ends at entries without a `>`, so the type rows must not refer back to themselves.
std::string ChildrenXml(const std::string& prefix, const std::string& members, bool reversed, int depth) {
  std::vector<std::string> entries = Split(members);
  // Only this level is turned round. `MemberXml` passes false for nested content, so a reversed
  // operation element still holds its model's children in wire order.
  if (reversed) std::reverse(entries.begin(), entries.end());
  std::string xml;
  for (const std::string& entry : entries) xml += MemberXml(prefix, entry, depth);
  return xml;
}

// Turns one entry into XML. The element itself takes the owner's prefix, and whatever is inside it
// takes the prefix of the content type.
std::string MemberXml(const std::string& prefix, const std::string& entry, int depth) {
  auto open = [&](const std::string& name) { return "<" + prefix + ":" + name + ">"; };
  auto close = [&](const std::string& name) { return "</" + prefix + ":" + name + ">"; };
  // The arrow has to be looked for before the colon, because an entry such as
  // `listday>ns6:ArrayOfDayData` contains both and would otherwise be taken for a number kind.
  auto arrow = entry.find('>');
  if (arrow != std::string::npos) {
    std::string name = entry.substr(0, arrow);
    const TypeRow* content = FindType(entry.substr(arrow + 1));
    // The prefix changes on the way down: `in0>ns3:BindQuery` under an ns2 element gives
    // `<ns2:in0><ns3:clientlanguage>` and so on, since the children belong to the model's
    // namespace.
    std::string contentPrefix = std::string(content->name).substr(0, 3);
    std::string inner = ChildrenXml(contentPrefix, content->members, false, depth + 1);
    // The star marks an array item. It is cut from the name and the item is written twice with
    // equal content, so a reader that kept only one item would fail the comparison.
    if (name.back() == '*') {
      name.pop_back();
      return open(name) + inner + close(name) + open(name) + inner + close(name);
    }
    return open(name) + inner + close(name);
  }
  // Without a colon, `substr(0, npos)` takes the entire entry as the name and the kind stays
  // empty, which means text.
  auto colon = entry.find(':');
  std::string name = entry.substr(0, colon);
  std::string kind = colon == std::string::npos ? "" : entry.substr(colon + 1);
  // Texts carry a non-ASCII character and an escaped ampersand, so encoding and escaping are both
  // exercised. Name and depth are added so that a text landing in the wrong member shows up. In
  // `ns2:UploadData_service`, `in0` is depth 0, `listday` 1, `DayData` 2 and its `walkdate` 3,
  // which gives `值&amp;walkdate3`. The double 72.5 has an exact binary form and so survives being
  // read and printed.
  std::string value = kind == "i" ? "42" : kind == "d" ? "72.5" : kind == "s" ? "-7" : "值&amp;" + name + std::to_string(depth);
  return open(name) + value + close(name);
}

// The declarations go on the outermost element only, and nested elements inherit them. The same
// function builds the input and, with `reversed` false, the expected output.
std::string ElementXml(const std::string& name, const std::string& members, bool reversed) {
  std::string prefix = name.substr(0, 3);
  return "<" + name + Declarations() + ">" + ChildrenXml(prefix, members, reversed, 0) + "</" + name + ">";
}

// A canonical form of an element's content: local names, texts and nil marks in order.
void Describe(pugi::xml_node node, std::string& out) {
  // Children are taken in document order, so two elements with the same members in a different
  // order get different descriptions. This is what makes the comparison check the wire order.
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_pcdata) {
      // pugixml has already decoded entities here, so `&amp;` and any other spelling of the same
      // character compare equal.
      out += std::string("'") + child.value() + "'";
    } else if (child.type() == pugi::node_element) {
      std::string name = child.name();
      // Drops the prefix. For a name without a colon, `npos + 1` wraps to 0 and the name is kept
      // whole.
      out += "<" + name.substr(name.find(':') + 1);
      // Only nil marks count. Namespace declarations and other attributes are ignored, because the
      // engine may write a different set of them than the test XML has.
      for (pugi::xml_attribute a : child.attributes()) {
        if (std::string(a.name()).find("nil") != std::string::npos) out += " nil";
      }
      out += ">";
      Describe(child, out);
      out += "</>";
    }
  }
}

// Describes the document from its root, so the outer element's name is compared too. pugixml's
// default parsing drops whitespace-only text, so layout does not matter. Text that does not parse
// is reported as a failure here, with the XML attached.
std::string Canonical(const std::string& xml) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(xml.c_str())) << xml;
  std::string out;
  Describe(doc, out);
  return out;
}

class MessageRoundTrip : public ContextFixture {
 protected:

  // Reads one element through the dispatch; the type id it reports goes to *type.
  void* Read(const std::string& xml, int* type) {
    // The context is given a pointer to this local stream, so `is` must be cleared before
    // returning or the context would keep a dangling pointer.
    std::istringstream in(xml);
    ctx_.is = &in;
    void* object = nullptr;
    if (soap_begin_recv(&ctx_) == SOAP_OK) {
      // No type is asked for: the engine picks the class from the element and reports its id
      // through `type`. The object belongs to the context and stays usable after this function,
      // until TearDown destroys it.
      object = soap_getelement(&ctx_, nullptr, type);
      // The message is finished only if an object was read. After a failure `ctx_.error` still
      // holds the reason, which `RoundTrip` prints.
      if (object) soap_end_recv(&ctx_);
    }
    ctx_.is = nullptr;
    return object;
  }

  // `type` selects the serializer for the untyped pointer and `tag` names the outer element, so
  // the two must belong to the object passed in. As in `Read`, the stream is local and is detached
  // before returning.
  std::string Write(const void* object, const char* tag, int type) {
    std::ostringstream out;
    ctx_.os = &out;
    EXPECT_EQ(soap_begin_send(&ctx_), SOAP_OK);
    EXPECT_EQ(soap_putelement(&ctx_, object, tag, 0, type), SOAP_OK);
    EXPECT_EQ(soap_end_send(&ctx_), SOAP_OK);
    ctx_.os = nullptr;
    return out.str();
  }

  // Reads xml, checks the type, writes it back, compares with the wire-order form.
  void RoundTrip(const char* name, int expectedType, const std::string& members) {
    SCOPED_TRACE(name);
    // The first pass feeds the members in wire order, the second in reverse, and both must come
    // back in wire order. For `ns3:MakeList`, the input deviceserial, clientversion, action has to
    // be written as action, clientversion, deviceserial.
    for (bool reversed : {false, true}) {
      std::string input = ElementXml(name, members, reversed);
      int type = 0;
      void* object = Read(input, &type);
      // A failed assertion leaves only this function, not the calling test, so the loops over the
      // tables go on with the next row. The trace above tells which element it was.
      ASSERT_NE(object, nullptr) << "error " << ctx_.error << " reading " << input;
      EXPECT_EQ(type, expectedType);
      // Writes with the type the engine reported and not the expected one, so the serializer
      // matches the object even when the check above has failed.
      std::string written = Write(object, name, type);
      // The expected side is always built unreversed. Both sides are put in canonical form because
      // prefix declarations and escaping may differ in the raw text.
      EXPECT_EQ(Canonical(written), Canonical(ElementXml(name, members, false))) << written;
    }
  }

};

TEST_F(MessageRoundTrip, EveryModelTypeReadsAnyOrderAndWritesWireOrder) {
  // A model type's own name serves as the element name here, so the dispatch has to find the type
  // from a bare top-level element.
  for (const TypeRow& row : Types()) RoundTrip(row.name, row.type, row.members);
}

// Objects from all rows gather in one context and are released together in TearDown.
TEST_F(MessageRoundTrip, EveryOperationElementBothWays) {
  for (const OperationRow& row : Operations()) {
    RoundTrip(row.element, row.requestType, row.in);
    // The response element name is the request's plus `Response`: `ns7:GlucoseBind` is answered by
    // `ns7:GlucoseBindResponse`. The temporary string lives until the call ends, which is as long
    // as its `c_str()` is used.
    RoundTrip((std::string(row.element) + "Response").c_str(), row.responseType, row.out);
  }
}

}  // namespace
