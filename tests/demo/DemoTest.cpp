// trelm-demo's road against the serial pedometer simulator and the fake service: it
// reports success only when the service got the upload, and says why when it cannot run.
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

demo::DemoOptions SimulatedOptions() {
  demo::DemoOptions options;
  options.source = demo::DeviceSource::Simulated;
  options.speed = kTestTimeScale;
  options.libraryFolder = DEMO_LIBRARY_FOLDER;
  return options;
}

TEST(Demo, MainRoadEndsWithTheUploadAtTheService) {
  const DemoRun run = RunDemo(SimulatedOptions());
  ASSERT_EQ(run.status, 0) << run.text;
  EXPECT_NE(run.text.find("demo OK"), std::string::npos) << run.text;

  const demo::DemoReport& report = run.report;
  EXPECT_TRUE(report.simulated);
  EXPECT_STREQ(report.road.identity.deviceKind, "PEDO");
  EXPECT_STREQ(report.road.identity.model, "RX488");
  EXPECT_EQ(report.road.gixType, 4);

  // The service answered the bind query before it received exactly one upload, then
  // was asked for the walking periods.
  const std::vector<std::string> expected{"BindQuery", "pcUploadData", "PedDataSync"};
  EXPECT_EQ(report.commands, expected) << run.text;
  EXPECT_EQ(report.uploadsReceived, 1);
  EXPECT_EQ(report.uploadedModel, "RX488");

  // What arrived is what the road read and kept: the days since the day before the last
  // upload, each with its hours.
  EXPECT_GT(report.road.daysRead, 0);
  EXPECT_GT(report.road.hoursRead, 0);
  EXPECT_GT(report.road.daysUploaded, 0);
  EXPECT_LE(report.road.daysUploaded, report.road.daysRead);
  EXPECT_EQ(report.uploadedDays, report.road.daysUploaded);
  EXPECT_EQ(report.uploadedHourDays, report.road.daysUploaded);
  EXPECT_GT(report.road.prescriptionsRead, 0);
  EXPECT_GT(report.uploadedPrescriptions, 0);
  EXPECT_TRUE(report.road.periodsWritten) << run.text;
}

TEST(Demo, ModelTheSimulatorLacksFailsWithItsName) {
  demo::DemoOptions options = SimulatedOptions();
  options.model = "RX999";
  const DemoRun run = RunDemo(options);
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.text.find("no serial pedometer \"RX999\""), std::string::npos) << run.text;
  EXPECT_EQ(run.text.find("demo OK"), std::string::npos);
}

TEST(Demo, OptionsAreCheckedBeforeAnythingRuns) {
  demo::DemoOptions options;
  std::string error;
  EXPECT_TRUE(demo::ParseDemoOptions({"--real", "--model", "RX422", "--speed", "0.5"}, options, error));
  EXPECT_EQ(options.source, demo::DeviceSource::Real);
  EXPECT_EQ(options.model, "RX422");
  EXPECT_EQ(options.speed, 0.5);
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--speed", "0"}, {"--speed", "fast"}, {"--model"}, {"--unknown"}}) {
    EXPECT_FALSE(demo::ParseDemoOptions(bad, options, error));
    EXPECT_FALSE(error.empty()) << bad[0];
  }
}

}  // namespace
