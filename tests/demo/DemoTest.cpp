// trelm-demo against the device simulators and the fake service: it runs the client
// program on a display of its own, plugs every device kind in one after another, reports
// success only when the client showed its success notice and the service got the upload
// for each, pictures the client's windows at each outcome, and says why when it cannot run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "Demo.h"
#include "DemoOptionCases.h"
#include "TestTimeScale.h"
#include "platform/gdi/ImageCodecs.h"

namespace {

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

// A folder of the test's own for the screenshots, gone with the test.
class ShotsFolder {
 public:
  ShotsFolder() {
    char path[] = "/tmp/trelm-demo-test-shots-XXXXXX";
    if (::mkdtemp(path)) path_ = path;
  }
  ~ShotsFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

demo::DemoOptions TestOptions(const ShotsFolder& shots) {
  demo::DemoOptions options;
  options.speed = kTestTimeScale;
  options.client = DEMO_CLIENT;
  options.shots = shots.Path();
  return options;
}

struct Picture {
  int width = 0, height = 0;
  int colours = 0;  // distinct colours, counted up to a few hundred
  std::uint32_t checksum = 0;
};

// A screenshot read back as a PNG; width 0 when the file is no PNG that reads whole.
Picture ReadPng(const std::string& path) {
  Picture p;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return p;
  std::uint8_t head[8] = {};
  const bool png = std::fread(head, 1, sizeof head, file) == sizeof head &&
                   plat::gdi::SniffImage(head, sizeof head) == plat::gdi::ImageFormat::Png;
  std::fclose(file);
  if (!png) return p;
  cairo_surface_t* s = plat::gdi::DecodeImageFile(path);
  if (!s) return p;
  p.width = cairo_image_surface_get_width(s);
  p.height = cairo_image_surface_get_height(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  std::set<std::uint32_t> colours;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride)[x];
      p.checksum = p.checksum * 31 + pixel;
      if (colours.size() < 500) colours.insert(pixel);
    }
  p.colours = static_cast<int>(colours.size());
  cairo_surface_destroy(s);
  return p;
}

// The main window (800 x 560) and whatever stands over it, with a margin of the desktop,
// as the screen shows it: many colours, not a blank.
void ExpectScreenshot(const std::string& path, Picture* read = nullptr) {
  SCOPED_TRACE(path);
  EXPECT_GT(std::filesystem::file_size(path), 20000u);
  const Picture p = ReadPng(path);
  ASSERT_GT(p.width, 0) << "not a PNG that reads whole";
  EXPECT_GE(p.width, 800);
  EXPECT_LE(p.width, 1000);
  EXPECT_GE(p.height, 560);
  EXPECT_LE(p.height, 800);
  EXPECT_GE(p.colours, 200);
  if (read) *read = p;
}

bool HasState(const demo::RoadOutcome& road, const std::string& state) {
  return std::find(road.states.begin(), road.states.end(), state) != road.states.end();
}

// Every kind, one after another through one client: each identified as its kind, read and
// uploaded once, with the success notice, and the client back to idle for the next.
TEST(Demo, EveryDeviceKindIsUploadedThroughOneClient) {
  const ShotsFolder shots;
  const DemoRun run = RunDemo(TestOptions(shots));
  ASSERT_EQ(run.status, 0) << run.text;
  EXPECT_NE(run.text.find("demo OK: 6 of 6 devices uploaded"), std::string::npos) << run.text;

  struct Expected {
    const char* kind;
    const char* identity;  // the device kind and the model the client logged
    const char* model;
  };
  const Expected expected[] = {{"serial", "PEDO", "RX488"},  {"hid", "PEDO", "RX442"},
                               {"adapter", "PEDO", "RX868"}, {"glucose", "GLUC", "GM807"},
                               {"scale", "WEIGHT", "HN302"}, {"blood", "SPHY", "QM856"}};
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
    // Pictured with the success notice, then once it was answered: two different screens.
    ASSERT_EQ(road.screenshots.size(), 2u) << run.text;
    EXPECT_NE(road.screenshots[0].find(std::string(expected[i].kind) + "-notice.png"), std::string::npos);
    Picture notice, answered;
    ExpectScreenshot(road.screenshots[0], &notice);
    ExpectScreenshot(road.screenshots[1], &answered);
    EXPECT_NE(notice.checksum, answered.checksum);
    // After the pedometer on USB HID the service's firmware offer, signed with the key
    // the demo set, stands over the main window.
    EXPECT_EQ(road.overShown, std::string(expected[i].kind) == "hid");
  }
  EXPECT_NE(run.text.find("the service's firmware offer stands over the main window"), std::string::npos) << run.text;
  // Each once the windows had faded in and the screen had settled.
  EXPECT_EQ(run.text.find("before the screen settled"), std::string::npos) << run.text;
  // The client as it came up, then each road's two; every path printed.
  ASSERT_EQ(report.screenshots.size(), 1 + 2 * std::size(expected)) << run.text;
  ExpectScreenshot(report.screenshots[0]);
  for (const std::string& shot : report.screenshots) {
    EXPECT_EQ(shot.rfind(shots.Path() + "/", 0), 0u) << shot;
    EXPECT_NE(run.text.find("screenshot " + shot), std::string::npos) << shot;
  }
  // The three pedometers: a bind query before each upload.
  const std::vector<std::string> pedometer{"BindQuery", "pcUploadData"};
  std::vector<std::string> seen;
  for (const std::string& c : report.commands)
    if (std::find(pedometer.begin(), pedometer.end(), c) != pedometer.end()) seen.push_back(c);
  EXPECT_EQ(seen, (std::vector<std::string>{"BindQuery", "pcUploadData", "BindQuery", "pcUploadData", "BindQuery",
                                            "pcUploadData"}))
      << run.text;
  EXPECT_NE(run.text.find("client log: " + report.log), std::string::npos) << run.text;
  // Headless, the demo ends the client once the last road has ended.
  EXPECT_NE(report.client, "running");
}

TEST(Demo, OneKindAloneKeepsTheSerialModelOption) {
  const ShotsFolder shots;
  demo::DemoOptions options = TestOptions(shots);
  options.devices = {"serial"};
  options.model = "RX484";
  options.firmware = "";
  // An earlier run's screenshot goes; what the demo did not name stays.
  for (const char* name : {"04-glucose.png", "notes.txt", "mine.png"})
    std::fclose(std::fopen((shots.Path() + "/" + name).c_str(), "w"));
  const DemoRun run = RunDemo(options);
  ASSERT_EQ(run.status, 0) << run.text;
  EXPECT_FALSE(std::filesystem::exists(shots.Path() + "/04-glucose.png"));
  EXPECT_TRUE(std::filesystem::exists(shots.Path() + "/notes.txt"));
  EXPECT_TRUE(std::filesystem::exists(shots.Path() + "/mine.png"));
  EXPECT_EQ(run.report.screenshots,
            (std::vector<std::string>{shots.Path() + "/00-start.png", shots.Path() + "/01-serial-notice.png",
                                      shots.Path() + "/01-serial.png"}));
  ASSERT_EQ(run.report.roads.size(), 1u);
  const demo::RoadOutcome& road = run.report.roads[0].road;
  EXPECT_NE(road.device.find("RX484"), std::string::npos) << road.device;
  EXPECT_TRUE(HasState(road, "DataUploadedState 4"));
  EXPECT_EQ(run.report.roads[0].uploads, 1);
  EXPECT_NE(run.text.find("demo OK: 1 of 1 devices uploaded"), std::string::npos) << run.text;
}

TEST(Demo, ModelTheSimulatorLacksFailsWithItsName) {
  const ShotsFolder shots;
  demo::DemoOptions options = TestOptions(shots);
  options.model = "RX999";
  const DemoRun run = RunDemo(options);
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.text.find("no serial pedometer \"RX999\""), std::string::npos) << run.text;
  EXPECT_EQ(run.text.find("demo OK"), std::string::npos);
}

// Named before anything is set up: the last run's screenshots stay.
TEST(Demo, AMissingClientProgramIsNamed) {
  const ShotsFolder shots;
  demo::DemoOptions options = TestOptions(shots);
  options.client = "/nonexistent/trelm";
  std::fclose(std::fopen((shots.Path() + "/01-serial.png").c_str(), "w"));
  const DemoRun run = RunDemo(options);
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.text.find("/nonexistent/trelm"), std::string::npos) << run.text;
  EXPECT_TRUE(std::filesystem::exists(shots.Path() + "/01-serial.png"));
  EXPECT_EQ(run.text.find("fake service listening"), std::string::npos) << run.text;
}

TEST(Demo, OptionsAreCheckedBeforeAnythingRuns) {
  demo::DemoOptions options;
  std::string error;
  EXPECT_TRUE(demo::ParseDemoOptions(kGoodDemoOptions, options, error));
  EXPECT_EQ(options.devices, (std::vector<std::string>{"scale", "adapter"}));
  EXPECT_EQ(options.shots, "/tmp/pictures");
  EXPECT_EQ(options.model, "RX422");
  EXPECT_EQ(options.speed, 0.5);
  EXPECT_EQ(options.timeoutSeconds, 30);
  EXPECT_TRUE(options.ui);
  for (const std::vector<std::string>& bad : kBadDemoOptions) {
    demo::DemoOptions fresh;
    EXPECT_FALSE(demo::ParseDemoOptions(bad, fresh, error)) << bad[0];
    EXPECT_FALSE(error.empty()) << bad[0];
  }
}

}  // namespace
