// trelm-demo against the serial pedometer simulator and the fake service: it runs the
// client program headless, reports success only when the client showed its success
// notice and the service got the upload, and says why when it cannot run.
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

TEST(Demo, TheClientUploadsAndShowsItsSuccessNotice) {
  const DemoRun run = RunDemo(TestOptions());
  ASSERT_EQ(run.status, 0) << run.text;
  EXPECT_NE(run.text.find("demo OK"), std::string::npos) << run.text;

  const demo::DemoReport& report = run.report;
  EXPECT_TRUE(report.road.success);
  EXPECT_NE(report.road.device.find("RX488"), std::string::npos) << report.road.device;
  EXPECT_NE(report.road.device.find("PEDO"), std::string::npos) << report.road.device;
  // The road's states, from the plug-in to the upload.
  const std::vector<std::string> road{"DeviceDistingState 1", "DataUploadedState 4", "ReadyState 5"};
  std::vector<std::string> seen;
  for (const std::string& s : report.road.states)
    if (std::find(road.begin(), road.end(), s) != road.end()) seen.push_back(s);
  EXPECT_EQ(seen, road) << run.text;
  // The service answered the bind query before it received exactly one upload.
  const auto bind = std::find(report.commands.begin(), report.commands.end(), "BindQuery");
  ASSERT_NE(bind, report.commands.end()) << run.text;
  EXPECT_NE(std::find(bind, report.commands.end(), "pcUploadData"), report.commands.end()) << run.text;
  EXPECT_EQ(report.uploadsReceived, 1);
  EXPECT_EQ(report.uploadedModel, "RX488");
  EXPECT_GT(report.uploadedDays, 0);
  EXPECT_EQ(report.uploadedHourDays, report.uploadedDays);
  EXPECT_GT(report.uploadedPrescriptions, 0);
  // Headless, the demo ends the client once the road has ended.
  EXPECT_NE(report.client, "running");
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
  EXPECT_TRUE(demo::ParseDemoOptions({"--model", "RX422", "--speed", "0.5", "--timeout", "30", "--ui"}, options, error));
  EXPECT_EQ(options.model, "RX422");
  EXPECT_EQ(options.speed, 0.5);
  EXPECT_EQ(options.timeoutSeconds, 30);
  EXPECT_TRUE(options.ui);
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--speed", "0"},
                                              {"--speed", "fast"},
                                              {"--timeout", "-1"},
                                              {"--model"},
                                              {"--real"},
                                              {"--unknown"}}) {
    EXPECT_FALSE(demo::ParseDemoOptions(bad, options, error));
    EXPECT_FALSE(error.empty()) << bad[0];
  }
}

}  // namespace
