// Every operation of the five proxies against the fake service: what goes on the wire
// (checked by the fake service's own parser) and what comes back, Chinese included.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ServiceFixture.h"
#include "ServiceProxies.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

namespace {

using testing_support::ServiceFixture;

// UTF-8 here; the proxies are given and give back GBK.
const std::string kChineseUtf8 = "步行数据：血压 <&> 体重";

// outNull keeps a null text apart from an empty one, since out is empty in both cases. It also
// stays true when the call fails.
struct CallResult {
  int result = -1;
  bool outNull = true;
  std::string out;  // GBK, as the proxy gave it back
};

// A text operation: in0 (and in1 where there is one) carry the text.
template <class Proxy, class Request, class Response>
std::function<CallResult(const std::string&)> TextCall(int (Proxy::*operation)(Request*, Response*)) {
  // Captures only the member pointer, so each call builds its own proxy, request and response and
  // carries nothing over from the one before. The type parameters are deduced from that pointer,
  // which is why a table row names just the method.
  return [operation](const std::string& gbk) {
    Proxy proxy;
    Request request;
    Response response;
    // in0 takes a non-const pointer, hence the local copy; it must stay alive and unmoved until
    // the operation returns.
    std::string text = gbk;
    request.in0 = text.data();
    // Request is a template parameter, so a request type without in1 makes this condition false
    // instead of failing to compile. Where in1 exists it shares in0's buffer.
    if constexpr (requires { request.in1; }) request.in1 = text.data();
    CallResult r;
    r.result = (proxy.*operation)(&request, &response);
    if (r.result == SOAP_OK && response.out) {
      r.outNull = false;
      r.out = response.out;
    }
    return r;
  };
}

// A structured operation: the request model carries the text in one member, the
// response model gives back respMsg.
template <class Proxy, class Request, class Response, class Model>
std::function<CallResult(const std::string&)> ModelCall(int (Proxy::*operation)(Request*, Response*),
                                                        char* Model::*member) {
  // The member pointer picks the one text field to fill and also fixes Model. With
  // &ns3__TimeSet::country the text goes to model.country, and the other members keep what the
  // model's construction gave them.
  return [operation, member](const std::string& gbk) {
    Proxy proxy;
    Request request;
    Response response;
    Model model;
    std::string text = gbk;
    model.*member = text.data();
    request.in0 = &model;
    CallResult r;
    r.result = (proxy.*operation)(&request, &response);
    // A response type whose out has no respMsg skips this block at compile time, so outNull stays
    // true even after SOAP_OK. The test below exempts MakeList_service from its checks of the
    // returned text.
    if constexpr (requires { response.out->respMsg; }) {
      if (r.result == SOAP_OK && response.out && response.out->respMsg) {
        r.outNull = false;
        r.out = response.out->respMsg;
      }
    }
    return r;
  };
}

// One row of the table: how to make the call and what the fake service must then have recorded.
// The structured flag decides both whether the answer text is scripted and how in0 is compared.
struct OperationCase {
  const char* path;
  const char* operation;  // local name of the request element
  const char* uriWords;
  // 13 for the weight proxy and 12 for the other four, the same counts the settings test expects
  // in their namespace tables.
  int namespaceCount;     // prefixes declared on the envelope
  bool structured;
  std::function<CallResult(const std::string&)> call;
  const char* textChild = "in0";  // the child of in0 that holds the text, for models
};

constexpr char kData[] = "/ZolviDataServer_NEW/services/DataService";
constexpr char kBlood[] = "/ZolviDataServer_NEW/services/BloodDataService";
constexpr char kGlucose[] = "/ZolviDataServer_NEW/services/GlucoseDataService";
constexpr char kPublic[] = "/ZolviDataServer_NEW/services/PublicDataService";
constexpr char kWeight[] = "/ZolviDataServer_NEW/services/WeightDataService";
constexpr char kDataUri[] = "http://service.dataupload.";
constexpr char kBloodUri[] = "http://service.bloodupload.";
constexpr char kGlucoseUri[] = "http://service.glucoseupload.";
constexpr char kPublicUri[] = "http://service.publicinterface.";
constexpr char kWeightUri[] = "http://service.weightupload.";

using Data = DataServiceHttpBindingProxy;
using Blood = BloodDataServiceHttpBindingProxy;
using Glucose = GlucoseDataServiceHttpBindingProxy;
using Public = PublicDataServiceHttpBindingProxy;
using Weight = WeightDataServiceHttpBindingProxy;

// The expected element name and the called method come from the same macro argument, so they
// cannot drift apart.
#define DATA_TEXT(op) {kData, #op, kDataUri, 12, false, TextCall(&Data::op)}
// The member argument is used twice as well: as the field ModelCall fills and, turned into text,
// as the child element looked for inside in0.
#define DATA_MODEL(op, model, member) \
  {kData, #op, kDataUri, 12, true, ModelCall(&Data::op, &model::member), #member}

std::vector<OperationCase> Cases() {
  return {
      {kBlood, "BloodRegister_service", kBloodUri, 12, false, TextCall(&Blood::BloodRegister_service)},
      {kBlood, "BloodBindQuery_service", kBloodUri, 12, false, TextCall(&Blood::BloodBindQuery_service)},
      {kBlood, "BloodRemoveDevice", kBloodUri, 12, false, TextCall(&Blood::BloodRemoveDevice)},
      {kBlood, "UploadBloodData_service", kBloodUri, 12, false, TextCall(&Blood::UploadBloodData_service)},
      {kBlood, "BloodAutoLogin_service", kBloodUri, 12, false, TextCall(&Blood::BloodAutoLogin_service)},
      {kBlood, "BloodBind_service", kBloodUri, 12, false, TextCall(&Blood::BloodBind_service)},
      DATA_TEXT(strTimeSet_service),
      DATA_TEXT(strBindQuery_service),
      DATA_TEXT(strUserInfo_service),
      DATA_MODEL(BindQuery_service, ns3__BindQuery, commond),
      DATA_MODEL(LogCommit_service, ns3__LogCommit, logData),
      DATA_TEXT(PedDataSync_service),
      DATA_TEXT(strBindDing_service),
      DATA_TEXT(strUploadData_service),
      DATA_MODEL(BindDing_service, ns3__BindDing, username),
      DATA_MODEL(Register_service, ns3__Register, username),
      DATA_TEXT(strAutoLogin_service),
      DATA_TEXT(strCompetitionRule_service),
      DATA_TEXT(strRegister_service),
      DATA_TEXT(RecipeSync),
      DATA_TEXT(strClientVersionChecked_service),
      DATA_TEXT(SetRecipeStartTime),
      DATA_MODEL(Data7Day_service, ns3__Data7Day, commond),
      DATA_MODEL(UserInfo_service, ns3__UserInfo, commond),
      DATA_MODEL(MakeList_service, ns3__MakeList, action),
      DATA_MODEL(SetCompRule_service, ns3__SetCompRule, rule),
      DATA_MODEL(TimeSet_service, ns3__TimeSet, country),
      DATA_TEXT(strSetCompRule_service),
      DATA_TEXT(strLogCommit_service),
      DATA_TEXT(strData7Day_service),
      DATA_TEXT(systemservices),
      DATA_MODEL(AutoLogin_service, ns3__AutoLogin, pageview),
      DATA_MODEL(UploadData_service, ns3__UploadData, dayPackage),
      DATA_MODEL(ClientVersionChecked_service, ns3__ClientVersionChecked, commond),
      DATA_TEXT(strUploadrecipeData_service),
      DATA_MODEL(CompetitionRule_service, ns3__CompetitionRule, commond),
      DATA_TEXT(downloadRecipe),
      DATA_TEXT(isDisplayCode),
      {kGlucose, "GlucoseBind", kGlucoseUri, 12, false, TextCall(&Glucose::GlucoseBind)},
      {kGlucose, "GlucoseAuthLogin", kGlucoseUri, 12, false, TextCall(&Glucose::GlucoseAuthLogin)},
      {kGlucose, "GlucoseRegister", kGlucoseUri, 12, false, TextCall(&Glucose::GlucoseRegister)},
      {kGlucose, "GlucoseUploadData", kGlucoseUri, 12, false, TextCall(&Glucose::GlucoseUploadData)},
      {kGlucose, "GlucoseBindQuery", kGlucoseUri, 12, false, TextCall(&Glucose::GlucoseBindQuery)},
      {kPublic, "Down_Advertising_Img", kPublicUri, 12, false, TextCall(&Public::Down_Advertising_Img)},
      {kPublic, "Public_AutoLogin_Service", kPublicUri, 12, false, TextCall(&Public::Public_AutoLogin_Service)},
      {kWeight, "WeightBindQuery_service", kWeightUri, 13, false, TextCall(&Weight::WeightBindQuery_service)},
      {kWeight, "WeightUploadData_service", kWeightUri, 13, false, TextCall(&Weight::WeightUploadData_service)},
      {kWeight, "WeightRegister_service", kWeightUri, 13, false, TextCall(&Weight::WeightRegister_service)},
      {kWeight, "WeightAutoLogin_service", kWeightUri, 13, false, TextCall(&Weight::WeightAutoLogin_service)},
      {kWeight, "WeightBind_service", kWeightUri, 13, false, TextCall(&Weight::WeightBind_service)},
  };
}

class ProxyCalls : public ServiceFixture {};

// Sends the GBK form of one text through each row and checks both ends: the caller gets GBK back
// while the service has seen UTF-8. A failed ASSERT ends the whole test, so the rows after it are
// not run; the trace names the row that failed.
TEST_F(ProxyCalls, EveryOperationRoundTripsChineseText) {
  const std::string gbk = plat::Utf8ToGbk(kChineseUtf8);
  // If the conversion left the bytes alone, the later comparisons could not tell GBK from UTF-8.
  ASSERT_NE(gbk, kChineseUtf8);
  std::vector<OperationCase> cases = Cases();
  // 6 blood, 32 data, 5 glucose, 2 public and 5 weight rows; a row added to Cases needs a new
  // number here.
  ASSERT_EQ(cases.size(), 50u);
  for (const OperationCase& c : cases) {
    SCOPED_TRACE(c.operation);
    // Requests of earlier rows would otherwise still be counted, and the check for exactly one
    // would fail from the second row on.
    service_.ClearRequests();
    fake::Answer answer;
    // Text rows leave the answer's text unset and expect the sent text to come back.
    if (c.structured) answer.text = kChineseUtf8;  // respMsg of the response model
    service_.Script(c.operation, {answer});

    CallResult r = c.call(gbk);
    ASSERT_EQ(r.result, SOAP_OK);
    if (std::string(c.operation) != "MakeList_service") {
      ASSERT_FALSE(r.outNull);
      EXPECT_EQ(r.out, gbk);
    }

    auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const fake::RecordedRequest& sent = requests[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, c.path);
    ASSERT_TRUE(sent.soap) << sent.body;
    EXPECT_EQ(sent.operation, c.operation);
    EXPECT_EQ(sent.operationNamespace, std::string(c.uriWords) + "zolvi.com");
    EXPECT_TRUE(sent.soapActionPresent);
    EXPECT_EQ(sent.soapAction, "\"\"");
    EXPECT_EQ(sent.envelopeNamespaceCount, c.namespaceCount);
    const fake::SoapChild* in0 = sent.Child("in0");
    ASSERT_NE(in0, nullptr);
    EXPECT_EQ(in0->namespaceUri, sent.operationNamespace);
    EXPECT_FALSE(in0->nil);
    if (c.structured) {
      // The fake service shows a model's children as raw XML, so the text is escaped there.
      EXPECT_NE(in0->text.find("步行数据"), std::string::npos) << in0->text;
      // Leaving the prefix out of the search accepts whichever one the engine chose, for example
      // ":country>" in a TimeSet_service request.
      EXPECT_NE(in0->text.find(std::string(":") + c.textChild + ">"), std::string::npos) << in0->text;
    } else {
      EXPECT_EQ(in0->text, kChineseUtf8);
    }
    if (const fake::SoapChild* in1 = sent.Child("in1")) { EXPECT_EQ(in1->text, kChineseUtf8); }
  }
}

}  // namespace
