// The test kit's seams the variation run stands on: a service call that fails as the plan
// says and the ones after it that succeed, the signal strength a scan reports, the record
// of a prescription written whole or cut, a HID device's node.
#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <json/json.h>

#include "AdapterOrders.h"
#include "Base64.h"
#include "ServiceWorld.h"
#include "testkit/fake_service/SoapCatalog.h"
#include "testkit/sim/rx442_hid/Rx442Device.h"
#include "testkit/sim/rx442_hid/Rx442HidDouble.h"

namespace variation {
namespace {

// The bind query of device 3, as a client posts it.
httplib::Result PostBindQuery(httplib::Client& client) {
  const std::string serial = fake::JsonCommands::Base64("001002003003003003003003");
  return client.Post(fake::JsonCommands::kUploadFlowsPath,
                     "commond=BindQuery&ReqMessageBody={\"deviceserial\":\"" + serial + "\"}",
                     "application/x-www-form-urlencoded");
}

TEST(World, TheNamedCallFailsAsThePlanSaysAndTheLaterOnesSucceed) {
  struct Case {
    Failure failure;
    int status;  // of the failed call; 0: no answer
    const char* body;
  } const cases[] = {
      {Failure::Html500, 500, nullptr},
      {Failure::SoapFault, 200, "9999"},
      {Failure::Dropped, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FailureName(c.failure));
    shelltest::Environment env;
    Timeline timeline;
    ServiceWorld world(env, timeline, {{1, c.failure}});
    world.AddDevice(3, roadtest::BindAnswer(5, 50, true), false);
    httplib::Client client("127.0.0.1", env.Service().Port());
    for (int call = 0; call < 3; ++call) {
      const httplib::Result answer = PostBindQuery(client);
      if (call == 1 && c.status == 0) {
        EXPECT_TRUE(!answer || answer->body.size() < 8) << "a whole answer to the dropped call";
        continue;
      }
      ASSERT_TRUE(answer) << "call " << call;
      const bool fails = call == 1;
      EXPECT_EQ(answer->status, fails ? c.status : 200) << "call " << call;
      const std::string text = Base64Decode(answer->body);
      if (fails && c.body) {
        EXPECT_NE(text.find(c.body), std::string::npos) << text;
      }
      if (!fails) {
        EXPECT_NE(text.find("\"userid\":4242"), std::string::npos) << "call " << call << ": " << text;
      }
    }
    EXPECT_EQ(world.Calls(), 3);
    int failed = 0;
    for (const Event& e : timeline.All()) failed += e.kind == Event::CallFailed;
    EXPECT_EQ(failed, 1);
  }
}

// The prescriptions the service lists for device 3: (number, state) of each.
std::vector<std::pair<std::string, std::string>> ListedRecipes(httplib::Client& client) {
  const std::string serial = fake::JsonCommands::Base64("001002003003003003003003");
  const httplib::Result answer = client.Post(fake::JsonCommands::kUploadFlowsPath,
                                             "commond=recipeDownLoad&ReqMessageBody={\"deviceserial\":\"" + serial + "\"}",
                                             "application/x-www-form-urlencoded");
  std::vector<std::pair<std::string, std::string>> listed;
  if (!answer) return listed;
  Json::Value json;
  if (!Json::Reader().parse(answer->body, json)) return listed;
  for (const Json::Value& recipe : json["data"][0]["listrecipe"])
    listed.emplace_back(recipe["recipenumber"].asString(), recipe["state"].asString());
  return listed;
}

// Once told the device runs its next prescription, the service lists that one as the
// current: a road after the report must not find the old one and put it back.
TEST(World, AReportedNextPrescriptionIsTheCurrentOneFromThen) {
  shelltest::Environment env;
  Timeline timeline;
  ServiceWorld world(env, timeline, {});
  world.AddDevice(3, roadtest::BindAnswer(5, 50, true), true);
  httplib::Client client("127.0.0.1", env.Service().Port());
  using Listed = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(ListedRecipes(client), (Listed{{"23", "1"}, {"43", "2"}}));

  const std::string serial = fake::JsonCommands::Base64("001002003003003003003003");
  const std::string payload = "<r><deviceserial>" + serial + "</deviceserial><recipenumber>43</recipenumber></r>";
  std::string escaped;
  for (char c : payload) escaped += c == '<' ? std::string("&lt;") : c == '>' ? std::string("&gt;") : std::string(1, c);
  const std::string path = "/ZolviDataServer_NEW/services/DataService";
  const std::string envelope = std::string("<soapenv:Envelope xmlns:soapenv=\"") + fake::kSoapEnvelopeUri +
                               "\"><soapenv:Body><ns:RecipeSync xmlns:ns=\"" +
                               fake::FindServiceByPath(path)->Uri("zolvi.com") + "\"><ns:in0>" + escaped +
                               "</ns:in0></ns:RecipeSync></soapenv:Body></soapenv:Envelope>";
  const httplib::Result told = client.Post(path, envelope, "text/xml; charset=utf-8");
  ASSERT_TRUE(told);
  ASSERT_EQ(told->status, 200) << told->body;
  EXPECT_EQ(world.PrescriptionsTold(), (std::vector<std::pair<int, int>>{{3, 43}}));
  EXPECT_EQ(ListedRecipes(client), (Listed{{"43", "1"}}));
}

// Each device in reach reports its own strength on each scan, its list over and over;
// one without a list always the same.
TEST(World, EachScanReportsEachDevicesStrength) {
  sim::AdapterOrders orders;
  orders.SetInReach({{"RX868", 30, {29, 31, 7}}, {"RX862", 12}});
  const sim::Bytes scan{0x10, 0x80, 0x00, 0x00};
  std::vector<std::pair<int, int>> seen;
  for (int i = 0; i < 5; ++i) {
    sim::Bytes answer;
    sim::AdapterOrders::Event event;
    ASSERT_EQ(orders.Take(scan, 1, answer, event), 4);
    // 10 80 n: the first device's strength and name, then the second's.
    ASSERT_GT(answer.size(), 4u + 6u + 1u);
    seen.emplace_back(answer[4], answer[4 + 6 + 1]);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{29, 12}, {31, 12}, {7, 12}, {29, 12}, {31, 12}}));
}

// A prescription's write is whole once its four parts came in order; a write left after
// any but the last part, or parts out of order, leave it cut until a whole write.
TEST(World, APrescriptionWrittenInPartsIsWholeOnlyWhenEveryPartCameInOrder) {
  struct Case {
    sim::Rx442Protocol protocol;
    std::vector<int> parts;  // 0 first
    bool whole;
  } const cases[] = {
      {sim::Rx442Protocol::Old, {}, true},
      {sim::Rx442Protocol::Old, {0, 1, 2, 3}, true},
      {sim::Rx442Protocol::Old, {0}, false},
      {sim::Rx442Protocol::Old, {0, 1, 2}, false},
      {sim::Rx442Protocol::Old, {0, 2, 3}, false},
      {sim::Rx442Protocol::Old, {0, 1, 0, 1, 2, 3}, true},
      {sim::Rx442Protocol::Old, {1, 2, 3}, false},
      {sim::Rx442Protocol::New, {0, 1, 2, 3}, true},
      {sim::Rx442Protocol::New, {0, 1}, false},
      {sim::Rx442Protocol::New, {0, 1, 2, 3, 0}, false},
  };
  // Where each part lands, as the device takes it.
  constexpr int kOldLengths[] = {12, 12, 12, 10}, kNewLengths[] = {12, 13, 13, 8};
  for (const Case& c : cases) {
    sim::Rx442Device device(c.protocol);
    std::string trace;
    for (int part : c.parts) {
      trace += std::to_string(part) + " ";
      sim::Rx442Device::Bytes payload;
      int command = 0;
      if (c.protocol == sim::Rx442Protocol::Old) {
        command = 0x5A + part;
        payload.assign(1 + kOldLengths[part], 0x11);
        payload[0] = static_cast<std::uint8_t>(3 - part);
      } else {
        command = 0x16;
        payload = {0x01, 0x02, static_cast<std::uint8_t>(3 - part)};
        payload.resize(3 + kNewLengths[part], 0x22);
      }
      int reply = 0;
      sim::Rx442Device::Bytes answer;
      ASSERT_TRUE(device.AnswerOrder(sim::Rx442Device::OrderFrame(command, payload), reply, answer)) << trace;
    }
    EXPECT_EQ(device.PrescriptionWhole(), c.whole) << trace;
  }
}

// A HID device listens wherever the tests' runtime folder lies (a long TMPDIR holds it),
// and the next device plugged into its place gets its node, which the last one gave up
// the moment it was pulled.
TEST(World, AHidDeviceHasANodeWhateverTheRuntimeFolderAndPassesItOn) {
  const char* was = std::getenv("XDG_RUNTIME_DIR");
  const std::string kept = was ? was : "";
  const std::filesystem::path base = std::filesystem::temp_directory_path() / ("variation_world_" + std::to_string(::getpid()));
  const std::filesystem::path deep = base / std::string(120, 'd');
  std::filesystem::create_directories(deep);
  ::setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
  {
    sim::Rx442HidDouble device(sim::Rx442Protocol::Old);
    EXPECT_TRUE(device.Start()) << "below " << deep;
    EXPECT_LT(device.SocketPath().size(), sizeof(sockaddr_un{}.sun_path));
    EXPECT_TRUE(std::filesystem::exists(device.SocketPath()));
  }
  if (was)
    ::setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");

  const std::filesystem::path place = base / "node";
  sim::Rx442HidDouble first(sim::Rx442Protocol::Old), second(sim::Rx442Protocol::New);
  first.PlugInto(place);
  second.PlugInto(place);
  ASSERT_TRUE(first.Start());
  const std::string node = first.SocketPath();
  first.Unplug();
  EXPECT_FALSE(std::filesystem::exists(node)) << "the node stays after the pull";
  ASSERT_TRUE(second.Start());
  EXPECT_EQ(second.SocketPath(), node);
  first.Stop();  // the first one's end leaves the second one's node alone
  EXPECT_TRUE(std::filesystem::exists(node));
  second.Stop();
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
}

}  // namespace
}  // namespace variation
