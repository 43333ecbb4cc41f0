// The bind query against the fake service: the request as the service's parser reads it,
// the Base64 answer, and every way an answer can fail.
#include <gtest/gtest.h>

#include <cstring>

#include "Base64.h"
#include "PedometerFixture.h"
#include "ZolviControl.h"

namespace {

using fake::JsonCommands;

// Runs the bind query through CZolviControl against the fake service and checks both ends: the
// JSON that arrived and the record, code and log that came back. SetUp puts the control into the
// bind-query state and fills in the device's identity, which the request must repeat. A test then
// scripts an answer, or keeps the default one, calls Query() and compares result_ and code_. The
// start values 4242 and 'm' are marks: finding them afterwards shows that the call wrote nothing
// there.
class BindQuery : public pedometer_test::ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    control_.ChangeState(CTRL_BIND_QUERY);
    std::strcpy(info_.deviceKind, "PEDO");
    std::strcpy(info_.model, "RX442");
    std::strcpy(info_.serialNumber, "001002003004005006007008");
    // Filled to the last byte, so there is no terminator; look at single bytes of it, not at it as
    // a string.
    std::memset(message_, 'm', sizeof message_);
  }
  bool Query() { return control_.BindQuery(nullptr, info_, result_, message_, code_); }

  CZolviControl control_;
  MachineInfo info_{};
  GixBindQueryInfo result_{};
  char message_[32];
  int code_ = 4242;
};

TEST_F(BindQuery, SendsTheRequestAndFillsTheRecord) {
  ASSERT_TRUE(Query());
  EXPECT_EQ(code_, 0);
  EXPECT_EQ(result_.userid, 1001);
  EXPECT_STREQ(result_.nickname, "walker");
  EXPECT_STREQ(result_.accessToken, "token-1001");
  EXPECT_STREQ(result_.lastuploadTime, "20200110");
  EXPECT_STREQ(result_.servertime, "2020-01-12 08:00:00");
  EXPECT_STREQ(result_.timezone, "8");
  EXPECT_EQ(result_.lastdayid, 5);
  EXPECT_EQ(result_.lasthourid, 100);
  EXPECT_EQ(result_.clientrecipeStatus, 1);
  EXPECT_STREQ(result_.respMsg, "ok");
  EXPECT_EQ(result_.existhealthserve, 0);
  EXPECT_EQ(message_[0], 'm') << "the message goes to the record";

  const auto requests = json_.Requests("BindQuery");
  ASSERT_EQ(requests.size(), 1u);
  const fake::JsonRequest& r = requests[0];
  ASSERT_TRUE(r.parsed) << r.body;
  EXPECT_EQ(r.body, pedometer_test::Canonical(r)) << "compact, sorted, closing line feed";
  // The seven members checked below are the whole request; the count catches an extra one that the
  // single checks would miss.
  EXPECT_EQ(r.json.size(), 7u);
  EXPECT_EQ(r.json["clientvison"], "6.5.3");
  EXPECT_EQ(r.json["commond"], "BindQuery");
  EXPECT_EQ(r.json["deviceType"], "RX442");
  // 24 serial characters are exactly 32 Base64 characters without fill.
  EXPECT_EQ(r.json["deviceserial"], "MDAxMDAyMDAzMDA0MDA1MDA2MDA3MDA4");
  // A number here, while the upload sends the same member as the text "0".
  EXPECT_TRUE(r.json["reqservicetype"].isInt());
  EXPECT_EQ(r.json["reqservicetype"], 0);
  EXPECT_TRUE(r.json["sequenceID"].isString());
  // The sequence number is the current Unix time in seconds, sent as text; the margin of 5 covers
  // a second boundary or a slow run between sending and checking.
  EXPECT_NEAR(std::stoll(r.json["sequenceID"].asString()), static_cast<long long>(std::time(nullptr)), 5);
  EXPECT_EQ(r.json["timezone"], "0");
  EXPECT_NE(LogText().find(plat::WideToGbk(L"CBindQueryState::BindQuery数据解析成功")), std::string::npos);
}

TEST_F(BindQuery, NotBoundAnswerWithoutData) {
  json_.Script("BindQuery", {JsonCommands::Coded("BindQuery", "2001")});
  // True means that the answer was read, not that the service agreed; the refusal is seen only in
  // the code.
  ASSERT_TRUE(Query());
  EXPECT_EQ(code_, 2001);
  EXPECT_EQ(result_.userid, 0);
  EXPECT_STREQ(result_.accessToken, "");
}

TEST_F(BindQuery, NicknameBytesAreKeptAsSent) {
  Json::Value answer = JsonCommands::DefaultAnswer("BindQuery");
  // Three characters make six GBK bytes, against nine in UTF-8. The client has to undo the Base64
  // and store those six bytes without converting them again.
  const std::string gbk = plat::Utf8ToGbk("步行者");
  answer["data"][0]["nickname"] = JsonCommands::Base64(gbk);
  json_.Script("BindQuery", {JsonCommands::Encoded(answer)});
  ASSERT_TRUE(Query());
  EXPECT_EQ(std::string(result_.nickname), gbk);
}

TEST_F(BindQuery, LongServerTextsAreCutToTheirFields) {
  Json::Value answer = JsonCommands::DefaultAnswer("BindQuery");
  answer["data"][0]["accessToken"] = std::string(500, 't');
  answer["data"][0]["servertime"] = std::string(300, 's');
  // This text travels as Base64, so it must be decoded before it is cut: 255 characters of the
  // encoded form would give at most 191 bytes, not the 255 expected below.
  answer["respMsg"] = JsonCommands::Base64(std::string(1000, 'r'));
  json_.Script("BindQuery", {JsonCommands::Encoded(answer)});
  // Two records side by side: the second is filled with 0x5A, so a text that runs out of the first
  // one changes its first byte.
  GixBindQueryInfo guarded[2] = {};
  std::memset(static_cast<void*>(&guarded[1]), 0x5A, sizeof guarded[1]);
  ASSERT_TRUE(control_.BindQuery(nullptr, info_, guarded[0], message_, code_));
  // 500 characters sent, 127 kept, and the terminator after them; strlen would count further if
  // the cut left it out.
  EXPECT_EQ(std::strlen(guarded[0].accessToken), 127u);
  EXPECT_EQ(std::strlen(guarded[0].servertime), 63u);
  EXPECT_EQ(std::strlen(guarded[0].respMsg), 255u);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(&guarded[1])[0], 0x5A);
}

// Answers that give false and leave the code, the message and the record alone.
TEST_F(BindQuery, FailedAnswers) {
  Json::Value noCode = JsonCommands::DefaultAnswer("BindQuery");
  noCode.removeMember("resultCode");
  Json::Value userAsText = JsonCommands::DefaultAnswer("BindQuery");
  // The default answer has userid as a number; the same digits as text must end the reading
  // instead of being converted.
  userAsText["data"][0]["userid"] = "1001";
  Json::Value dataObject = JsonCommands::DefaultAnswer("BindQuery");
  dataObject["data"] = Json::Value(Json::objectValue);
  struct Case {
    const char* name;
    fake::JsonAnswer answer;
    bool result;
    int code;
  };
  // The body alone would be accepted with code 0, so status 502 is the only reason for this case
  // to fail.
  fake::JsonAnswer refused = JsonCommands::Coded("BindQuery", "0000");
  refused.status = 502;
  // The code column shows how far the reading got: 4242 means that it never reached the code, 0
  // that the code was stored before a later member failed, -1 that the answer had none.
  const Case cases[] = {
      {"plain JSON, not Base64", JsonCommands::Plain(JsonCommands::DefaultAnswer("BindQuery")), false, 4242},
      {"error page", JsonCommands::ErrorPage(500), false, 4242},
      {"empty", fake::JsonAnswer{}, false, 4242},
      {"non-2xx status", refused, false, 4242},
      // The code is read before the wrong member ends the reading.
      {"userid as text", JsonCommands::Encoded(userAsText), false, 0},
      {"data an object", JsonCommands::Encoded(dataObject), false, 0},
      // Parsed, but the service did not say that it took the request.
      {"no resultCode", JsonCommands::Encoded(noCode), true, -1},
  };
  for (const Case& c : cases) {
    json_.Script("BindQuery", {c.answer});
    // Set back on each pass, because some cases leave 0 or -1 behind and the next one expects to
    // find 4242.
    code_ = 4242;
    result_ = GixBindQueryInfo{};
    EXPECT_EQ(Query(), c.result) << c.name;
    EXPECT_EQ(code_, c.code) << c.name;
  }
  // Read once after the loop, so the three texts may come from different cases.
  const std::string log = LogText();
  EXPECT_NE(log.find(plat::Utf8ToGbk("绑定查询返回： <html>")), std::string::npos);
  EXPECT_NE(log.find(plat::WideToGbk(L"CBindQueryState::BindQuery数据解析失败")), std::string::npos);
  EXPECT_NE(log.find(plat::WideToGbk(L"CBindQueryState::BindQuery请求发生异常")), std::string::npos);
}

TEST_F(BindQuery, UnreachableServiceIsFalse) {
  // Stopped before the query, so there is no answer at all; the code must stay as it was.
  service_.Stop();
  EXPECT_FALSE(Query());
  EXPECT_EQ(code_, 4242);
}

}  // namespace
