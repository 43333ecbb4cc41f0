// trelm-demo against the device simulators and the fake service: it runs the client
// program headless, plugs every device kind in one after another, reports success only
// when the client showed its success notice and the service got the upload for each, and
// says why when it cannot run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "Demo.h"

namespace {

// Pauses at a quarter: reply windows stay far above what a simulator thread needs on a
// loaded machine under the sanitizers.
constexpr double kTestTimeScale = 0.25;

struct DemoRun {
  int status = -1;
  std::string text;
  demo::DemoReport report;
};

DemoRun RunDemo(const demo::DemoOptions& options) {
  DemoRun run;
  std::FILE* out = std::tmpfile();
  if (!out) return run;
  run.status = demo::RunDemo(options, out, run.report);
  std::rewind(out);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) run.text.append(buffer, n);
  std::fclose(out);
  return run;
}

demo::DemoOptions TestOptions() {
  demo::DemoOptions options;
  options.speed = kTestTimeScale;
  options.client = DEMO_CLIENT;
  return options;
}

bool HasState(const demo::RoadOutcome& road, const std::string& state) {
  return std::find(road.states.begin(), road.states.end(), state) != road.states.end();
}

// Every kind, one after another through one client: each identified as its kind, read and
// uploaded once, with the success notice, and the client back to idle for the next.
TEST(Demo, EveryDeviceKindIsUploadedThroughOneClient) {
  const DemoRun run = RunDemo(TestOptions());
  ASSERT_EQ(run.status, 0) << run.text;
  EXPECT_NE(run.text.find("demo OK: 5 of 5 devices uploaded"), std::string::npos) << run.text;

  struct Expected {
    const char* kind;
    const char* identity;  // the device kind and the model the client logged
    const char* model;
  };
  const Expected expected[] = {{"serial", "PEDO", "RX488"},    {"hid", "PEDO", "RX442"},
                               {"glucose", "GLUC", "GM807"},   {"scale", "WEIGHT", "HN302"},
                               {"blood", "SPHY", "QM856"}};
  const demo::DemoReport& report = run.report;
  ASSERT_EQ(report.roads.size(), std::size(expected)) << run.text;
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const demo::RoadReport& road = report.roads[i];
    SCOPED_TRACE(expected[i].kind);
    EXPECT_EQ(road.kind, expected[i].kind);
    EXPECT_TRUE(road.road.success) << road.road.failure;
    EXPECT_EQ(road.uploads, 1);
    EXPECT_NE(road.road.device.find(expected[i].identity), std::string::npos) << road.road.device;
    EXPECT_NE(road.road.device.find(expected[i].model), std::string::npos) << road.road.device;
    // Each road's own lines: identified once, ready at the end.
    EXPECT_EQ(std::count(road.road.states.begin(), road.road.states.end(), "DeviceDistingState 1"), 1);
    EXPECT_TRUE(HasState(road.road, "ReadyState 5"));
  }
  // The two pedometers: a bind query before each upload.
  const std::vector<std::string> pedometer{"BindQuery", "pcUploadData"};
  std::vector<std::string> seen;
  for (const std::string& c : report.commands)
    if (std::find(pedometer.begin(), pedometer.end(), c) != pedometer.end()) seen.push_back(c);
  EXPECT_EQ(seen, (std::vector<std::string>{"BindQuery", "pcUploadData", "BindQuery", "pcUploadData"})) << run.text;
  EXPECT_NE(run.text.find("client log: " + report.log), std::string::npos) << run.text;
  // Headless, the demo ends the client once the last road has ended.
  EXPECT_NE(report.client, "running");
}

TEST(Demo, OneKindAloneKeepsTheSerialModelOption) {
  demo::DemoOptions options = TestOptions();
  options.devices = {"serial"};
  options.model = "RX484";
  options.firmware = "";
  const DemoRun run = RunDemo(options);
  ASSERT_EQ(run.status, 0) << run.text;
  ASSERT_EQ(run.report.roads.size(), 1u);
  const demo::RoadOutcome& road = run.report.roads[0].road;
  EXPECT_NE(road.device.find("RX484"), std::string::npos) << road.device;
  EXPECT_TRUE(HasState(road, "DataUploadedState 4"));
  EXPECT_EQ(run.report.roads[0].uploads, 1);
  EXPECT_NE(run.text.find("demo OK: 1 of 1 devices uploaded"), std::string::npos) << run.text;
}

TEST(Demo, ModelTheSimulatorLacksFailsWithItsName) {
  demo::DemoOptions options = TestOptions();
  options.model = "RX999";
  const DemoRun run = RunDemo(options);
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.text.find("no serial pedometer \"RX999\""), std::string::npos) << run.text;
  EXPECT_EQ(run.text.find("demo OK"), std::string::npos);
}

TEST(Demo, AMissingClientProgramIsNamed) {
  demo::DemoOptions options = TestOptions();
  options.client = "/nonexistent/trelm";
  const DemoRun run = RunDemo(options);
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.text.find("/nonexistent/trelm"), std::string::npos) << run.text;
}

TEST(Demo, OptionsAreCheckedBeforeAnythingRuns) {
  demo::DemoOptions options;
  std::string error;
  EXPECT_TRUE(demo::ParseDemoOptions(
      {"--device", "scale", "--device", "serial", "--model", "RX422", "--speed", "0.5", "--timeout", "30", "--ui"},
      options, error));
  EXPECT_EQ(options.devices, (std::vector<std::string>{"scale", "serial"}));
  EXPECT_EQ(options.model, "RX422");
  EXPECT_EQ(options.speed, 0.5);
  EXPECT_EQ(options.timeoutSeconds, 30);
  EXPECT_TRUE(options.ui);
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--speed", "0"},
                                              {"--speed", "fast"},
                                              {"--timeout", "-1"},
                                              {"--model"},
                                              {"--device", "toaster"},
                                              {"--device"},
                                              {"--real"},
                                              {"--unknown"}}) {
    EXPECT_FALSE(demo::ParseDemoOptions(bad, options, error));
    EXPECT_FALSE(error.empty()) << bad[0];
  }
}

}  // namespace
