// scripts/demo as a user starts it: --help prints the usage without building anything, with
// the device kinds and serial models trelm-demo knows; a run that stops on a bad option
// keeps the last run's screenshots.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "DemoDevices.h"
#include "DemoOptions.h"
#include "PedometerModels.h"

namespace {

namespace fs = std::filesystem;

struct ShellRun {
  int status = -1;
  std::string out;
};

ShellRun Shell(const std::string& command) {
  ShellRun run;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return run;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) run.out.append(buffer, n);
  const int status = ::pclose(p);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/trelm-demo-script-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

TEST(DemoScript, HelpListsKindsAndModelsWithoutBuilding) {
  TempFolder temp;
  // A cmake that would say it ran, and a build folder that must not appear.
  const fs::path bin = temp.Path() / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "cmake") << "#!/bin/sh\necho ran >> '" << (temp.Path() / "cmake-ran").string() << "'\n";
  fs::permissions(bin / "cmake", fs::perms::owner_all);
  const fs::path build = temp.Path() / "build";
  for (const char* flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    const ShellRun run = Shell("PATH='" + bin.string() + ":/usr/bin:/bin' TRELM_BUILD_DIR='" + build.string() + "' bash '" +
                          TRELM_SOURCE_DIR "/scripts/demo' " + flag);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_FALSE(fs::exists(temp.Path() / "cmake-ran")) << "nothing was built";
    EXPECT_FALSE(fs::exists(build));
    // Every kind and model trelm-demo knows, as trelm-demo's own usage lists them.
    for (const demo::DeviceKind& kind : demo::DeviceKinds()) {
      const std::string line = std::string(kind.name) + "  " + kind.title;
      EXPECT_NE(run.out.find(line), std::string::npos) << line;
      EXPECT_NE(demo::DemoUsage().find(line), std::string::npos) << line;
    }
    for (const char* const* model = sim::SerialModelNames(); *model; ++model) {
      EXPECT_NE(run.out.find(std::string(" ") + *model), std::string::npos) << *model;
      EXPECT_NE(demo::DemoUsage().find(std::string(" ") + *model), std::string::npos) << *model;
    }
  }
}

TEST(DemoScript, ABadOptionKeepsTheLastRunsScreenshots) {
  TempFolder shots;
  std::ofstream(shots.Path() / "01-serial.png") << "a picture of the last run";
  const ShellRun run = Shell("'" TRELM_DEMO_PROGRAM "' --model RX999 --shots '" + shots.Path().string() + "' 2>&1");
  EXPECT_EQ(run.status, 2) << run.out;
  EXPECT_NE(run.out.find("RX999"), std::string::npos) << run.out;
  EXPECT_TRUE(fs::exists(shots.Path() / "01-serial.png"));
}

}  // namespace
