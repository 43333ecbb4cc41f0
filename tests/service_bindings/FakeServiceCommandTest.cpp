// The fake-service command in its own process: a proxy call and a JSON command reach it,
// and it prints one line per request, with its SOAP operation or JSON command.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "JsonCommands.h"
#include "ServiceFixture.h"
#include "ServiceProxies.h"
#include "tests/support/CommandProcess.h"

namespace {

using FakeServiceCommand = testing_support::ServiceFixture;

// Two services run during this test: the fixture's `service_` and the command, which is a separate
// process. The port written to the machine setting decides which of them the proxy reaches.
TEST_F(FakeServiceCommand, AnswersProxiesAndJsonCommandsAndPrintsEachRequest) {
  // With port 0 the number is not known in advance, so the test has to read it from the banner
  // before it can send anything.
  testing_support::CommandProcess command({FAKE_SERVICE, "--port", "0"});
  ASSERT_TRUE(command.Started());
  const std::string banner = command.ReadLine();
  const std::string prefix = "fake-service: listening on 127.0.0.1:";
  // `rfind(prefix, 0)` can match only at index 0, so this is a starts-with check, and the `atoi`
  // below may then skip exactly `prefix.size()` characters.
  ASSERT_EQ(banner.rfind(prefix, 0), 0u) << banner;
  const int port = std::atoi(banner.c_str() + prefix.size());
  ASSERT_GT(port, 0);
  ASSERT_NE(port, service_.Port());
  // This has to be written before the proxy calls; without it the call would not go to the
  // command's port.
  testing_support::SetMachineDword(svc::kDataServerPortValue, static_cast<DWORD>(port));

  DataServiceHttpBindingProxy proxy;
  _ns2__strTimeSet_USCOREservice request;
  _ns2__strTimeSet_USCOREserviceResponse response;
  std::string text = "in";
  // `in0` points into `text`'s own buffer, so `text` must stay alive and unchanged until the call
  // returns.
  request.in0 = text.data();
  ASSERT_EQ(proxy.strTimeSet_service(&request, &response), SOAP_OK);
  ASSERT_NE(response.out, nullptr);
  // The banner was already consumed, so this line belongs to the proxy call. Output is read
  // strictly in order, and a skipped read would shift every later comparison.
  const std::string line = command.ReadLine();
  EXPECT_EQ(line.rfind("POST ", 0), 0u) << line;
  EXPECT_NE(line.find(" strTimeSet_service"), std::string::npos) << line;
  EXPECT_TRUE(service_.Requests().empty()) << "the call went to the command, not the fixture's service";

  httplib::Client client("127.0.0.1", port);
  auto answer = client.Post(fake::JsonCommands::kUploadFlowsPath, "commond=address&ReqMessageBody={}",
                            "application/x-www-form-urlencoded");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_NE(answer->body.find("resultCode"), std::string::npos) << answer->body;
  // For a JSON command the printed name is the value of the `commond` form field, here `address`,
  // and the whole line must match.
  EXPECT_EQ(command.ReadLine(), std::string("POST ") + fake::JsonCommands::kUploadFlowsPath + " address");

  EXPECT_EQ(command.Stop(), 0);
}

// The command keeps a bounded record and still prints every request, also past the bound.
TEST_F(FakeServiceCommand, PrintsEveryRequestOfALongRun) {
  testing_support::CommandProcess command({FAKE_SERVICE, "--port", "0"});
  ASSERT_TRUE(command.Started());
  const std::string banner = command.ReadLine();
  const int port = std::atoi(banner.c_str() + banner.rfind(':') + 1);
  ASSERT_GT(port, 0);
  httplib::Client client("127.0.0.1", port);
  // Reading one line after each post keeps the loop in step with the command, and the trailing `<<
  // i` names the request whose line was wrong.
  for (int i = 0; i < 300; ++i) {
    // The query makes each request distinct, yet the expected line is the same each time, so the
    // command must print the path without `?n=`.
    const std::string path = "/ZolviDataServer_NEW/PCPedUploadFlowsService?n=" + std::to_string(i);
    ASSERT_TRUE(client.Post(path, "commond=address&ReqMessageBody={}", "application/x-www-form-urlencoded"));
    ASSERT_EQ(command.ReadLine(), std::string("POST ") + fake::JsonCommands::kUploadFlowsPath + " address") << i;
  }
  EXPECT_EQ(command.Stop(), 0);
}

// A bounded record keeps the latest requests and counts them all.
TEST(FakeServiceRecord, KeepsTheLatestRequestsAndCountsThemAll) {
  fake::FakeService service;
  fake::JsonCommands json(service);
  // The service and the JSON handler keep separate records, so each needs its own limit. With
  // limit 3 and bodies n=0 to n=4, both drop 0 and 1 and keep 2, 3 and 4.
  service.SetRecordLimit(3);
  json.SetRecordLimit(3);
  ASSERT_TRUE(service.Start());
  httplib::Client client("127.0.0.1", service.Port());
  for (int i = 0; i < 5; ++i) {
    const std::string body = "commond=address&ReqMessageBody={\"n\":" + std::to_string(i) + "}";
    ASSERT_TRUE(client.Post(fake::JsonCommands::kUploadFlowsPath, body, "application/x-www-form-urlencoded"));
  }
  const auto kept = service.Requests();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_NE(kept.front().body.find("\"n\":2"), std::string::npos) << kept.front().body;
  EXPECT_NE(kept.back().body.find("\"n\":4"), std::string::npos) << kept.back().body;
  EXPECT_EQ(service.RequestCount(), 5u);
  std::uint64_t next = 0;
  // Positions count every request received, dropped ones included. Five came in, so starting at 4
  // yields just the last, and `next` becomes 5, the position to ask from next time.
  const auto latest = service.RequestsSince(4, &next);
  ASSERT_EQ(latest.size(), 1u);
  EXPECT_EQ(next, 5u);
  EXPECT_EQ(service.RequestsSince(0).size(), 3u) << "the dropped ones are gone";
  EXPECT_TRUE(service.RequestsSince(5).empty());
  const auto commands = json.Requests();
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands.back().json["n"].asInt(), 4);
  service.ClearRequests();
  // Clearing resets the total as well as the kept entries, so positions start again from zero.
  EXPECT_EQ(service.RequestCount(), 0u);
  service.Stop();
}

TEST_F(FakeServiceCommand, RefusesUnknownArguments) {
  testing_support::CommandProcess command({FAKE_SERVICE, "--bogus"});
  ASSERT_TRUE(command.Started());
  // The command has to exit by itself with code 2, which is why this waits for it and does not
  // stop it.
  EXPECT_EQ(command.Wait(), 2);
}

}  // namespace
