// The scale's service client against the fake weight service: the four users' readings
// once each with their user numbers, the number formats, the bind entries and payloads.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "HealthFixture.h"
#include "JsonCommands.h"
#include "ZolviWeightCtrl.h"

namespace {

using fake::JsonCommands;
using health_test::Guarded;

// Checks the scale's client by uploading readings, querying bound users, binding, registering and
// logging in against scripted answers, then reading back the payloads. Readings are passed as four
// arrays with counts, and an array's position gives the user number of its rows. The number
// formats and the order of elements are compared as text, since that is what the service receives.
// The bind query fills records the caller may already have used, so the tests also check which old
// values survive.
WeightData Weighing(const char* time, float weight, int sex, float bmi) {
  WeightData d;
  std::strcpy(d.recordtime, time);
  d.weight = weight;
  d.age = 35;
  d.height = 172;
  d.sex = sex;
  d.BMI = bmi;
  d.BMR = 1500;
  return d;
}

class WeightClient : public health_test::HealthFixture {
 protected:
  CZolviWeightCtrl ctrl_;
  Guarded<128> message_, url_, hms_;
  // Starts from a value that no scripted answer carries, so a code of 0 after a call must have
  // been written by it.
  int code_ = 4242;
};

TEST_F(WeightClient, ReadingsOfUsersTwoAndFourOnly) {
  service_.Script("WeightUploadData_service", {fake::OutText(fake::UploadAnswer("0000", "ok", "u", "h"))});
  // Sex is sent as 1 or 2: a 0 goes out as 2, while 1 and also the odd value 5 used below go out
  // as 1.
  const WeightData second[] = {Weighing("20200101 07:00:00", 60, 0, 21),
                               Weighing("20200102 07:00:00", 60.25f, 1, 20.5f)};
  const WeightData fourth[] = {Weighing("20200103 07:00:00", 80.04f, 5, 27.66f)};
  // Passed for users one and three with counts of 0 and -1. Neither count may read the array, so
  // this row must not turn up in the payload.
  const WeightData unused[] = {Weighing("x", 1, 1, 1)};
  ASSERT_TRUE(ctrl_.WeightDataUpload("tok-w", info_, unused, 0, second, 2, unused, -1, fourth, 1, url_.text, hms_.text,
                                     message_.text, code_));
  EXPECT_EQ(code_, 0);
  const fake::SentPayload p = SentOnce("WeightUploadData_service");
  EXPECT_EQ(p.root, "weightUploadData");
  EXPECT_EQ(p.Get("commond"), "weightUploadData");
  EXPECT_EQ(p.Get("clientlanguage"), "Chinese");
  EXPECT_EQ(p.Get("accessToken"), "tok-w");
  const auto list = p.List("listWeightData");
  // Two rows for user 2 and one for user 4; the empty positions add nothing.
  ASSERT_EQ(list.size(), 3u);
  struct Row {
    const char* usernum;
    const char* weight;
    const char* bmi;
    const char* sex;
    const char* time;
  };
  // Weight and BMI are rounded to one decimal: 80.04 becomes 80.0 and 27.66 becomes 27.7. 60.25 is
  // exact in binary, so it is a true tie and goes to the even digit, giving 60.2.
  const Row rows[] = {{"2", "60.0", "21.0", "2", "20200101 07:00:00"},
                      {"2", "60.2", "20.5", "1", "20200102 07:00:00"},
                      {"4", "80.0", "27.7", "1", "20200103 07:00:00"}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].at("usernum"), rows[i].usernum);
    EXPECT_EQ(list[i].at("weight"), rows[i].weight);
    EXPECT_EQ(list[i].at("BMI"), rows[i].bmi);
    EXPECT_EQ(list[i].at("sex"), rows[i].sex);
    EXPECT_EQ(list[i].at("recordtime"), rows[i].time);
    EXPECT_EQ(list[i].at("BMR"), "1500");
    EXPECT_EQ(list[i].at("age"), "35");
    EXPECT_EQ(list[i].at("height"), "172");
  }
  // The rows above are looked up by name, which says nothing about order. The raw XML is parsed
  // again to compare the sequence of elements in the first row.
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(p.xml.c_str()));
  std::vector<std::string> order;
  for (pugi::xml_node c : doc.document_element().child("listWeightData").children()) order.push_back(c.name());
  EXPECT_EQ(order, (std::vector<std::string>{"usernum", "BMI", "BMR", "age", "sex", "weight", "height", "recordtime"}));
}

TEST_F(WeightClient, NoReadingsAndRefusedUploads) {
  service_.Script("WeightUploadData_service", {fake::OutText(fake::UploadAnswer("0000", "", "", "")),
                                               fake::OutText(fake::UploadAnswer("6001", "x", "", ""))});
  // With no readings at all the list element is still sent once, without children, so the service
  // sees an empty row and not a missing one.
  ASSERT_TRUE(ctrl_.WeightDataUpload("t", info_, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, url_.text, hms_.text,
                                     message_.text, code_));
  const auto list = SentOnce("WeightUploadData_service").List("listWeightData");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].empty());
  // 9999 on entry is no special case here; a refusal is a failure with its code.
  code_ = 9999;
  // The earlier value of the code must not influence the result, which comes from the answer's
  // 6001 alone.
  EXPECT_FALSE(ctrl_.WeightDataUpload("t", info_, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, url_.text, hms_.text,
                                      message_.text, code_));
  EXPECT_EQ(code_, 6001);
  for (const auto& r : health_test::Refusals()) {
    service_.Script("WeightUploadData_service", {r.answer});
    // Even a code of 0 left from before must not turn an unreadable answer into a success; the
    // caller has to go by the return value.
    code_ = 0;
    url_.Fill();
    EXPECT_FALSE(ctrl_.WeightDataUpload("t", info_, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, url_.text,
                                        hms_.text, message_.text, code_))
        << r.name;
  }
}

TEST_F(WeightClient, BindQueryEntriesKeepTheCallersLastDataId) {
  fake::BindUser a;
  a.usernum = 3;
  a.userid = 31;
  a.accessToken = "w3";
  a.lastdataid = 9;
  // The first answer is a complete entry. The second is written by hand with a result code of
  // plain 0, which also counts as accepted, and an entry holding nothing but a user id.
  service_.Script("WeightBindQuery_service",
                  {fake::OutText(fake::ListBindQueryAnswer("weightQueryList", "0000", "ok", {a})),
                   fake::OutText(JsonCommands::Base64("<r><resultCode>0</resultCode><weightQueryList><userid>4"
                                                      "</userid></weightQueryList></r>"))});
  WeghtBindQueryInfo infos[4];
  int count = 0;
  ASSERT_TRUE(ctrl_.WeightBindQuery(info_, infos, &count, message_.text, code_));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(infos[0].usernum, 3);
  EXPECT_EQ(infos[0].lastdataid, 9);
  // Stands for a value the caller stored between two queries. The second answer has no last data
  // id, so 77 must survive.
  infos[0].lastdataid = 77;
  infos[0].spareFlag = 1;
  ASSERT_TRUE(ctrl_.WeightBindQuery(info_, infos, &count, message_.text, code_));
  // The sparse entry resets the other fields: the user number 3 falls back to 1, the spare flag is
  // cleared and the old token is emptied. Only the last data id is kept from the caller's record.
  EXPECT_EQ(infos[0].usernum, 1);
  EXPECT_EQ(infos[0].userid, 4);
  EXPECT_EQ(infos[0].lastdataid, 77);
  EXPECT_EQ(infos[0].spareFlag, 0);
  EXPECT_STREQ(infos[0].accessToken, "");

  const auto sent = fake::SentPayloads(service_, "WeightBindQuery_service");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].root, "weightBindQuery");
  EXPECT_EQ(sent[0].Get("commond"), "weightBindQuery");
  // The count guards against an element being added to or dropped from the query.
  EXPECT_EQ(sent[0].Names().size(), 9u);
}

TEST_F(WeightClient, BindRegisterAndLoginPayloads) {
  service_.Script("WeightBind_service", {fake::OutText(fake::CodeAnswer("0000", "ok"))});
  service_.Script("WeightRegister_service", {fake::OutText(fake::CodeAnswer("0000", "ok"))});
  service_.Script("WeightAutoLogin_service", {fake::OutText(fake::LoginAnswer("0000", "ok", "http://127.0.0.1/w"))});
  wchar_t user[] = L"wang";
  wchar_t password[] = L"secret-9";
  // The 4 after the device record is the user number and goes out as the last element; the null
  // reserved text is accepted.
  ASSERT_TRUE(ctrl_.WeightBindUsr(user, password, 1, info_, 4, nullptr, message_.text, code_));
  fake::SentPayload p = SentOnce("WeightBind_service");
  EXPECT_EQ(p.root, "weightBind");
  EXPECT_EQ(p.Names(), (std::vector<std::string>{"clientvison", "clientlanguage", "commond", "deviceType",
                                                 "deviceserial", "reqservicetype", "sequenceID", "bindtype", "initdate",
                                                 "password", "username", "usernum"}));
  EXPECT_EQ(p.Get("usernum"), "4");
  // The password travels as Base64 of its text, so the service has to decode it before comparing.
  EXPECT_EQ(p.Get("password"), JsonCommands::Base64("secret-9"));

  wchar_t code[] = L"8765";
  char initDate[] = "20200105";
  // Province and city are passed as null, yet both names are expected in the payload below, at
  // their fixed places before the user name.
  ASSERT_TRUE(ctrl_.WeightRegistUsr(user, user, code, nullptr, nullptr, 3, info_, initDate, message_.text, code_));
  p = SentOnce("WeightRegister_service");
  EXPECT_EQ(p.Names(), (std::vector<std::string>{"clientvison", "commond", "clientlanguage", "deviceType",
                                                 "deviceserial", "reqservicetype", "sequenceID", "bindFlag", "authcode",
                                                 "initdate", "mobile", "usernum", "province", "city", "username"}));
  EXPECT_EQ(p.Get("clientlanguage"), "chinese");
  EXPECT_EQ(p.Get("bindFlag"), "1");
  // The code is given as wide text and arrives as the same plain digits, not encoded.
  EXPECT_EQ(p.Get("authcode"), "8765");
  EXPECT_EQ(p.Get("initdate"), "20200105");
  EXPECT_EQ(p.Get("usernum"), "3");

  ASSERT_TRUE(ctrl_.WeightAutoLogOn("tok", info_, "2", url_.text, message_.text, code_));
  EXPECT_EQ(url_.Str(), "http://127.0.0.1/w");
  p = SentOnce("WeightAutoLogin_service");
  EXPECT_EQ(p.root, "weightAutoLogin");
  // The command text differs from the root element here: the login shares the command name
  // publicAutoLogin, while the root names the scale.
  EXPECT_EQ(p.Get("commond"), "publicAutoLogin");
  const std::string log = LogText();
  EXPECT_EQ(log.find("secret-9"), std::string::npos);
  // The search is for the bare token text, so a log line that merely contains these three letters
  // in another word would fail it as well.
  EXPECT_EQ(log.find("tok"), std::string::npos);
}

}  // namespace
