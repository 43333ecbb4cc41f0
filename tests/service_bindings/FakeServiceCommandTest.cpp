// The fake-service command in its own process: a proxy call and a JSON command reach it,
// and it prints one line per request.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "JsonCommands.h"
#include "ServiceFixture.h"
#include "ServiceProxies.h"

extern char** environ;

namespace {

class FakeServiceCommand : public testing_support::ServiceFixture {
 protected:
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    ServiceFixture::TearDown();
  }

  void Spawn(std::initializer_list<const char*> args) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<const char*> argv{FAKE_SERVICE};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(nullptr);
    ASSERT_EQ(::posix_spawn(&pid_, FAKE_SERVICE, &actions, nullptr, const_cast<char**>(argv.data()), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    out_ = pipeFds[0];
  }

  // One line of the command's output; empty when it ends or stays silent.
  std::string Line() {
    std::string line;
    char c;
    pollfd p{out_, POLLIN, 0};
    while (::poll(&p, 1, 20000) > 0 && ::read(out_, &c, 1) == 1) {
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }

  pid_t pid_ = -1;
  int out_ = -1;
};

TEST_F(FakeServiceCommand, AnswersProxiesAndJsonCommandsAndPrintsEachRequest) {
  Spawn({"--port", "0"});
  const std::string banner = Line();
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
  const std::string line = Line();
  EXPECT_EQ(line.rfind("POST ", 0), 0u) << line;
  EXPECT_NE(line.find(" strTimeSet_service"), std::string::npos) << line;
  EXPECT_TRUE(service_.Requests().empty()) << "the call went to the command, not the fixture's service";

  httplib::Client client("127.0.0.1", port);
  auto answer = client.Post(fake::JsonCommands::kUploadFlowsPath, "commond=address&ReqMessageBody={}",
                            "application/x-www-form-urlencoded");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_NE(answer->body.find("resultCode"), std::string::npos) << answer->body;
  EXPECT_EQ(Line(), std::string("POST ") + fake::JsonCommands::kUploadFlowsPath + " ");

  ::kill(pid_, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid_, &status, 0), pid_);
  pid_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(FakeServiceCommand, RefusesUnknownArguments) {
  Spawn({"--bogus"});
  int status = 0;
  ASSERT_EQ(::waitpid(pid_, &status, 0), pid_);
  pid_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

}  // namespace
