// The blood-pressure monitor's service client against the fake blood service: payloads
// as the fake's own parser reads them, bind answers into the caller's entries, readings
// of both users exactly once with their user numbers, refusals that write nothing.
#include <gtest/gtest.h>

#include "HealthFixture.h"
#include "JsonCommands.h"
#include "ZolviBloodCtrl.h"

namespace {

using fake::JsonCommands;
using health_test::Gbk;
using health_test::Guarded;

// heartrate is not a parameter but follows from the package number: 3 gives 1 and 12 gives 0, so
// readings with different flags need only different packages.
BloodData Reading(int package, int high, int low, int pulse, const char* date, const char* time) {
  BloodData d;
  d.bloodPackage = package;
  d.highblood = high;
  d.lowblood = low;
  d.pulserate = pulse;
  d.heartrate = package % 2;
  std::strcpy(d.date, date);
  std::strcpy(d.time, time);
  return d;
}

class BloodClient : public health_test::HealthFixture {
 protected:
  CZolviBloodCtrl ctrl_;
  Guarded<128> message_;
  // Differs from the codes scripted in these tests, such as 0, 2001 and 6004, so a call that
  // leaves the caller's code alone can be told from one that sets it.
  int code_ = 4242;
};

TEST_F(BloodClient, BindQueryPayloadAndTwoUsers) {
  fake::BindUser first;
  first.usernum = 1;
  first.userid = 501;
  first.accessToken = "tok-501";
  first.nickname = "张三";
  first.lastdataid = 17;
  first.lastuploadtime = "2020-01-02 08:00:00";
  first.servertime = "2020-01-05 09:00:00";
  first.existhealthserve = 1;
  // lastdataid is left unset for this user, and the client is expected to deliver it as -1, which
  // keeps "no data yet" apart from a real number such as 17.
  fake::BindUser second;
  second.usernum = 2;
  second.userid = 502;
  second.accessToken = "tok-502";
  second.nickname = "lisi";
  service_.Script("BloodBindQuery_service",
                  {fake::OutText(fake::ListBindQueryAnswer("bloodQueryList", "0000", "查询成功", {first, second}))});
  // The call takes no array size. The client fills up to three entries, so a caller must provide
  // at least that many.
  BloodBindQueryInfo infos[3];
  infos[2].userid = 999;  // beyond the answer's users: untouched
  // A value the answer cannot produce, so the 2 checked below must come from the call.
  int count = -1;
  ASSERT_TRUE(ctrl_.BloodBindQuery(info_, infos, &count, message_.text, code_));
  // The service sends the code as the text "0000"; the caller gets the number 0.
  EXPECT_EQ(code_, 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(message_.Str(), Gbk("查询成功"));
  EXPECT_EQ(infos[0].usernum, 1);
  EXPECT_EQ(infos[0].userid, 501);
  EXPECT_STREQ(infos[0].accessToken, "tok-501");
  // Names and messages reach the caller in GBK, not in the encoding of this source, hence the
  // conversion of the expected text.
  EXPECT_EQ(std::string(infos[0].nickname), Gbk("张三"));
  EXPECT_EQ(infos[0].lastdataid, 17);
  EXPECT_STREQ(infos[0].lastuploadtime, "2020-01-02 08:00:00");
  EXPECT_STREQ(infos[0].servertime, "2020-01-05 09:00:00");
  EXPECT_EQ(infos[0].existhealthserve, 1);
  EXPECT_EQ(infos[1].usernum, 2);
  EXPECT_STREQ(infos[1].accessToken, "tok-502");
  EXPECT_EQ(infos[1].lastdataid, -1);
  EXPECT_EQ(infos[2].userid, 999);

  const fake::SentPayload p = SentOnce("BloodBindQuery_service");
  EXPECT_EQ(p.root, "bloodQuery");
  // Names are compared as a sequence, so a missing, additional or moved element fails the test
  // even if all values are right.
  const std::vector<std::string> order{"clientlanguage", "clientvison", "commond",    "deviceType",   "deviceserial",
                                       "reqservicetype", "sequenceID",  "clientname", "deviceversion"};
  EXPECT_EQ(p.Names(), order);
  EXPECT_EQ(p.Get("clientlanguage"), "Chinese");
  EXPECT_EQ(p.Get("clientvison"), "6.5.3");
  EXPECT_EQ(p.Get("commond"), "BindQuery");
  EXPECT_EQ(p.Get("deviceType"), "QM801");
  // The serial number travels in Base64, while the device type next to it is sent as plain text.
  EXPECT_EQ(p.Get("deviceserial"), JsonCommands::Base64("SN000123"));
  EXPECT_EQ(p.Get("clientname"), "DIVivezi");
  EXPECT_EQ(p.Get("deviceversion"), "V1.02");
}

// Each entry is read whatever the order of its children, so a user number the service
// puts first is not lost; missing children keep their reset values; the list is read
// only as far as the caller's three entries.
TEST_F(BloodClient, BindListEntriesInAnyOrderAndBounded) {
  // Four list elements for three entries. The first has its number ahead of the other children,
  // the second has only a token, and the fourth must be dropped.
  const std::string doc =
      "<r><resultCode>0000</resultCode>"
      "<bloodQueryList><usernum>2</usernum><userid>7</userid><accessToken>t2</accessToken></bloodQueryList>"
      "<bloodQueryList><accessToken>t1</accessToken></bloodQueryList>"
      "<bloodQueryList><usernum>1</usernum></bloodQueryList>"
      "<bloodQueryList><usernum>2</usernum></bloodQueryList></r>";
  service_.Script("BloodBindQuery_service", {fake::OutText(JsonCommands::Base64(doc))});
  BloodBindQueryInfo infos[4];
  // A leftover value that has to disappear: entries are reset before they are filled, so the
  // missing child reads -1 and not 55.
  infos[1].lastdataid = 55;
  infos[3].userid = 4444;
  int count = 0;
  ASSERT_TRUE(ctrl_.BloodBindQuery(info_, infos, &count, message_.text, code_));
  EXPECT_EQ(count, 3);
  // The document has no message element, so the caller's buffer is not written at all, not even
  // with an empty string.
  EXPECT_TRUE(message_.Untouched());
  EXPECT_EQ(infos[0].usernum, 2);
  EXPECT_EQ(infos[0].userid, 7);
  EXPECT_STREQ(infos[0].accessToken, "t2");
  // The second element carries no usernum; the reset value 1 remains.
  EXPECT_EQ(infos[1].usernum, 1);
  EXPECT_EQ(infos[1].lastdataid, -1);  // Init
  // The fourth array entry lies beyond the limit of three and keeps what the caller put there.
  EXPECT_EQ(infos[3].userid, 4444);
}

TEST_F(BloodClient, BindQueryWithoutUsersAndRefusals) {
  service_.Script("BloodBindQuery_service",
                  {fake::OutText(fake::ListBindQueryAnswer("bloodQueryList", "2001", "未绑定", {}))});
  BloodBindQueryInfo infos[3];
  int count = 5;
  // True means that the answer was read, not that a user is bound: code 2001 arrives with a true
  // result and a count of 0. Callers have to look at the code and the count as well.
  ASSERT_TRUE(ctrl_.BloodBindQuery(info_, infos, &count, message_.text, code_));
  EXPECT_EQ(code_, 2001);
  EXPECT_EQ(count, 0);

  for (const auto& r : health_test::Refusals()) {
    service_.Script("BloodBindQuery_service", {r.answer});
    // The outputs are set anew for each refusal, so a write by one case cannot hide behind the
    // values left by another.
    message_.Fill();
    code_ = 4242;
    count = 5;
    EXPECT_FALSE(ctrl_.BloodBindQuery(info_, infos, &count, message_.text, code_)) << r.name;
    EXPECT_EQ(code_, 4242) << r.name;
    // A refused answer must not even reset the count to 0, because the caller could take that for
    // a valid answer without users.
    EXPECT_EQ(count, 5) << r.name;
    EXPECT_TRUE(message_.Untouched()) << r.name;
  }
}

TEST_F(BloodClient, ReadingsOfBothUsersArriveOnceWithTheirUserNumbers) {
  service_.Script("UploadBloodData_service",
                  {fake::OutText(fake::UploadAnswer("0000", "上传成功", "http://127.0.0.1/b", "http://127.0.0.1/h"))});
  // The readings carry no user number themselves. It comes from the argument position: the first
  // array is sent as user 1, the second as user 2.
  const BloodData user1[] = {Reading(11, 120, 80, 70, "20200101", "07:30:00"),
                             Reading(12, 125, 82, 72, "20200102", "07:31:00")};
  const BloodData user2[] = {Reading(3, 140, 90, 66, "20200103", "21:05:00")};
  Guarded<128> url, hms;
  // Both arrays go out in one request under a single token.
  ASSERT_TRUE(ctrl_.BloodDataUpload("tok-501", info_, user1, 2, user2, 1, url.text, hms.text, message_.text, code_));
  EXPECT_EQ(code_, 0);
  EXPECT_EQ(url.Str(), "http://127.0.0.1/b");
  EXPECT_EQ(hms.Str(), "http://127.0.0.1/h");
  EXPECT_EQ(message_.Str(), Gbk("上传成功"));

  const fake::SentPayload p = SentOnce("UploadBloodData_service");
  EXPECT_EQ(p.root, "uploadBloodData");
  // Each reading is a listbood element of its own after the common fields, with user 1's readings
  // first.
  const std::vector<std::string> order{"clientvison",  "clientlanguage", "commond",        "deviceType",
                                       "deviceserial", "accessToken",    "reqservicetype", "sequenceID",
                                       "listbood",     "listbood",       "listbood"};
  EXPECT_EQ(p.Names(), order);
  EXPECT_EQ(p.Get("commond"), "UploadData");
  EXPECT_EQ(p.Get("accessToken"), "tok-501");
  const auto list = p.List("listbood");
  ASSERT_EQ(list.size(), 3u);
  const char* usernums[] = {"1", "1", "2"};
  const char* packages[] = {"11", "12", "3"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i].at("usernum"), usernums[i]);
    EXPECT_EQ(list[i].at("bloodPackage"), packages[i]);
  }
  EXPECT_EQ(list[2].at("highblood"), "140");
  EXPECT_EQ(list[2].at("lowblood"), "90");
  EXPECT_EQ(list[2].at("pulserate"), "66");
  EXPECT_EQ(list[2].at("heartrate"), "1");
  // Date and time are joined with one blank and otherwise sent as given, with no separators added
  // to the date.
  EXPECT_EQ(list[2].at("recordtime"), "20200103 21:05:00");
}

// The client's road for a monitor whose only bound user is user 2: the bind answer names
// the user (its number first), the readings of that user go out once, as user 2, with
// that user's token.
TEST_F(BloodClient, OnlyUserTwoBoundReadingsArriveAsUserTwo) {
  // usernum stands before the token and the user id here, so a reader that expects it later would
  // miss it and report user 1.
  const std::string doc =
      "<r><resultCode>0000</resultCode><respMsg></respMsg><bloodQueryList><usernum>2</usernum>"
      "<accessToken>tok-two</accessToken><userid>602</userid></bloodQueryList></r>";
  service_.Script("BloodBindQuery_service", {fake::OutText(JsonCommands::Base64(doc))});
  service_.Script("UploadBloodData_service", {fake::OutText(fake::UploadAnswer("0000", "", "", ""))});
  BloodBindQueryInfo infos[3];
  int count = 0;
  ASSERT_TRUE(ctrl_.BloodBindQuery(info_, infos, &count, message_.text, code_));
  // Asserted rather than expected, because the upload below takes its token and user number from
  // this entry.
  ASSERT_EQ(count, 1);
  ASSERT_EQ(infos[0].usernum, 2);
  const BloodData readings[] = {Reading(21, 130, 85, 75, "20200201", "08:00:00"),
                                Reading(22, 131, 86, 76, "20200202", "08:00:00")};
  // Chooses the argument position from the number in the answer, not from the entry's index. Here
  // the index is 0 but the number is 2, so the readings go into the second pair of arguments and
  // the first pair is null and 0.
  const bool userOne = infos[0].usernum == 1;
  Guarded<128> url, hms;
  ASSERT_TRUE(ctrl_.BloodDataUpload(infos[0].accessToken, info_, userOne ? readings : nullptr, userOne ? 2 : 0,
                                    userOne ? nullptr : readings, userOne ? 0 : 2, url.text, hms.text, message_.text,
                                    code_));
  const fake::SentPayload p = SentOnce("UploadBloodData_service");
  EXPECT_EQ(p.Get("accessToken"), "tok-two");
  const auto list = p.List("listbood");
  ASSERT_EQ(list.size(), 2u);
  // Both readings must bear user 2, and the list size of 2 shows that they were not also sent as
  // user 1.
  EXPECT_EQ(list[0].at("usernum"), "2");
  EXPECT_EQ(list[0].at("bloodPackage"), "21");
  EXPECT_EQ(list[1].at("usernum"), "2");
  EXPECT_EQ(list[1].at("bloodPackage"), "22");
}

TEST_F(BloodClient, UploadEdgeCases) {
  Guarded<128> url, hms;
  // No readings: one empty list element, the exchange still happens.
  service_.Script("UploadBloodData_service", {fake::OutText(fake::UploadAnswer("0000", "", "", ""))});
  // A null array goes with a count of 0, and a negative count such as -3 is treated like 0, so
  // neither array is read.
  ASSERT_TRUE(ctrl_.BloodDataUpload("t", info_, nullptr, 0, nullptr, -3, url.text, hms.text, message_.text, code_));
  fake::SentPayload p = SentOnce("UploadBloodData_service");
  EXPECT_EQ(p.Names().back(), "listbood");
  EXPECT_EQ(p.List("listbood").size(), 1u);
  // The element is present but has no children, so the service sees a list without a reading.
  EXPECT_TRUE(p.List("listbood")[0].empty());

  // Empty date and time: a recordtime of one blank.
  service_.ClearRequests();
  // Both texts are empty, so only the joining blank is left of the record time.
  const BloodData blank = Reading(1, 1, 1, 1, "", "");
  ASSERT_TRUE(ctrl_.BloodDataUpload("t", info_, &blank, 1, nullptr, 0, url.text, hms.text, message_.text, code_));
  EXPECT_EQ(SentOnce("UploadBloodData_service").List("listbood")[0].at("recordtime"), " ");

  // A refusal is a failure with the service's code; an answer without a code is one too.
  service_.Script("UploadBloodData_service", {fake::OutText(fake::UploadAnswer("6004", "失败", "u", "h")),
                                              fake::OutText(fake::AnswerDocument({{"url", "u2"}}))});
  url.Fill();
  EXPECT_FALSE(ctrl_.BloodDataUpload("t", info_, &blank, 1, nullptr, 0, url.text, hms.text, message_.text, code_));
  // Unlike the bind query, the upload returns false for a code other than 0 but still hands that
  // code to the caller.
  EXPECT_EQ(code_, 6004);
  // Set to the success value beforehand: an answer without a code must fail even so, and not pass
  // on what the caller's variable happened to hold.
  code_ = 0;
  EXPECT_FALSE(ctrl_.BloodDataUpload("t", info_, &blank, 1, nullptr, 0, url.text, hms.text, message_.text, code_));

  // 9999 on entry: the readings go out, the answer is not read.
  service_.ClearRequests();
  service_.Script("UploadBloodData_service", {fake::OutText(fake::UploadAnswer("0000", "ok", "u3", "h3"))});
  url.Fill();
  message_.Fill();
  // Here the code is an input too. This value makes the upload return false without reading the
  // answer, although the scripted one reports success.
  code_ = 9999;
  EXPECT_FALSE(ctrl_.BloodDataUpload("t", info_, &blank, 1, nullptr, 0, url.text, hms.text, message_.text, code_));
  EXPECT_EQ(code_, 9999);
  // Filled just before the call, so an unchanged pattern shows that the URL from the answer was
  // not copied.
  EXPECT_TRUE(url.Untouched());
  EXPECT_TRUE(message_.Untouched());
  // Confirms that the request went out all the same; the false result does not mean that nothing
  // was sent.
  SentOnce("UploadBloodData_service");

  // An answer that breaks off, or none that can be read, is a failure; the readings went
  // out once and are not sent again by the library.
  std::vector<health_test::Refusal> broken = health_test::Refusals();
  // A dropped answer is added to the shared refusals, since the service may have received the
  // readings by then.
  broken.push_back({"dropped", health_test::Kind(fake::AnswerKind::Drop)});
  for (const auto& r : broken) {
    service_.ClearRequests();
    service_.Script("UploadBloodData_service", {r.answer});
    // Needed in each turn: the 9999 left from the block above would make the upload skip the
    // answer, and the broken answers would not be tested.
    code_ = 0;
    EXPECT_FALSE(ctrl_.BloodDataUpload("t", info_, &blank, 1, &blank, 1, url.text, hms.text, message_.text, code_))
        << r.name;
    // One request per failure. A repeat inside the library could store the same readings twice, so
    // trying again is left to the caller.
    EXPECT_EQ(fake::SentPayloads(service_, "UploadBloodData_service").size(), 1u) << r.name;
  }
}

// Server texts longer than the caller's buffers are cut to them.
TEST_F(BloodClient, LongServerTextsStayInTheirBuffers) {
  // 17 + 400 = 417 characters for a buffer of 128, of which 127 can be text and one is the
  // terminator.
  const std::string longUrl = "http://127.0.0.1/" + std::string(400, 'a');
  const std::string longMessage(500, 'x');
  service_.Script("BloodAutoLogin_service", {fake::OutText(fake::LoginAnswer("0000", longMessage, longUrl))});
  Guarded<128> loginUrl;
  ASSERT_TRUE(ctrl_.BloodAutoLogOn("tok", info_, "2", loginUrl.text, message_.text, code_));
  // The guard next to the buffer shows an overrun that the cut text alone would not reveal.
  EXPECT_TRUE(loginUrl.GuardIntact());
  EXPECT_TRUE(message_.GuardIntact());
  EXPECT_EQ(loginUrl.Str(), longUrl.substr(0, 127));
  EXPECT_EQ(message_.Str(), longMessage.substr(0, 127));

  fake::BindUser user;
  user.accessToken = std::string(200, 'k');
  // 40 single bytes followed by double-byte characters: 11 of them fit into 63 bytes, 40 + 22 =
  // 62, and a twelfth would need 64.
  user.nickname = std::string(40, '\x41') + "张三张三张三张三张三张三张三张三";
  service_.Script("BloodBindQuery_service",
                  {fake::OutText(fake::ListBindQueryAnswer("bloodQueryList", "0000", "", {user}))});
  BloodBindQueryInfo infos[3];
  int count = 0;
  ASSERT_TRUE(ctrl_.BloodBindQuery(info_, infos, &count, message_.text, code_));
  // The 200 characters are cut to 63, and spareText1 staying empty shows that the rest did not
  // spill into it.
  EXPECT_EQ(std::string(infos[0].accessToken), std::string(63, 'k'));
  EXPECT_EQ(infos[0].spareText1[0], '\0');
  const std::string nickname = infos[0].nickname;
  EXPECT_LE(nickname.size(), 63u);
  // The single-byte part has an even length, so an odd total would mean half a character at the
  // end.
  EXPECT_EQ(nickname.size() % 2, 0u) << "a double-byte character is never split";

  const fake::SentPayload p = SentOnce("BloodAutoLogin_service");
  // This command has no clientlanguage element, unlike the bind query and the upload, so the
  // header fields cannot simply be shared among them.
  const std::vector<std::string> order{"clientvison", "commond",        "deviceType", "deviceserial",
                                       "accessToken", "reqservicetype", "sequenceID", "pageview"};
  EXPECT_EQ(p.root, "bloodAutoLogin");
  EXPECT_EQ(p.Names(), order);
  EXPECT_EQ(p.Get("commond"), "autoLogin");
  EXPECT_EQ(p.Get("pageview"), "2");
}

TEST_F(BloodClient, BindAndRegisterPayloads) {
  // The zone with a half hour is deliberate: 5:30 has to be sent as "5", whole hours only.
  pedometer_test::ScopedTimeZone tz("Asia/Kolkata");  // UTC+5:30
  service_.Script("BloodBind_service", {fake::OutText(fake::CodeAnswer("0000", "绑定成功"))});
  service_.Script("BloodRegister_service", {fake::OutText(fake::CodeAnswer("3003", "已注册"))});
  wchar_t user[] = L"张三";
  // Contains characters with a meaning in XML. Base64 carries them without breaking the document.
  wchar_t password[] = L"pa<ss>&";
  char reserved[] = "keep";
  // The bind type 3 and the user number 2 differ, so exchanging the two numeric arguments would
  // show in the payload.
  ASSERT_TRUE(ctrl_.BloodBindUsr(user, password, 3, info_, 2, reserved, message_.text, code_));
  EXPECT_EQ(code_, 0);
  EXPECT_EQ(message_.Str(), Gbk("绑定成功"));
  // The reserved buffer is passed in but must come back unchanged.
  EXPECT_STREQ(reserved, "keep");
  fake::SentPayload p = SentOnce("BloodBind_service");
  EXPECT_EQ(p.root, "bloodBindDing");
  std::vector<std::string> order{"clientvison",  "clientlanguage", "commond",      "deviceType",
                                 "deviceserial", "reqservicetype", "sequenceID",   "initdate",
                                 "password",     "username",       "bloodusernum", "bindtype"};
  EXPECT_EQ(p.Names(), order);
  EXPECT_EQ(p.Get("commond"), "bloodbind");
  EXPECT_EQ(p.Get("initdate"), "20190301");
  EXPECT_EQ(p.Get("password"), JsonCommands::Base64("pa<ss>&"));
  // The user name is converted to GBK first and then to Base64; encoding the wide or UTF-8 bytes
  // would give a different text.
  EXPECT_EQ(p.Get("username"), fake::Base64Gbk("张三"));
  EXPECT_EQ(p.Get("bloodusernum"), "2");
  EXPECT_EQ(p.Get("bindtype"), "3");
  // The plain password must not show up in the log.
  EXPECT_EQ(LogText().find("pa<ss>&"), std::string::npos);

  wchar_t mobile[] = L"13800000000";
  char initDate[] = "ignored";
  // The three null texts must be accepted. They appear below as empty authcode, province and city
  // elements, not as missing ones.
  ASSERT_TRUE(ctrl_.BloodRegistUsr(user, mobile, nullptr, nullptr, nullptr, 7, info_, initDate, message_.text, code_));
  // As with the bind query, a refusing code such as 3003 still comes with a true result, so the
  // caller has to check it.
  EXPECT_EQ(code_, 3003);
  p = SentOnce("BloodRegister_service");
  EXPECT_EQ(p.root, "bloodRegister");
  order = {"clientvison", "commond", "deviceType", "deviceserial", "reqservicetype", "sequenceID", "bindFlag",
           "initdate",    "mobile",  "timezone",   "authcode",     "province",       "city",       "username"};
  EXPECT_EQ(p.Names(), order);
  EXPECT_EQ(p.Get("commond"), "register");
  EXPECT_EQ(p.Get("bindFlag"), "7");
  // The same date as in the bind request, which takes no date argument; the initDate text passed
  // to this call is not used.
  EXPECT_EQ(p.Get("initdate"), "20190301");
  EXPECT_EQ(p.Get("timezone"), "5");
  EXPECT_EQ(p.Get("authcode"), "");
  EXPECT_EQ(p.Get("province"), "");
  EXPECT_EQ(p.Get("city"), "");
  EXPECT_EQ(p.Get("mobile"), JsonCommands::Base64("13800000000"));
}

}  // namespace
