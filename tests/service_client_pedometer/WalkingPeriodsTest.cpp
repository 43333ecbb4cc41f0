// Walking-period synchronisation: the request, the answer into the two records, the
// version text shortening.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "PedometerFixture.h"
#include "ZolviControl.h"

namespace {

using fake::JsonCommands;

// Drives the walking-period synchronisation against a scripted service and checks both directions.
// The fixture fills the device, the settings and the periods, and one helper makes the call with
// them; tests script an answer first, or take the default one, and then look at the request, the
// return value, the code, the two records and the log. An answer is either taken into both records
// or leaves both as they were. The last test covers the version shortening on its own, without the
// service.
Json::Value& Item(Json::Value& answer) { return answer["data"][0]; }

class WalkingPeriods : public pedometer_test::ServiceFixture {
 protected:
  // The base set-up runs first; the values after it are the ones the request test expects to find
  // in the JSON. The message buffer is filled with a marker so that a test can see how far a call
  // wrote.
  void SetUp() override {
    ServiceFixture::SetUp();
    std::strcpy(info_.model, "RX442");
    std::strcpy(info_.firmwareVersion, "01.05.03");
    std::strcpy(info_.serialNumber, "123");
    init_.weight = 60;
    init_.stepwith = 70;
    init_.goalStepNum = 9000;
    std::strcpy(periods_.morningBegin, "7");
    std::strcpy(periods_.morningEnd, "9");
    periods_.morningStepNum = 3000;
    std::strcpy(periods_.eveningBegin, "19");
    std::strcpy(periods_.eveningEnd, "21");
    periods_.eveningStepNum = 2500;
    std::memset(message_, 'm', sizeof message_);
  }
  // The records are passed as they stand, so a second call in the same test starts from what the
  // first one left.
  bool Sync() { return control_.GetDay3Night4Indb("tok", info_, init_, bind_, periods_, message_, code_); }

  CZolviControl control_;  // works in any state
  MachineInfo info_{};
  CommHosuInitInfo init_{};
  GixBindQueryInfo bind_{};
  DAY3NIGHT4 periods_{};
  char message_[200];
  // A marker no scripted answer uses: finding it after a call means the code was never written.
  int code_ = 4242;
};

TEST_F(WalkingPeriods, RequestAndAnswer) {
  ASSERT_TRUE(Sync());
  const auto requests = json_.Requests("PedDataSync");
  ASSERT_EQ(requests.size(), 1u);
  const fake::JsonRequest& r = requests[0];
  ASSERT_TRUE(r.parsed);
  // Compares the raw text with its canonical form, which catches differences in layout that the
  // parsed values below would hide.
  EXPECT_EQ(r.body, pedometer_test::Canonical(r));
  EXPECT_EQ(r.json.size(), 20u);
  EXPECT_EQ(r.json["clientname"], "DIVivezi");
  EXPECT_EQ(r.json["commond"], "PedDataSync");
  // The serial number travels in Base64: "123" becomes "MTIz".
  EXPECT_EQ(r.json["deviceserial"], "MTIz");
  // The version goes out shortened, 01.05.03 as 010503.
  EXPECT_EQ(r.json["deviceversion"], "010503");
  EXPECT_EQ(r.json["morningStepNum"], "3000");
  EXPECT_EQ(r.json["eveningStepNum"], "2500");
  EXPECT_EQ(r.json["morningBegin"], "7");
  EXPECT_EQ(r.json["eveningEnd"], "21");
  EXPECT_EQ(r.json["pedmodel"], "-1");
  EXPECT_EQ(r.json["reqservicetype"], 0);
  EXPECT_EQ(r.json["goalStepNum"], 9000);
  EXPECT_EQ(r.json["stepwith"], 70);
  EXPECT_EQ(r.json["timezone"], "0");
  // Searched in the raw body, since a parsed 60 and 60.0 would compare alike. The closing brace in
  // the pattern also pins weight as the last member.
  EXPECT_NE(r.body.find("\"weight\":60.0}"), std::string::npos) << "weight goes as a floating-point number";

  EXPECT_EQ(code_, 0);
  EXPECT_STREQ(message_, "ok");
  // The request carried 9000, so 8000 can only have come from the answer.
  EXPECT_EQ(bind_.goalStepNum, 8000);
  EXPECT_EQ(bind_.stepwith, 70);
  EXPECT_EQ(bind_.weight, 60);
  EXPECT_STREQ(periods_.morningBegin, "6");
  EXPECT_STREQ(periods_.morningEnd, "8");
  EXPECT_EQ(periods_.morningStepNum, 3000);  // sent as text
  EXPECT_STREQ(periods_.eveningBegin, "18");
  EXPECT_STREQ(periods_.eveningEnd, "20");
  EXPECT_EQ(periods_.eveningStepNum, 4000);  // sent as a number
}

TEST_F(WalkingPeriods, RefusalAndBrokenAnswers) {
  ASSERT_NO_FATAL_FAILURE();
  json_.Script("PedDataSync", {JsonCommands::Coded("PedDataSync", "3005")});
  // A refusal by the service still counts as a completed call: it returns true, hands over the
  // code 3005 and leaves the records alone.
  EXPECT_TRUE(Sync());
  EXPECT_EQ(code_, 3005);
  EXPECT_STREQ(periods_.morningBegin, "7") << "unchanged";
  EXPECT_EQ(bind_.goalStepNum, 0);

  Json::Value numberBegin = JsonCommands::DefaultAnswer("PedDataSync");
  // The hour is expected as text, so a number here makes reading the answer throw.
  numberBegin["data"][0]["zmrule"]["morningBegin"] = 6;
  json_.Script("PedDataSync", {JsonCommands::Plain(numberBegin)});
  code_ = 4242;
  EXPECT_FALSE(Sync());
  // The code had already been taken when the periods failed to read, so it is 0 although the call
  // returns false.
  EXPECT_EQ(code_, 0);
  EXPECT_EQ(bind_.goalStepNum, 0) << "nothing is taken from a broken answer";
  EXPECT_STREQ(periods_.morningBegin, "7");
  EXPECT_NE(LogText().find(plat::WideToGbk(L"CZolviControl::GetDay3Night4Indb请求发生异常")), std::string::npos);

  json_.Script("PedDataSync", {JsonCommands::ErrorPage(500)});
  // Set back to the marker, because the previous call left 0; an error page must not touch it.
  code_ = 4242;
  EXPECT_FALSE(Sync());
  EXPECT_EQ(code_, 4242);
  EXPECT_NE(LogText().find(plat::Utf8ToGbk("双向同步返回： <html>")), std::string::npos);

  Json::Value longMessage = JsonCommands::DefaultAnswer("PedDataSync", "1");
  longMessage["respMsg"] = std::string(400, 'r');
  json_.Script("PedDataSync", {JsonCommands::Plain(longMessage)});
  EXPECT_TRUE(Sync());
  // The 400 characters are cut to 127 and a terminator. Byte 150 still holds the fixture's marker,
  // so nothing was written there although the buffer has 200 bytes.
  EXPECT_EQ(std::strlen(message_), 127u);
  EXPECT_EQ(message_[150], 'm');
}

// An answer whose settings could not stand in a pedometer is refused whole: the records
// keep what they held and the call fails, so nothing is written into the device.
TEST_F(WalkingPeriods, SettingsThatCannotStandInAPedometerAreRefusedWhole) {
  using Edit = std::function<void(Json::Value& answer)>;
  // Each edit spoils one thing in an otherwise acceptable answer, so a failure points at that one
  // check.
  struct Case {
    const char* name;
    Edit edit;
  };
  // Worked limits: hours run from 0 to 23, and a begin of 21 falls after the default end of 20. A
  // goal of 999 is 0 whole thousands and 256000 is 256, one more than a byte holds; 65536 is one
  // more than two bytes hold.
  const Case cases[] = {
      {"no settings", [](Json::Value& a) { Item(a).removeMember("wsgInfo"); }},
      {"weight 0", [](Json::Value& a) { Item(a)["wsgInfo"]["weight"] = 0; }},
      {"stride below 0", [](Json::Value& a) { Item(a)["wsgInfo"]["stepwith"] = -70; }},
      {"no goal", [](Json::Value& a) { Item(a)["wsgInfo"].removeMember("goalStepNum"); }},
      {"hour 300", [](Json::Value& a) { Item(a)["zmrule"]["morningBegin"] = "300"; }},
      {"hour 24", [](Json::Value& a) { Item(a)["zmrule"]["eveningEnd"] = "24"; }},
      {"hour at the top of int", [](Json::Value& a) { Item(a)["zmrule"]["morningEnd"] = "2147483647"; }},
      {"negative hour", [](Json::Value& a) { Item(a)["zmrule"]["eveningBegin"] = "-1"; }},
      {"empty hour", [](Json::Value& a) { Item(a)["zmrule"]["morningBegin"] = ""; }},
      {"hour with a tail", [](Json::Value& a) { Item(a)["zmrule"]["morningEnd"] = "8h"; }},
      {"begin after end", [](Json::Value& a) { Item(a)["zmrule"]["eveningBegin"] = "21"; }},
      {"morning goal 0", [](Json::Value& a) { Item(a)["zmrule"]["morningStepNum"] = "0"; }},
      {"no evening goal", [](Json::Value& a) { Item(a)["zmrule"].removeMember("eveningStepNum"); }},
      {"no periods", [](Json::Value& a) { Item(a).removeMember("zmrule"); }},
      {"no data", [](Json::Value& a) { a.removeMember("data"); }},
      {"weight as text", [](Json::Value& a) { Item(a)["wsgInfo"]["weight"] = "60"; }},
      // What the pedometer's bytes cannot hold: weight and stride in a byte each, the goal
      // in thousands in a byte, a period's goal in two bytes.
      {"weight 256", [](Json::Value& a) { Item(a)["wsgInfo"]["weight"] = 256; }},
      {"weight 300", [](Json::Value& a) { Item(a)["wsgInfo"]["weight"] = 300; }},
      {"stride 256", [](Json::Value& a) { Item(a)["wsgInfo"]["stepwith"] = 256; }},
      {"goal 500", [](Json::Value& a) { Item(a)["wsgInfo"]["goalStepNum"] = 500; }},
      {"goal 999", [](Json::Value& a) { Item(a)["wsgInfo"]["goalStepNum"] = 999; }},
      {"goal 256000", [](Json::Value& a) { Item(a)["wsgInfo"]["goalStepNum"] = 256000; }},
      {"morning goal 65536", [](Json::Value& a) { Item(a)["zmrule"]["morningStepNum"] = "65536"; }},
  };
  // Values that are neither zero nor those of the default answer, so both clearing and overwriting
  // the record would show.
  bind_.goalStepNum = 9100;
  bind_.stepwith = 71;
  bind_.weight = 62;
  bind_.clientrecipeStatus = 1;
  const GixBindQueryInfo bindBefore = bind_;
  const DAY3NIGHT4 periodsBefore = periods_;
  for (const Case& c : cases) {
    // Built anew for each case, otherwise the faults of earlier cases would pile up.
    Json::Value answer = JsonCommands::DefaultAnswer("PedDataSync");
    c.edit(answer);
    json_.Script("PedDataSync", {JsonCommands::Plain(answer)});
    EXPECT_FALSE(Sync()) << c.name;
    // The whole record is compared, which also catches a field changed before a later check
    // refused the answer.
    EXPECT_EQ(std::memcmp(&bind_, &bindBefore, sizeof bind_), 0) << c.name;
    EXPECT_EQ(std::memcmp(&periods_, &periodsBefore, sizeof periods_), 0) << c.name;
  }
  EXPECT_NE(LogText().find(plat::WideToGbk(L"CZolviControl::GetDay3Night4Indb数据解析失败")), std::string::npos);
}

TEST_F(WalkingPeriods, SettingsAtTheirEdgesAreTaken) {
  Json::Value answer = JsonCommands::DefaultAnswer("PedDataSync");
  // A reference into the answer, so the edits below change the document that is sent.
  Json::Value& rule = answer["data"][0]["zmrule"];
  rule["morningBegin"] = "0";
  // A leading zero is accepted, and the text is kept as sent rather than rewritten as "7".
  rule["morningEnd"] = "07";
  // Begin and end may be the same hour; only a begin after the end is refused.
  rule["eveningBegin"] = "23";
  rule["eveningEnd"] = "23";
  rule["morningStepNum"] = "65535";
  answer["data"][0]["wsgInfo"]["weight"] = 1;
  // Sent as a number while the morning goal is sent as text: both forms are taken up to 65535.
  rule["eveningStepNum"] = 65535;
  bind_.clientrecipeStatus = 1;
  json_.Script("PedDataSync", {JsonCommands::Plain(answer)});
  ASSERT_TRUE(Sync());
  EXPECT_EQ(bind_.weight, 1);
  EXPECT_EQ(periods_.eveningStepNum, 65535);
  // The largest each byte holds, and the goal at both ends of its thousands.
  struct Edge {
    int weight, stride, goal;
  };
  // 255999 still counts as 255 thousands and 1000 as 1, the two ends of what is accepted. The same
  // answer is reused, so the period edges set above stay in force.
  for (const Edge& e : {Edge{255, 255, 255999}, Edge{255, 1, 1000}}) {
    answer["data"][0]["wsgInfo"]["weight"] = e.weight;
    answer["data"][0]["wsgInfo"]["stepwith"] = e.stride;
    answer["data"][0]["wsgInfo"]["goalStepNum"] = e.goal;
    json_.Script("PedDataSync", {JsonCommands::Plain(answer)});
    ASSERT_TRUE(Sync()) << e.goal;
    EXPECT_EQ(bind_.weight, e.weight);
    EXPECT_EQ(bind_.stepwith, e.stride);
    EXPECT_EQ(bind_.goalStepNum, e.goal);
  }
  EXPECT_EQ(bind_.clientrecipeStatus, 1) << "what the bind query filled stays";
  EXPECT_STREQ(periods_.morningEnd, "07");
  EXPECT_STREQ(periods_.eveningBegin, "23");
  EXPECT_STREQ(periods_.eveningEnd, "23");
}

TEST(ChangeSoftVersionFormat, Versions) {
  CZolviControl control;
  struct Case {
    const char* version;
    const char* out;
  };
  // Only the three-part version loses its dots; the four-part one, the short one and the empty one
  // come out unchanged.
  const Case cases[] = {{"01.05.03", "010503"}, {"01.05.03.02", "01.05.03.02"}, {"V1.0", "V1.0"}, {"", ""}};
  for (const Case& c : cases) {
    char out[64];
    std::memset(out, 'x', sizeof out);
    EXPECT_TRUE(control.ChangeSoftVersionFormat(c.version, out));
    EXPECT_STREQ(out, c.out);
    // The buffer was filled with 'x', so a zero in the last byte shows that the call wrote to the
    // end of all 64 bytes, even for a short version.
    EXPECT_EQ(out[63], '\0');
  }
  char out[64];
  EXPECT_FALSE(control.ChangeSoftVersionFormat(nullptr, out));
  EXPECT_FALSE(control.ChangeSoftVersionFormat("01.05.03", nullptr));
  // An overlong version is no failure: 100 characters are cut to 63, leaving room for the
  // terminator.
  const std::string tooLong(100, '9');
  EXPECT_TRUE(control.ChangeSoftVersionFormat(tooLong.c_str(), out));
  EXPECT_EQ(std::strlen(out), 63u);
}

}  // namespace
