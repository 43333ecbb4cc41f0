// An answer whose head claims a length no service answer has (negative, or beyond any
// size the client takes) is refused before anything is allocated for it, whatever its
// status and whichever transport reads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ServiceFixture.h"
#include "ServiceProxies.h"
#include "testkit/http/HttpTestServer.h"
#include "transport/AnswerLength.h"

namespace answer_length {
namespace {

using testing_support::ServiceFixture;

// The service's answer: the status line and the length its head claims, a short body.
std::string Reply(const std::string& status, const std::string& length) {
  const std::string body = "<html>moved</html>";
  return "HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\nLocation: http://127.0.0.1:1/elsewhere\r\n" +
         "Content-Length: " + length + "\r\nConnection: close\r\n\r\n" + body;
}

// Reads one request whole (its head and the body its length names), then answers.
testkit::RawTcpServer::Script Answering(const std::string& reply) {
  return [reply](int fd, testkit::RawTcpServer& self) {
    const std::string head = testkit::RawTcpServer::ReadHead(fd);
    self.RecordRequest(head);
    std::size_t length = 0;
    const std::size_t at = head.find("Content-Length: ");
    if (at != std::string::npos) length = std::strtoul(head.c_str() + at + 16, nullptr, 10);
    testkit::RawTcpServer::ReadExactly(fd, length);
    testkit::RawTcpServer::SendAll(fd, reply);
  };
}

// How a call ended, and what the proxy's header parse made of the claimed length: -1
// when no Content-Length line reached the engine (the internet API refused the answer).
struct Outcome {
  int result = SOAP_OK;
  int lengthVerdict = -1;
};

using ParseHeader = int (*)(struct soap*, const char*, const char*);
thread_local ParseHeader t_proxyParse = nullptr;
thread_local int t_lengthVerdict = -1;

int RecordingParse(struct soap* s, const char* key, const char* value) {
  const int verdict = t_proxyParse(s, key, value);
  if (key && std::string(key) == "Content-Length") t_lengthVerdict = verdict;
  return verdict;
}

template <class Proxy, class Request, class Response>
Outcome Call(int (Proxy::*operation)(Request*, Response*)) {
  Proxy proxy;
  t_proxyParse = proxy.fparsehdr;
  t_lengthVerdict = -1;
  proxy.fparsehdr = &RecordingParse;
  Request request;
  Response response;
  std::string in = "in";
  request.in0 = in.data();
  Outcome o;
  o.result = (proxy.*operation)(&request, &response);
  o.lengthVerdict = t_lengthVerdict;
  return o;
}

struct Route {
  const char* name;
  // Every head reaches the engine; else the internet API reads it first, follows or
  // refuses it itself, and hands the engine only what it took.
  bool engineReadsEveryHead;
  Outcome (*call)();
};
const Route kRoutes[] = {
    {"data", false, [] { return Call(&DataServiceHttpBindingProxy::strTimeSet_service); }},
    {"weight", true, [] { return Call(&WeightDataServiceHttpBindingProxy::WeightBind_service); }},
};

class AnswerLength : public ServiceFixture {};

// The claims that make the engine ask for about 2^63 or 2^64 bytes end a sanitized run
// here unless they are refused first.
TEST_F(AnswerLength, OutOfBoundsIsRefusedBeforeTheBodyWhateverTheStatus) {
  const char* statuses[] = {"302 Found", "301 Moved Permanently", "307 Temporary Redirect", "200 OK",
                            "500 Internal Server Error"};
  const struct {
    const char* length;
    bool outOfBounds;
  } lengths[] = {
      {"-1", true},
      {"-2", true},
      {"18446744073709551615", true},
      {"18446744073709551614", true},
      {"9223372036854775807", true},
      {"4294967296", true},
      {"67108865", true},  // one past the limit
      {"0", false},
      {"67108864", false},  // the limit itself
  };
  for (const Route& route : kRoutes) {
    for (const char* status : statuses) {
      for (const auto& l : lengths) {
        SCOPED_TRACE(std::string(route.name) + ": " + status + ", Content-Length: " + l.length);
        testkit::RawTcpServer server(Answering(Reply(status, l.length)));
        testing_support::SetMachineDword(svc::kDataServerPortValue, static_cast<DWORD>(server.port()));
        const Outcome o = route.call();
        EXPECT_NE(o.result, SOAP_OK);
        if (route.engineReadsEveryHead) {
          EXPECT_EQ(o.lengthVerdict, l.outOfBounds ? SOAP_LENGTH : SOAP_OK);
        } else if (l.outOfBounds) {
          EXPECT_NE(o.lengthVerdict, SOAP_OK);
        } else {
          EXPECT_NE(o.lengthVerdict, SOAP_LENGTH);
        }
      }
    }
  }
}

TEST(AnswerLengthValue, IsADecimalCountUpToTheLimit) {
  const struct {
    const char* value;
    bool within;
  } cases[] = {
      {"0", true},          {"1234", true},      {" 1234 ", true},        {"\t77", true},
      {"67108864", true},   {"067108864", true}, {"67108865", false},     {"", false},
      {" ", false},         {"-0", false},       {"+12", false},          {"12abc", false},
      {"1 2", false},       {"0x10", false},     {"1e3", false},          {"99999999999999999999999", false},
  };
  for (const auto& c : cases) EXPECT_EQ(svc::AnswerLengthWithinBounds(c.value), c.within) << "'" << c.value << "'";
  EXPECT_FALSE(svc::AnswerLengthWithinBounds(nullptr));
}

// The engine takes its body length from any key it matches as Content-Length ('-' matching
// any character, in any case); each of them is held to the bound.
TEST(AnswerLengthKey, EveryKeyTheEngineTakesForTheLengthIsBounded) {
  struct soap* s = soap_new();
  svc::LimitAnswerLength(s);
  const char* keys[] = {"Content-Length", "content-length", "CONTENT_LENGTH", "Content/Length", "Content Length"};
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    EXPECT_EQ(s->fparsehdr(s, key, "9223372036854775807"), SOAP_LENGTH);
    s->error = SOAP_OK;
    EXPECT_EQ(s->fparsehdr(s, key, "120"), SOAP_OK);
    EXPECT_EQ(s->length, 120u);
  }
  // Other keys reach the engine whatever their value.
  EXPECT_EQ(s->fparsehdr(s, "Content-Lengths", "9223372036854775807"), SOAP_OK);
  EXPECT_EQ(s->fparsehdr(s, "X-Length", "9223372036854775807"), SOAP_OK);
  soap_free(s);
}

}  // namespace
}  // namespace answer_length
