// The JSON transport: results of a POST, what goes on the wire, answers read whole.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "HttpClient.h"
#include "JsonAnswer.h"
#include "PedometerFixture.h"

namespace {

using pedometer_test::ServiceFixture;

// A socket on 127.0.0.1 that listens (and, when asked, accepts) but never answers.
class SilentListener {
 public:
  // Gives a port for one of two failures: with listen the connection succeeds and then stays
  // silent, without it the connection is refused.
  explicit SilentListener(bool listen) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which lets the system choose a free one; getsockname then tells which it
    // was.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // No accept() is needed: the system completes connections for a listening socket by itself, so
    // the client can send and then waits in vain.
    if (listen) {
      ::listen(fd_, 4);
    } else {
      ::close(fd_);  // nothing listens on the port any more
      fd_ = -1;
    }
  }
  ~SilentListener() {
    // The branch that closes early sets fd_ to -1, so the descriptor isn't closed a second time.
    if (fd_ >= 0) ::close(fd_);
  }
  unsigned short Port() const { return port_; }

 private:
  int fd_ = -1;
  unsigned short port_ = 0;
};

class HttpClientPost : public ServiceFixture {
 protected:
  HttpTarget Target() const {
    return HttpTarget{"127.0.0.1", static_cast<unsigned short>(service_.Port()), zolvi::kUploadFlowsPath};
  }
};

TEST_F(HttpClientPost, SendsTheBodyUnchangedAndReadsAnswersWhole) {
  // Sizes of one byte, just below and at 1024, and several times that, so answers that end on or
  // run over such a boundary are covered. The final 'z' shows that the tail arrived.
  for (std::size_t size : {std::size_t{1}, std::size_t{1023}, std::size_t{1024}, std::size_t{5000}}) {
    fake::JsonAnswer answer;
    answer.body = std::string(size, 'a');
    answer.body.back() = 'z';
    json_.Script("Echo", {answer});
    // Space, &, = and % would be changed by form encoding; despite the form content type they must
    // arrive as they are.
    const std::string body = "commond=Echo&ReqMessageBody={\"k\":\"a b&c=%\"}\n";
    CHttpClient client;
    std::string reply;
    int status = -1;
    unsigned short lastError = 7;
    EXPECT_EQ(client.Post(Target(), body, &status, reply, lastError), CHttpClient::kCompleted);
    EXPECT_EQ(reply, answer.body) << size;
    EXPECT_EQ(status, 200);
    EXPECT_EQ(lastError, 7) << "written only for result 3";
  }
  // Taken from service_ and not json_, because method and headers are checked here.
  const auto requests = service_.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().method, "POST");
  EXPECT_EQ(requests.back().body, "commond=Echo&ReqMessageBody={\"k\":\"a b&c=%\"}\n");
  auto type = requests.back().headers.find("Content-Type");
  ASSERT_NE(type, requests.back().headers.end());
  EXPECT_EQ(type->second, "application/x-www-form-urlencoded;charset=utf-8");
}

TEST_F(HttpClientPost, ServerErrorPageIsReadButRefusedByTheAnswerRule) {
  json_.Script("Echo", {fake::JsonCommands::ErrorPage(500)});
  CHttpClient client;
  std::string reply;
  int status = 0;
  unsigned short lastError = 0;
  // For the transport an error page is a completed exchange: status and text are handed over, and
  // refusing it is left to IsErrorPage.
  EXPECT_EQ(client.Post(Target(), "commond=Echo", &status, reply, lastError), CHttpClient::kCompleted);
  EXPECT_EQ(status, 500);
  EXPECT_NE(reply.find("<html>"), std::string::npos);
  EXPECT_TRUE(zolvi::IsErrorPage(reply, "测试返回： %s"));
  // The log is in the ANSI code page.
  EXPECT_NE(LogText().find(plat::Utf8ToGbk("测试返回： <html><body><h1>500 Server Error")), std::string::npos);
}

TEST_F(HttpClientPost, NonSuccessStatusReadsAsNoAnswer) {
  // The body is a good answer, so 503 alone makes PostJson return the empty string.
  fake::JsonAnswer refused = fake::JsonCommands::Plain(fake::JsonCommands::DefaultAnswer("pcUploadData"));
  refused.status = 503;
  json_.Script("pcUploadData", {refused});
  CHttpClient client;
  EXPECT_EQ(zolvi::PostJson(client, Target(), "commond=pcUploadData&ReqMessageBody={}\n"), "");
}

TEST(HttpClientFailures, RefusedAndSilentHosts) {
  {
    // The port was free a moment ago and is closed again, so connecting fails at once instead of
    // waiting for the time limit.
    SilentListener closed(false);
    CHttpClient client;
    std::string reply;
    unsigned short lastError = 0;
    int status = -1;
    EXPECT_EQ(client.Post({"127.0.0.1", closed.Port(), "/x"}, "b", &status, reply, lastError),
              CHttpClient::kCannotConnect);
    EXPECT_TRUE(reply.empty());
  }
  {
    SilentListener silent(true);
    CHttpClient client;
    client.SetTimeOut(300);
    CHttpClient other;
    // Created after the other client's limit was changed and still at 5000: the limit belongs to
    // one object.
    EXPECT_EQ(other.TimeOut(), 5000);
    std::string reply;
    unsigned short lastError = 0;
    // The status pointer may be null when the caller doesn't need it.
    EXPECT_EQ(client.Post({"127.0.0.1", silent.Port(), "/x"}, "b", nullptr, reply, lastError),
              CHttpClient::kTimeout);
  }
}

TEST(JsonAnswerRule, CutsToTheBracesAndReadsCodes) {
  // Cut at the last closing brace; stopping at the first would lose the end of the nested object.
  EXPECT_EQ(zolvi::CutToBraces("xx{\"a\":{\"b\":1}}yy"), "{\"a\":{\"b\":1}}");
  EXPECT_EQ(zolvi::CutToBraces("no braces"), "no braces");
  Json::Value root;
  ASSERT_TRUE(zolvi::ParseJson("{\"resultCode\":\"0000\"}", root));
  EXPECT_EQ(zolvi::ResultCode(root), 0);
  ASSERT_TRUE(zolvi::ParseJson("{\"resultCode\":6002}", root));
  EXPECT_EQ(zolvi::ResultCode(root), 6002);
  ASSERT_TRUE(zolvi::ParseJson("{\"respMsg\":\"x\"}", root));
  // root still held 6002 from the parse before, so this also shows that parsing replaces the old
  // content.
  EXPECT_EQ(zolvi::ResultCode(root), zolvi::kNoResultCode);
  ASSERT_TRUE(zolvi::ParseJson("{\"resultCode\":\"99999999999\"}", root));
  // The number is too large for an int and is held at the maximum instead of wrapping round.
  EXPECT_EQ(zolvi::ResultCode(root), INT_MAX);
  // Empty and broken-off texts are reported as failures, not as an empty object.
  EXPECT_FALSE(zolvi::ParseJson("", root));
  EXPECT_FALSE(zolvi::ParseJson("{\"a\":", root));
}

}  // namespace
