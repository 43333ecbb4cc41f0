// scripts/demo as a user starts it: --help prints the usage without building anything, with
// the device kinds and serial models trelm-demo knows; a mistyped option stops it before the
// setup and the build, and a run that stops on a bad option keeps the last run's
// screenshots; its build makes every program the README then runs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "DemoDevices.h"
#include "DemoOptionCases.h"
#include "DemoOptions.h"
#include "PedometerModels.h"
#include "ReadmePieces.h"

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
    const ShellRun run = Shell("PATH='" + bin.string() + ":/usr/bin:/bin' TRELM_DEMO_DIR='" + build.string() + "' bash '" +
                          TRELM_SOURCE_DIR "/scripts/demo' " + flag);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_FALSE(fs::exists(temp.Path() / "cmake-ran")) << "nothing was built";
    EXPECT_FALSE(fs::exists(build));
    // Every kind and model trelm-demo knows, as trelm-demo's own usage lists them, the kinds'
    // titles in one column.
    for (const demo::DeviceKind& kind : demo::DeviceKinds()) {
      std::string line = "                 " + std::string(kind.name);
      line.resize(17 + 9, ' ');
      line = "\n" + line + kind.title + "\n";
      EXPECT_NE(run.out.find(line), std::string::npos) << line;
      EXPECT_NE(demo::DemoUsage().find(line), std::string::npos) << line;
    }
    for (const char* const* model = sim::SerialModelNames(); *model; ++model) {
      EXPECT_NE(run.out.find(std::string(" ") + *model), std::string::npos) << *model;
      EXPECT_NE(demo::DemoUsage().find(std::string(" ") + *model), std::string::npos) << *model;
    }
  }
}

// A folder of programs that stand in for the setup's package query (every package
// installed) and for cmake (each call written to cmake.log; the build fails).
class FakeTools {
 public:
  FakeTools() {
    const fs::path bin = temp_.Path() / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "dpkg-query") << "#!/bin/sh\necho 'install ok installed'\n";
    std::ofstream(bin / "cmake") << "#!/bin/sh\necho \"$*\" >> '" << Log().string()
                                 << "'\ncase \"$1\" in --build) exit 1 ;; esac\n";
    for (const char* tool : {"dpkg-query", "cmake"}) fs::permissions(bin / tool, fs::perms::owner_all);
  }
  // scripts/demo with these arguments, its build folder in the temporary folder.
  ShellRun Demo(const std::vector<std::string>& args) const {
    // As a person starts it: scripts/test's TRELM_WERROR does not reach it.
    std::string command = "TRELM_WERROR= PATH='" + (temp_.Path() / "bin").string() + ":/usr/bin:/bin' TRELM_DEMO_DIR='" +
                          (temp_.Path() / "build").string() + "' bash '" TRELM_SOURCE_DIR "/scripts/demo'";
    for (const std::string& a : args) command += " '" + a + "'";
    return Shell(command + " 2>&1");
  }
  fs::path Log() const { return temp_.Path() / "cmake.log"; }
  std::string Calls() const {
    std::ifstream in(Log());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  TempFolder temp_;
};

TEST(DemoScript, AMistypedOptionStopsItBeforeTheSetupAndTheBuild) {
  for (const std::vector<std::string>& bad : kBadDemoOptions) {
    SCOPED_TRACE(bad[0] + (bad.size() > 1 ? " " + bad[1] : ""));
    const FakeTools tools;
    const ShellRun run = tools.Demo(bad);
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_NE(run.out.find("demo: "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("setup:"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(tools.Log())) << tools.Calls();
  }
}

// Options trelm-demo takes pass on to the setup and the build, which makes the demo, the
// client's helpers and every piece the README runs alone.
TEST(DemoScript, ItsBuildMakesEveryProgramTheReadmeRuns) {
  const FakeTools tools;
  const ShellRun run = tools.Demo(kGoodDemoOptions);
  EXPECT_NE(run.status, 0) << "the build fails";
  EXPECT_NE(run.out.find("setup:"), std::string::npos) << run.out;
  const std::string calls = tools.Calls();
  const std::size_t build = calls.find("--build ");
  ASSERT_NE(build, std::string::npos) << calls;
  const std::set<std::string> targets = [&] {
    std::istringstream words(calls.substr(calls.find("--target", build) + 8));
    std::set<std::string> all;
    for (std::string w; words >> w;) all.insert(w);
    return all;
  }();
  std::vector<std::string> wanted{"trelm-demo", "trelm", "DriverAid", "trelmUpdate"};
  for (const std::vector<std::string>& command : ReadmePieceCommands(TRELM_SOURCE_DIR "/README.md"))
    wanted.push_back(command[0]);
  EXPECT_GT(wanted.size(), 6u);
  for (const std::string& program : wanted) EXPECT_TRUE(targets.count(program)) << program << " in " << calls;
  // A person's build goes on past warnings.
  EXPECT_NE(calls.find("-DCMAKE_BUILD_TYPE=Release"), std::string::npos) << calls;
  EXPECT_NE(calls.find("-DTRELM_WERROR=OFF"), std::string::npos) << calls;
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
