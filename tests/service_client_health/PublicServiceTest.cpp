// The public control's SOAP operations against the fake public, blood and data services.
#include <gtest/gtest.h>

#include "HealthFixture.h"
#include "JsonCommands.h"
#include "ZolviBloodCtrl.h"
#include "ZolviGloCtrl.h"
#include "ZolviPublicCtrl.h"
#include "ZolviWeightCtrl.h"

namespace {

using fake::JsonCommands;
using health_test::Gbk;
using health_test::Guarded;

// Tests the public control's SOAP operations: the login addresses, the removal of a bound device
// and the client version check. A test scripts the answer, makes the call, and checks the caller's
// buffers as well as the element names and values the service received. Requests pile up in the
// fake service, so loops clear them before each call whose payload is read with SentOnce. Removing
// a device goes to the blood service whatever the kind of device. The last test also runs the
// blood, weight and glucose clients against one shared set of success answers.
class PublicService : public health_test::HealthFixture {
 protected:
  CZolviPublicCtrl ctrl_;
  Guarded<128> first_, second_, message_;
  int code_ = -1;
};

TEST_F(PublicService, AutoLoginAddressesSplitAtCommas) {
  struct Case {
    const char* loginUrl;  // null: no element
    const char* first;
    const char* second;
  };
  // The text is split at commas into two addresses and the rest is dropped, so a third address is
  // lost. A missing part gives an empty text, while a missing element leaves both buffers alone.
  const Case cases[] = {
      {"http://a,http://b,http://c", "http://a", "http://b"},
      {"http://a,", "http://a", ""},
      {",http://b", "", "http://b"},
      {",", "", ""},
      {"http://only", "http://only", ""},
      {nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loginUrl ? c.loginUrl : "(none)");
    fake::Fields fields{{"resultCode", "0000"}, {"respMsg", fake::Base64Gbk("登录")}};
    // Leaving the element out differs from sending it empty, and the null case needs the former.
    if (c.loginUrl) fields.push_back({"loginUrl", c.loginUrl});
    service_.Script("Public_AutoLogin_Service", {fake::OutText(fake::AnswerDocument(fields))});
    // Both buffers still hold the addresses of the previous case, so the marks must be restored
    // for the last case to mean anything.
    first_.Fill();
    second_.Fill();
    code_ = -1;
    ASSERT_TRUE(ctrl_.GetAutoLoginUrls("tok", info_, "6.5.3", -1, first_.text, second_.text, message_.text, &code_));
    EXPECT_EQ(code_, 0);
    EXPECT_EQ(message_.Str(), Gbk("登录"));
    if (c.first) {
      EXPECT_EQ(first_.Str(), c.first);
      EXPECT_EQ(second_.Str(), c.second);
    } else {
      EXPECT_TRUE(first_.Untouched());
      EXPECT_TRUE(second_.Untouched());
    }
  }
}

TEST_F(PublicService, AutoLoginPayloadByBelonging) {
  // This one scripted answer has to serve all four calls in the loop.
  service_.Script("Public_AutoLogin_Service", {fake::OutText(fake::CodeAnswer("0000", ""))});
  struct Case {
    int belong;
    const char* text;  // null: no element
  };
  // The number picks the text sent as loginbelong: -1 gives all, 0 gives zolvi and 1 gives kvd.
  // For 2 there is no text and the element is left out.
  for (const Case c : {Case{-1, "all"}, Case{0, "zolvi"}, Case{1, "kvd"}, Case{2, nullptr}}) {
    service_.ClearRequests();
    ASSERT_TRUE(
        ctrl_.GetAutoLoginUrls("tok", info_, "7.0.0", c.belong, first_.text, second_.text, message_.text, &code_));
    const fake::SentPayload p = SentOnce("Public_AutoLogin_Service");
    EXPECT_EQ(p.root, "publicAutoLogin");
    std::vector<std::string> order{"clientVersion", "commond",    "deviceserial",   "accessToken",
                                   "deviceType",    "sequenceID", "reqservicetype", "clientlanauge"};
    // The optional element comes last, so the order of the other eight is the same with or without
    // it.
    if (c.text) order.push_back("loginbelong");
    EXPECT_EQ(p.Names(), order);
    EXPECT_EQ(p.Get("clientVersion"), "7.0.0");
    EXPECT_EQ(p.Get("clientlanauge"), "Chinses");
    // This operation sends the serial number as Base64; the client version check sends the same
    // number as plain text.
    EXPECT_EQ(p.Get("deviceserial"), JsonCommands::Base64("SN000123"));
    if (c.text) { EXPECT_EQ(p.Get("loginbelong"), c.text); }
  }
}

TEST_F(PublicService, UnBindAnyDeviceThroughTheBloodService) {
  service_.Script("BloodRemoveDevice", {fake::OutText(fake::CodeAnswer("0000", "解绑成功"))});
  MachineBindInfo entry;
  entry.usernum = 2;
  entry.userid = 12345;
  // The name must be in GBK, because the control derives the differentiation flag from this text.
  // This one gives flag 3.
  std::strcpy(entry.pcname, Gbk("血糖仪").c_str());
  std::strcpy(entry.deviceserial, "GLU-77");
  std::strcpy(entry.devicename, "LN900");
  Guarded<256> message;
  ASSERT_TRUE(ctrl_.UnBind("tok-u", entry, message.text, &code_));
  EXPECT_EQ(code_, 0);
  EXPECT_EQ(message.Str(), Gbk("解绑成功"));
  fake::SentPayload p = SentOnce("BloodRemoveDevice");
  EXPECT_EQ(p.root, "bloodRemoveBindDind");
  EXPECT_EQ(p.Names(), (std::vector<std::string>{"clientvison", "commond", "accessToken", "deviceserial", "deviceType",
                                                 "sequenceID", "reqservicetype", "clientlanguage", "userid", "usernum",
                                                 "differentiationflag"}));
  // The user number is written as decimal text first and then encoded, so the service decodes it
  // to the characters 12345.
  EXPECT_EQ(p.Get("userid"), JsonCommands::Base64("12345"));
  EXPECT_EQ(p.Get("deviceserial"), JsonCommands::Base64("GLU-77"));
  EXPECT_EQ(p.Get("deviceType"), "LN900");
  EXPECT_EQ(p.Get("usernum"), "2");
  EXPECT_EQ(p.Get("differentiationflag"), "3");

  // Together with flag 3 above, these names cover the four known kinds. The last name is not among
  // them, and the request still goes out, without a flag.
  const std::pair<const char*, const char*> kinds[] = {
      {"计步器", "1"}, {"血压计", "2"}, {"体重秤", "4"}, {"手环", nullptr}};
  for (const auto& [name, flag] : kinds) {
    // Without this, the request of the previous name would still be recorded and SentOnce would
    // count more than one.
    service_.ClearRequests();
    std::strcpy(entry.pcname, Gbk(name).c_str());
    ASSERT_TRUE(ctrl_.UnBind("tok-u", entry, message.text, &code_));
    p = SentOnce("BloodRemoveDevice");
    // The payload helper returns this marker for an absent element, which sets it apart from an
    // element with an empty value.
    EXPECT_EQ(p.Get("differentiationflag"), flag ? flag : "<missing>") << name;
  }
  for (const auto& r : health_test::Refusals()) {
    service_.Script("BloodRemoveDevice", {r.answer});
    code_ = -1;
    // An earlier call filled the buffer with its message, so the marks are renewed before checking
    // that a refusal writes nothing.
    message.Fill();
    EXPECT_FALSE(ctrl_.UnBind("tok-u", entry, message.text, &code_)) << r.name;
    EXPECT_EQ(code_, -1) << r.name;
    EXPECT_TRUE(message.Untouched()) << r.name;
  }
  EXPECT_EQ(LogText().find("tok-u"), std::string::npos);
}

TEST_F(PublicService, ClientVersionCheck) {
  service_.Script("strClientVersionChecked_service",
                  {fake::OutText(fake::AnswerDocument({{"resultCode", "0000"},
                                                       {"respMsg", fake::Base64Gbk(std::string(100, 'v'))},
                                                       {"alarmt", "off"},
                                                       {"updateUrl", "http://127.0.0.1/update.zip"}}))});
  Guarded<256> updateUrl;
  Guarded<64> alarmt, message;
  ASSERT_TRUE(ctrl_.ClientVersionChecked(info_, "6.4.0", 321, updateUrl.text, alarmt.text, message.text, code_));
  EXPECT_EQ(code_, 0);
  EXPECT_EQ(updateUrl.Str(), "http://127.0.0.1/update.zip");
  EXPECT_EQ(alarmt.Str(), "off");
  EXPECT_EQ(message.Str(), std::string(63, 'v'));
  EXPECT_TRUE(message.GuardIntact());
  fake::SentPayload p = SentOnce("strClientVersionChecked_service");
  EXPECT_EQ(p.root, "clientVersionChecked");
  EXPECT_EQ(p.Names(), (std::vector<std::string>{"clientvison", "commond", "deviceType", "deviceserial",
                                                 "reqservicetype", "sequenceID", "userid"}));
  EXPECT_EQ(p.Get("clientvison"), "6.4.0");
  EXPECT_EQ(p.Get("deviceserial"), "SN000123");
  EXPECT_EQ(p.Get("userid"), "321");

  service_.ClearRequests();
  // A zeroed record has an empty model and serial number. Their two elements are then left out,
  // not sent empty, which takes the payload from seven names to five.
  MachineInfo none{};
  ASSERT_TRUE(ctrl_.ClientVersionChecked(none, "6.5.3", 1, updateUrl.text, alarmt.text, message.text, code_));
  EXPECT_EQ(SentOnce("strClientVersionChecked_service").Names(),
            (std::vector<std::string>{"clientvison", "commond", "reqservicetype", "sequenceID", "userid"}));

  for (const auto& r : health_test::Refusals()) {
    service_.Script("strClientVersionChecked_service", {r.answer});
    code_ = -1;
    // Restores the marks, as the accepted calls above wrote an address here.
    updateUrl.Fill();
    EXPECT_FALSE(ctrl_.ClientVersionChecked(info_, "6.5.3", 1, updateUrl.text, alarmt.text, message.text, code_))
        << r.name;
    EXPECT_EQ(code_, -1) << r.name;
    EXPECT_TRUE(updateUrl.Untouched()) << r.name;
  }
}

// The fake service's standalone answers are ones every client reads as accepted.
TEST_F(PublicService, StandaloneSuccessAnswers) {
  fake::ScriptHealthSuccess(service_);
  Guarded<128> url, hms;
  // The arrays leave room beyond the two entries expected from each query.
  BloodBindQueryInfo blood[3];
  WeghtBindQueryInfo weight[4];
  GloBindQueryInfo glucose;
  int count = 0;
  CZolviBloodCtrl bloodCtrl;
  CZolviWeightCtrl weightCtrl;
  CZolviGloCtrl gloCtrl;
  EXPECT_TRUE(bloodCtrl.BloodBindQuery(info_, blood, &count, message_.text, code_));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(blood[1].usernum, 2);
  EXPECT_TRUE(weightCtrl.WeightBindQuery(info_, weight, &count, message_.text, code_));
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(gloCtrl.R_GlucoseBindQuery(info_, glucose, message_.text, code_));
  EXPECT_STREQ(glucose.accessToken, "health-token-1");
  // Null arrays with a count of 0 are a valid upload without readings, and the same holds for the
  // scale and the glucose meter below.
  EXPECT_TRUE(bloodCtrl.BloodDataUpload("t", info_, nullptr, 0, nullptr, 0, url.text, hms.text, message_.text, code_));
  EXPECT_TRUE(weightCtrl.WeightDataUpload("t", info_, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, url.text,
                                          hms.text, message_.text, code_));
  EXPECT_TRUE(gloCtrl.R_GlucoseUploadData("t", info_, nullptr, 0, url.text, hms.text, message_.text, code_));
  EXPECT_TRUE(ctrl_.GetAutoLoginUrls("t", info_, "6.5.3", -1, first_.text, second_.text, message_.text, &code_));
  EXPECT_EQ(code_, 0);
  EXPECT_FALSE(first_.Str().empty());
}

}  // namespace
