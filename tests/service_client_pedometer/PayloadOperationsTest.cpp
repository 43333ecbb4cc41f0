// The single-text SOAP operations of the pedometer: payloads as the fake service's own
// parser reads them, answers into the caller's buffers, failures that leave them alone.
#include <gtest/gtest.h>

#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "PedometerFixture.h"
#include "PedometerPayloads.h"
#include "ZolviControl.h"

namespace {

using fake::Answer;
using fake::AnswerKind;
using fake::JsonCommands;
using pedometer_test::ScopedTimeZone;

using Children = std::vector<std::pair<std::string, std::string>>;

// Root name and children (name, UTF-8 text) of a payload document.
struct Payload {
  std::string root;
  Children children;
  // Gives the first child of that name in document order. The marker "<missing>" keeps an absent
  // element apart from an empty one, which yields "", so a check against "" also proves that the
  // element was sent.
  std::string Get(const std::string& name) const {
    for (const auto& [n, v] : children) {
      if (n == name) return v;
    }
    return "<missing>";
  }
  // Keeps document order and duplicates, so comparing the result with a full list checks the
  // sequence of the elements and that there are no extra ones.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& c : children) names.push_back(c.first);
    return names;
  }
};

// Uses EXPECT and not ASSERT because an ASSERT needs a function that returns void. After a failed
// load the function still returns what it could read, and the test is marked failed with the text
// shown.
Payload Parse(const std::string& utf8) {
  Payload p;
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(utf8.c_str())) << utf8;
  pugi::xml_node root = doc.document_element();
  p.root = root.name();
  // The text of an element without content, such as <city/>, is read as "", not as a null pointer.
  for (pugi::xml_node child : root.children()) p.children.emplace_back(child.name(), child.text().get());
  return p;
}

// Expected form of the Chinese text fields: the UTF-8 literal becomes GBK bytes first and Base64
// second. Encoding the UTF-8 bytes directly would give another string.
std::string B64Gbk(const char* utf8) { return JsonCommands::Base64(plat::Utf8ToGbk(utf8)); }

// The kind keeps its default here; the failing answers in WrapperOutcomes set it instead of a
// text.
Answer Text(const std::string& xml) {
  Answer a;
  a.text = xml;
  a.echo = false;
  return a;
}

// Holds one control and the buffers a caller would pass. Each buffer starts with a recognisable
// value, so a test can tell an output that was written from one that was left alone. The control
// is constructed before SetUp runs, thus before the registry store names the fake service's host
// and port.
class PayloadOperations : public pedometer_test::ServiceFixture {
 protected:
  void SetUp() override {
    // Must come first: it makes the private home, starts the service and stores its address, which
    // the calls in the tests depend on.
    ServiceFixture::SetUp();
    std::strcpy(info_.deviceKind, "PEDO");
    std::strcpy(info_.model, "RX442");
    std::strcpy(info_.serialNumber, "001002003");
    init_.weight = 61;
    init_.stepwith = 72;
    init_.goalStepNum = 9000;
    // Fills all 200 bytes and leaves no terminator, so the buffer is no C string until an
    // operation writes one.
    std::memset(message_, 'm', sizeof message_);
  }
  // The payload that reached the service in the last call's in0.
  Payload Sent(const char* operation) {
    // Searches from the newest request back, so a test that calls an operation twice sees the
    // later payload. The result owns its strings and outlives this local list.
    const auto requests = service_.Requests();
    for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
      if (it->soap && it->operation == operation) {
        const fake::SoapChild* in0 = it->Child("in0");
        // A missing in0 is recorded as a failure here and an empty Payload is returned, so the
        // test goes on without dereferencing null.
        EXPECT_NE(in0, nullptr);
        return in0 ? Parse(in0->text) : Payload{};
      }
    }
    ADD_FAILURE() << "no " << operation;
    return {};
  }
  // Looks at every byte, so even a lone terminator written at the front counts as a change.
  bool MessageUntouched() const {
    for (char c : message_) {
      if (c != 'm') return false;
    }
    return true;
  }

  CZolviControl control_;
  MachineInfo info_{};
  CommHosuInitInfo init_{};
  char message_[200];
  // No answer scripted in these tests carries 4242, so finding it after a call means that no code
  // was stored.
  int code_ = 4242;
};

TEST_F(PayloadOperations, RegistrationPayloadAndAnswer) {
  // Fixes the zone at UTC+8 whatever the computer's own zone is; the "8" expected in the payload
  // comes from it.
  ScopedTimeZone tz("Asia/Shanghai");
  // Registration needs this state: in CTRL_READY the same call returns false and sends nothing, as
  // the end of WrapperOutcomes checks.
  control_.ChangeState(CTRL_REGISTERING);
  // An unrelated element comes first and respMsg stands before resultCode, so the reader has to
  // find its fields by name. The message travels as Base64 of GBK and reaches the caller as GBK;
  // "0000" becomes the number 0.
  service_.Script("strRegister_service",
                  {Text("<answer><other>x</other><respMsg>" + B64Gbk("注册成功") +
                        "</respMsg><resultCode>0000</resultCode></answer>")});
  wchar_t user[] = L"张三";
  wchar_t mobile[] = L"13800000000";
  wchar_t code[] = L"4321";
  wchar_t province[] = L"广东";
  char date[] = "200115";
  // The city is null on purpose; it must still go out, as an empty element.
  ASSERT_TRUE(control_.RegistUsr(user, mobile, code, province, nullptr, info_, init_, date, message_, code_));
  EXPECT_EQ(code_, 0);
  EXPECT_EQ(std::string(message_), plat::Utf8ToGbk("注册成功"));

  const Payload p = Sent("strRegister_service");
  EXPECT_EQ(p.root, "register");
  const std::vector<std::string> order{"clientvison", "commond",  "deviceType",  "deviceserial", "reqservicetype",
                                       "sequenceID",  "initdate", "mobile",      "stepwith",     "goalStepNum",
                                       "weight",      "timezone", "bindFlag",    "authcode",     "province",
                                       "city",        "username"};
  EXPECT_EQ(p.Names(), order);
  EXPECT_EQ(p.Get("commond"), "Register");
  // The serial number is Base64 here, in the binding and in the login, but plain text in the time
  // request and the log upload.
  EXPECT_EQ(p.Get("deviceserial"), JsonCommands::Base64("001002003"));
  EXPECT_EQ(p.Get("reqservicetype"), "0");
  EXPECT_EQ(p.Get("initdate"), "200115");
  EXPECT_EQ(p.Get("mobile"), JsonCommands::Base64("13800000000"));
  EXPECT_EQ(p.Get("stepwith"), "72");
  EXPECT_EQ(p.Get("goalStepNum"), "9000");
  EXPECT_EQ(p.Get("weight"), "61");
  EXPECT_EQ(p.Get("timezone"), "8");
  EXPECT_EQ(p.Get("bindFlag"), "");
  EXPECT_EQ(p.Get("authcode"), "4321");
  EXPECT_EQ(p.Get("province"), B64Gbk("广东"));
  EXPECT_EQ(p.Get("city"), "");
  EXPECT_EQ(p.Get("username"), B64Gbk("张三"));
}

// The bind payload's zone is the computer's standard offset, as the time-zone offer and
// the clock step take it: the zones that keep daylight saving now (the southern ones in
// December, the northern ones in June) send their standard offset all the same.
TEST_F(PayloadOperations, BindingPayloadZoneIsTheStandardOffsetInEverySeason) {
  struct Zone {
    const char* name;
    const char* standard;
  };
  // In June, for example, New York's clock runs at UTC-4, yet "-5" is expected. With zones of both
  // hemispheres the list tests the rule in summer and winter runs alike.
  for (const Zone& zone : {Zone{"Australia/Sydney", "10"}, Zone{"America/New_York", "-5"},
                           Zone{"America/Santiago", "-4"}, Zone{"Europe/Berlin", "1"}}) {
    ScopedTimeZone tz(zone.name);
    control_.ChangeState(CTRL_REGISTERING);
    // Without this, a call that sent nothing would go unnoticed, because Sent would find the
    // previous zone's request.
    service_.ClearRequests();
    service_.Script("strBindDing_service", {Text("<r><resultCode>0000</resultCode></r>")});
    wchar_t user[] = L"13800000000";
    wchar_t password[] = L"pw";
    char date[] = "200115";
    ASSERT_TRUE(control_.BindUsr(user, password, info_, init_, date, nullptr, 1, message_, code_)) << zone.name;
    EXPECT_EQ(Sent("strBindDing_service").Get("timezone"), zone.standard) << zone.name;
  }
}

TEST_F(PayloadOperations, BindingPayloadKeepsThePasswordOutOfTheLog) {
  ScopedTimeZone tz("America/St_Johns");  // UTC-3:30
  control_.ChangeState(CTRL_REGISTERING);
  // The call returns true although the code is not zero: the result says that an answer was read,
  // the code carries the service's verdict.
  service_.Script("strBindDing_service", {Text("<r><resultCode>3010</resultCode></r>")});
  wchar_t user[] = L"13800000000";
  // The markup characters would break the payload if they went in raw; the Base64 form holds none
  // of them.
  wchar_t password[] = L"s3cret<&>";
  char date[] = "200115";
  ASSERT_TRUE(control_.BindUsr(user, password, info_, init_, date, nullptr, 1, message_, code_));
  EXPECT_EQ(code_, 3010);
  EXPECT_TRUE(MessageUntouched()) << "no respMsg: the message stays";
  const Payload p = Sent("strBindDing_service");
  EXPECT_EQ(p.root, "bindDing");
  const std::vector<std::string> order{"clientvison", "commond",  "deviceType", "deviceserial",
                                       "reqservicetype", "sequenceID", "initdate", "password",
                                       "timezone",    "bindFlag", "bindtype",   "username"};
  EXPECT_EQ(p.Names(), order);
  EXPECT_EQ(p.Get("commond"), "Bind");
  EXPECT_EQ(p.Get("password"), JsonCommands::Base64("s3cret<&>"));
  // The half hour is dropped towards zero: -3:30 gives -3, not -4.
  EXPECT_EQ(p.Get("timezone"), "-3");
  EXPECT_EQ(p.Get("bindFlag"), "");
  EXPECT_EQ(p.Get("bindtype"), "1");
  const std::string log = LogText();
  // Both forms must be absent, since Base64 can be turned back into the password by anyone who
  // reads the log.
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
  EXPECT_EQ(log.find(JsonCommands::Base64("s3cret<&>")), std::string::npos);

  // A given flag is sent as it stands, whereas the null of the first call became an empty element.
  char flag[] = "overlap";
  ASSERT_TRUE(control_.BindUsr(user, password, info_, init_, date, flag, 2, message_, code_));
  EXPECT_EQ(Sent("strBindDing_service").Get("bindFlag"), "overlap");
}

// The registration operations read an empty answer as well; the others refuse it.
TEST_F(PayloadOperations, WrapperOutcomes) {
  control_.ChangeState(CTRL_REGISTERING);
  wchar_t user[] = L"u";
  char date[] = "200115";
  struct Case {
    const char* name;
    Answer answer;
    bool registration;  // the registration's result
    bool other;         // the settings upload's result
  };
  Answer fault;
  fault.kind = AnswerKind::Fault;
  Answer nil;
  nil.kind = AnswerKind::NilOut;
  Answer empty;
  empty.kind = AnswerKind::EmptyOut;
  Answer page;
  page.kind = AnswerKind::Html500;
  // The two result columns differ just for the empty answer. Text that is not XML counts as read
  // in both operations, although no field is found in it, so true does not promise that code or
  // message was written.
  const Case cases[] = {
      {"SOAP fault", fault, false, false},
      {"nil out", nil, false, false},
      {"empty out", empty, true, false},
      {"error page", page, false, false},
      {"not XML", Text("plain words"), true, true},
  };
  for (const Case& c : cases) {
    service_.Script("strRegister_service", {c.answer});
    service_.Script("strUserInfo_service", {c.answer});
    // Both calls below share code_, so it is set again for each case. The message is never
    // refilled and has to survive all the cases.
    code_ = 4242;
    EXPECT_EQ(control_.RegistUsr(user, user, user, user, user, info_, init_, date, message_, code_), c.registration)
        << c.name;
    EXPECT_EQ(control_.BasicInfoSync("tok", info_, init_, message_, code_), c.other) << c.name;
    EXPECT_EQ(code_, 4242) << c.name;
    EXPECT_TRUE(MessageUntouched()) << c.name;
  }
  control_.ChangeState(CTRL_READY);
  // Drops the requests of the loop above, so the empty list below proves that the refused call
  // sent nothing.
  service_.ClearRequests();
  EXPECT_FALSE(control_.RegistUsr(user, user, user, user, user, info_, init_, date, message_, code_));
  EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(PayloadOperations, TimeZoneRequestAndAnswer) {
  ScopedTimeZone tz("Asia/Shanghai");
  service_.Script("strTimeSet_service",
                  {Text("<r><resultCode>0000</resultCode><isAlert>on</isAlert><nowdate>1578800000</nowdate>"
                        "<smallsplitMills>60</smallsplitMills><splitMills>600</splitMills></r>")});
  CTimeZoneData data;
  // No real UTC offset reaches 16, so it can stand for "no zone chosen". The request then carries
  // the computer's zone, 8, with istimezone "NO", and the country passed in gives way to "UnKnow".
  const int noZone = 16;
  // Taken before the call, so it is a lower bound for receivedAt.
  const auto before = static_cast<std::int64_t>(plat::ProgramMilliseconds());
  ASSERT_TRUE(control_.GetTimeZone(info_, noZone, "ignored", data, message_, code_));
  EXPECT_EQ(code_, 0);
  EXPECT_STREQ(data.isAlert, "on");
  EXPECT_STREQ(data.nowdate, "1578800000");
  EXPECT_EQ(data.smallsplitMills, 60);
  EXPECT_EQ(data.splitMills, 600);
  EXPECT_EQ(data.timezone, 16) << "no timezone in the answer";
  EXPECT_GE(data.receivedAt, before) << "the program time of the answer";
  Payload p = Sent("strTimeSet_service");
  EXPECT_EQ(p.root, "timeSet");
  const std::vector<std::string> order{"clientvison", "commond", "deviceType", "deviceserial", "reqservicetype",
                                       "sequenceID",  "country", "timeZone",   "istimezone",   "machinetype"};
  EXPECT_EQ(p.Names(), order);
  EXPECT_EQ(p.Get("deviceserial"), "001002003") << "not encoded";
  EXPECT_EQ(p.Get("country"), "UnKnow");
  EXPECT_EQ(p.Get("timeZone"), "8");
  EXPECT_EQ(p.Get("istimezone"), "NO");
  EXPECT_EQ(p.Get("machinetype"), "PEDO");

  service_.Script("strTimeSet_service", {Text("<r><timezone>-5</timezone><resultCode>6002</resultCode></r>")});
  // A real zone is sent as given, with "YES", even though the computer is still set to UTC+8. The
  // answer's own zone is stored too, and a code of 6002 does not make the call fail.
  const int zone = -5;
  ASSERT_TRUE(control_.GetTimeZone(info_, zone, nullptr, data, message_, code_));
  EXPECT_EQ(code_, 6002);
  EXPECT_EQ(data.timezone, -5);
  p = Sent("strTimeSet_service");
  EXPECT_EQ(p.Get("timeZone"), "-5");
  EXPECT_EQ(p.Get("istimezone"), "YES");
}

TEST_F(PayloadOperations, LoginAddressSettingsRecipeAndLog) {
  char url[128];
  // With no terminator in the buffer beforehand, the string comparison also proves that the call
  // ends the address itself.
  std::memset(url, 'u', sizeof url);
  service_.Script("strAutoLogin_service",
                  {Text("<r><loginurl>http://portal.invalid/a?x=1&amp;y=2</loginurl><resultCode>0</resultCode></r>")});
  ASSERT_TRUE(control_.AutoLogOn(nullptr, info_, "1", url, message_, code_));
  // The answer's &amp;amp; has become a plain & through the XML reading.
  EXPECT_STREQ(url, "http://portal.invalid/a?x=1&y=2");
  EXPECT_TRUE(MessageUntouched());
  Payload p = Sent("strAutoLogin_service");
  EXPECT_EQ(p.root, "autoLogin");
  const std::vector<std::string> loginOrder{"clientvison", "commond", "deviceType", "deviceserial",
                                            "accessToken", "reqservicetype", "sequenceID", "pageview"};
  EXPECT_EQ(p.Names(), loginOrder);
  EXPECT_EQ(p.Get("accessToken"), "");
  EXPECT_EQ(p.Get("deviceserial"), JsonCommands::Base64("001002003"));
  EXPECT_EQ(p.Get("pageview"), "1");

  service_.Script("strAutoLogin_service", {Text("<r><loginurl>" + std::string(300, 'l') + "</loginurl></r>")});
  // The two rows lie next to each other, so the first byte of the second row shows a write past
  // the first. Of the 300 characters 127 fit, plus the terminator.
  char guarded[2][128];
  std::memset(guarded, 'g', sizeof guarded);
  ASSERT_TRUE(control_.AutoLogOn("tok", info_, "2", guarded[0], message_, code_));
  EXPECT_EQ(std::strlen(guarded[0]), 127u);
  EXPECT_EQ(guarded[1][0], 'g');

  ASSERT_TRUE(control_.BasicInfoSync("a<b&c", info_, init_, message_, code_));
  p = Sent("strUserInfo_service");
  EXPECT_EQ(p.root, "userInfo");
  // The token is escaped in the document and not Base64; parsing the payload gives the original
  // characters back.
  EXPECT_EQ(p.Get("accessToken"), "a<b&c");
  EXPECT_EQ(p.Get("goalStepNum"), "9000");
  EXPECT_EQ(p.Get("stepwith"), "72");
  EXPECT_EQ(p.Get("weight"), "61");
  EXPECT_EQ(p.children.size(), 10u);

  // A newly made PrescriptionInfo has the number 10, which is what recipenumber shows below.
  PrescriptionInfo held;
  ASSERT_TRUE(control_.SyncRecipe("tok", info_, init_, held, message_, code_));
  p = Sent("RecipeSync");
  EXPECT_EQ(p.root, "recipeUpdate");
  EXPECT_EQ(p.Get("commond"), "RecipeSync");
  EXPECT_EQ(p.Get("recipenumber"), "10");
  EXPECT_EQ(p.children.size(), 8u);

  const std::string gbkLog = plat::Utf8ToGbk("第一行\r\n第二行 <&>");
  // The call gets a writable copy, so the expected value comes from text it cannot have changed.
  // Line ends and markup are encoded with the rest.
  std::string logText = gbkLog;
  code_ = -1;
  service_.Script("strLogCommit_service", {Text("<r><respMsg>" + JsonCommands::Base64("收到") + "</respMsg></r>")});
  ASSERT_TRUE(control_.LogUpload(info_, logText.data(), message_, code_));
  EXPECT_EQ(code_, -1) << "no resultCode: the caller's code stays";
  p = Sent("strLogCommit_service");
  EXPECT_EQ(p.root, "logCommit");
  EXPECT_EQ(p.Get("deviceserial"), "001002003");
  EXPECT_EQ(p.Get("browserDesc"), "");
  EXPECT_EQ(p.Get("logData"), JsonCommands::Base64(gbkLog));
  // An empty log is still uploaded, with logData present but empty.
  char emptyLog[] = "";
  ASSERT_TRUE(control_.LogUpload(info_, emptyLog, message_, code_));
  EXPECT_EQ(Sent("strLogCommit_service").Get("logData"), "");
}

// Calls the writers and readers directly, without a service, to pin down the exact characters that
// parsing a payload would hide: CR LF after each element, escapes, short empty elements and no XML
// declaration.
TEST(PayloadDocuments, LayoutEscapingAndReading) {
  MachineInfo info{};
  std::strcpy(info.model, "RX442");
  CommHosuInitInfo init{};
  const std::wstring doc = BasicInfoSyncSerialization("x<y&z>", info, init);
  // Searching backwards from position 0 can match at the start alone, so this is a "begins with"
  // check.
  EXPECT_EQ(doc.rfind(L"<userInfo>\r\n<clientvison>6.5.3</clientvison>\r\n<commond>UserInfo</commond>\r\n", 0), 0u);
  EXPECT_NE(doc.find(L"<accessToken>x&lt;y&amp;z&gt;</accessToken>\r\n"), std::wstring::npos);
  EXPECT_NE(doc.find(L"<deviceserial/>\r\n"), std::wstring::npos);
  // 13 is the 11 characters of the closing tag plus CR LF.
  EXPECT_EQ(doc.substr(doc.size() - 13), L"</userInfo>\r\n");
  EXPECT_EQ(doc.find(L"<?xml"), std::wstring::npos);
  // A text that is not valid in the ANSI code page goes out as an empty element.
  EXPECT_NE(BasicInfoSyncSerialization("ab\x81", info, init).find(L"<accessToken/>\r\n"), std::wstring::npos);

  char message[64];
  std::memset(message, 'm', sizeof message);
  int code = 4242;
  // Blanks before the number are skipped and reading stops at the first character that is no
  // digit, so "  -12x" gives -12.
  EXPECT_TRUE(SyncRecipeDeSerialization(L"<a><b/><resultCode>  -12x</resultCode><respMsg>bm8=</respMsg></a>",
                                        message, code));
  EXPECT_EQ(code, -12);
  EXPECT_STREQ(message, "no");
  code = 4242;
  EXPECT_TRUE(SyncRecipeDeSerialization(L"not xml at all", message, code));
  EXPECT_EQ(code, 4242);
  // A decoded message that holds a NUL ends there; a long one is cut to the capacity.
  EXPECT_TRUE(LogUploadDeSerialization(L"<a><respMsg>YQBi</respMsg></a>", message, code));
  // YQBi decodes to the three bytes 'a', NUL, 'b', and the string the caller sees is "a".
  EXPECT_STREQ(message, "a");
}

}  // namespace
