// The fake-service command in its own process: a proxy call and a JSON command reach it,
// and it prints one line per request.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <string>

#include "JsonCommands.h"
#include "ServiceFixture.h"
#include "ServiceProxies.h"
#include "tests/support/CommandProcess.h"

namespace {

using FakeServiceCommand = testing_support::ServiceFixture;

TEST_F(FakeServiceCommand, AnswersProxiesAndJsonCommandsAndPrintsEachRequest) {
  testing_support::CommandProcess command({FAKE_SERVICE, "--port", "0"});
  ASSERT_TRUE(command.Started());
  const std::string banner = command.ReadLine();
  const std::string prefix = "fake-service: listening on 127.0.0.1:";
  ASSERT_EQ(banner.rfind(prefix, 0), 0u) << banner;
  const int port = std::atoi(banner.c_str() + prefix.size());
  ASSERT_GT(port, 0);
  ASSERT_NE(port, service_.Port());
  testing_support::SetMachineDword(svc::kDataServerPortValue, static_cast<DWORD>(port));

  DataServiceHttpBindingProxy proxy;
  _ns2__strTimeSet_USCOREservice request;
  _ns2__strTimeSet_USCOREserviceResponse response;
  std::string text = "in";
  request.in0 = text.data();
  ASSERT_EQ(proxy.strTimeSet_service(&request, &response), SOAP_OK);
  ASSERT_NE(response.out, nullptr);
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
  EXPECT_EQ(command.ReadLine(), std::string("POST ") + fake::JsonCommands::kUploadFlowsPath + " ");

  EXPECT_EQ(command.Stop(), 0);
}

TEST_F(FakeServiceCommand, RefusesUnknownArguments) {
  testing_support::CommandProcess command({FAKE_SERVICE, "--bogus"});
  ASSERT_TRUE(command.Started());
  EXPECT_EQ(command.Wait(), 2);
}

}  // namespace
