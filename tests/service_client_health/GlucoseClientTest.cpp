// The glucose meter's service client against the fake glucose service.
#include <gtest/gtest.h>

#include "HealthFixture.h"
#include "JsonCommands.h"
#include "ZolviGloCtrl.h"

namespace {

using fake::JsonCommands;
using health_test::Gbk;
using health_test::Guarded;

// Checks the glucose control by scripting answers for a SOAP operation, calling the control, and
// then comparing both ends: the buffers and code the caller gets back, and the payload the fake
// service recorded. The fixture supplies the device record and points the client at the fake
// service, so a script has to be in place before the call it serves. The return value and the code
// are checked separately, because a refused query and a refused upload report failure differently.
GloData Glucose(float value, const char* date, const char* time, int tag) {
  GloData d;
  d.glucoseData = value;
  std::strcpy(d.date, date);
  std::strcpy(d.time, time);
  d.oritag = tag;
  return d;
}

class GlucoseClient : public health_test::HealthFixture {
 protected:
  CZolviGloCtrl ctrl_;
  Guarded<128> message_, url_, hms_;
  // Starts at -1, so a code the control really wrote can be told from one it left alone.
  int code_ = -1;
};

TEST_F(GlucoseClient, BindQueryFillsTheRecord) {
  fake::BindUser user;
  user.userid = 8001;
  user.accessToken = "g-tok";
  user.nickname = "血糖用户";
  user.existhealthserve = 1;
  user.servertime = "2020-02-02 10:00:00";
  // The two answers are used in order: the first call gets the user, the second gets code 4001
  // with a message and no user.
  service_.Script("GlucoseBindQuery", {fake::OutText(fake::GlucoseBindQueryAnswer("0000", "ok", &user)),
                                       fake::OutText(fake::GlucoseBindQueryAnswer("4001", "无用户", nullptr))});
  GloBindQueryInfo result;
  result.usernum = 5;
  ASSERT_TRUE(ctrl_.R_GlucoseBindQuery(info_, result, message_.text, code_));
  EXPECT_EQ(code_, 0);
  EXPECT_EQ(result.userid, 8001);
  EXPECT_STREQ(result.accessToken, "g-tok");
  EXPECT_EQ(std::string(result.nickname), Gbk("血糖用户"));
  EXPECT_EQ(result.existhealthserve, 1);
  EXPECT_STREQ(result.servertime, "2020-02-02 10:00:00");
  EXPECT_EQ(result.usernum, 5) << "not written by the query";

  GloBindQueryInfo empty;
  // A readable answer counts as a successful query even with code 4001; the caller learns of the
  // refusal from the code and message, and the record stays empty.
  ASSERT_TRUE(ctrl_.R_GlucoseBindQuery(info_, empty, message_.text, code_));
  EXPECT_EQ(code_, 4001);
  EXPECT_EQ(message_.Str(), Gbk("无用户"));
  EXPECT_EQ(empty.userid, 0);

  const auto sent = fake::SentPayloads(service_, "GlucoseBindQuery");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].root, "glucoseBindQuery");
  EXPECT_EQ(sent[0].Get("clientlanguage"), "chinese");
  EXPECT_EQ(sent[0].Get("commond"), "geocose_bindquery");
  EXPECT_EQ(sent[0].Get("deviceversion"), "V1.02");

  for (const auto& r : health_test::Refusals()) {
    service_.Script("GlucoseBindQuery", {r.answer});
    // Reset in each pass, since the check below can show that an unreadable answer leaves the code
    // alone only if it starts from a known value.
    code_ = -1;
    GloBindQueryInfo untouched;
    EXPECT_FALSE(ctrl_.R_GlucoseBindQuery(info_, untouched, message_.text, code_)) << r.name;
    EXPECT_EQ(code_, -1) << r.name;
    EXPECT_EQ(untouched.userid, 0) << r.name;
  }
}

TEST_F(GlucoseClient, ReadingsArriveOnceWithTagsByModel) {
  // The tags cover three cases: 0, which is still a real tag, -1, which stands for no tag, and an
  // ordinary 3.
  const GloData readings[] = {Glucose(5.6f, "20200301", "07:10:00", 0), Glucose(12.3f, "20200301", "12:00:00", -1),
                              Glucose(4.0f, "20200302", "18:30:00", 3)};
  struct Case {
    const char* model;
    bool tags;
  };
  for (const Case c : {Case{"LN900", true}, Case{"LN857", false}, Case{"LN887", false}}) {
    SCOPED_TRACE(c.model);
    // SentOnce expects exactly one recorded request, so the requests of the previous model must go
    // first; otherwise the second pass would find two.
    service_.ClearRequests();
    std::strcpy(info_.model, c.model);
    service_.Script("GlucoseUploadData", {fake::OutText(fake::UploadAnswer("0000", "ok", "http://127.0.0.1/g", ""))});
    code_ = -1;
    ASSERT_TRUE(ctrl_.R_GlucoseUploadData("g-tok", info_, readings, 3, url_.text, hms_.text, message_.text, code_));
    EXPECT_EQ(url_.Str(), "http://127.0.0.1/g");
    const fake::SentPayload p = SentOnce("GlucoseUploadData");
    EXPECT_EQ(p.root, "glucoseUploadData");
    EXPECT_EQ(p.Get("commond"), "geocose_uploaddata");
    const auto list = p.List("listGlucoseDatas");
    ASSERT_EQ(list.size(), 3u);
    // Values go out as text with two decimals, so 5.6 becomes 5.60 and 4 becomes 4.00.
    EXPECT_EQ(list[0].at("glucoseData"), "5.60");
    EXPECT_EQ(list[1].at("glucoseData"), "12.30");
    EXPECT_EQ(list[2].at("glucoseData"), "4.00");
    EXPECT_EQ(list[0].at("recordTime"), "20200301 07:10:00");
    // The model decides whether tags are sent. LN900 sends tag 0 for the first reading, while
    // LN857 and LN887 leave the element out; -1 is left out for all three models.
    EXPECT_EQ(list[0].count("oritag") == 1, c.tags);
    EXPECT_EQ(list[1].count("oritag"), 0u);
    if (c.tags) { EXPECT_EQ(list[2].at("oritag"), "3"); }
  }
  // No readings: the common children only, still sent.
  service_.ClearRequests();
  ASSERT_TRUE(ctrl_.R_GlucoseUploadData("g-tok", info_, readings, 0, url_.text, hms_.text, message_.text, code_));
  EXPECT_EQ(SentOnce("GlucoseUploadData").Names().size(), 8u);
  // A refusal.
  service_.Script("GlucoseUploadData", {fake::OutText(fake::UploadAnswer("6003", "重复", "", ""))});
  // Unlike the bind query, an upload refused with 6003 returns false, though the code is still
  // passed on.
  EXPECT_FALSE(ctrl_.R_GlucoseUploadData("g-tok", info_, readings, 1, url_.text, hms_.text, message_.text, code_));
  EXPECT_EQ(code_, 6003);
}

TEST_F(GlucoseClient, BindRegisterAndLogin) {
  service_.Script("GlucoseBind", {fake::OutText(fake::CodeAnswer("0000", "ok"))});
  service_.Script("GlucoseRegister", {fake::OutText(fake::CodeAnswer("0000", "ok"))});
  service_.Script("GlucoseAuthLogin", {fake::OutText(fake::LoginAnswer("0000", "ok", "http://127.0.0.1/l"))});
  wchar_t user[] = L"zhao";
  wchar_t password[] = L"glu-pass";
  char reserved[] = "same";
  ASSERT_TRUE(ctrl_.R_GlucoseBind(user, password, 2, info_, reserved, message_.text, code_));
  // The reserved text is an in-out buffer for the caller, and binding must leave it as it was.
  EXPECT_STREQ(reserved, "same");
  fake::SentPayload p = SentOnce("GlucoseBind");
  // Names are compared as an ordered list, so moving an element in the payload fails here just as
  // dropping one does.
  EXPECT_EQ(p.Names(),
            (std::vector<std::string>{"clientlanguage", "clientvison", "commond", "deviceType", "deviceserial",
                                      "reqservicetype", "sequenceID", "bindtype", "password", "username"}));
  EXPECT_EQ(p.Get("commond"), "geocose_bind");

  char initDate[] = "20200101";
  // The three null arguments must not drop elements: authcode and province are still expected
  // below as empty texts.
  ASSERT_TRUE(ctrl_.R_GloRegistUsr(user, user, nullptr, nullptr, nullptr, info_, initDate, message_.text, code_));
  p = SentOnce("GlucoseRegister");
  EXPECT_EQ(p.root, "glucoseRegister");
  EXPECT_EQ(p.Get("commond"), "glucose_register");
  EXPECT_EQ(p.Get("bindFlag"), "1");
  EXPECT_EQ(p.Get("authcode"), "");
  EXPECT_EQ(p.Get("province"), "");
  EXPECT_EQ(p.Get("initdate"), "20200101");

  ASSERT_TRUE(ctrl_.R_GlucoseAutoLogOn("g-tok", info_, "2", url_.text, message_.text, code_));
  EXPECT_EQ(url_.Str(), "http://127.0.0.1/l");
  p = SentOnce("GlucoseAuthLogin");
  EXPECT_EQ(p.Get("clientlanguage"), "Chinese");
  EXPECT_EQ(p.Get("commond"), "glucose_autoLogin");
  EXPECT_EQ(p.Names().back(), "pageview");
  // The password was sent by the bind call above, so this search covers the log lines of that call
  // too.
  EXPECT_EQ(LogText().find("glu-pass"), std::string::npos);
}

}  // namespace
