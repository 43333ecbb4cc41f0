// Scripted failures of the service: every one ends the call with a non-zero result
// and no crash; the answers that carry a response element are read as the service defines them.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "ServiceFixture.h"
#include "ServiceProxies.h"
#include "platform/net/TransferAbort.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

namespace {

using testing_support::ServiceFixture;

struct Outcome {
  int result = -1;
  bool outNull = true;
  std::string out;
  std::string faultString;
};

// One call of a text operation on a fresh proxy, as the service client makes it.
template <class Proxy, class Request, class Response>
Outcome Call(int (Proxy::*operation)(Request*, Response*), const char* text = "in") {
  Proxy proxy;
  Request request;
  Response response;
  std::string in = text;
  request.in0 = in.data();
  Outcome o;
  o.result = (proxy.*operation)(&request, &response);
  if (o.result == SOAP_OK && response.out) {
    o.outNull = false;
    o.out = response.out;
  }
  if (o.result == SOAP_FAULT && proxy.soap_fault_string()) o.faultString = proxy.soap_fault_string();
  return o;
}

// The data proxy (internet-API transport) and the weight proxy (the engine's own).
Outcome CallData() { return Call(&DataServiceHttpBindingProxy::strTimeSet_service); }
Outcome CallWeight() { return Call(&WeightDataServiceHttpBindingProxy::WeightBind_service); }

fake::Answer Scripted(fake::AnswerKind kind) {
  fake::Answer answer;
  answer.kind = kind;
  return answer;
}

struct Route {
  const char* name;
  const char* operation;
  Outcome (*call)();
};
const Route kRoutes[] = {
    {"data", "strTimeSet_service", &CallData},
    {"weight", "WeightBind_service", &CallWeight},
};

class ProxyFailures : public ServiceFixture {
 protected:
  void TearDown() override {
    plat::SetTimeScale(1.0);
    ServiceFixture::TearDown();
  }
};

TEST_F(ProxyFailures, AnswersWithAResponseElement) {
  struct Case {
    fake::AnswerKind kind;
    bool outNull;
    const char* out;
  } cases[] = {
      {fake::AnswerKind::NilOut, true, nullptr},
      {fake::AnswerKind::MissingOut, true, nullptr},
      {fake::AnswerKind::EmptyOut, false, ""},
      {fake::AnswerKind::Chunked, false, "in"},
  };
  for (const Route& route : kRoutes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(route.name) + " answer " + std::to_string(static_cast<int>(c.kind)));
      service_.Script(route.operation, {Scripted(c.kind)});
      Outcome o = route.call();
      ASSERT_EQ(o.result, SOAP_OK);
      EXPECT_EQ(o.outNull, c.outNull);
      if (c.out) {
        EXPECT_EQ(o.out, c.out);
      }
    }
  }
}

TEST_F(ProxyFailures, FailingAnswersGiveTheirCodes) {
  struct Case {
    fake::AnswerKind kind;
    int result;  // 0: any non-zero code
  } cases[] = {
      {fake::AnswerKind::Fault, SOAP_FAULT},
      // Neither the response nor a fault in the body: the engine reports the HTTP
      // status of the answer.
      {fake::AnswerKind::WrongElement, 200},
      {fake::AnswerKind::WrongNamespace, 200},
      {fake::AnswerKind::Html500, 0},
      {fake::AnswerKind::Drop, 0},
  };
  for (const Route& route : kRoutes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(route.name) + " answer " + std::to_string(static_cast<int>(c.kind)));
      fake::Answer answer = Scripted(c.kind);
      answer.text = "服务器忙";
      service_.Script(route.operation, {answer});
      Outcome o = route.call();
      EXPECT_NE(o.result, SOAP_OK);
      if (c.result != 0) {
        EXPECT_EQ(o.result, c.result);
      }
      EXPECT_TRUE(o.outNull);
    }
  }
}

TEST_F(ProxyFailures, ResponseHeaders) {
  struct Case {
    const char* header;
    int result;
  } cases[] = {
      {"<trace xmlns=\"urn:other\"><id>7</id></trace>", SOAP_OK},
      {"<trace xmlns=\"urn:other\" soapenv:mustUnderstand=\"1\"><id>7</id></trace>", SOAP_MUSTUNDERSTAND},
  };
  for (const Route& route : kRoutes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(route.name) + " " + c.header);
      fake::Answer answer;
      answer.headerXml = c.header;
      service_.Script(route.operation, {answer});
      Outcome o = route.call();
      EXPECT_EQ(o.result, c.result);
      if (c.result == SOAP_OK) {
        EXPECT_EQ(o.out, "in");
      }
    }
  }
}

TEST_F(ProxyFailures, FaultStringReachesTheCaller) {
  for (const Route& route : kRoutes) {
    SCOPED_TRACE(route.name);
    fake::Answer answer = Scripted(fake::AnswerKind::Fault);
    answer.text = "设备未注册 (device not registered)";
    service_.Script(route.operation, {answer});
    Outcome o = route.call();
    EXPECT_EQ(o.result, SOAP_FAULT);
    EXPECT_EQ(o.faultString, plat::Utf8ToGbk(answer.text));
  }
}

// A stalled server ends the call within the proxy's time-out: 30 program seconds,
// 1.5 s on this clock, well short of the fake service's stall.
TEST_F(ProxyFailures, StalledServerEndsWithinTheTimeout) {
  service_.SetStallTime(std::chrono::seconds(60));
  plat::SetTimeScale(0.05);
  for (const Route& route : kRoutes) {
    SCOPED_TRACE(route.name);
    service_.Script(route.operation, {Scripted(fake::AnswerKind::Stall)});
    auto start = std::chrono::steady_clock::now();
    Outcome o = route.call();
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_NE(o.result, SOAP_OK);
    EXPECT_GE(elapsed, std::chrono::milliseconds(1000));  // it did wait for the time-out
    EXPECT_LT(elapsed, std::chrono::seconds(30));
  }
}

// A call under way on a worker ends when its owner raises the worker's flag, on both
// transports, while the service stalls; the next call of the thread, with the flag down
// again, goes through. The clock stands still until the stalled call has ended, so the
// proxy's own time-out cannot have ended it.
TEST_F(ProxyFailures, ARaisedFlagEndsTheCallUnderWay) {
  service_.SetStallTime(std::chrono::seconds(300));
  for (const Route& route : kRoutes) {
    SCOPED_TRACE(route.name);
    service_.Script(route.operation, {Scripted(fake::AnswerKind::Stall), fake::Answer{}});
    service_.ClearRequests();
    std::optional<plat::ClockHold> hold(std::in_place);
    plat::net::AbortFlag flag;
    std::promise<Outcome> first;
    std::promise<void> again;
    auto stalled = first.get_future();
    auto next = std::async(std::launch::async, [&] {
      plat::net::AbortScope scope(flag);
      first.set_value(route.call());
      again.get_future().wait();
      return route.call();
    });
    const bool arrived = service_.WaitForRequests(1, std::chrono::seconds(60));
    flag.Raise();
    const bool ended = stalled.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    hold.reset();
    if (ended) flag.Clear();
    again.set_value();
    ASSERT_TRUE(arrived);
    ASSERT_TRUE(ended);
    EXPECT_NE(stalled.get().result, SOAP_OK);
    ASSERT_EQ(next.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const Outcome o = next.get();
    EXPECT_EQ(o.result, SOAP_OK);
    EXPECT_EQ(o.out, "in");
  }
}

TEST_F(ProxyFailures, NoServiceListening) {
  int port = service_.Port();
  service_.Stop();
  testing_support::SetMachineDword(svc::kDataServerPortValue, static_cast<DWORD>(port));
  for (const Route& route : kRoutes) {
    SCOPED_TRACE(route.name);
    EXPECT_NE(route.call().result, SOAP_OK);
  }
}

}  // namespace
