// The internet-API transport under the four proxies: registered once, with its traffic
// log only when the log's folder exists, and never a message's contents in that log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ServiceFixture.h"
#include "ServiceProxies.h"
#include "platform/win/Clock.h"
#include "transport/WinInetTransport.h"

namespace {

using testing_support::ServiceFixture;

class Transport : public ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    driveRoot_ = home_ / "drives";
    ::setenv("TRELM_DRIVE_ROOT", driveRoot_.c_str(), 1);
    logFile_ = driveRoot_ / "c" / "Temp" / "wininet.log";
  }
  void TearDown() override {
    ::unsetenv("TRELM_DRIVE_ROOT");
    ServiceFixture::TearDown();
  }

  // One data-service call carrying `text`; its result.
  int CallData(const std::string& text, std::string* out = nullptr) {
    DataServiceHttpBindingProxy proxy;
    _ns2__strLogCommit_USCOREservice request;
    _ns2__strLogCommit_USCOREserviceResponse response;
    std::string in = text;
    request.in0 = in.data();
    int result = proxy.strLogCommit_service(&request, &response);
    if (out && result == SOAP_OK && response.out) *out = response.out;
    return result;
  }

  std::string LogText() {
    std::ifstream in(logFile_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path driveRoot_;
  std::filesystem::path logFile_;
};

TEST_F(Transport, FourProxiesUseItAndTheWeightProxyDoesNot) {
  DataServiceHttpBindingProxy data;
  PublicDataServiceHttpBindingProxy pub;
  BloodDataServiceHttpBindingProxy blood;
  GlucoseDataServiceHttpBindingProxy glucose;
  WeightDataServiceHttpBindingProxy weight;
  for (soap* s : std::initializer_list<soap*>{&data, &pub, &blood, &glucose}) {
    EXPECT_NE(soap_lookup_plugin(s, WININET_PLUGIN_ID), nullptr);
    EXPECT_EQ(wininet_setflags(s, INTERNET_FLAG_KEEP_CONNECTION), 0);
  }
  EXPECT_EQ(soap_lookup_plugin(&weight, WININET_PLUGIN_ID), nullptr);
  EXPECT_EQ(wininet_setflags(&weight, 0), -1);
}

TEST_F(Transport, NoLogWithoutItsFolder) {
  std::string out;
  ASSERT_EQ(CallData("plain", &out), SOAP_OK);
  EXPECT_EQ(out, "plain");
  EXPECT_FALSE(std::filesystem::exists(logFile_));
  auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  auto agent = requests[0].headers.find("User-Agent");
  ASSERT_NE(agent, requests[0].headers.end());
  EXPECT_EQ(agent->second.find('['), std::string::npos) << agent->second;
}

// The folder is looked for once a second, not on every call: one made while the client
// runs starts the log within a second, and one removed stops it.
TEST_F(Transport, LogFollowsItsFolderWithinASecond) {
  plat::ClockHold hold;
  ASSERT_EQ(CallData("before"), SOAP_OK);
  std::filesystem::create_directories(logFile_.parent_path());
  plat::StepClock(1000);
  ASSERT_EQ(CallData("with"), SOAP_OK);
  EXPECT_NE(LogText().find("fsend: complete"), std::string::npos);

  std::filesystem::remove_all(logFile_.parent_path());
  plat::StepClock(1000);
  ASSERT_EQ(CallData("after"), SOAP_OK);
  EXPECT_FALSE(std::filesystem::exists(logFile_));
}

TEST_F(Transport, LogTracesStepsButNoContents) {
  std::filesystem::create_directories(logFile_.parent_path());
  const std::string secret = "<password>s3cret-1234</password>";
  std::string out;
  ASSERT_EQ(CallData(secret, &out), SOAP_OK);
  EXPECT_EQ(out, secret);
  std::string log = LogText();
  EXPECT_NE(log.find(std::string(70, '-')), std::string::npos);
  EXPECT_NE(log.find("fopen: endpoint = 'http://127.0.0.1:"), std::string::npos) << log;
  EXPECT_NE(log.find("wininet_setflags: new flags = 4194304"), std::string::npos) << log;
  EXPECT_NE(log.find("fsend: complete"), std::string::npos) << log;
  EXPECT_NE(log.find("frecv: received"), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
  EXPECT_EQ(log.find("password"), std::string::npos) << log;

  // With the log open, each request is marked in its agent text.
  auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  auto agent = requests[0].headers.find("User-Agent");
  ASSERT_NE(agent, requests[0].headers.end());
  EXPECT_EQ(agent->second.back(), ']') << agent->second;
}

// Credentials and cookies go out in their headers; the log shows the header names only.
TEST_F(Transport, LogKeepsHeaderSecretsOut) {
  std::filesystem::create_directories(logFile_.parent_path());
  DataServiceHttpBindingProxy proxy;
  proxy.userid = "walker";
  proxy.passwd = "pa55-word";
  _ns2__strLogCommit_USCOREservice request;
  _ns2__strLogCommit_USCOREserviceResponse response;
  std::string in = "x";
  request.in0 = in.data();
  ASSERT_EQ(proxy.strLogCommit_service(&request, &response), SOAP_OK);

  auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  auto authorization = requests[0].headers.find("Authorization");
  ASSERT_NE(authorization, requests[0].headers.end()) << "the credentials were sent";
  const std::string credentials = authorization->second.substr(authorization->second.find(' ') + 1);
  ASSERT_FALSE(credentials.empty());

  const std::string log = LogText();
  EXPECT_NE(log.find("Authorization: ..."), std::string::npos) << log;
  EXPECT_EQ(log.find(credentials), std::string::npos) << log;
  EXPECT_EQ(log.find("pa55-word"), std::string::npos) << log;
}

TEST_F(Transport, TimeoutsReachTheInternetApi) {
  std::filesystem::create_directories(logFile_.parent_path());
  DataServiceHttpBindingProxy proxy;
  proxy.connect_timeout = 0;  // none: an hour
  _ns2__RecipeSync request;
  _ns2__RecipeSyncResponse response;
  char text[] = "x";
  request.in0 = text;
  ASSERT_EQ(proxy.RecipeSync(&request, &response), SOAP_OK);
  std::string log = LogText();
  EXPECT_NE(log.find("set_timeout: connect = 0 seconds (3600000 ms)"), std::string::npos) << log;
  EXPECT_NE(log.find("set_timeout: recv = 30 seconds (30000 ms)"), std::string::npos) << log;
}

// Larger than the engine's buffer: the engine hands the message over in pieces, which
// go out as one request, and the answer comes back over several reads.
TEST_F(Transport, LargeMessageInPieces) {
  std::filesystem::create_directories(logFile_.parent_path());
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) text += "<record n=\"" + std::to_string(i) + "\"/>";
  std::string out;
  ASSERT_EQ(CallData(text, &out), SOAP_OK);
  EXPECT_EQ(out, text);
  auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const fake::SoapChild* in0 = requests[0].Child("in0");
  ASSERT_NE(in0, nullptr);
  EXPECT_EQ(in0->text, text);
  std::string log = LogText();
  EXPECT_NE(log.find("byte internal buffer"), std::string::npos) << log;
  EXPECT_EQ(log.find("record n="), std::string::npos);
}

TEST_F(Transport, UnopenableLogFallsBackToNoLog) {
  // The folder exists but the log's name is taken by a folder.
  std::filesystem::create_directories(logFile_);
  std::string out;
  ASSERT_EQ(CallData("x", &out), SOAP_OK);
  EXPECT_EQ(out, "x");
}

TEST_F(Transport, ContextWithTheTransportCannotBeCopied) {
  DataServiceHttpBindingProxy proxy;
  soap* copy = soap_copy(&proxy);
  EXPECT_EQ(copy, nullptr);
  if (copy) soap_free(copy);
}

}  // namespace
