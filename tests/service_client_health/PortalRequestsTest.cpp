// The public control's JSON requests against the fake portal pages and the data
// server's province list.
#include <gtest/gtest.h>

#include "HealthFixture.h"
#include "JsonCommands.h"
#include "ZolviPublicCtrl.h"

namespace {

using fake::JsonCommands;
using fake::PortalPage;
using fake::PortalPages;
using health_test::Gbk;
using health_test::Guarded;

// Tests the public control's JSON requests by scripting portal pages, calling the control and
// reading back the targets, queries and log lines it produced. Answers queued for a page are used
// one per call, so the order of the calls in a test must match the order of its script. The
// province list is scripted on the data server instead of the portal. Buffers with marks and guard
// bytes show whether a call wrote nothing, wrote a whole text or cut it to fit. The last test
// stands apart from the fixture and reads the portal settings with nothing stored.
fake::JsonAnswer Plain(const Json::Value& v) { return JsonCommands::Plain(v); }

// The address is present whatever the code is, so a test can tell whether the client chose to copy
// it because of the code.
Json::Value Coded(const char* code) {
  Json::Value v;
  v["resultCode"] = code;
  v["respMsg"] = "消息";
  v["url"] = "http://127.0.0.1/page";
  return v;
}

class PortalRequests : public health_test::HealthFixture {
 protected:
  CZolviPublicCtrl ctrl_;
  Guarded<256> url_;
  Guarded<64> version_, message_;
  // The -1 start value shows whether a failed call had a code to report.
  int code_ = -1;
};

TEST_F(PortalRequests, FirmwareVersionOfTheLastListedImage) {
  Json::Value two = PortalPages::DefaultAnswer(PortalPage::Firmware);
  Json::Value second;
  second["url"] = "http://127.0.0.1/fw-2.bin";
  second["deviceVersion"] = "V3.0";
  // The second image is appended behind the default one, so picking the first entry would give a
  // different address and version.
  two["data"].append(second);
  Json::Value none = PortalPages::DefaultAnswer(PortalPage::Firmware);
  none["data"] = Json::Value(Json::arrayValue);
  Json::Value refused = none;
  refused["resultCode"] = "3001";
  // Four calls follow in this order: two images, an empty list, a refusal with a code, and a page
  // that is not JSON.
  portal_.Script(PortalPage::Firmware, {Plain(two), Plain(none), Plain(refused), JsonCommands::ErrorPage()});

  ASSERT_TRUE(ctrl_.SoftVersionChecked(info_, "6.5.3", url_.text, version_.text, message_.text, code_));
  EXPECT_EQ(code_, 0);
  EXPECT_EQ(url_.Str(), "http://127.0.0.1/fw-2.bin");
  EXPECT_EQ(version_.Str(), "V3.0");
  EXPECT_EQ(message_.Str(), "ok");
  const auto sent = portal_.Requests(PortalPage::Firmware);
  ASSERT_EQ(sent.size(), 1u);
  // The request carries its values as name and value pairs in the path, taken from the version
  // argument and the device record; the query and body stay empty.
  EXPECT_EQ(sent[0].target,
            "/NewZolvi/App/Api/index.php/DeviceManage/PCHeartBracelet/pcVersion/6.5.3/deviceSerial/SN000123/"
            "deviceType/QM801/deviceVersion/V1.02");
  EXPECT_TRUE(sent[0].body.empty());

  // The mark is put back because the first call wrote an address. An empty image list is a success
  // that leaves the address buffer alone.
  url_.Fill();
  ASSERT_TRUE(ctrl_.SoftVersionChecked(info_, "6.5.3", url_.text, version_.text, message_.text, code_));
  EXPECT_TRUE(url_.Untouched());
  EXPECT_FALSE(ctrl_.SoftVersionChecked(info_, "6.5.3", url_.text, version_.text, message_.text, code_));
  EXPECT_EQ(code_, 3001);
  // The refusal before left 3001 here. Without the reset, the check could not show that an error
  // page yields no code.
  code_ = -1;
  EXPECT_FALSE(ctrl_.SoftVersionChecked(info_, "6.5.3", url_.text, version_.text, message_.text, code_));
  EXPECT_EQ(code_, -1);
  const std::string log = LogText();
  EXPECT_NE(log.find(Gbk("CZolviPublicCtrl::SoftVersionChecked数据解析成功")), std::string::npos);
  // The raw answer is logged when it cannot be parsed, which is what makes a wrong page
  // recognisable in the log.
  EXPECT_NE(log.find(Gbk("JsonToSoftVersionResult返回： <html>")), std::string::npos);
  EXPECT_NE(log.find(Gbk("CZolviPublicCtrl::SoftVersionChecked数据解析失败")), std::string::npos);
}

// Texts from the device or the user cannot change the path or the query they go into.
TEST_F(PortalRequests, PathTextsAreEscaped) {
  // Holds the characters that would end or split a path segment. The slash must become %2F, the
  // question mark %3F, the hash %23 and the percent sign %25, while the dots stay as they are.
  std::strcpy(info_.serialNumber, "SN 1/../x?y#z%");
  ASSERT_TRUE(ctrl_.SoftVersionChecked(info_, "6.5.3", url_.text, version_.text, message_.text, code_));
  auto sent = portal_.Requests(PortalPage::Firmware);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].target.find("/deviceSerial/SN%201%2F..%2Fx%3Fy%23z%25/deviceType/QM801/"), std::string::npos)
      << sent[0].target;
  EXPECT_TRUE(sent[0].query.empty());

  // Pasted in unescaped, this sid would end at the ampersand and add a loginType of its own.
  // Escaped, it arrives whole and loginType keeps the client's value 1.
  char sid[] = "abc&loginType=9#";
  UserLoginInfo login;
  // The poll returns false because the fake's default answer reports no login yet; only the
  // request it sent matters here.
  EXPECT_FALSE(ctrl_.GetQRLoginInfo(sid, login, nullptr, code_));
  const auto poll = portal_.Requests(PortalPage::QrPoll);
  ASSERT_EQ(poll.size(), 1u);
  EXPECT_EQ(poll[0].query.at("sid"), "abc&loginType=9#");
  EXPECT_EQ(poll[0].query.at("loginType"), "1");
}

TEST_F(PortalRequests, PageAddressCodes) {
  Json::Value other = Coded("2002");
  // Four outcomes in call order: 0000 and 7777 succeed and deliver the address, 1111 succeeds
  // without delivering it, and 2002 fails but still reports its code.
  portal_.Script(PortalPage::PageAddress,
                 {Plain(Coded("0000")), Plain(Coded("7777")), Plain(Coded("1111")), Plain(other)});
  Guarded<128> url, message;
  const char token[] = "tok/with?odd#chars";
  ASSERT_TRUE(ctrl_.GetDataAndActivityURL(token, 0, 3, url.text, message.text, code_));
  EXPECT_EQ(code_, 0);
  EXPECT_EQ(url.Str(), "http://127.0.0.1/page");
  EXPECT_EQ(message.Str(), Gbk("消息"));
  url.Fill();
  ASSERT_TRUE(ctrl_.GetDataAndActivityURL(token, 7, 1, url.text, message.text, code_));
  EXPECT_EQ(code_, 7777);
  EXPECT_EQ(url.Str(), "http://127.0.0.1/page");
  // Needed before the 1111 call, as the 7777 call has just written the same address that this
  // answer carries.
  url.Fill();
  ASSERT_TRUE(ctrl_.GetDataAndActivityURL(token, 7, 1, url.text, message.text, code_));
  EXPECT_EQ(code_, 1111);
  EXPECT_TRUE(url.Untouched());
  EXPECT_FALSE(ctrl_.GetDataAndActivityURL(token, 7, 1, url.text, message.text, code_));
  EXPECT_EQ(code_, 2002);

  const auto sent = portal_.Requests(PortalPage::PageAddress);
  ASSERT_EQ(sent.size(), 4u);
  // The second argument goes out as Base64 of its decimal text, so 0 becomes MA==, and the third
  // becomes the type. The token's slash, question mark and hash are escaped to stay in one
  // segment.
  EXPECT_EQ(sent[0].target,
            "/NewZolvi/App/Api/index.php/DeviceManage/LoginActive/clientvison/6.5.3/accesstoken/"
            "tok%2Fwith%3Fodd%23chars/useridbase/MA==/type/3");
  EXPECT_EQ(LogText().find("tok"), std::string::npos) << "the access token stays out of the log";
}

TEST_F(PortalRequests, ProvincesAndCitiesWithinTheRecord) {
  Location location;
  Guarded<128> message;
  ASSERT_TRUE(ctrl_.GetProvAndCity(location, message.text, code_));  // the fake's default list
  EXPECT_EQ(code_, 0);
  ASSERT_EQ(location.provinceCount, 1);
  EXPECT_EQ(std::string(location.provinces[0].province), Gbk("广东"));
  ASSERT_EQ(location.provinces[0].cityCount, 2);
  EXPECT_EQ(std::string(location.provinces[0].citys[1]), Gbk("深圳"));

  std::vector<std::pair<std::string, std::vector<std::string>>> many;
  // The record takes 40 provinces with 50 cities each, so 45 by 55 exceeds both limits and the
  // surplus has to be dropped.
  for (int i = 0; i < 45; ++i) {
    std::vector<std::string> cities;
    for (int j = 0; j < 55; ++j) cities.push_back("city" + std::to_string(j));
    // In GBK the first name is 20 letters plus six two-byte characters, 32 bytes in all. A plain
    // cut at 31 bytes would leave 11 bytes of Chinese text and so split a character.
    many.push_back({i == 0 ? std::string(20, 'P') + "省省省省省省" : "p" + std::to_string(i), cities});
  }
  // A province without cities must keep its place in the list with a count of 0, not be skipped.
  many[3].second.clear();
  json_.Script("address", {Plain(PortalPages::ProvinceAnswer(many))});
  auto big = std::make_unique<Location>();
  ASSERT_TRUE(ctrl_.GetProvAndCity(*big, message.text, code_));
  EXPECT_EQ(big->provinceCount, 40);
  EXPECT_EQ(big->provinces[1].cityCount, 50);
  EXPECT_STREQ(big->provinces[1].citys[49], "city49");
  EXPECT_EQ(big->provinces[3].cityCount, 0);
  const std::string first = big->provinces[0].province;
  EXPECT_LE(first.size(), 31u);
  EXPECT_EQ(first.substr(0, 20), std::string(20, 'P'));
  EXPECT_EQ((first.size() - 20) % 2, 0u) << "no half character";

  Json::Value refused = PortalPages::ProvinceAnswer({}, "5001");
  // The refusal supplies a code, while the error page that follows supplies only text for the log.
  json_.Script("address", {Plain(refused), JsonCommands::ErrorPage()});
  EXPECT_FALSE(ctrl_.GetProvAndCity(location, message.text, code_));
  EXPECT_EQ(code_, 5001);
  EXPECT_FALSE(ctrl_.GetProvAndCity(location, message.text, code_));
  EXPECT_NE(LogText().find(Gbk("获取省市返回： <html>")), std::string::npos);
}

TEST_F(PortalRequests, QrLogin) {
  char sid[128] = {};
  ASSERT_TRUE(ctrl_.GetScanLoginQRPicInfo(sid, nullptr, code_));
  EXPECT_EQ(code_, 0);
  EXPECT_STREQ(sid, "sid-0001");
  Json::Value emptySid;
  emptySid["sid"] = "";
  // An empty sid cannot be polled, so the call fails although the answer itself is readable JSON.
  portal_.Script(PortalPage::QrSid, {Plain(emptySid)});
  code_ = -1;
  EXPECT_FALSE(ctrl_.GetScanLoginQRPicInfo(sid, nullptr, code_));
  EXPECT_EQ(code_, -1);

  Json::Value textStatus;
  textStatus["status"] = "2";
  std::string name = plat::Utf8ToGbk("王五");
  // The polls see, in order, the default waiting answer, a status given as text with no token, a
  // full login, and a login whose token text has no separators.
  portal_.Script(PortalPage::QrPoll, {Plain(PortalPages::DefaultAnswer(PortalPage::QrPoll)), Plain(textStatus),
                                      Plain(PortalPages::LoggedInAnswer("tok-qr&4242&王五", "13900000000")),
                                      Plain(PortalPages::LoggedInAnswer("lonely", ""))});
  UserLoginInfo login;
  EXPECT_FALSE(ctrl_.GetQRLoginInfo(sid, login, nullptr, code_));
  EXPECT_FALSE(ctrl_.GetQRLoginInfo(sid, login, nullptr, code_));
  EXPECT_EQ(login.loggedIn, 0);
  EXPECT_EQ(code_, -1);
  ASSERT_TRUE(ctrl_.GetQRLoginInfo(sid, login, nullptr, code_));
  EXPECT_EQ(code_, 0);
  // The token text is split at the ampersands: tok-qr&4242&王五 gives the token, the user number
  // 4242 and the name, which is stored in GBK.
  EXPECT_STREQ(login.accessToken, "tok-qr");
  EXPECT_EQ(std::string(login.userName), name);
  EXPECT_EQ(login.userId, 4242);
  EXPECT_STREQ(login.mobile, "13900000000");
  EXPECT_EQ(login.loggedIn, 1);
  EXPECT_EQ(login.loginDone, 1);
  UserLoginInfo lonely;
  ASSERT_TRUE(ctrl_.GetQRLoginInfo(sid, lonely, nullptr, code_));
  // With no ampersand the whole text serves as both token and user name, and the user number stays
  // 0.
  EXPECT_STREQ(lonely.accessToken, "lonely");
  EXPECT_STREQ(lonely.userName, "lonely");
  EXPECT_EQ(lonely.userId, 0);
  // A confirmation without a token, or whose token text is empty, logs nobody in.
  Json::Value noToken;
  noToken["status"] = 2;
  // The last of these has a user number and a name but nothing before the first ampersand, so the
  // token part alone decides.
  for (const Json::Value& answer : {noToken, PortalPages::LoggedInAnswer("", ""), PortalPages::LoggedInAnswer("&1&x", "")}) {
    portal_.Script(PortalPage::QrPoll, {Plain(answer)});
    UserLoginInfo nobody;
    code_ = -1;
    EXPECT_FALSE(ctrl_.GetQRLoginInfo(sid, nobody, nullptr, code_)) << answer.toStyledString();
    EXPECT_EQ(nobody.loggedIn, 0);
    EXPECT_EQ(code_, -1);
  }
  // The token was part of an answer, so logging a successful poll's raw text would show up here.
  EXPECT_EQ(LogText().find("tok-qr"), std::string::npos);
}

// Portal texts longer than the caller's buffers are cut to them.
TEST_F(PortalRequests, LongPortalTextsStayInTheirBuffers) {
  // Each text is longer than its buffer. The guard bytes behind the buffers reveal a write past
  // the end, which the cut text alone would not.
  Json::Value firmware = PortalPages::DefaultAnswer(PortalPage::Firmware);
  firmware["respMsg"] = std::string(300, 'a');
  firmware["data"][0]["url"] = "http://127.0.0.1/" + std::string(400, 'u');
  firmware["data"][0]["deviceVersion"] = std::string(100, 'v');
  portal_.Script(PortalPage::Firmware, {Plain(firmware)});
  ASSERT_TRUE(ctrl_.SoftVersionChecked(info_, "6.5.3", url_.text, version_.text, message_.text, code_));
  // A 256-byte buffer keeps 255 characters and the terminator: the 17 characters of the host part
  // and then 238 of the 400 letters.
  EXPECT_EQ(url_.Str(), ("http://127.0.0.1/" + std::string(400, 'u')).substr(0, 255));
  EXPECT_EQ(version_.Str(), std::string(63, 'v'));
  EXPECT_EQ(message_.Str(), std::string(63, 'a'));
  EXPECT_TRUE(url_.GuardIntact() && version_.GuardIntact() && message_.GuardIntact());

  Json::Value page = Coded("0000");
  page["url"] = std::string(300, 'p');
  page["respMsg"] = std::string(300, 'r');
  portal_.Script(PortalPage::PageAddress, {Plain(page)});
  Guarded<128> pageUrl, pageMessage;
  ASSERT_TRUE(ctrl_.GetDataAndActivityURL("tok", 0, 3, pageUrl.text, pageMessage.text, code_));
  // The limit follows from the 128-byte buffers: 127 characters plus the terminator.
  EXPECT_EQ(pageUrl.Str(), std::string(127, 'p'));
  EXPECT_EQ(pageMessage.Str(), std::string(127, 'r'));
  EXPECT_TRUE(pageUrl.GuardIntact() && pageMessage.GuardIntact());

  Json::Value sidAnswer;
  sidAnswer["sid"] = std::string(300, 's');
  portal_.Script(PortalPage::QrSid, {Plain(sidAnswer)});
  Guarded<128> sid;
  ASSERT_TRUE(ctrl_.GetScanLoginQRPicInfo(sid.text, nullptr, code_));
  EXPECT_EQ(sid.Str(), std::string(127, 's'));
  EXPECT_TRUE(sid.GuardIntact());

  // Splitting has to come before cutting. Were the whole text cut to 63 characters first, the
  // number and the name behind the 100-letter token would be lost.
  const std::string token = std::string(100, 't') + "&4242&" + std::string(100, 'n');
  portal_.Script(PortalPage::QrPoll, {Plain(PortalPages::LoggedInAnswer(token, std::string(100, '1')))});
  UserLoginInfo login;
  // Starts from a wrong value, so 4242 at the end proves both that the number was parsed and that
  // the long texts did not run into it.
  login.userId = -7;
  ASSERT_TRUE(ctrl_.GetQRLoginInfo(sid.text, login, nullptr, code_));
  EXPECT_EQ(std::string(login.accessToken), std::string(63, 't'));
  EXPECT_EQ(std::string(login.userName), std::string(63, 'n'));
  EXPECT_EQ(std::string(login.mobile), std::string(63, '1'));
  EXPECT_EQ(login.userId, 4242) << "the field after the texts is untouched by them";
}

TEST_F(PortalRequests, NoPortalListening) {
  // The port is read before the service stops and then stored again, so the client still aims at
  // the port where the fake was listening.
  const int port = service_.Port();
  service_.Stop();
  pedometer_test::SetMachineValue(zolvi::kPortalPortValue, nullptr, static_cast<DWORD>(port));
  EXPECT_FALSE(ctrl_.SoftVersionChecked(info_, "6.5.3", url_.text, version_.text, message_.text, code_));
  EXPECT_EQ(code_, -1);
  EXPECT_TRUE(url_.Untouched());
  // Text already in the caller's buffer must survive a request that got no answer.
  char sid[128] = "kept";
  EXPECT_FALSE(ctrl_.GetScanLoginQRPicInfo(sid, nullptr, code_));
  EXPECT_STREQ(sid, "kept");
  EXPECT_NE(LogText().find(Gbk("CZolviPublicCtrl::SoftVersionChecked数据解析失败")), std::string::npos);
}

// Without settings the portal is the default host on port 80.
TEST(PortalSettings, Defaults) {
  // The process id keeps test programs running at the same time from sharing a settings folder.
  const auto home = std::filesystem::temp_directory_path() / ("svc_portal_" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  // The folder was just created under the settings path and nothing was stored in it, so these
  // values come from the defaults.
  EXPECT_EQ(zolvi::PortalHost(), "www.zolvi.com");
  EXPECT_EQ(zolvi::PortalPort(), 80);
  std::filesystem::remove_all(home);
}

}  // namespace
